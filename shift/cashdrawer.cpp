#include "shift/cashdrawer.h"

#include "core/money/money.h"
#include "core/store/localstore.h"

#include <cmath>

namespace kassa {

DrawerState drawerStateFrom(const QJsonArray &moves, const QJsonArray &refunds,
    const std::function<double(const QString &)> &cashSalesSince, const DrawerCarry &carried)
{
    DrawerState state;
    for (qsizetype i = moves.size() - 1; i >= 0; --i) {
        const QJsonObject move = moves.at(i).toObject();
        if (move.value(QLatin1String("kind")).toString() == QLatin1String("set")) {
            state.since = move.value(QLatin1String("at")).toString();
            state.opening = move.value(QLatin1String("amount")).toDouble();
            break;
        }
    }
    const QString since = state.since.value_or(QString());

    double cashIn = 0;
    double cashOut = 0;
    for (qsizetype i = moves.size() - 1; i >= 0; --i) {
        const CashMove move = CashMove::fromJson(moves.at(i).toObject());
        if (state.since && move.at < since)
            continue;
        if (move.kind == QLatin1String("in"))
            cashIn += move.amount;
        else if (move.kind == QLatin1String("out"))
            cashOut += move.amount;
        state.moves.append(move);
    }

    double cashRefunds = 0;
    for (const QJsonValue &value : refunds) {
        const QJsonObject refund = value.toObject();
        if (refund.value(QLatin1String("method")).toString() != QLatin1String("cash")
            || refund.value(QLatin1String("status")).toString() == QLatin1String("error")
            || refund.value(QLatin1String("createdAt")).toString() < since)
            continue;
        cashRefunds += refund.value(QLatin1String("total")).toDouble();
    }

    double carriedSales = 0;
    if (carried.since == since) {
        carriedSales = carried.cashSales;
        cashRefunds += carried.cashRefunds;
    }

    state.cashSales = roundMoney(cashSalesSince(since) + carriedSales);
    state.cashIn = roundMoney(cashIn);
    state.cashOut = roundMoney(cashOut);
    state.cashRefunds = roundMoney(cashRefunds);
    state.expected = roundMoney(state.opening + state.cashSales + state.cashIn - state.cashOut - state.cashRefunds);
    return state;
}

DrawerState computeDrawerState(LocalStore &store)
{
    return drawerStateFrom(
        store.loadCashMoves(), store.loadRefunds(),
        [&store](const QString &since) { return store.sumReceiptCash(since); }, store.drawerCarry());
}

AmountCheck checkCashMoveAmount(const QString &kind, const QString &text, const DrawerState &state)
{
    AmountCheck check;
    const QString typed = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool number = true;
    const double value = typed.isEmpty() ? 0 : typed.toDouble(&number);
    if (!number || !std::isfinite(value) || value < 0) {
        check.errorKey = QStringLiteral("drawerAmountZero");
        return check;
    }
    check.amount = roundMoney(value);
    if (check.amount > kMaxCashMove)
        check.errorKey = QStringLiteral("drawerAmountTooBig");
    else if (kind != QLatin1String("set") && check.amount <= 0)
        check.errorKey = QStringLiteral("drawerAmountZero");
    else if (kind == QLatin1String("out") && state.since && check.amount > state.expected)
        check.errorKey = QStringLiteral("drawerOutTooMuch");
    return check;
}

} // namespace kassa
