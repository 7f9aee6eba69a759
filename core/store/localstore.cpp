// The local store's opening (the schema and the journal settings) and its kv table: values read and
// written whole, credentials kept apart, damaged values set aside. The other areas of the store live
// beside it: receipts and held sales (localstore_receipts.cpp), the record lists kept as kv values
// (localstore_lists.cpp), the outbox's refused records (localstore_outbox.cpp) and the receipt index
// (receiptindex.cpp).

#include "core/store/localstore.h"

#include "core/log/log.h"
#include "core/store/localstore_shared.h"
#include "core/time/clock.h"

#include <QDir>
#include <QSqlError>
#include <QVariant>
#include <atomic>

namespace kassa {

using namespace storesql;

LocalStore::LocalStore(const QString &dir, const QString &fileName, const Clock &clock, SecretStore &secrets)
    : m_fileName(fileName)
    , m_clock(clock)
    , m_kvSecrets(fileName, secrets)
{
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
        run(db, QStringLiteral("PRAGMA secure_delete=OFF"));
        run(db, QStringLiteral("PRAGMA busy_timeout=5000"));

        run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
        run(db,
            QStringLiteral("CREATE TABLE IF NOT EXISTS receipts (uuid TEXT PRIMARY KEY, receipt_no INTEGER NOT NULL, "
                           "created_at TEXT NOT NULL, status TEXT NOT NULL, data TEXT NOT NULL)"));
        run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS receipts_created ON receipts(created_at)"));
        // Every sync pass asks for the unsent and the refused receipts: without it each question reads
        // the whole table, which a shop fills by the thousand every week.
        run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS receipts_status ON receipts(status, created_at)"));
        run(db,
            QStringLiteral("CREATE TABLE IF NOT EXISTS held (id TEXT PRIMARY KEY, created_at TEXT NOT NULL, "
                           "data TEXT NOT NULL)"));
        ensureReceiptIndex();
    } catch (const StoreError &error) {
        db.close();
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
        if (const KvSecrets::Spec *spec = KvSecrets::specFor(key))
            value = m_kvSecrets.restore(*spec, *value);
    }
    return value;
}

std::optional<QByteArray> LocalStore::readKVText(const QString &path, const QString &key)
{
    if (KvSecrets::specFor(key))
        throw StoreError { QStringLiteral("kv value of %1 holds credentials").arg(key) };
    static std::atomic<int> counter { 0 };
    const QString connection = QStringLiteral("kassa-reader-%1").arg(++counter);
    std::optional<QByteArray> text;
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

void LocalStore::setKV(const QString &key, const QJsonValue &value)
{
    QJsonValue stored = value;
    std::optional<QJsonValue> previous;
    const KvSecrets::Spec *spec = KvSecrets::specFor(key);
    if (spec) {
        try {
            previous = readRaw(key);
        } catch (const StoreError &) {
            previous.reset(); // an unreadable old value holds nothing worth carrying over
        }
        stored = m_kvSecrets.stash(*spec, value, previous);
    }
    // Text an older version wrote with a secret in it is overwritten where it lay, and the WAL that
    // still holds its page is emptied: the secret must not linger in a free cell or an old frame.
    const bool scrub = spec && KvSecrets::holdsPlain(*spec, previous);
    const QSqlDatabase db = dbOf(m_connection);
    if (scrub)
        run(db, QStringLiteral("PRAGMA secure_delete=ON"));
    run(db, QStringLiteral("INSERT INTO kv(key,value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value"),
        { key, encode(stored) });
    if (scrub) {
        run(db, QStringLiteral("PRAGMA secure_delete=OFF"));
        QSqlQuery checkpoint(db);
        if (!checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !checkpoint.next()
            || checkpoint.value(0).toInt() != 0)
            qCWarning(lcStore) << "the old text of" << key << "could not be cleared from the WAL yet";
    }
    if (spec)
        m_kvSecrets.drop(*spec, previous, stored);
}

bool LocalStore::moveLegacySecrets(const QString &key)
{
    const KvSecrets::Spec *spec = KvSecrets::specFor(key);
    if (!spec)
        return false;
    const std::optional<QJsonValue> raw = readRaw(key);
    if (!KvSecrets::holdsPlain(*spec, raw))
        return false;
    // The kv text is written only after the credential store took every secret of it.
    setKV(key, m_kvSecrets.restore(*spec, *raw));
    return true;
}

void LocalStore::delKV(const QString &key)
{
    std::optional<QJsonValue> previous;
    const KvSecrets::Spec *spec = KvSecrets::specFor(key);
    if (spec) {
        try {
            previous = readRaw(key);
        } catch (const StoreError &) {
        }
    }
    run(dbOf(m_connection), QStringLiteral("DELETE FROM kv WHERE key=?"), { key });
    if (spec)
        m_kvSecrets.drop(*spec, previous, QJsonValue());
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
