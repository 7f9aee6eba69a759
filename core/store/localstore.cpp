/*
 * Stores the till's data in one SQLite file: receipts and held sales in their own tables, the rest
 * as JSON texts in kv. For two kv keys, setKV moves the credentials to the SecretStore and leaves
 * just their field names in the text, and getKV puts them back. The kv lists are loaded whole,
 * changed and written back whole. When old synced receipts or refunds are dropped, their cash
 * since the last opening count is added to drawerCarry in the same transaction, so the drawer's
 * sum still holds. Failed statements surface as StoreError.
 */
#include "core/store/localstore.h"

#include "core/log/log.h"
#include "core/money/money.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"

#include <QDir>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <atomic>

namespace kassa {

// Which kv values carry credentials, and under which record name they go to the credential store.
struct LocalStore::SecretSpec {
    QString key;
    // True when the kv value is an array of records, false when it is a single record.
    bool list;
    QString record; // "device", or "terminal" + "/" + the record id
    QStringList fields;
};

namespace {

// The field that replaces the credentials in the kv text: an array with the names of the fields
// held by the credential store. restoreSecrets takes it out again, so callers of getKV do not see
// it.
const QString kSecretsMarker = QStringLiteral("$secrets");

const LocalStore::SecretSpec *secretSpecFor(const QString &key);
QList<QJsonObject> recordsOf(const LocalStore::SecretSpec &spec, const std::optional<QJsonValue> &value);

// Whether kv text still carries a secret in the clear, as an older version wrote it.
bool holdsPlainSecrets(const LocalStore::SecretSpec &spec, const std::optional<QJsonValue> &raw)
{
    for (const QJsonObject &record : recordsOf(spec, raw)) {
        for (const QString &field : spec.fields) {
            // A text is also what makes stashSecrets move a field out, so the two agree on what a
            // credential is.
            if (record.value(field).isString())
                return true;
        }
    }
    return false;
}

QString encode(const QJsonValue &value)
{
    // Wrapping in an array lets every JSON value (numbers and texts too) travel through QJsonDocument.
    const QByteArray text = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    // Cuts the brackets off again: the number 5 is written as [5] and stored as 5.
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

std::optional<QJsonValue> decode(const QString &text)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &error);
    // The size is checked because a text such as 1,2 parses well inside the brackets but is two
    // values, and an empty text is none.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().first();
}

QString compact(const QJsonObject &record)
{
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

// SQLite's primary result code for a write that found no room (SQLITE_FULL).
const QString kSqliteFull = QStringLiteral("13");

// Turns the query's last error into a StoreError, so it has to be called before the query is used
// again. A full disk gets its own reason, which callers can tell from other failures.
[[noreturn]] void fail(const QSqlQuery &query, const QString &sql)
{
    const QSqlError error = query.lastError();
    const QString message = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    // Every refused statement leaves a line: a sale the disk refused must be traceable afterwards.
    // Only the statement's verb and table go to the log, never the bound values.
    qCWarning(lcStore).noquote() << "statement refused:" << sql.section(QLatin1Char(' '), 0, 2) << "…:" << message
                                 << "(code" << error.nativeErrorCode() + QLatin1Char(')');
    const bool full = error.nativeErrorCode() == kSqliteFull;
    throw StoreError { message, full ? StoreError::Reason::DiskFull : StoreError::Reason::Other };
}

// Binds the values to the question marks in order and executes. A refused statement throws, so a
// returned query has run and stands before its first row; call next() before reading a value.
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    // Rows are read once and in order, so the driver need not cache them. Stepping back is not
    // possible.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(query, sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        fail(query, sql);
    return query;
}

// One transaction on the connection: rolled back when left without commit().
class Transaction {
public:
    // SQLite does not nest transactions on a connection: a method called while one is open, such
    // as carryDrawerCash, must not start its own.
    explicit Transaction(QSqlDatabase db)
        : m_db(std::move(db))
    {
        if (!m_db.transaction())
            throw StoreError { m_db.lastError().text() };
    }
    ~Transaction()
    {
        if (m_open)
            m_db.rollback();
    }
    // A copy would roll back the same transaction a second time.
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit()
    {
        // After a failed commit m_open is still true, so the destructor rolls back while the
        // exception passes through.
        if (!m_db.commit()) {
            const QSqlError error = m_db.lastError();
            throw StoreError { error.text(),
                error.nativeErrorCode() == kSqliteFull ? StoreError::Reason::DiskFull : StoreError::Reason::Other };
        }
        m_open = false;
    }

private:
    QSqlDatabase m_db;
    bool m_open = true;
};

// The index of the last opening count ("set") in the cash moves, -1 without one.
qsizetype lastOpeningCount(const QJsonArray &moves)
{
    // New moves are appended, so the search from the end stops at the count added last.
    for (qsizetype i = moves.size() - 1; i >= 0; --i) {
        if (moves.at(i).toObject().value(QStringLiteral("kind")).toString() == QLatin1String("set"))
            return i;
    }
    return -1;
}

// Names a record inside the credential store. In a list the id is part of the name: terminal t1
// becomes terminal/t1, and with the database file in front and the field behind, its token lies
// under devav.db/terminal/t1/token. The file name keeps the credentials of the demo and the normal
// database apart. Changing this scheme would cut stored records off from their credentials.
QString recordName(const LocalStore::SecretSpec &spec, const QJsonObject &record)
{
    if (!spec.list)
        return spec.record;
    return spec.record + QLatin1Char('/') + record.value(QStringLiteral("id")).toString();
}

} // namespace

// Opens the database and creates the tables that are missing. A StoreError on the way closes and
// unregisters the connection here, because the destructor does not run for an object whose
// constructor threw.
LocalStore::LocalStore(const QString &dir, const QString &fileName, const Clock &clock, SecretStore &secrets)
    : m_fileName(fileName)
    , m_clock(clock)
    , m_secrets(secrets)
{
    // Qt keeps connections in a process-wide registry by name, so each store takes a number of its
    // own. Under a shared name a second store would replace the connection of the first.
    static std::atomic<int> counter { 0 };
    m_connection = QStringLiteral("kassa-store-%1").arg(++counter);
    if (!QDir().mkpath(dir))
        throw StoreError { QStringLiteral("Не удалось создать папку данных %1").arg(dir) };
    m_path = QDir(dir).filePath(fileName);

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    try {
        if (!db.open())
            throw StoreError { db.lastError().text() };
        // WAL with synchronous FULL: a committed sale survives a crash or a power cut.
        QSqlQuery journal = run(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        if (!journal.next() || journal.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            throw StoreError { QStringLiteral("journal mode WAL is not available") };
        journal.finish(); // an open statement would keep the schema upgrade below from committing
        run(db, QStringLiteral("PRAGMA synchronous=FULL"));
        // Freed space is not overwritten in normal work. setKV turns this on for the one write
        // that replaces a credential in the clear.
        run(db, QStringLiteral("PRAGMA secure_delete=OFF"));
        // A statement waits up to five seconds for a lock held by another connection before it
        // fails.
        run(db, QStringLiteral("PRAGMA busy_timeout=5000"));

        run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
        // The columns beside data repeat fields of the same record, so that queries can filter and
        // sort without parsing JSON. putReceipt fills them.
        run(db,
            QStringLiteral("CREATE TABLE IF NOT EXISTS receipts (uuid TEXT PRIMARY KEY, receipt_no INTEGER NOT NULL, "
                           "created_at TEXT NOT NULL, status TEXT NOT NULL, data TEXT NOT NULL)"));
        run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS receipts_created ON receipts(created_at)"));
        run(db,
            QStringLiteral("CREATE TABLE IF NOT EXISTS held (id TEXT PRIMARY KEY, created_at TEXT NOT NULL, "
                           "data TEXT NOT NULL)"));
        ensureReceiptIndex();
    } catch (const StoreError &error) {
        db.close();
        // removeDatabase expects no handle or query of the connection to be alive. The queries
        // ended with the try block, and this lets the last handle go.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        throw StoreError { QStringLiteral("Не удалось открыть базу данных %1: %2").arg(m_path, error.message) };
    }
    qCInfo(lcStore) << "opened" << m_path;
}

LocalStore::~LocalStore()
{
    {
        // The inner block ends this handle's life before the connection is removed. The false
        // keeps Qt from opening a closed connection just to close it again.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

namespace {
// Finds the connection by name without opening it. Qt ties a connection to the thread that created
// it, so methods using this belong on the thread that built the store.
QSqlDatabase dbOf(const QString &connection)
{
    return QSqlDatabase::database(connection, false);
}
} // namespace

// Returns the value as it is stored, with the marker in place of credentials. A missing key gives
// nullopt, while a text that does not parse throws with the reason Damaged, by which getIntactKV
// tells a bad value from a failing database.
std::optional<QJsonValue> LocalStore::readRaw(const QString &key)
{
    QSqlQuery query = run(dbOf(m_connection), QStringLiteral("SELECT value FROM kv WHERE key=?"), { key });
    if (!query.next())
        return std::nullopt;
    auto value = decode(query.value(0).toString());
    if (!value)
        throw StoreError { QStringLiteral("kv value of %1 does not parse").arg(key), StoreError::Reason::Damaged };
    return value;
}

std::optional<QJsonValue> LocalStore::getKV(const QString &key)
{
    auto value = readRaw(key);
    if (value) {
        // The marked fields are filled in from the credential store. A field it cannot give is
        // missing from the result, without an exception.
        if (const SecretSpec *spec = secretSpecFor(key))
            value = restoreSecrets(*spec, *value);
    }
    return value;
}

// Reads one kv text through a short-lived, read-only connection and uses no member of the store,
// so it does not depend on the store's connection or its thread. The bytes are handed out
// unparsed: a damaged text is returned like any other, and a missing key gives nullopt.
std::optional<QByteArray> LocalStore::readKVText(const QString &path, const QString &key)
{
    // Credentials are not filled in on this path, so a key that has them is refused instead of
    // being returned with its marker.
    if (secretSpecFor(key))
        throw StoreError { QStringLiteral("kv value of %1 holds credentials").arg(key) };
    static std::atomic<int> counter { 0 };
    const QString connection = QStringLiteral("kassa-reader-%1").arg(++counter);
    std::optional<QByteArray> text;
    // Holds the error until the connection is removed. Thrown from inside the block, it would skip
    // removeDatabase and leave the name registered.
    std::optional<StoreError> failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        try {
            if (!db.open())
                throw StoreError { db.lastError().text() };
            // As the stored bytes: read as text, the driver would turn the UTF-8 into UTF-16 and the
            // caller back into UTF-8, three copies of a catalog's megabytes.
            QSqlQuery query = run(db, QStringLiteral("SELECT CAST(value AS BLOB) FROM kv WHERE key=?"), { key });
            if (query.next())
                text = query.value(0).toByteArray();
        } catch (const StoreError &error) {
            failure = error;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (failure)
        throw *failure;
    return text;
}

// For a key with credentials the order matters: read the old text, write the credentials, write
// the new text, then remove the credentials of records that are gone. If the credential store
// refuses, stashSecrets throws before the text changes. The removal comes last, so a failed write
// of the text does not leave the old one pointing at deleted entries.
void LocalStore::setKV(const QString &key, const QJsonValue &value)
{
    QJsonValue stored = value;
    std::optional<QJsonValue> previous;
    const SecretSpec *spec = secretSpecFor(key);
    if (spec) {
        try {
            previous = readRaw(key);
        } catch (const StoreError &) {
            previous.reset(); // an unreadable old value holds nothing worth carrying over
        }
        stored = stashSecrets(*spec, value, previous);
    }
    // Text an older version wrote with a secret in it is overwritten where it lay, and the WAL that
    // still holds its page is emptied: the secret must not linger in a free cell or an old frame.
    const bool scrub = spec && holdsPlainSecrets(*spec, previous);
    const QSqlDatabase db = dbOf(m_connection);
    if (scrub)
        run(db, QStringLiteral("PRAGMA secure_delete=ON"));
    run(db, QStringLiteral("INSERT INTO kv(key,value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value"),
        { key, encode(stored) });
    if (scrub) {
        run(db, QStringLiteral("PRAGMA secure_delete=OFF"));
        // Executed directly, because run would throw and the new text is already saved at this
        // point. The first column of the answer is nonzero when another connection kept the
        // checkpoint from finishing, which is only logged.
        QSqlQuery checkpoint(db);
        if (!checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !checkpoint.next()
            || checkpoint.value(0).toInt() != 0)
            qCWarning(lcStore) << "the old text of" << key << "could not be cleared from the WAL yet";
    }
    if (spec)
        dropSecrets(*spec, previous, stored);
}

// Returns whether anything was moved. Fields already marked are filled in first, so a record with
// one plain and one marked credential reaches setKV complete. A value that does not parse throws
// from readRaw.
bool LocalStore::moveLegacySecrets(const QString &key)
{
    const SecretSpec *spec = secretSpecFor(key);
    if (!spec)
        return false;
    const std::optional<QJsonValue> raw = readRaw(key);
    if (!holdsPlainSecrets(*spec, raw))
        return false;
    // The kv text is written only after the credential store took every secret of it.
    setKV(key, restoreSecrets(*spec, *raw));
    return true;
}

void LocalStore::delKV(const QString &key)
{
    std::optional<QJsonValue> previous;
    const SecretSpec *spec = secretSpecFor(key);
    if (spec) {
        // A value that cannot be read does not stop the deletion. It then names no records, and
        // dropSecrets has nothing to remove.
        try {
            previous = readRaw(key);
        } catch (const StoreError &) {
        }
    }
    // The text goes first: if the delete fails, the credentials it refers to are still there.
    run(dbOf(m_connection), QStringLiteral("DELETE FROM kv WHERE key=?"), { key });
    // The null value stands for "no record kept", so the credentials of all previous records are
    // removed.
    if (spec)
        dropSecrets(*spec, previous, QJsonValue());
}

void LocalStore::putReceipt(const QJsonObject &receipt)
{
    // A receipt is rewritten only as itself (its status, its sync error): another sale that came with
    // the same id must not take its place.
    const QString uuid = receipt.value(QStringLiteral("uuid")).toString();
    const qlonglong receiptNo = receipt.value(QStringLiteral("receiptNo")).toVariant().toLongLong();
    // The WHERE on the conflict branch lets the update through only for the same receipt number.
    // If u1 is stored as number 12, writing u1 with number 13 changes no row, and the row count
    // below turns that into an error. An update leaves the receipt_no and created_at columns as
    // first written.
    const QSqlQuery query = run(dbOf(m_connection),
        QStringLiteral("INSERT INTO receipts(uuid,receipt_no,created_at,status,data) VALUES(?,?,?,?,?) "
                       "ON CONFLICT(uuid) DO UPDATE SET status=excluded.status, data=excluded.data "
                       "WHERE receipt_no=excluded.receipt_no"),
        { uuid, receiptNo, receipt.value(QStringLiteral("createdAt")).toString(),
            receipt.value(QStringLiteral("status")).toString(), compact(receipt) });
    if (query.numRowsAffected() == 0)
        throw StoreError { QStringLiteral("receipt %1 is already stored under another number; %2 was not stored")
                               .arg(uuid)
                               .arg(receiptNo) };
}

namespace {
// Parses the first column of each row, so the queries passed in have to select the JSON there. A
// row that is not an object is skipped and the others are still returned, so the list can be
// shorter than a COUNT over the same rows.
QList<QJsonObject> objectsOf(QSqlQuery &query, const char *what)
{
    QList<QJsonObject> records;
    while (query.next()) {
        QJsonParseError error {};
        const QJsonDocument doc = QJsonDocument::fromJson(query.value(0).toByteArray(), &error);
        if (!doc.isObject()) {
            qCWarning(lcStore) << "skipping a damaged" << what << "row:" << error.errorString();
            continue;
        }
        records.append(doc.object());
    }
    return records;
}
} // namespace

QList<QJsonObject> LocalStore::listReceipts()
{
    // Read as bytes: the JSON parser takes UTF-8, so the text never makes a round trip through UTF-16.
    QSqlQuery query
        = run(dbOf(m_connection), QStringLiteral("SELECT CAST(data AS BLOB) FROM receipts ORDER BY created_at DESC"));
    return objectsOf(query, "receipt");
}

QList<QJsonObject> LocalStore::listPendingReceipts()
{
    // Oldest first, in the order the sales were made. Refused receipts have the status error and
    // are left out until resendErrors makes them pending again.
    QSqlQuery query = run(dbOf(m_connection),
        QStringLiteral("SELECT CAST(data AS BLOB) FROM receipts WHERE "
                       "status = 'pending' ORDER BY created_at"));
    return objectsOf(query, "receipt");
}

// Refused receipts count as well as pending ones, so this can be more than listPendingReceipts
// returns.
int LocalStore::countUnsyncedReceipts()
{
    QSqlQuery query = run(dbOf(m_connection), QStringLiteral("SELECT COUNT(*) FROM receipts WHERE status != 'synced'"));
    return query.next() ? query.value(0).toInt() : 0;
}

// MAX over an empty table still returns a row, with a null that toInt reads as 0.
int LocalStore::maxReceiptNo()
{
    QSqlQuery query = run(dbOf(m_connection), QStringLiteral("SELECT MAX(receipt_no) FROM receipts"));
    return query.next() ? query.value(0).toInt() : 0;
}

QList<QJsonObject> LocalStore::listHeld()
{
    QSqlQuery query
        = run(dbOf(m_connection), QStringLiteral("SELECT CAST(data AS BLOB) FROM held ORDER BY created_at"));
    return objectsOf(query, "held sale");
}

int LocalStore::countHeld()
{
    QSqlQuery query = run(dbOf(m_connection), QStringLiteral("SELECT COUNT(*) FROM held"));
    return query.next() ? query.value(0).toInt() : 0;
}

// Saving under an existing id replaces the data but not the created_at column, so the sale keeps
// its place in listHeld.
void LocalStore::putHeld(const QJsonObject &held)
{
    run(dbOf(m_connection),
        QStringLiteral(
            "INSERT INTO held(id,created_at,data) VALUES(?,?,?) ON CONFLICT(id) DO UPDATE SET data=excluded.data"),
        { held.value(QStringLiteral("id")).toString(), held.value(QStringLiteral("createdAt")).toString(),
            compact(held) });
}

void LocalStore::delHeld(const QString &id)
{
    run(dbOf(m_connection), QStringLiteral("DELETE FROM held WHERE id=?"), { id });
}

// The moment kRetentionMs before now, as text. It is compared with creation times as a string,
// both in SQL and in saveRefunds, which works because ISO texts of one form sort in time order.
QString LocalStore::cutoffIso() const
{
    return isoFromMs(m_clock.nowMs() - kRetentionMs);
}

// Deletes synced receipts older than the cutoff; pending and refused ones stay whatever their age.
// Cash of the deleted ones that belongs to the current opening count moves to drawerCarry. If two
// such receipts took 500 and 300 in cash after the count, 800 is added to cashSales. Sum, delete
// and carry share one transaction, so the money is neither lost nor counted twice.
void LocalStore::purge()
{
    const QString cutoff = cutoffIso();
    const QString since = drawerSince();
    const QSqlDatabase db = dbOf(m_connection);
    Transaction transaction(db);
    QSqlQuery counted = run(db,
        QStringLiteral("SELECT coalesce(sum(cash),0) FROM receipt_index WHERE created_at < ? AND status = 'synced' "
                       "AND created_at >= coalesce(?, '')"),
        { cutoff, since });
    const double cash = counted.next() ? counted.value(0).toDouble() : 0;
    // Ends the read before the commit, since an open statement could stand in its way.
    counted.finish();
    run(db, QStringLiteral("DELETE FROM receipts WHERE created_at < ? AND status = 'synced'"), { cutoff });
    if (cash != 0)
        carryDrawerCash(since, cash, 0);
    transaction.commit();
}

// The time of the last opening count, or a null text without one. purge and saveRefunds use it to
// decide which dropped cash still matters, and drawerCarry stores it to show which count its sums
// belong to.
QString LocalStore::drawerSince()
{
    const QJsonArray moves = loadCashMoves();
    const qsizetype last = lastOpeningCount(moves);
    return last < 0 ? QString() : moves.at(last).toObject().value(QStringLiteral("at")).toString();
}

// The cash of dropped records and the opening count it belongs to. A value that does not parse or
// is not an object is set aside and the sums start from zero, so this read can write to the
// database.
DrawerCarry LocalStore::drawerCarry()
{
    const QString key = QStringLiteral("drawerCarry");
    bool damaged = false;
    const std::optional<QJsonValue> value = getIntactKV(key, damaged);
    if (damaged || (value && !value->isObject())) {
        setAside(key);
        return {};
    }
    const QJsonObject carry = value ? value->toObject() : QJsonObject();
    return { carry.value(QStringLiteral("since")).toString(), carry.value(QStringLiteral("cashSales")).toDouble(),
        carry.value(QStringLiteral("cashRefunds")).toDouble() };
}

// Adds to the sums when they belong to the same opening count and starts them anew otherwise. With
// 800 carried for a count at 08:00, another 200 for that count makes 1000, while 200 for a later
// count is stored as 200. It opens no transaction: the caller wraps it together with the removal
// of the records.
void LocalStore::carryDrawerCash(const QString &since, double cashSales, double cashRefunds)
{
    DrawerCarry carry = drawerCarry();
    if (carry.since != since)
        carry = { since, 0, 0 }; // what an earlier opening count carried no longer counts
    setKV(QStringLiteral("drawerCarry"),
        QJsonObject { { QStringLiteral("since"), since },
            { QStringLiteral("cashSales"), roundMoney(carry.cashSales + cashSales) },
            { QStringLiteral("cashRefunds"), roundMoney(carry.cashRefunds + cashRefunds) } });
}

// Moves the raw text to a key that includes the time, so an earlier damaged copy under another
// time stays. It reads kv directly because readRaw would throw on this very text. The copy is
// written before the delete, so a failure in between leaves the original in place.
void LocalStore::setAside(const QString &key)
{
    const QSqlDatabase db = dbOf(m_connection);
    QSqlQuery query = run(db, QStringLiteral("SELECT value FROM kv WHERE key=?"), { key });
    if (!query.next())
        return;
    const QString text = query.value(0).toString();
    const QString aside = QStringLiteral("damaged:%1:%2").arg(key, m_clock.nowIso());
    // The text is kept as a JSON string: whatever it holds, it can be read back and shown.
    run(db, QStringLiteral("INSERT INTO kv(key,value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value"),
        { aside, encode(text) });
    run(db, QStringLiteral("DELETE FROM kv WHERE key=?"), { key });
    qCWarning(lcStore).noquote() << "the stored" << key << "was damaged and starts afresh;" << text.size()
                                 << "characters of it were kept under" << aside;
}

// Separates a bad value from a failing database: the first sets damaged, any other StoreError is
// thrown on. A missing key also gives nullopt but leaves damaged false, which tells callers there
// is nothing to set aside.
std::optional<QJsonValue> LocalStore::getIntactKV(const QString &key, bool &damaged)
{
    damaged = false;
    try {
        return getKV(key);
    } catch (const StoreError &error) {
        if (error.reason != StoreError::Reason::Damaged)
            throw;
        damaged = true;
        return std::nullopt;
    }
}

// Behind the loaders of the kv lists. A missing key is simply an empty list. Since a bad value is
// moved away here, even a plain load may write to the database.
QJsonArray LocalStore::loadList(const QString &key)
{
    bool damaged = false;
    const std::optional<QJsonValue> value = getIntactKV(key, damaged);
    if (value && value->isArray())
        return value->toArray();
    // A list that does not parse, or is not a list, would stop every reader and writer of the key
    // (the sync pass, the drawer, logins): it goes on from empty, its text kept aside.
    if (damaged || value)
        setAside(key);
    return {};
}

namespace {
const QString kStatus = QStringLiteral("status");
const QString kSynced = QStringLiteral("synced");
const QString kUuid = QStringLiteral("uuid");

// A record without a status counts as not synced, so pruning keeps it.
bool isSynced(const QJsonValue &record)
{
    return record.toObject().value(kStatus).toString() == kSynced;
}

// Replaces the entry with the same id where it stands, so the order of the list is kept. A record
// that matches no entry is not added, which makes updating a record that was dropped meanwhile a
// no-op.
QJsonArray withReplaced(QJsonArray list, const QString &idField, const QJsonObject &record)
{
    const QJsonValue id = record.value(idField);
    // The loop variable is a reference proxy into the array, so assigning to it changes the list
    // and not a copy of the entry.
    for (auto &&entry : list) {
        if (entry.toObject().value(idField) == id)
            entry = record;
    }
    return list;
}
} // namespace

QJsonArray LocalStore::loadRefunds()
{
    return loadList(QStringLiteral("refunds"));
}

// Writes the list without the synced refunds older than the cutoff. addRefund and updateRefund
// both end here, so old refunds go with ordinary writes. A dropped cash refund made since the last
// opening count still lowers the drawer, so its total is carried over in cashRefunds.
void LocalStore::saveRefunds(const QJsonArray &refunds)
{
    const QString cutoff = cutoffIso();
    QJsonArray kept;
    QList<QJsonObject> dropped;
    for (const QJsonValue &refund : refunds) {
        if (isSynced(refund) && refund.toObject().value(QStringLiteral("createdAt")).toString() < cutoff)
            dropped.append(refund.toObject());
        else
            kept.append(refund);
    }
    double cash = 0;
    QString since;
    if (!dropped.isEmpty()) {
        since = drawerSince();
        for (const QJsonObject &refund : dropped) {
            // Refunds by other methods do not touch the drawer, and those before the opening count
            // are already covered by it.
            if (refund.value(QStringLiteral("method")).toString() == QLatin1String("cash")
                && refund.value(QStringLiteral("createdAt")).toString() >= since)
                cash += refund.value(QStringLiteral("total")).toDouble();
        }
    }
    if (cash == 0) {
        setKV(QStringLiteral("refunds"), kept);
        return;
    }
    // The shortened list and the carried sum must change together. With only one of them written,
    // the refunds would be counted twice or not at all.
    Transaction transaction(dbOf(m_connection));
    setKV(QStringLiteral("refunds"), kept);
    carryDrawerCash(since, 0, cash);
    transaction.commit();
}

void LocalStore::addRefund(const QJsonObject &refund)
{
    QJsonArray list = loadRefunds();
    list.append(refund);
    saveRefunds(list);
}

void LocalStore::updateRefund(const QJsonObject &refund)
{
    saveRefunds(withReplaced(loadRefunds(), kUuid, refund));
}

QJsonArray LocalStore::loadCashMoves()
{
    return loadList(QStringLiteral("cashMoves"));
}

void LocalStore::saveCashMoves(const QJsonArray &moves)
{
    setKV(QStringLiteral("cashMoves"), moves);
}

// A move stays if it is the last opening count or comes after it, is among the last 200, or is not
// yet synced. With 500 moves and the count at index 400, tailStart is 300, so moves 0 to 299 stay
// only while unsynced. Under 200 moves tailStart is negative and all stay. Without an opening
// count nothing is dropped, since the drawer's sum then has no later start.
QJsonArray LocalStore::pruneCashMoves(const QJsonArray &moves)
{
    const qsizetype lastSet = lastOpeningCount(moves);
    if (lastSet < 0)
        return moves;
    const qsizetype tailStart = moves.size() - 200;
    QJsonArray kept;
    for (qsizetype i = 0; i < moves.size(); ++i) {
        if (i >= lastSet || i >= tailStart || !isSynced(moves.at(i)))
            kept.append(moves.at(i));
    }
    return kept;
}

// Pruning happens on adding; updateCashMove and saveCashMoves write the list at the length they
// are given.
void LocalStore::addCashMove(const QJsonObject &move)
{
    QJsonArray list = loadCashMoves();
    list.append(move);
    saveCashMoves(pruneCashMoves(list));
}

void LocalStore::updateCashMove(const QJsonObject &move)
{
    saveCashMoves(withReplaced(loadCashMoves(), kUuid, move));
}

QJsonArray LocalStore::loadSessionEvents()
{
    return loadList(QStringLiteral("sessionEvents"));
}

// Keeps all unsynced events and the last 50 synced ones in list order. The unsynced group is
// written first and the synced one after it, so readers must not take the stored order for the
// order of time.
void LocalStore::saveSessionEvents(const QJsonArray &events)
{
    QJsonArray kept;
    QJsonArray synced;
    for (const QJsonValue &event : events)
        (isSynced(event) ? synced : kept).append(event);
    // With 60 synced events the loop starts at 10. The max keeps the start at 0 when there are
    // fewer than 50.
    for (qsizetype i = std::max<qsizetype>(0, synced.size() - 50); i < synced.size(); ++i)
        kept.append(synced.at(i));
    setKV(QStringLiteral("sessionEvents"), kept);
}

void LocalStore::addSessionEvent(const QJsonObject &event)
{
    QJsonArray list = loadSessionEvents();
    list.append(event);
    saveSessionEvents(list);
}

void LocalStore::updateSessionEvent(const QJsonObject &event)
{
    saveSessionEvents(withReplaced(loadSessionEvents(), kUuid, event));
}

QJsonArray LocalStore::loadTerminals()
{
    return loadList(QStringLiteral("terminals"));
}

// setKV moves the token and refreshToken of the terminals to the credential store. A terminal left
// out of the list has its credentials removed there, so pass the whole list and not just the
// changed entries.
void LocalStore::saveTerminals(const QJsonArray &terminals)
{
    setKV(QStringLiteral("terminals"), terminals);
}

void LocalStore::updateTerminal(const QJsonObject &terminal)
{
    saveTerminals(withReplaced(loadTerminals(), QStringLiteral("id"), terminal));
}

// --- records refused by the server -------------------------------------------------------------

namespace {

// Serves twice: as the status of a refused record and as the name of the field with the refusal's
// message.
const QString kError = QStringLiteral("error");
const QString kPending = QStringLiteral("pending");

bool isError(const QJsonValue &record)
{
    return record.toObject().value(kStatus).toString() == kError;
}

// The record keeps its uuid, so it is sent again under the same identity.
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

// Counts the refused receipts, refunds, cash moves and session events together and returns one
// message for them all, that of the record made last. That goes by when the record was made, not
// by when the server refused it.
OutboxErrors LocalStore::outboxErrors()
{
    OutboxErrors errors;
    QString newest;
    auto note = [&](const QJsonObject &record) {
        ++errors.count;
        // On equal times the record seen later wins, so the lists take precedence over the
        // receipts.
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

// Returns one entry per kind in a fixed order, also for a kind with nothing waiting. The unsent
// number includes the refused records, so it must not be added to the size of refused.
QList<OutboxBacklog> LocalStore::outboxBacklog()
{
    QList<OutboxBacklog> backlog;
    OutboxBacklog receipts;
    receipts.kind = QStringLiteral("receipts");
    // Receipts are counted by the index; only the refused ones (few) are read whole.
    QSqlQuery counted = run(dbOf(m_connection),
        QStringLiteral("SELECT COUNT(*), MIN(created_at) FROM receipt_index WHERE status != 'synced'"));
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

    // Does for the kv lists what the two queries do for receipts. A refused record is labelled
    // with its number, or with its kind when no number field is given: refund 15 shows as №15, an
    // opening count as set.
    const auto fromList = [](const QString &kind, const QJsonArray &list, const QString &numberField) {
        OutboxBacklog entry;
        entry.kind = kind;
        for (const QJsonValue &value : list) {
            const QJsonObject record = value.toObject();
            if (isSynced(record))
                continue;
            ++entry.unsent;
            const QString at = madeAt(record);
            // ISO texts sort in time order, so the smaller text is the older record.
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

// Makes the refused records pending again and returns how many there were. The writes share no
// transaction: if one fails, the records done before it stay pending, and another call goes on
// with the rest.
int LocalStore::resendErrors()
{
    int count = 0;
    QSqlQuery query = run(dbOf(m_connection),
        QStringLiteral("SELECT CAST(data AS BLOB) FROM receipts WHERE status = 'error' ORDER BY created_at"));
    // objectsOf has read all the rows before the loop starts, so rewriting receipts does not
    // disturb the query.
    for (const QJsonObject &receipt : objectsOf(query, "receipt")) {
        putReceipt(pendingAgain(receipt));
        ++count;
    }
    // Each list is written back only when it held a refused record.
    auto again = [&count](QJsonArray list, auto save) {
        // The counter runs on across the lists, so a change in this one shows against its value on
        // entry.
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

// --- credentials -------------------------------------------------------------------------------

namespace {

// Decides which keys carry credentials; nullptr means the value is stored as it is. A new
// credential field has to be named here, or setKV writes it into kv in the clear. The specs are
// static, so the returned pointers stay valid.
const LocalStore::SecretSpec *secretSpecFor(const QString &key)
{
    static const LocalStore::SecretSpec kDevice { QStringLiteral("device"), false, QStringLiteral("device"),
        { QStringLiteral("deviceToken") } };
    static const LocalStore::SecretSpec kTerminals { QStringLiteral("terminals"), true, QStringLiteral("terminal"),
        { QStringLiteral("token"), QStringLiteral("refreshToken") } };
    if (key == kDevice.key)
        return &kDevice;
    if (key == kTerminals.key)
        return &kTerminals;
    return nullptr;
}

// A record without the marker gives an empty list: either it has no credentials or it still holds
// them in the clear.
QStringList markedFields(const QJsonObject &record)
{
    QStringList fields;
    for (const QJsonValue &field : record.value(kSecretsMarker).toArray())
        fields.append(field.toString());
    return fields;
}

// Applies fn to the single record or to each object in the list and returns the same shape. What
// does not fit the expected shape passes through unchanged, so an odd value is stored and read
// back as it was.
template <typename Fn> QJsonValue mapRecords(const LocalStore::SecretSpec &spec, const QJsonValue &value, Fn fn)
{
    if (!spec.list)
        return value.isObject() ? QJsonValue(fn(value.toObject())) : value;
    if (!value.isArray())
        return value;
    QJsonArray out;
    for (const QJsonValue &entry : value.toArray())
        out.append(entry.isObject() ? QJsonValue(fn(entry.toObject())) : entry);
    return out;
}

// Collects the records for reading only. Entries that are not objects are skipped, and a missing
// value or one of the wrong shape gives an empty list.
QList<QJsonObject> recordsOf(const LocalStore::SecretSpec &spec, const std::optional<QJsonValue> &value)
{
    QList<QJsonObject> records;
    if (!value)
        return records;
    if (!spec.list) {
        if (value->isObject())
            records.append(value->toObject());
        return records;
    }
    for (const QJsonValue &entry : value->toArray())
        if (entry.isObject())
            records.append(entry.toObject());
    return records;
}

} // namespace

// Puts the marked credentials back into their records. If one cannot be read and the record is
// later saved without it, the entry survives, because stashSecrets finds the field still marked in
// the old text.
QJsonValue LocalStore::restoreSecrets(const SecretSpec &spec, QJsonValue value)
{
    return mapRecords(spec, value, [&](QJsonObject record) {
        const QString name = recordName(spec, record);
        // Only marked fields are looked up, so a credential still in the clear stays in the record
        // as it is.
        for (const QString &field : markedFields(record)) {
            const SecretStore::Read read
                = m_secrets.read(m_fileName + QLatin1Char('/') + name + QLatin1Char('/') + field);
            if (read.status == SecretStore::Status::Found) {
                record.insert(field, read.value);
            } else {
                // The text says the entry exists: a "not found" here is a locked or absent store, so the
                // record is handed out without the credential and nothing is deleted.
                qCWarning(lcStore) << "credential" << field << "of" << name
                                   << "cannot be read from the credential store:"
                                   << (read.error.isEmpty() ? QStringLiteral("not found") : read.error);
            }
        }
        record.remove(kSecretsMarker);
        return record;
    });
}

// Writes the credentials to the credential store and returns the value to be put in kv. A device
// record with serverUrl and deviceToken comes back with serverUrl and a marker naming deviceToken.
// An empty text counts as a credential too and overwrites the stored one; to keep the stored one,
// leave the field out.
QJsonValue LocalStore::stashSecrets(
    const SecretSpec &spec, const QJsonValue &value, const std::optional<QJsonValue> &previous)
{
    // Credentials that the new record leaves out but the stored one had stay where they are.
    QHash<QString, QStringList> previousMarks;
    // Kept by record name and not by position, so a reordered list of terminals still finds the
    // right marks.
    for (const QJsonObject &record : recordsOf(spec, previous))
        previousMarks.insert(recordName(spec, record), markedFields(record));

    return mapRecords(spec, value, [&](QJsonObject record) {
        const QString name = recordName(spec, record);
        QStringList marks;
        for (const QString &field : spec.fields) {
            const QJsonValue secret = record.value(field);
            if (secret.isString()) {
                QString error;
                if (!m_secrets.write(
                        m_fileName + QLatin1Char('/') + name + QLatin1Char('/') + field, secret.toString(), &error))
                    throw StoreError { QStringLiteral("Не удалось сохранить ключ доступа: %1").arg(error) };
                record.remove(field);
                marks.append(field);
            } else if (previousMarks.value(name).contains(field)) {
                // Keeps the mark for a credential that is still in the store. Without it
                // restoreSecrets would not ask for the field again.
                marks.append(field);
            }
        }
        // A marker that came in with the record gives way to the list just built, and a record
        // without credentials gets none.
        record.remove(kSecretsMarker);
        if (!marks.isEmpty())
            record.insert(kSecretsMarker, QJsonArray::fromStringList(marks));
        return record;
    });
}

// Works by record and not by field. If terminals t1 and t2 were stored and only t2 is kept, both
// fields of t1 are removed and t2 is left alone.
void LocalStore::dropSecrets(const SecretSpec &spec, const std::optional<QJsonValue> &previous, const QJsonValue &kept)
{
    QSet<QString> keptNames;
    for (const QJsonObject &record : recordsOf(spec, kept))
        keptNames.insert(recordName(spec, record));
    for (const QJsonObject &record : recordsOf(spec, previous)) {
        const QString name = recordName(spec, record);
        if (keptNames.contains(name))
            continue;
        // A failed removal is only logged: the kv text has already changed, and an error now would
        // report a finished write as failed.
        for (const QString &field : spec.fields) {
            QString error;
            if (!m_secrets.remove(m_fileName + QLatin1Char('/') + name + QLatin1Char('/') + field, &error))
                qCWarning(lcStore) << "credential" << field << "of" << name << "was not removed:" << error;
        }
    }
}

// --- opener --------------------------------------------------------------------------------------

StoreOpener::StoreOpener(QString dir, QString fileName, const Clock &clock, SecretStore &secrets)
    : m_dir(std::move(dir))
    , m_fileName(std::move(fileName))
    , m_clock(clock)
    , m_secrets(secrets)
{
}

// Builds the store on the first call and returns the same one afterwards. A failed opening is
// remembered as well: later calls throw the same error without another try, so a new attempt needs
// a new opener. Callers share ownership, and the store lives until the last of them lets go.
std::shared_ptr<LocalStore> StoreOpener::open()
{
    if (m_failure)
        throw *m_failure;
    if (!m_store) {
        try {
            m_store = std::make_shared<LocalStore>(m_dir, m_fileName, m_clock, m_secrets);
        } catch (const StoreError &error) {
            m_failure = error;
            qCCritical(lcStore) << error.message;
            throw;
        }
    }
    return m_store;
}

} // namespace kassa
