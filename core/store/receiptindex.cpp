// The receipt index of the receipts history: one summary row per stored receipt, kept by triggers in
// the same statement as the receipt itself, so the history lists a day of a busy shop without parsing
// a month of JSON. The receipts table and its stored format stay as they were.

#include "localstore.h"
#include "log/log.h"

#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace kassa {

namespace {

[[noreturn]] void failIndex(const QSqlQuery &query)
{
    const QSqlError error = query.lastError();
    throw StoreError { error.databaseText().isEmpty() ? error.text() : error.databaseText() };
}

QSqlQuery exec(const QString &connection, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        failIndex(query);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        failIndex(query);
    return query;
}

// The summary columns of a receipts row; a row whose text is not JSON gets no summary.
const char *const kSummaryOf = "SELECT %1.uuid, %1.receipt_no, %1.created_at, %1.status, "
                               "coalesce(json_extract(%1.data,'$.total'),0), "
                               "coalesce(json_extract(%1.data,'$.cashierName'),''), "
                               "coalesce(json_extract(%1.data,'$.customer.name'),'') "
                               "WHERE json_valid(%1.data)";

const QString kColumns = QStringLiteral("uuid,receipt_no,created_at,status,total,cashier_name,customer_name");

QList<ReceiptSummary> summariesOf(QSqlQuery &query)
{
    QList<ReceiptSummary> list;
    while (query.next()) {
        list.append(
            { query.value(0).toString(), query.value(1).toInt(), query.value(2).toString(), query.value(3).toString(),
                query.value(4).toDouble(), query.value(5).toString(), query.value(6).toString() });
    }
    return list;
}

const QString kSelectSummary = QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM receipt_index ");

} // namespace

void LocalStore::ensureReceiptIndex()
{
    QSqlQuery existing = exec(
        m_connection, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='receipt_index'"));
    const bool fresh = !existing.next() || existing.value(0).toInt() == 0;
    existing.finish();

    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        throw StoreError { db.lastError().text() };
    try {
        exec(m_connection,
            QStringLiteral("CREATE TABLE IF NOT EXISTS receipt_index (uuid TEXT PRIMARY KEY, receipt_no INTEGER NOT "
                           "NULL, created_at TEXT NOT NULL, status TEXT NOT NULL, total REAL NOT NULL, "
                           "cashier_name TEXT NOT NULL, customer_name TEXT NOT NULL)"));
        exec(m_connection,
            QStringLiteral("CREATE INDEX IF NOT EXISTS receipt_index_created ON receipt_index(created_at)"));
        exec(m_connection,
            QStringLiteral("CREATE INDEX IF NOT EXISTS receipt_index_unsent ON receipt_index(created_at) "
                           "WHERE status != 'synced'"));
        exec(m_connection, QStringLiteral("CREATE INDEX IF NOT EXISTS receipts_no ON receipts(receipt_no)"));
        const QString insertNew = QStringLiteral("INSERT OR REPLACE INTO receipt_index(") + kColumns
            + QStringLiteral(") ") + QString::fromLatin1(kSummaryOf).arg(QStringLiteral("NEW")) + QLatin1Char(';');
        exec(m_connection,
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS receipt_index_insert AFTER INSERT ON receipts BEGIN ")
                + insertNew + QStringLiteral(" END"));
        exec(m_connection,
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS receipt_index_update AFTER UPDATE ON receipts BEGIN "
                           "DELETE FROM receipt_index WHERE uuid = OLD.uuid; ")
                + insertNew + QStringLiteral(" END"));
        exec(m_connection,
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS receipt_index_delete AFTER DELETE ON receipts BEGIN "
                           "DELETE FROM receipt_index WHERE uuid = OLD.uuid; END"));
        if (fresh) {
            // A database from before the index: fill it once from the stored receipts.
            exec(m_connection,
                QStringLiteral("INSERT OR REPLACE INTO receipt_index(") + kColumns + QStringLiteral(") ")
                    + QString::fromLatin1(kSummaryOf)
                          .arg(QStringLiteral("r"))
                          .replace(QStringLiteral(" WHERE "), QStringLiteral(" FROM receipts r WHERE ")));
        }
    } catch (const StoreError &) {
        db.rollback();
        throw;
    }
    if (!db.commit())
        throw StoreError { db.lastError().text() };
    if (fresh) {
        QSqlQuery damaged = exec(m_connection,
            QStringLiteral("SELECT COUNT(*) FROM receipts WHERE uuid NOT IN (SELECT uuid FROM receipt_index)"));
        if (damaged.next() && damaged.value(0).toInt() > 0)
            qCWarning(lcStore) << "receipt index: skipping" << damaged.value(0).toInt() << "damaged receipt rows";
        qCInfo(lcStore) << "receipt index built";
    }
}

QList<ReceiptSummary> LocalStore::listReceiptSummaries(const QString &fromIso, const QString &toIso)
{
    QSqlQuery query = exec(m_connection,
        kSelectSummary + QStringLiteral("WHERE created_at >= ? AND created_at < ? ORDER BY created_at DESC"),
        { fromIso, toIso });
    return summariesOf(query);
}

QList<ReceiptSummary> LocalStore::listUnsentReceiptSummaries()
{
    QSqlQuery query
        = exec(m_connection, kSelectSummary + QStringLiteral("WHERE status != 'synced' ORDER BY created_at DESC"));
    return summariesOf(query);
}

bool LocalStore::hasReceiptsBetween(const QString &fromIso, const QString &toIso)
{
    QSqlQuery query = exec(m_connection,
        QStringLiteral("SELECT EXISTS(SELECT 1 FROM receipt_index WHERE created_at >= ? AND created_at < ?)"),
        { fromIso, toIso });
    return query.next() && query.value(0).toBool();
}

namespace {
std::optional<QJsonObject> parsedReceipt(const QByteArray &text)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (!doc.isObject()) {
        qCWarning(lcStore) << "skipping a damaged receipt row:" << error.errorString();
        return std::nullopt;
    }
    return doc.object();
}
} // namespace

std::optional<QJsonObject> LocalStore::getReceipt(const QString &uuid)
{
    QSqlQuery query
        = exec(m_connection, QStringLiteral("SELECT CAST(data AS BLOB) FROM receipts WHERE uuid = ?"), { uuid });
    if (!query.next())
        return std::nullopt;
    return parsedReceipt(query.value(0).toByteArray());
}

QList<QJsonObject> LocalStore::findReceiptsByNo(int receiptNo)
{
    QSqlQuery query = exec(m_connection,
        QStringLiteral("SELECT CAST(data AS BLOB) FROM receipts WHERE receipt_no = ? ORDER BY created_at DESC"),
        { receiptNo });
    QList<QJsonObject> list;
    while (query.next()) {
        if (auto receipt = parsedReceipt(query.value(0).toByteArray()))
            list.append(*receipt);
    }
    return list;
}

} // namespace kassa
