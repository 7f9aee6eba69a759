// The outbox's records the server refused for good, across receipts, refunds, cash moves and session
// events: their count and newest message, what each kind still has to send, and sending them again.

#include "core/log/log.h"
#include "core/store/localstore.h"
#include "core/store/localstore_shared.h"

namespace kassa {

using namespace storesql;

namespace {

bool isError(const QJsonValue &record)
{
    return record.toObject().value(kStatus).toString() == kError;
}

// Takes the record by value and changes only its status and message, so the uuid, number and times
// go back to the queue as they were. kError is both a status value and the name of the field that
// holds the message.
QJsonObject pendingAgain(QJsonObject record)
{
    record.insert(kStatus, kPending);
    record.remove(kError);
    return record;
}

// When the record was made: receipts and refunds carry createdAt, cash moves and session events at.
QString madeAt(const QJsonObject &record)
{
    const QString createdAt = record.value(QStringLiteral("createdAt")).toString();
    return createdAt.isEmpty() ? record.value(QStringLiteral("at")).toString() : createdAt;
}

} // namespace

// Feeds the refused receipts and then the refused entries of the three lists through one helper,
// which keeps a running count and the message of the latest record. Receipt rows that do not parse
// are skipped by objectsOf and so are not counted.
OutboxErrors LocalStore::outboxErrors()
{
    OutboxErrors errors;
    QString newest;
    auto note = [&](const QJsonObject &record) {
        ++errors.count;
        // The first record always sets the message, even without a time. On equal times the record
        // noted later wins, so a list entry replaces a receipt of the same moment.
        if (errors.count == 1 || madeAt(record) >= newest) {
            newest = madeAt(record);
            errors.lastMessage = record.value(kError).toString();
        }
    };
    QSqlQuery query = run(dbOf(m_connection),
        QStringLiteral("SELECT CAST(data AS BLOB) FROM receipts WHERE status = 'error' ORDER BY created_at"));
    for (const QJsonObject &receipt : objectsOf(query, "receipt"))
        note(receipt);
    for (const QJsonArray &list : { loadRefunds(), loadCashMoves(), loadSessionEvents() }) {
        for (const QJsonValue &record : list) {
            if (isError(record))
                note(record.toObject());
        }
    }
    return errors;
}

QList<OutboxBacklog> LocalStore::outboxBacklog()
{
    QList<OutboxBacklog> backlog;
    OutboxBacklog receipts;
    receipts.kind = QStringLiteral("receipts");
    // Receipts are counted by the index; only the refused ones (few) are read whole.
    QSqlQuery counted = run(dbOf(m_connection),
        QStringLiteral("SELECT COUNT(*), MIN(created_at) FROM receipt_index WHERE status != 'synced'"));
    // MIN gives NULL when no receipt is unsent, which becomes the empty oldestAt that the struct
    // promises.
    if (counted.next()) {
        receipts.unsent = counted.value(0).toInt();
        receipts.oldestAt = counted.value(1).toString();
    }
    QSqlQuery refused = run(dbOf(m_connection),
        QStringLiteral("SELECT CAST(data AS BLOB) FROM receipts WHERE status = 'error' ORDER BY created_at"));
    for (const QJsonObject &receipt : objectsOf(refused, "receipt")) {
        receipts.refused.append({ QStringLiteral("№%1").arg(receipt.value(QStringLiteral("receiptNo")).toInteger()),
            madeAt(receipt), receipt.value(kError).toString() });
    }
    backlog.append(receipts);

    // Builds the entry of one list. A named number field labels a refused record by its number; an
    // empty one labels it by its kind, as cash moves and session events are.
    const auto fromList = [](const QString &kind, const QJsonArray &list, const QString &numberField) {
        OutboxBacklog entry;
        entry.kind = kind;
        for (const QJsonValue &value : list) {
            const QJsonObject record = value.toObject();
            // Whatever is not marked synced counts as unsent, including a record without a status.
            if (isSynced(record))
                continue;
            ++entry.unsent;
            const QString at = madeAt(record);
            // The list need not be in order of time, as saved session events show, so the oldest
            // is searched for instead of taken from the front.
            if (entry.oldestAt.isEmpty() || at < entry.oldestAt)
                entry.oldestAt = at;
            if (isError(record)) {
                const QString what = numberField.isEmpty()
                    ? record.value(QStringLiteral("kind")).toString()
                    : QStringLiteral("№%1").arg(record.value(numberField).toInteger());
                entry.refused.append({ what, at, record.value(kError).toString() });
            }
        }
        return entry;
    };
    backlog.append(fromList(QStringLiteral("refunds"), loadRefunds(), QStringLiteral("refundNo")));
    backlog.append(fromList(QStringLiteral("cashMoves"), loadCashMoves(), QString()));
    backlog.append(fromList(QStringLiteral("sessionEvents"), loadSessionEvents(), QString()));
    return backlog;
}

// Each write commits on its own. If one throws partway, the records already put back stay pending,
// and another call finds only those still in error.
int LocalStore::resendErrors()
{
    int count = 0;
    QSqlQuery query = run(dbOf(m_connection),
        QStringLiteral("SELECT CAST(data AS BLOB) FROM receipts WHERE status = 'error' ORDER BY created_at"));
    // objectsOf reads all rows into memory before the loop starts, so the table is not being read
    // while putReceipt changes it. The uuid and number are unchanged, so each write updates the
    // existing row.
    for (const QJsonObject &receipt : objectsOf(query, "receipt")) {
        putReceipt(pendingAgain(receipt));
        ++count;
    }
    // Each list is written back only when it held a refused record.
    auto again = [&count](QJsonArray list, auto save) {
        // The count runs on across receipts and lists, so a list has changed only if the count
        // grew during its own pass. Saving refunds also applies their retention, which an
        // untouched list is spared here.
        const int before = count;
        for (auto &&entry : list) {
            if (isError(entry)) {
                entry = pendingAgain(entry.toObject());
                ++count;
            }
        }
        if (count != before)
            save(list);
    };
    again(loadRefunds(), [this](const QJsonArray &list) { saveRefunds(list); });
    again(loadCashMoves(), [this](const QJsonArray &list) { saveCashMoves(list); });
    again(loadSessionEvents(), [this](const QJsonArray &list) { saveSessionEvents(list); });
    if (count > 0)
        qCInfo(lcStore) << count << "refused records put back in the queue by hand";
    return count;
}

} // namespace kassa
