#pragma once

// What the files of the local store share and nothing outside core/store uses: running a statement
// (every refusal logged and thrown as StoreError), a transaction, the JSON text of kv values and rows,
// and the status every queued record carries. The store is one class in several files, split by its
// areas; these are the pieces more than one area needs.

#include "core/store/localstore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

namespace kassa::storesql {

// kv text: any JSON value (numbers and texts too), as stored in the kv table.
[[nodiscard]] QString encode(const QJsonValue &value);
[[nodiscard]] std::optional<QJsonValue> decode(const QString &text);
// A record as a row's data text.
[[nodiscard]] QString compact(const QJsonObject &record);

[[nodiscard]] QSqlDatabase dbOf(const QString &connection);
// Prepares, binds and runs one statement; throws StoreError (DiskFull when SQLite found no room).
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {});
// The JSON objects of the query's first column; a damaged row is logged and skipped.
[[nodiscard]] QList<QJsonObject> objectsOf(QSqlQuery &query, const char *what);

// One transaction on the connection: rolled back when left without commit().
class Transaction {
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    QSqlDatabase m_db;
    bool m_open = true;
};

// The status of a queued record: "pending", "synced" or "error" (with its message under "error").
inline const QString kStatus = QStringLiteral("status");
inline const QString kSynced = QStringLiteral("synced");
inline const QString kError = QStringLiteral("error");
inline const QString kPending = QStringLiteral("pending");
inline const QString kUuid = QStringLiteral("uuid");

[[nodiscard]] inline bool isSynced(const QJsonValue &record)
{
    return record.toObject().value(kStatus).toString() == kSynced;
}

// The list with the entry of the record's id (under idField) replaced by the record.
[[nodiscard]] QJsonArray withReplaced(QJsonArray list, const QString &idField, const QJsonObject &record);

// The index of the last opening count ("set") in the cash moves, -1 without one.
[[nodiscard]] qsizetype lastOpeningCount(const QJsonArray &moves);

} // namespace kassa::storesql
