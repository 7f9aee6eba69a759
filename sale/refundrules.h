#pragma once

// What a receipt still allows to be refunded, and the making and numbering of a refund.

#include "core/records/refund.h"

#include <QJsonObject>
#include <QStringList>

namespace kassa {

class Clock;
class LocalStore;

// Quantities are kept to 3 places (roundQty), the grams of a scale label; money alone to 2.
// Per line position of the receipt: the quantity refunded so far by refunds that count.
[[nodiscard]] QList<double> refundedSoFar(const Receipt &receipt, const QList<Refund> &refunds);
// Per line position: what may still go back (never below 0).
[[nodiscard]] QList<double> remainingQty(const Receipt &receipt, const QList<Refund> &refunds);
// The amount of the receipt's first payment with the method less the refunds that count with it.
[[nodiscard]] double refundableWith(const Receipt &receipt, const QList<Refund> &refunds, const QString &method);
// The methods of the receipt's payments, in payment order, that still have something refundable.
[[nodiscard]] QStringList offeredMethods(const Receipt &receipt, const QList<Refund> &refunds);
// total / (total + discount) on a discounted receipt, else 1.
[[nodiscard]] double discountRatio(const Receipt &receipt);
// What the chosen quantities come to at their line prices, before the receipt's discount.
[[nodiscard]] double refundGoodsSum(const Receipt &receipt, const QList<double> &qtys);
// The money returned for these quantities per line position (missing positions count as 0).
[[nodiscard]] double refundTotal(const Receipt &receipt, const QList<double> &qtys);
// True when a refund exceeds what the method may still return (a cent of float noise allowed).
[[nodiscard]] bool overLimit(double total, double refundable);
// Nothing left to refund on any line.
[[nodiscard]] bool isFullyRefunded(const Receipt &receipt, const QList<Refund> &refunds);

// What the refund dialog hands over when confirmed.
struct RefundRequest {
    QList<RefundLine> lines;
    QString method;
    double total = 0;
    QJsonValue terminal;
    QString attemptId; // the terminal attempt the money went back through, if any
};

// The refund lines of the chosen quantities, only those above 0, in receipt order.
[[nodiscard]] QList<RefundLine> refundLines(const Receipt &receipt, const QList<double> &qtys);

// The next refund number, written back before it is handed out (its own counter, never reset). It
// follows the highest refund stored; a damaged counter is set aside. Throws StoreError when the store
// cannot be read or written.
[[nodiscard]] int takeNextRefundNo(LocalStore &store);

// A new pending refund with a new uuid, stamped now. cashier and approver: `id` and `name`
// (approver empty when none).
[[nodiscard]] Refund makeRefund(const Receipt &receipt, const RefundRequest &request, int refundNo,
    const QJsonObject &cashier, const QJsonObject &approver, const Clock &clock);

} // namespace kassa
