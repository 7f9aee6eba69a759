/*
 * Turns refund records into JSON and back, and picks refunds out of a stored list. toJson() writes
 * the form kept on the till and fromJson() reads it back, with RefundLine doing the same for the
 * lines nested inside. refundsFromJson() builds the records from the stored array, and refundsOf()
 * then narrows such a list to one receipt. Nothing here changes a record or checks amounts.
 */
#include "core/records/refund.h"

#include "core/log/log.h"
#include "core/records/jsonfields.h"

#include <optional>

namespace kassa {

RefundLine RefundLine::fromJson(const QJsonObject &json)
{
    RefundLine line;
    line.position = json.value(QLatin1String("position")).toInt();
    line.key = json.value(QLatin1String("key")).toString();
    // QJsonValue::toString() gives an empty text for a numeric id, so the raw value goes to
    // idText() instead.
    line.itemId = idText(json.value(QLatin1String("itemId")));
    line.name = json.value(QLatin1String("name")).toString();
    line.unit = json.value(QLatin1String("unit")).toString();
    line.price = json.value(QLatin1String("price")).toDouble();
    line.qty = json.value(QLatin1String("qty")).toDouble();
    return line;
}

QJsonObject RefundLine::toJson() const
{
    QJsonObject json { { QLatin1String("position"), position }, { QLatin1String("key"), key },
        { QLatin1String("name"), name }, { QLatin1String("unit"), unit }, { QLatin1String("price"), price },
        { QLatin1String("qty"), qty } };
    // Kept apart from the fixed keys because a universal line has no item id.
    insertText(json, "itemId", itemId);
    return json;
}

Refund Refund::fromJson(const QJsonObject &json)
{
    Refund refund;
    refund.uuid = json.value(QLatin1String("uuid")).toString();
    refund.refundNo = json.value(QLatin1String("refundNo")).toInt();
    refund.createdAt = json.value(QLatin1String("createdAt")).toString();
    refund.receiptUuid = json.value(QLatin1String("receiptUuid")).toString();
    refund.receiptNo = json.value(QLatin1String("receiptNo")).toInt();
    refund.cashierId = idText(json.value(QLatin1String("cashierId")));
    refund.cashierName = json.value(QLatin1String("cashierName")).toString();
    refund.approvedById = idText(json.value(QLatin1String("approvedById")));
    refund.approvedByName = json.value(QLatin1String("approvedByName")).toString();
    // A missing "lines" key reads as an empty array and gives a refund without lines.
    for (const QJsonValue &line : json.value(QLatin1String("lines")).toArray())
        refund.lines.append(RefundLine::fromJson(line.toObject()));
    refund.method = json.value(QLatin1String("method")).toString();
    refund.total = json.value(QLatin1String("total")).toDouble();
    // Anything but an object, such as a stored null, leaves `terminal` undefined, which toJson()
    // then leaves out.
    if (const QJsonValue terminal = json.value(QLatin1String("terminal")); terminal.isObject())
        refund.terminal = terminal;
    refund.attemptId = json.value(QLatin1String("attemptId")).toString();
    // A record without a status reads as "pending", so counts() includes it.
    refund.status = json.value(QLatin1String("status")).toString(QStringLiteral("pending"));
    refund.error = json.value(QLatin1String("error")).toString();
    return refund;
}

QJsonObject Refund::toJson() const
{
    QJsonArray lineArray;
    for (const RefundLine &line : lines)
        lineArray.append(line.toJson());
    QJsonObject json { { QLatin1String("uuid"), uuid }, { QLatin1String("refundNo"), refundNo },
        { QLatin1String("createdAt"), createdAt }, { QLatin1String("receiptUuid"), receiptUuid },
        { QLatin1String("receiptNo"), receiptNo }, { QLatin1String("cashierId"), cashierId },
        { QLatin1String("cashierName"), cashierName }, { QLatin1String("lines"), lineArray },
        { QLatin1String("method"), method }, { QLatin1String("total"), total }, { QLatin1String("status"), status } };
    insertText(json, "approvedById", approvedById);
    insertText(json, "approvedByName", approvedByName);
    if (terminal.isObject())
        json.insert(QLatin1String("terminal"), terminal);
    // This is the stored form, so the attempt id is written too; code that builds the wire form
    // has to leave it out.
    insertText(json, "attemptId", attemptId);
    insertText(json, "error", error);
    return json;
}

QList<Refund> refundsFromJson(const QJsonArray &list)
{
    QList<Refund> refunds;
    refunds.reserve(list.size());
    // Three entries with one damaged give two refunds, so an index in the result need not match
    // the index in the stored array.
    for (const QJsonValue &entry : list) {
        if (!entry.isObject()) {
            qCWarning(lcStore) << "skipping a damaged refund record";
            continue;
        }
        refunds.append(Refund::fromJson(entry.toObject()));
    }
    return refunds;
}

// Compares the receipt's uuid alone, so refunds the server rejected are returned as well; a caller
// that adds up goods or money must also ask counts().
QList<Refund> refundsOf(const QList<Refund> &refunds, const QString &receiptUuid)
{
    QList<Refund> own;
    for (const Refund &refund : refunds) {
        if (refund.receiptUuid == receiptUuid)
            own.append(refund);
    }
    return own;
}

} // namespace kassa
