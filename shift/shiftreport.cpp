#include "shift/shiftreport.h"

#include "core/money/money.h"
#include "core/records/jsonfields.h"
#include "core/store/localstore.h"
#include "shift/cashdrawer.h"

namespace kassa {

ShiftReport shiftReportFrom(const QJsonObject &cashier, const QString &from, const QString &to,
    const QList<Receipt> &receipts, const QList<Refund> &refunds, std::optional<DrawerFigures> drawer)
{
    const QString cashierId = idText(cashier.value(QLatin1String("id")));
    ShiftReport report;
    report.cashierName = cashier.value(QLatin1String("name")).toString();
    report.from = from;
    report.to = to;
    report.drawer = drawer;

    double total = 0;
    double cash = 0;
    double card = 0;
    double debt = 0;
    for (const Receipt &receipt : receipts) {
        if (receipt.cashierId != cashierId || receipt.createdAt < from)
            continue;
        ++report.receipts;
        total += receipt.total;
        for (const Payment &payment : receipt.payments) {
            // "bonus" counts in the total only.
            if (payment.method == QLatin1String("cash"))
                cash += payment.amount;
            else if (payment.method == QLatin1String("card"))
                card += payment.amount;
            else if (payment.method == QLatin1String("debt"))
                debt += payment.amount;
        }
    }

    double refundsTotal = 0;
    double cashBack = 0;
    double cardBack = 0;
    double debtBack = 0;
    for (const Refund &refund : refunds) {
        if (refund.cashierId != cashierId || refund.createdAt < from || !refund.counts())
            continue;
        ++report.refunds;
        refundsTotal += refund.total;
        if (refund.method == QLatin1String("cash"))
            cashBack += refund.total;
        else if (refund.method == QLatin1String("card"))
            cardBack += refund.total;
        else if (refund.method == QLatin1String("debt"))
            debtBack += refund.total;
    }

    // Each side of a method is rounded on its own, then their difference; totals once, after adding.
    report.cash = roundMoney(roundMoney(cash) - roundMoney(cashBack));
    report.card = roundMoney(roundMoney(card) - roundMoney(cardBack));
    report.debt = roundMoney(roundMoney(debt) - roundMoney(debtBack));
    report.total = roundMoney(total - refundsTotal);
    report.refundsTotal = roundMoney(refundsTotal);
    return report;
}

ShiftReport computeShiftReport(LocalStore &store, const QJsonObject &cashier, const QString &from, const QString &to)
{
    const DrawerState drawer = computeDrawerState(store);
    QList<Receipt> receipts;
    for (const QJsonObject &receipt : store.listReceiptsSince(from))
        receipts.append(Receipt::fromJson(receipt));
    std::optional<DrawerFigures> figures;
    if (drawer.since) {
        figures = DrawerFigures { *drawer.since, drawer.opening, drawer.cashSales, drawer.cashIn, drawer.cashOut,
            drawer.cashRefunds, drawer.expected };
    }
    return shiftReportFrom(cashier, from, to, receipts, refundsFromJson(store.loadRefunds()), figures);
}

} // namespace kassa
