// The receipt index of the receipts history: one summary row per stored receipt, kept by triggers in
// the same statement as the receipt itself, so the history lists a day of a busy shop without parsing
// a month of JSON. The receipts table and its stored format stay as they were.

#include "core/log/log.h"
#include "core/store/localstore.h"

#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace kassa {

namespace {

// Prefers the database's own message and falls back to the general error text when the driver gave
// none. It never returns, so callers need no code after it.
[[noreturn]] void failIndex(const QSqlQuery &query)
{
    const QSqlError error = query.lastError();
    throw StoreError { error.databaseText().isEmpty() ? error.text() : error.databaseText() };
}

// Runs one statement on the named connection and returns the query standing before its first row,
// so callers must call next() before value(). Values bind by position, in the order of the
// question marks. A failed prepare or exec throws StoreError, which is why callers below don't
// test for errors.
QSqlQuery exec(const QString &connection, const QString &sql, const QVariantList &values = {})
{
    // Passing false only looks the connection up; it isn't opened here if it was closed.
    QSqlQuery query(QSqlDatabase::database(connection, false));
    // Must come before exec(): the driver then needn't keep earlier rows, which matters for long
    // lists read once from front to back.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        failIndex(query);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        failIndex(query);
    return query;
}

// The summary columns of a receipts row (%1), selected from %2; a row whose text is not JSON gets no
// summary.
const char *const kSummaryOf = "SELECT %1.uuid, %1.receipt_no, %1.created_at, %1.status, "
                               "coalesce(json_extract(%1.data,'$.total'),0), "
                               "coalesce(json_extract(%1.data,'$.cashierName'),''), "
                               "coalesce(json_extract(%1.data,'$.customer.name'),''), "
                               "coalesce((SELECT sum(json_extract(p.value,'$.amount')) "
                               "FROM json_each(%1.data,'$.payments') p "
                               "WHERE json_extract(p.value,'$.method') = 'cash'),0) "
                               "%2 WHERE json_valid(%1.data)";

// cash: what the receipt's "cash" payments took (the amount due in cash, not the money tendered), so
// the drawer adds up a period without parsing its receipts.
const QString kColumns = QStringLiteral("uuid,receipt_no,created_at,status,total,cashier_name,customer_name,cash");

// Reads by column number, so these positions depend on the order in kColumns: 0 is uuid, 4 is
// total, 6 is customer_name. Column 7, cash, is selected but not carried into the summary. A
// column inserted in the middle of kColumns shifts every later number here.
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

// Built from kColumns at start-up, so it must stay below it: constants in one source file are
// initialised in the order they are written. The trailing space lets callers append their WHERE
// directly.
const QString kSelectSummary = QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM receipt_index ");

} // namespace

// Brings the index to its present shape and may be called repeatedly. A missing table is created
// and filled, one without the cash column is dropped and then treated as missing, and a current
// one only passes through the IF NOT EXISTS statements. Throws StoreError on failure.
void LocalStore::ensureReceiptIndex()
{
    QSqlQuery existing = exec(
        m_connection, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='receipt_index'"));
    // Has to be found out before CREATE TABLE IF NOT EXISTS runs, since afterwards a new table and
    // an old one look alike.
    bool fresh = !existing.next() || existing.value(0).toInt() == 0;
    // Ends the read at once. SQLite refuses to drop a table while a SELECT is still pending on the
    // connection; the columns query below ends with its own scope.
    existing.finish();
    // An index from before the cash column is derived data: it is rebuilt, not altered.
    bool outdated = false;
    if (!fresh) {
        QSqlQuery columns = exec(
            m_connection, QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('receipt_index') WHERE name='cash'"));
        outdated = !columns.next() || columns.value(0).toInt() == 0;
    }

    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // SQLite's schema changes take part in transactions, so table, triggers and first fill appear
    // together or not at all. If the fill fails halfway, the next call finds the earlier state and
    // starts over, instead of taking a half-filled table for a finished one.
    if (!db.transaction())
        throw StoreError { db.lastError().text() };
    try {
        if (outdated) {
            // The triggers belong to receipts, so dropping receipt_index would leave them behind.
            // CREATE TRIGGER IF NOT EXISTS would then keep the old bodies, which don't fill the
            // cash column.
            for (const char *trigger : { "receipt_index_insert", "receipt_index_update", "receipt_index_delete" })
                exec(m_connection, QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(trigger)));
            exec(m_connection, QStringLiteral("DROP TABLE receipt_index"));
            fresh = true;
        }
        exec(m_connection,
            QStringLiteral("CREATE TABLE IF NOT EXISTS receipt_index (uuid TEXT PRIMARY KEY, receipt_no INTEGER NOT "
                           "NULL, created_at TEXT NOT NULL, status TEXT NOT NULL, total REAL NOT NULL, "
                           "cashier_name TEXT NOT NULL, customer_name TEXT NOT NULL, cash REAL NOT NULL)"));
        exec(m_connection,
            QStringLiteral("CREATE INDEX IF NOT EXISTS receipt_index_created ON receipt_index(created_at)"));
        // A partial index: SQLite uses it only if the query's WHERE implies this condition. Keep
        // the text in step with the one in listUnsentReceiptSummaries.
        exec(m_connection,
            QStringLiteral("CREATE INDEX IF NOT EXISTS receipt_index_unsent ON receipt_index(created_at) "
                           "WHERE status != 'synced'"));
        // Covers the drawer's sum: a period's cash is read from the index alone.
        exec(m_connection,
            QStringLiteral("CREATE INDEX IF NOT EXISTS receipt_index_cash ON receipt_index(created_at, cash)"));
        // Placed on receipts itself, not on the summary table; it serves the lookup in
        // findReceiptsByNo.
        exec(m_connection, QStringLiteral("CREATE INDEX IF NOT EXISTS receipts_no ON receipts(receipt_no)"));
        // With NEW for %1 and nothing for %2, the SELECT has no FROM and yields one row from the
        // receipt being written, or none if its text is not JSON. Payments of 12.50 cash, 7.50
        // card and 5.00 cash give a cash value of 17.50; a receipt without payments gives 0.
        const QString insertNew = QStringLiteral("INSERT OR REPLACE INTO receipt_index(") + kColumns
            + QStringLiteral(") ") + QString::fromLatin1(kSummaryOf).arg(QStringLiteral("NEW"), QString())
            + QLatin1Char(';');
        exec(m_connection,
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS receipt_index_insert AFTER INSERT ON receipts BEGIN ")
                + insertNew + QStringLiteral(" END"));
        // The old summary goes first because the insert may not overwrite it: the uuid may have
        // changed, or the new text may not be JSON, in which case no row is inserted.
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
                    + QString::fromLatin1(kSummaryOf).arg(QStringLiteral("r"), QStringLiteral("FROM receipts r")));
        }
    } catch (const StoreError &) {
        // Undoes the drops as well, so an outdated index is back in place before the error goes on
        // to the caller.
        db.rollback();
        throw;
    }
    if (!db.commit())
        throw StoreError { db.lastError().text() };
    if (fresh) {
        // Receipts without a summary right after the fill are those whose text failed json_valid.
        // They stay in receipts and are only counted for the log.
        QSqlQuery damaged = exec(m_connection,
            QStringLiteral("SELECT COUNT(*) FROM receipts WHERE uuid NOT IN (SELECT uuid FROM receipt_index)"));
        if (damaged.next() && damaged.value(0).toInt() > 0)
            qCWarning(lcStore) << "receipt index: skipping" << damaged.value(0).toInt() << "damaged receipt rows";
        qCInfo(lcStore) << "receipt index built";
    }
}

// The range includes fromIso and excludes toIso, so a receipt stamped exactly on the border of two
// adjoining periods is listed once, in the later one. The stamps are compared as text, which
// follows time only while they all share one format.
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

// Stops at the first match. It asks the index, so a receipt whose text is not JSON doesn't count.
bool LocalStore::hasReceiptsBetween(const QString &fromIso, const QString &toIso)
{
    QSqlQuery query = exec(m_connection,
        QStringLiteral("SELECT EXISTS(SELECT 1 FROM receipt_index WHERE created_at >= ? AND created_at < ?)"),
        { fromIso, toIso });
    return query.next() && query.value(0).toBool();
}

namespace {
// Gives nothing for text that is not JSON and also for valid JSON that is not an object, such as
// an array. The row is logged and the callers go on without it.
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

// An unknown uuid and a damaged row both come back empty; only the damaged row leaves a warning.
// The cast to BLOB makes the driver hand over the stored bytes, which the JSON parser takes
// without a detour through QString.
std::optional<QJsonObject> LocalStore::getReceipt(const QString &uuid)
{
    QSqlQuery query
        = exec(m_connection, QStringLiteral("SELECT CAST(data AS BLOB) FROM receipts WHERE uuid = ?"), { uuid });
    if (!query.next())
        return std::nullopt;
    return parsedReceipt(query.value(0).toByteArray());
}

// Several receipts may carry one number, so all are returned, newest first. Damaged rows are left
// out, so an empty list doesn't prove that the number was never used.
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

double LocalStore::sumReceiptCash(const QString &sinceIso)
{
    // The inner coalesce turns a NULL start into '', which every stamp is at or above, so the
    // whole history is summed; comparing with NULL would match nothing. The outer one turns the
    // NULL that sum() gives for no rows into 0.
    QSqlQuery query = exec(m_connection,
        QStringLiteral("SELECT coalesce(sum(cash),0) FROM receipt_index WHERE created_at >= coalesce(?, '')"),
        { sinceIso });
    return query.next() ? query.value(0).toDouble() : 0;
}

// Returns whole receipts, oldest first, unlike the newest-first lists above. Each one is parsed
// and held in memory, so the cost grows with the period; a NULL start means the full history.
QList<QJsonObject> LocalStore::listReceiptsSince(const QString &sinceIso)
{
    QSqlQuery query = exec(m_connection,
        QStringLiteral(
            "SELECT CAST(data AS BLOB) FROM receipts WHERE created_at >= coalesce(?, '') ORDER BY created_at"),
        { sinceIso });
    QList<QJsonObject> list;
    while (query.next()) {
        if (auto receipt = parsedReceipt(query.value(0).toByteArray()))
            list.append(*receipt);
    }
    return list;
}

} // namespace kassa
