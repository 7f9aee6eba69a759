#pragma once

// A refund against a stored receipt: the record the till keeps and sends. Refunds the server rejected
// ("error") never count against a receipt, so their goods and money can be refunded again.

#include "core/records/receipt.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace kassa {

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

} // namespace kassa
