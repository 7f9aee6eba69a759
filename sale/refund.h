#pragma once

// A refund against a stored receipt: the record the till keeps and sends, its numbering, and the
// limits of what a receipt still allows to be refunded. Refunds the server rejected ("error") never
// count against a receipt, so their goods and money can be refunded again.

#include "receipt.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace kassa {

class Clock;
class LocalStore;

// One receipt line going back; `position` is the line's index in the receipt's `lines`.
struct RefundLine {
    int position = 0;
    QString key;
    QString itemId; // empty on a universal line
    QString name;
    QString unit;
    double price = 0;
    double qty = 0;

    [[nodiscard]] static RefundLine fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
    bool operator==(const RefundLine &) const = default;
};

struct Refund {
    QString uuid;
    int refundNo = 0;
    QString createdAt;
    QString receiptUuid;
    int receiptNo = 0;
    QString cashierId;
    QString cashierName;
    QString approvedById;
    QString approvedByName;
    QList<RefundLine> lines;
    QString method;
    double total = 0;
    QJsonValue terminal; // the bank terminal's refund result; undefined when none
    // The terminal attempt it records: the journal closes an attempt whose refund is stored, so a
    // refund is never recorded twice. Kept on the till; not part of the wire form.
    QString attemptId;
    QString status = QStringLiteral("pending");
    QString error;

    [[nodiscard]] static Refund fromJson(const QJsonObject &json);
    // Fields without a value are left out.
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] bool counts() const { return status != QLatin1String("error"); }
};

// The stored list as records; an entry that is not an object is skipped with one log line.
[[nodiscard]] QList<Refund> refundsFromJson(const QJsonArray &list);
// The refunds of one receipt, in list order.
[[nodiscard]] QList<Refund> refundsOf(const QList<Refund> &refunds, const QString &receiptUuid);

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
