/*
 * Works out what a receipt still allows to be refunded, and builds and numbers the refund. The
 * limits are never stored: they are derived from the receipt and the list of refunds on each call,
 * so the answer is as fresh as the list passed in. Quantities are tracked by line position and
 * money by payment method, two separate limits that a refund has to meet. takeNextRefundNo() comes
 * before makeRefund(), which takes the number as given.
 */
#include "sale/refundrules.h"

#include "core/log/log.h"
#include "core/money/money.h"
#include "core/money/uuid.h"
#include "core/records/jsonfields.h"
#include "core/store/localstore.h"
#include "core/time/clock.h"
#include "sale/receiptmaking.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace kassa {

QList<double> refundedSoFar(const Receipt &receipt, const QList<Refund> &refunds)
{
    QList<double> refunded(receipt.lines.size(), 0.0);
    for (const Refund &refund : refunds) {
        if (refund.receiptUuid != receipt.uuid || !refund.counts())
            continue;
        for (const RefundLine &line : refund.lines) {
            // Positions outside the receipt are ignored, and several refunds of one line add up.
            // Rounding after each addition keeps float noise out, so 0.1 and 0.2 count as 0.3.
            if (line.position >= 0 && line.position < refunded.size())
                refunded[line.position] = roundQty(refunded[line.position] + line.qty);
        }
    }
    return refunded;
}

QList<double> remainingQty(const Receipt &receipt, const QList<Refund> &refunds)
{
    const QList<double> refunded = refundedSoFar(receipt, refunds);
    QList<double> remaining;
    remaining.reserve(receipt.lines.size());
    // Example: 5 sold and 2 refunded leave 3; refunds beyond the sold quantity leave 0, not a
    // negative number.
    for (qsizetype i = 0; i < receipt.lines.size(); ++i)
        remaining.append(std::max(0.0, roundQty(receipt.lines.at(i).qty - refunded.at(i))));
    return remaining;
}

double refundableWith(const Receipt &receipt, const QList<Refund> &refunds, const QString &method)
{
    double paid = 0;
    for (const Payment &payment : receipt.payments) {
        if (payment.method == method) {
            paid = payment.amount;
            break;
        }
    }
    double returned = 0;
    for (const Refund &refund : refunds) {
        if (refund.receiptUuid == receipt.uuid && refund.counts() && refund.method == method)
            returned = roundMoney(returned + refund.total);
    }
    // Not held at 0, unlike the quantities. A method the receipt was not paid with starts from 0.
    // Example: 1000 paid by card with card refunds of 300 and 200 leaves 500.
    return roundMoney(paid - returned);
}

QStringList offeredMethods(const Receipt &receipt, const QList<Refund> &refunds)
{
    QStringList methods;
    for (const Payment &payment : receipt.payments) {
        if (payment.amount > 0 && !methods.contains(payment.method)
            && refundableWith(receipt, refunds, payment.method) > 0)
            methods.append(payment.method);
    }
    return methods;
}

double discountRatio(const Receipt &receipt)
{
    // The last condition also keeps the division below from a zero or negative divisor. Example:
    // total 900 with discount 100 gives 900 / 1000 = 0.9.
    if (!receipt.discount || *receipt.discount == 0 || receipt.total + *receipt.discount <= 0)
        return 1;
    return receipt.total / (receipt.total + *receipt.discount);
}

double refundGoodsSum(const Receipt &receipt, const QList<double> &qtys)
{
    double sum = 0;
    // Each line is rounded as it is added, so the sum matches the line amounts shown.
    for (qsizetype i = 0; i < receipt.lines.size() && i < qtys.size(); ++i)
        sum = roundMoney(sum + lineSum(receipt.lines.at(i).price, qtys.at(i)));
    return sum;
}

double refundTotal(const Receipt &receipt, const QList<double> &qtys)
{
    // The ratio is applied once, to the sum; applied line by line, the rounding of each line could
    // add up to a different total.
    return roundMoney(refundGoodsSum(receipt, qtys) * discountRatio(receipt));
}

bool overLimit(double total, double refundable)
{
    // On the rounded difference: 999.99 + 0.01 in doubles is not exactly 1000.
    return roundMoney(total - refundable) > 0.01;
}

bool isFullyRefunded(const Receipt &receipt, const QList<Refund> &refunds)
{
    const QList<double> remaining = remainingQty(receipt, refunds);
    // Also true for a receipt without lines.
    return std::all_of(remaining.begin(), remaining.end(), [](double qty) { return qty <= 0; });
}

QList<RefundLine> refundLines(const Receipt &receipt, const QList<double> &qtys)
{
    QList<RefundLine> lines;
    for (qsizetype i = 0; i < receipt.lines.size() && i < qtys.size(); ++i) {
        if (qtys.at(i) <= 0)
            continue;
        const CartLine &line = receipt.lines.at(i);
        // The position stored is the index in the receipt, not in this shorter list:
        // refundedSoFar() finds the line by it later. Quantities 0, 2, 0, 1 give two lines, at
        // positions 1 and 3.
        lines.append({ static_cast<int>(i), line.key, line.itemId, line.name, line.unit, line.price, qtys.at(i) });
    }
    return lines;
}

int takeNextRefundNo(LocalStore &store)
{
    const QString key = QStringLiteral("refundNo");
    const std::optional<int> counter = readCounter(store, key);
    if (!counter) {
        qCWarning(lcStore) << "the refund counter was damaged; numbering goes on after the highest refund stored";
    }
    // A counter that cannot be read, or is behind, must neither stop refunds nor hand out a number
    // already used: numbering goes on after the highest refund stored.
    int last = counter.value_or(0);
    for (const Refund &refund : refundsFromJson(store.loadRefunds())) {
        if (refund.refundNo < std::numeric_limits<int>::max()) // a damaged record must not overflow the next
            last = std::max(last, refund.refundNo);
    }
    // Example: counter 7 with highest stored refund 9 gives 10; counter 12 with the same refunds
    // gives 13. The counter is written before the number is returned, so a refund that then fails
    // to be stored leaves a gap and its number is not given out again.
    const int next = last + 1;
    store.setKV(key, next);
    return next;
}

Refund makeRefund(const Receipt &receipt, const RefundRequest &request, int refundNo, const QJsonObject &cashier,
    const QJsonObject &approver, const Clock &clock)
{
    Refund refund;
    refund.uuid = newUuid();
    refund.refundNo = refundNo;
    refund.createdAt = clock.nowIso();
    refund.receiptUuid = receipt.uuid;
    refund.receiptNo = receipt.receiptNo;
    refund.cashierId = idText(cashier.value(QLatin1String("id")));
    refund.cashierName = cashier.value(QLatin1String("name")).toString();
    refund.approvedById = idText(approver.value(QLatin1String("id")));
    refund.approvedByName = approver.value(QLatin1String("name")).toString();
    refund.lines = request.lines;
    refund.method = request.method;
    refund.total = request.total;
    // A request confirmed without a terminal carries a null value here, and the refund's own
    // default stays.
    if (request.terminal.isObject())
        refund.terminal = request.terminal;
    refund.attemptId = request.attemptId;
    refund.status = QStringLiteral("pending");
    return refund;
}

} // namespace kassa
