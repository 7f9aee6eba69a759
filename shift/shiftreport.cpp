#include "shiftreport.h"

#include "cashdrawer.h"
#include "money/money.h"
#include "records/jsonfields.h"
#include "store/localstore.h"

namespace kassa {

QJsonObject ShiftReport::toJson() const
{
    QJsonObject json { { QLatin1String("cashierName"), cashierName }, { QLatin1String("from"), from },
        { QLatin1String("to"), to }, { QLatin1String("receipts"), receipts }, { QLatin1String("total"), total },
        { QLatin1String("cash"), cash }, { QLatin1String("card"), card }, { QLatin1String("debt"), debt },
        { QLatin1String("refunds"), refunds }, { QLatin1String("refundsTotal"), refundsTotal } };
    if (drawer)
        json.insert(QLatin1String("drawer"), *drawer);
    return json;
}

ShiftReport shiftReportFrom(const QJsonObject &cashier, const QString &from, const QString &to,
    const QList<QJsonObject> &receipts, const QJsonArray &refunds, std::optional<double> drawer)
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
    for (const QJsonObject &receipt : receipts) {
        if (idText(receipt.value(QLatin1String("cashierId"))) != cashierId
            || receipt.value(QLatin1String("createdAt")).toString() < from)
            continue;
        ++report.receipts;
        total += receipt.value(QLatin1String("total")).toDouble();
        for (const QJsonValue &value : receipt.value(QLatin1String("payments")).toArray()) {
            const QJsonObject payment = value.toObject();
            const QString method = payment.value(QLatin1String("method")).toString();
            const double amount = payment.value(QLatin1String("amount")).toDouble();
            // "bonus" counts in the total only.
            if (method == QLatin1String("cash"))
                cash += amount;
            else if (method == QLatin1String("card"))
                card += amount;
            else if (method == QLatin1String("debt"))
                debt += amount;
        }
    }

    double refundsTotal = 0;
    double cashBack = 0;
    double cardBack = 0;
    double debtBack = 0;
    for (const QJsonValue &value : refunds) {
        const QJsonObject refund = value.toObject();
        if (idText(refund.value(QLatin1String("cashierId"))) != cashierId
            || refund.value(QLatin1String("createdAt")).toString() < from
            || refund.value(QLatin1String("status")).toString() == QLatin1String("error"))
            continue;
        ++report.refunds;
        const double amount = refund.value(QLatin1String("total")).toDouble();
        refundsTotal += amount;
        const QString method = refund.value(QLatin1String("method")).toString();
        if (method == QLatin1String("cash"))
            cashBack += amount;
        else if (method == QLatin1String("card"))
            cardBack += amount;
        else if (method == QLatin1String("debt"))
            debtBack += amount;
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
    return shiftReportFrom(cashier, from, to, store.listReceiptsSince(from), store.loadRefunds(),
        drawer.since ? std::optional<double>(drawer.expected) : std::nullopt);
}

} // namespace kassa
