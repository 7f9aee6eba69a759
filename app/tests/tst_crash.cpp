// GIVEN the till's application layer selling in a loop against the development server on loopback
// WHEN its process is killed with SIGKILL at random moments (and at chosen points inside an operation),
//      with the operating system keeping what was written, or over a file layer that drops every
//      write never synced (a power cut)
// THEN after every restart the database is whole, every record the till confirmed is still there,
//      no number is given twice, and in the end everything reaches the server once. A control run
//      with a weaker sync setting must lose confirmed records, or the power cut proves nothing.
// With bank terminals (Kaspi and Halyk simulators answering at once, slowly, with a refusal or never,
// and kills while their operations are open), after every restart also: every operation a terminal
// approved is a stored record carrying its result or an open attempt the next login lists, no stored
// card payment or refund lacks an approval, and nothing is approved or recorded twice; settling the
// open attempts at the end leaves none, and what they record reaches the server once.
#include "app/tests/crashdriver/powercutvfs.h"
#include "app/tests/crashterminals.h"
#include "tools/backoffice/backofficeserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kassa;

namespace {

const QString kDriver = QStringLiteral(KASSA_CRASHDRIVER);

// What the driver announced as committed, over all its runs.
struct Ledger {
    QHash<QString, int> sales; // uuid -> receiptNo
    QHash<QString, int> refunds; // uuid -> refundNo
    QSet<QString> cashMoves;
    QSet<QString> sessions;

    [[nodiscard]] qsizetype size() const { return sales.size() + refunds.size() + cashMoves.size() + sessions.size(); }
};

struct Figures {
    int kills = 0;
    int pausedKills = 0;
    int earlyKills = 0;
    int restarts = 0;
    QSet<QString> lost; // confirmed records found missing after a restart
    int duplicates = 0; // a uuid or number twice in one store
    int reused = 0; // a number given to a second record across runs
    int halfWritten = 0; // rows or values that do not read back whole
    int damaged = 0; // integrity checks that failed
    int counterBehind = 0; // a counter below a number already given, or lower than at the last restart
    int entriesDropped = 0; // files the power cut took because their folder was never synced
    // With terminals.
    int terminalKills = 0; // killed while a purchase or refund the terminal was approving was open
    int idles = 0; // runs whose cashier walked away from an open outcome
    QSet<QString> chargesLost, unapproved, recordedTwice, chargedTwice;
    int attemptsNotShown = 0; // a login listed other open attempts than the store held
    QSet<QString> openSeen; // attempts open at some restart
    int openMax = 0; // the most open at one restart
    int openAfterDrain = -1; // open attempts the last login listed after settling them all
    int recordedFromJournal = 0; // of openSeen, stored as a sale or refund in the end
};

// The store as a restart finds it, read from a copy so the driver's own recovery still has work.
struct Snapshot {
    QHash<QString, int> receipts; // uuid -> receipt_no
    QHash<QString, QString> receiptStatus;
    QList<QJsonObject> receiptData;
    QJsonArray attempts; // the terminal journal as stored
    QHash<QString, QJsonObject> refunds, cashMoves, sessions;
    int syncedSessions = 0;
};

// True when the value was not in the set yet.
template <typename T> bool addNew(QSet<T> &set, const T &value)
{
    const auto before = set.size();
    set.insert(value);
    return set.size() != before;
}

std::optional<QJsonValue> decodeValue(const QString &text)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().first();
}

bool wholeReceipt(const QJsonObject &r, const QString &uuid, int no, const QString &status)
{
    return r.value("uuid").toString() == uuid && r.value("receiptNo").toInt() == no
        && r.value("status").toString() == status && !r.value("lines").toArray().isEmpty()
        && !r.value("payments").toArray().isEmpty() && r.value("total").isDouble();
}

// Runs the event loop (the server answers from it) until ready() holds or the time is up.
bool spin(const std::function<bool()> &ready, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() >= ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(std::min<qint64>(2, ms - clock.elapsed()), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

class Campaign {
public:
    // powerCut: unsynced writes die with the driver. normalSync: the driver weakens its connection to
    // synchronous=NORMAL (the WAL is synced at checkpoints only).
    Campaign(bool powerCut, bool normalSync, int kills, bool terminals = false)
        : m_powerCut(powerCut)
        , m_normalSync(normalSync)
        , m_kills(kills)
    {
        if (terminals)
            m_terminals = std::make_unique<test::CrashTerminals>(m_random);
        m_server.cashiers = { QJsonObject { { "id", "c1" }, { "name", "Айгүл" }, { "pin", "1111" },
            { "permissions", QJsonObject { { "posRefund", true }, { "posCashDrawer", true } } } } };
        m_server.catalog
            = { { "items",
                    QJsonArray { QJsonObject { { "_id", "bread" }, { "name", "Нан" }, { "unit", "шт" },
                        { "barcodes", QJsonArray { "4870001234567" } },
                        { "sellPrice", QJsonArray { QJsonObject { { "tierCode", "r" }, { "value", 180 } } } } } } },
                  { "priceTiers",
                      QJsonArray { QJsonObject { { "code", "r" }, { "name", "Розница" }, { "isDefault", true } } } } };
        const QByteArray seedText = qgetenv("KASSA_CRASH_SEED");
        m_seed = seedText.isEmpty() ? QRandomGenerator::global()->generate() : seedText.toUInt();
        m_random.seed(m_seed);
    }

    // A failed test keeps the driver's folder and log.
    ~Campaign() { m_dir.setAutoRemove(!QTest::currentTestFailed()); }

    bool run()
    {
        if (!m_dir.isValid() || !m_server.listen() || (m_terminals && !m_terminals->listen()))
            return false;
        qInfo("seed %u (KASSA_CRASH_SEED=%u repeats this run); driver log %s", m_seed, m_seed, qPrintable(logPath()));
        static const QStringList kPoints { "sale-numbered", "refund-numbered", "sale-stored" };
        // A calm run always pays its card sale, so its refund goes back to the card, never in cash.
        static const QStringList kCardPoints { "card-opened", "sale-numbered", "card-refund-opened", "sale-stored" };
        const QStringList &points = m_terminals ? kCardPoints : kPoints;
        for (int kill = 0; kill < m_kills; ++kill) {
            // The first run stops as soon as the database file exists, before anything synced it;
            // every fifth waits at a named point inside an operation (the points are marked by the
            // syncs of commits, so not with the weaker setting); every seventh comes during the start.
            // With terminals every fourth comes while a terminal is approving a purchase or refund.
            QString point;
            if (!m_normalSync && kill == 0)
                point = "file-created";
            else if (!m_normalSync && kill % 5 == 4)
                point = points.at((kill / 5) % points.size());
            const bool early = point.isEmpty() && kill % 7 == 0;
            const bool atTerminal = m_terminals && point.isEmpty() && !early && kill % 4 == 1;
            if (!runOnce(point, early, atTerminal))
                return false;
            if (!check())
                return false;
        }
        return true;
    }

    // The last run: nothing is killed, the driver sends what is left and ends.
    bool drain()
    {
        QStringList args { "--drain" };
        if (m_terminals) {
            // The cashier settles every open attempt as the terminals' screens show it.
            QFile truth(m_dir.filePath("truth"));
            if (!truth.open(QIODevice::WriteOnly)
                || truth.write(m_terminals->truth(m_last.receiptData, m_last.refunds.values())) < 0)
                return false;
            args << "--truth" << truth.fileName();
        }
        m_draining = true;
        QProcess driver;
        start(driver, args, {});
        if (!spin([&] { return readLines(driver), driver.state() == QProcess::NotRunning; }, 90000)) {
            driver.kill();
            driver.waitForFinished();
            qWarning() << "the draining driver did not end";
            return false;
        }
        readLines(driver);
        if (driver.exitCode() != 0 || !m_drained) {
            qWarning() << "the draining driver failed; see" << logPath();
            return false;
        }
        return check();
    }

    // Every record the till confirmed reached the server exactly once, and the server has nothing
    // the till does not have.
    [[nodiscard]] QStringList serverMismatches()
    {
        QStringList problems;
        const Snapshot store = m_last;
        auto compare = [&](const char *kind, const QList<QJsonObject> &onServer, const QSet<QString> &confirmed,
                           const QSet<QString> &stored, bool pruned) {
            QHash<QString, int> seen;
            for (const QJsonObject &record : onServer)
                ++seen[record.value("clientUuid").toString()];
            for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
                if (it.value() != 1)
                    problems.append(QStringLiteral("%1 %2 on the server %3 times").arg(kind, it.key()).arg(it.value()));
                if (!stored.contains(it.key()) && !pruned)
                    problems.append(QStringLiteral("%1 %2 on the server but not on the till").arg(kind, it.key()));
            }
            for (const QString &uuid : confirmed)
                if (!seen.contains(uuid))
                    problems.append(QStringLiteral("%1 %2 never reached the server").arg(kind, uuid));
            for (const QString &uuid : stored)
                if (!seen.contains(uuid))
                    problems.append(QStringLiteral("stored %1 %2 never reached the server").arg(kind, uuid));
        };
        compare("sale", m_server.sales, QSet<QString>(m_ledger.sales.keyBegin(), m_ledger.sales.keyEnd()),
            QSet<QString>(store.receipts.keyBegin(), store.receipts.keyEnd()), false);
        compare("refund", m_server.refunds, QSet<QString>(m_ledger.refunds.keyBegin(), m_ledger.refunds.keyEnd()),
            QSet<QString>(store.refunds.keyBegin(), store.refunds.keyEnd()), false);
        compare("cash move", m_server.cashMoves, m_ledger.cashMoves,
            QSet<QString>(store.cashMoves.keyBegin(), store.cashMoves.keyEnd()), false);
        // The till keeps only the last 50 synced session events.
        compare("session event", m_server.sessionEvents, m_ledger.sessions,
            QSet<QString>(store.sessions.keyBegin(), store.sessions.keyEnd()), true);
        QSet<int> numbers;
        for (const QJsonObject &sale : m_server.sales)
            if (!addNew(numbers, sale.value("receiptNo").toInt()))
                problems.append(
                    QStringLiteral("receipt number %1 twice on the server").arg(sale.value("receiptNo").toInt()));
        for (auto it = store.receiptStatus.cbegin(); it != store.receiptStatus.cend(); ++it)
            if (it.value() != "synced")
                problems.append(QStringLiteral("receipt %1 still %2").arg(it.key(), it.value()));
        return problems;
    }

    // How many records the server was sent more than once (a kill between its answer and the mark).
    [[nodiscard]] int resent() const
    {
        QHash<QByteArray, int> sends;
        for (const BackOfficeServer::Request &request : m_server.requests) {
            if (request.method != "POST" || request.path.endsWith("/login") || request.path.endsWith("/devices"))
                continue;
            const QByteArray uuid
                = QJsonDocument::fromJson(request.body).object().value("clientUuid").toString().toUtf8();
            if (!uuid.isEmpty())
                ++sends[uuid];
        }
        int twice = 0;
        for (const int n : std::as_const(sends))
            twice += n > 1;
        return twice;
    }

    [[nodiscard]] const Figures &figures() const { return m_figures; }
    [[nodiscard]] const test::CrashTerminals *terminals() const { return m_terminals.get(); }
    [[nodiscard]] const Ledger &ledger() const { return m_ledger; }
    [[nodiscard]] QString logPath() const { return m_dir.filePath("driver.log"); }

private:
    [[nodiscard]] QString dataDir() const { return m_dir.filePath("till"); }

    void start(QProcess &driver, QStringList args, const QString &pause)
    {
        args << "--data-dir" << dataDir() << "--server" << m_server.baseUrl();
        if (m_powerCut)
            args << "--power-cut";
        if (m_normalSync)
            args << "--synchronous"
                 << "normal";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("KASSA_CRASH_PAUSE");
        if (!pause.isEmpty())
            env.insert("KASSA_CRASH_PAUSE", pause);
        driver.setProcessEnvironment(env);
        driver.setStandardErrorFile(logPath(), QIODevice::Append);
        if (m_terminals) {
            args << m_terminals->driverArgs();
            // A run that must reach a named point meets no refusal nor silence on the way.
            m_terminals->setCalm(!pause.isEmpty());
        }
        m_announced = 0;
        m_drained = false;
        m_ready = false;
        m_paused = false;
        driver.start(kDriver, args);
    }

    // Reads the driver's announcements; a torn last line (killed mid-write) is not an announcement.
    void readLines(QProcess &driver)
    {
        while (driver.canReadLine()) {
            const QString line = QString::fromUtf8(driver.readLine()).trimmed();
            const QStringList word = line.split(' ');
            if (line == "ready")
                m_ready = true;
            else if (line == "drained")
                m_drained = true;
            else if (word.first() == "paused")
                m_paused = true;
            else if (word.first() == "failed")
                m_failure = line;
            else if (word.first() == "idle")
                ++m_figures.idles;
            else if (word.first() == "attempts")
                attemptsShown(word.value(1));
            else if (word.value(0) == "confirmed" && word.size() >= 3)
                confirm(word);
        }
    }

    void confirm(const QStringList &word)
    {
        const QString &kind = word.at(1);
        const QString &uuid = word.at(2);
        if (kind == "sale" || kind == "refund") {
            const int no = word.value(3).toInt();
            auto &numbers = kind == "sale" ? m_receiptNos : m_refundNos;
            (kind == "sale" ? m_ledger.sales : m_ledger.refunds).insert(uuid, no);
            noteNumber(numbers, no, uuid);
        } else if (kind == "cashMove") {
            m_ledger.cashMoves.insert(uuid);
        } else if (kind == "session") {
            m_ledger.sessions.insert(uuid);
        }
    }

    // The first list of a run is what the store held when it was killed; after the drain's settling
    // the list is empty.
    void attemptsShown(const QString &ids)
    {
        const QStringList list = ids.split(',', Qt::SkipEmptyParts);
        const QSet<QString> shown(list.begin(), list.end());
        if (++m_announced == 1 && shown != m_expectedOpen) {
            ++m_figures.attemptsNotShown;
            qWarning() << "the login listed" << list << "; the store held" << m_expectedOpen.values();
        }
        if (m_draining && m_announced == 2)
            m_figures.openAfterDrain = int(shown.size());
    }

    // A number once given to a record is that record's for good.
    void noteNumber(QHash<int, QString> &numbers, int no, const QString &uuid)
    {
        const auto known = numbers.constFind(no);
        if (known == numbers.cend())
            numbers.insert(no, uuid);
        else if (known.value() != uuid && addNew(m_reuses, QString::number(no) + uuid))
            ++m_figures.reused;
    }

    // One run of the driver, killed: early (during its start: opening, linking, the first login),
    // at a named point, or at a random moment of its loop.
    bool runOnce(const QString &pause, bool early, bool atTerminal)
    {
        QProcess driver;
        start(driver, {}, pause);
        ++m_figures.restarts;
        if (atTerminal) {
            if (!spin([&] { return readLines(driver), m_ready || driver.state() == QProcess::NotRunning; }, 30000)) {
                qWarning() << "the driver did not get ready:" << m_failure << "; see" << logPath();
                driver.kill();
                driver.waitForFinished();
                return false;
            }
            // The next purchase or refund is approved slowly; the kill comes while it is open.
            m_terminals->armSlow();
            const int before = m_terminals->operations();
            (void)spin(
                [&] {
                    return readLines(driver),
                           m_terminals->operations() > before || driver.state() == QProcess::NotRunning;
                },
                30000);
            if (m_terminals->operations() == before) {
                qWarning() << "no terminal operation came:" << m_failure << "; see" << logPath();
                driver.kill();
                driver.waitForFinished();
                return false;
            }
            const int delay = int(m_random.bounded(0, 1400));
            (void)spin([&] { return readLines(driver), driver.state() == QProcess::NotRunning; }, delay);
            ++m_figures.terminalKills;
        } else if (early) {
            // Killed wherever the start has got to.
            const int delay = int(m_random.bounded(0, 250));
            (void)spin([&] { return readLines(driver), driver.state() == QProcess::NotRunning; }, delay);
            ++m_figures.earlyKills;
        } else if (!pause.isEmpty()) {
            (void)spin([&] { return readLines(driver), m_paused || driver.state() == QProcess::NotRunning; }, 30000);
            if (!m_paused) {
                qWarning() << "the driver never reached" << pause << m_failure << "; see" << logPath();
                driver.kill();
                driver.waitForFinished();
                return false;
            }
            ++m_figures.pausedKills;
        } else {
            const bool ready
                = spin([&] { return readLines(driver), m_ready || driver.state() == QProcess::NotRunning; }, 30000);
            if (!ready || !m_ready) {
                qWarning() << "the driver did not get ready:" << m_failure << "; see" << logPath();
                driver.kill();
                driver.waitForFinished();
                return false;
            }
            // Straight into the loop of operations, which run back to back (a card payment takes
            // a second or more).
            const int delay = m_terminals ? int(m_random.bounded(50, 4000)) : int(m_random.bounded(20, 600));
            (void)spin([&] { return readLines(driver), driver.state() == QProcess::NotRunning; }, delay);
        }
        if (driver.state() == QProcess::NotRunning) {
            qWarning() << "the driver ended by itself:" << m_failure << "; see" << logPath();
            return false;
        }
        driver.kill(); // SIGKILL
        driver.waitForFinished();
        readLines(driver);
        ++m_figures.kills;
        if (m_powerCut)
            m_figures.entriesDropped
                += int(test::dropUndurableEntries(QDir(dataDir()).filePath("powercut-entries")).size());
        return true;
    }

    // Opens a copy of what is on disk (the -shm is rebuilt from the WAL, as after a crash).
    bool check()
    {
        const QString scratch = m_dir.filePath("check");
        QDir(scratch).removeRecursively();
        QDir().mkpath(scratch);
        const QString db = QDir(dataDir()).filePath("devav.db");
        if (!QFile::exists(db)) {
            // Killed before the file was made, or a power cut took it with everything in it.
            compareWithLedger({});
            return true;
        }
        for (const QString suffix : { "", "-wal" })
            if (QFile::exists(db + suffix) && !QFile::copy(db + suffix, QDir(scratch).filePath("devav.db") + suffix))
                return false;
        bool ok = false;
        {
            QSqlDatabase connection = QSqlDatabase::addDatabase("QSQLITE", "crash-check");
            connection.setDatabaseName(QDir(scratch).filePath("devav.db"));
            ok = connection.open() && read(connection);
            if (!ok)
                qWarning() << "the database could not be read:" << connection.lastError().text();
            connection.close();
        }
        QSqlDatabase::removeDatabase("crash-check");
        return ok;
    }

    bool read(const QSqlDatabase &db)
    {
        QSqlQuery query(db);
        if (!query.exec("PRAGMA integrity_check") || !query.next())
            return false;
        if (query.value(0).toString() != "ok") {
            ++m_figures.damaged;
            qWarning() << "integrity check:" << query.value(0).toString();
        }
        Snapshot now;
        // A database killed before its schema was written holds no tables yet.
        if (!query.exec("SELECT count(*) FROM sqlite_master WHERE name IN ('kv', 'receipts')") || !query.next())
            return false;
        const bool schema = query.value(0).toInt() == 2;
        if (schema && !query.exec("SELECT uuid, receipt_no, status, CAST(data AS BLOB) FROM receipts"))
            return false;
        QSet<int> numbers;
        int highestReceipt = 0;
        while (schema && query.next()) {
            const QString uuid = query.value(0).toString();
            const int no = query.value(1).toInt();
            const QString status = query.value(2).toString();
            const QJsonObject data = QJsonDocument::fromJson(query.value(3).toByteArray()).object();
            if (!wholeReceipt(data, uuid, no, status) || (status != "pending" && status != "synced"))
                ++m_figures.halfWritten;
            if (!addNew(numbers, no))
                ++m_figures.duplicates;
            highestReceipt = std::max(highestReceipt, no);
            now.receipts.insert(uuid, no);
            now.receiptStatus.insert(uuid, status);
            now.receiptData.append(data);
            noteNumber(m_receiptNos, no, uuid);
        }

        QHash<QString, QJsonValue> kv;
        if (schema && !query.exec("SELECT key, value FROM kv"))
            return false;
        while (schema && query.next()) {
            const auto value = decodeValue(query.value(1).toString());
            if (!value)
                ++m_figures.halfWritten;
            else
                kv.insert(query.value(0).toString(), *value);
        }
        auto list = [&](const char *key, QHash<QString, QJsonObject> &into) {
            for (const QJsonValue &value : kv.value(key).toArray()) {
                const QJsonObject record = value.toObject();
                const QString uuid = record.value("uuid").toString();
                if (uuid.isEmpty())
                    ++m_figures.halfWritten;
                else if (into.contains(uuid))
                    ++m_figures.duplicates;
                into.insert(uuid, record);
            }
        };
        list("refunds", now.refunds);
        list("cashMoves", now.cashMoves);
        list("sessionEvents", now.sessions);
        QSet<int> refundNumbers;
        int highestRefund = 0;
        for (const QJsonObject &refund : std::as_const(now.refunds)) {
            const int no = refund.value("refundNo").toInt();
            if (!addNew(refundNumbers, no))
                ++m_figures.duplicates;
            if (refund.value("lines").toArray().isEmpty() || refund.value("receiptUuid").toString().isEmpty())
                ++m_figures.halfWritten;
            highestRefund = std::max(highestRefund, no);
            noteNumber(m_refundNos, no, refund.value("uuid").toString());
        }
        for (const QJsonObject &event : std::as_const(now.sessions))
            now.syncedSessions += event.value("status").toString() == "synced";
        now.attempts = kv.value("terminalAttempts").toArray();
        if (m_terminals)
            auditTerminals(now);
        // The next number always comes after every number already given, and a counter never goes back.
        const int receiptCounter = kv.value("receiptNo").toInt();
        const int refundCounter = kv.value("refundNo").toInt();
        const int confirmedReceipt
            = m_receiptNos.isEmpty() ? 0 : *std::max_element(m_receiptNos.keyBegin(), m_receiptNos.keyEnd());
        const int confirmedRefund
            = m_refundNos.isEmpty() ? 0 : *std::max_element(m_refundNos.keyBegin(), m_refundNos.keyEnd());
        if (receiptCounter < std::max({ highestReceipt, confirmedReceipt, m_receiptCounter })
            || refundCounter < std::max({ highestRefund, confirmedRefund, m_refundCounter }))
            ++m_figures.counterBehind;
        m_receiptCounter = std::max(m_receiptCounter, receiptCounter);
        m_refundCounter = std::max(m_refundCounter, refundCounter);

        compareWithLedger(now);
        return true;
    }

    void auditTerminals(const Snapshot &now)
    {
        const test::CrashTerminals::Audit audit
            = m_terminals->audit(now.receiptData, now.refunds.values(), now.attempts);
        const auto note = [](QSet<QString> &into, const QStringList &found, const char *what) {
            for (const QString &problem : found)
                if (addNew(into, problem))
                    qWarning("%s: %s", what, qPrintable(problem));
        };
        note(m_figures.chargesLost, audit.lost, "approved by a terminal and lost without a trace");
        note(m_figures.unapproved, audit.unapproved, "stored without a terminal's approval");
        note(m_figures.recordedTwice, audit.recordedTwice, "one terminal operation stored twice");
        note(m_figures.chargedTwice, audit.chargedTwice, "approved twice by a terminal");
        m_expectedOpen = audit.open;
        m_figures.openSeen.unite(audit.open);
        m_figures.openMax = std::max(m_figures.openMax, int(audit.open.size()));
        QSet<QString> recorded;
        for (const QJsonObject &receipt : now.receiptData)
            recorded.insert(receipt.value("uuid").toString());
        for (const QJsonObject &refund : std::as_const(now.refunds))
            recorded.insert(refund.value("attemptId").toString());
        m_figures.recordedFromJournal = 0;
        for (const QString &id : std::as_const(m_figures.openSeen)) {
            const QJsonObject attempt = m_seenAttempts.value(id, audit.openAttempts.value(id));
            m_seenAttempts.insert(id, attempt);
            const QString key
                = attempt.value("kind") == QLatin1String("purchase") ? attempt.value("saleUuid").toString() : id;
            m_figures.recordedFromJournal += recorded.contains(key);
        }
    }

    // Every record announced so far must be in the store as it was announced.
    void compareWithLedger(const Snapshot &now)
    {
        for (auto it = m_ledger.sales.cbegin(); it != m_ledger.sales.cend(); ++it)
            if (now.receipts.value(it.key(), -1) != it.value())
                m_figures.lost.insert(it.key());
        for (auto it = m_ledger.refunds.cbegin(); it != m_ledger.refunds.cend(); ++it)
            if (now.refunds.value(it.key()).value("refundNo").toInt() != it.value())
                m_figures.lost.insert(it.key());
        for (const QString &uuid : std::as_const(m_ledger.cashMoves))
            if (!now.cashMoves.contains(uuid))
                m_figures.lost.insert(uuid);
        for (const QString &uuid : std::as_const(m_ledger.sessions)) {
            // Only the last 50 synced events stay on the till; an older one must be on the server.
            const bool pruned = now.syncedSessions >= 50
                && std::any_of(m_server.sessionEvents.cbegin(), m_server.sessionEvents.cend(),
                    [&](const QJsonObject &e) { return e.value("clientUuid").toString() == uuid; });
            if (!now.sessions.contains(uuid) && !pruned)
                m_figures.lost.insert(uuid);
        }
        m_last = now;
    }

    bool m_powerCut;
    bool m_normalSync;
    int m_kills;
    std::unique_ptr<test::CrashTerminals> m_terminals;
    QSet<QString> m_expectedOpen; // the open attempts of the last snapshot
    QHash<QString, QJsonObject> m_seenAttempts;
    int m_announced = 0; // attempt lists the running driver printed
    bool m_draining = false;
    quint32 m_seed = 0;
    QRandomGenerator m_random;
    QTemporaryDir m_dir;
    BackOfficeServer m_server;
    Ledger m_ledger;
    Figures m_figures;
    Snapshot m_last;
    QHash<int, QString> m_receiptNos, m_refundNos;
    QSet<QString> m_reuses;
    int m_receiptCounter = 0;
    int m_refundCounter = 0;
    bool m_ready = false;
    bool m_paused = false;
    bool m_drained = false;
    QString m_failure;
};

void report(const char *name, const Campaign &campaign)
{
    const Figures &f = campaign.figures();
    qInfo("%s: %d kills (%d at named points, %d during the start), %d restarts, %lld records confirmed (%lld sales, "
          "%lld refunds, "
          "%lld cash moves, %lld session events), lost %lld, duplicates %d, numbers reused %d, half-written %d, "
          "integrity failures %d, counters behind %d, sent twice %d, unsynced files dropped %d",
        name, f.kills, f.pausedKills, f.earlyKills, f.restarts, qlonglong(campaign.ledger().size()),
        qlonglong(campaign.ledger().sales.size()), qlonglong(campaign.ledger().refunds.size()),
        qlonglong(campaign.ledger().cashMoves.size()), qlonglong(campaign.ledger().sessions.size()),
        qlonglong(f.lost.size()), f.duplicates, f.reused, f.halfWritten, f.damaged, f.counterBehind, campaign.resent(),
        f.entriesDropped);
    if (!campaign.terminals())
        return;
    QStringList outcomes;
    const QHash<QString, int> &drawn = campaign.terminals()->outcomes();
    for (auto it = drawn.cbegin(); it != drawn.cend(); ++it)
        outcomes.append(QStringLiteral("%1 %2").arg(it.key()).arg(it.value()));
    outcomes.sort();
    int purchases = 0, refunds = 0;
    for (const test::CrashTerminals::Charge &charge : campaign.terminals()->approved())
        (charge.kind == QLatin1String("purchase") ? purchases : refunds)++;
    qInfo("%s, the terminals: %d kills while a terminal was approving, %d runs left an outcome open; approved %d "
          "purchases and %d refunds; open attempts seen at restarts %lld (at most %d at once), %d of them stored in "
          "the end; lost %lld, unapproved %lld, recorded twice %lld, approved twice %lld, lists not as stored %d, "
          "open after the drain %d; outcomes: %s",
        name, f.terminalKills, f.idles, purchases, refunds, qlonglong(f.openSeen.size()), f.openMax,
        f.recordedFromJournal, qlonglong(f.chargesLost.size()), qlonglong(f.unapproved.size()),
        qlonglong(f.recordedTwice.size()), qlonglong(f.chargedTwice.size()), f.attemptsNotShown, f.openAfterDrain,
        qPrintable(outcomes.join(", ")));
}

} // namespace

class TestCrash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void survivesKills_data()
    {
        QTest::addColumn<bool>("powerCut");
        QTest::addColumn<bool>("normalSync");
        QTest::addColumn<int>("kills");
        QTest::addColumn<bool>("terminals");
        QTest::newRow("kill -9") << false << false << 40 << false;
        // What the operating system has been given survives the process: the weaker setting loses
        // nothing here, so the control run's losses are the power cut's.
        QTest::newRow("kill -9, synchronous=NORMAL") << false << true << 12 << false;
        QTest::newRow("power cut") << true << false << 40 << false;
        // Half the sales and most refunds by card; a card payment takes a second or more, so fewer kills.
        QTest::newRow("kill -9, terminals") << false << false << 24 << true;
        QTest::newRow("power cut, terminals") << true << false << 24 << true;
    }

    void survivesKills()
    {
        QFETCH(bool, powerCut);
        QFETCH(bool, normalSync);
        QFETCH(int, kills);
        QFETCH(bool, terminals);
        Campaign campaign(powerCut, normalSync, kills, terminals);
        QVERIFY(campaign.run());
        QVERIFY(campaign.drain());
        report(QTest::currentDataTag(), campaign);
        const Figures &f = campaign.figures();
        QCOMPARE(f.kills, kills);
        QVERIFY(campaign.ledger().sales.size() > kills / 2); // the kills landed among sales, not before them
        QCOMPARE(f.damaged, 0);
        QCOMPARE(f.lost.size(), 0);
        QCOMPARE(f.duplicates, 0);
        QCOMPARE(f.reused, 0);
        QCOMPARE(f.halfWritten, 0);
        QCOMPARE(f.counterBehind, 0);
        const QStringList mismatches = campaign.serverMismatches();
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.mid(0, 10).join('\n')));
        if (!terminals)
            return;
        QCOMPARE(f.chargesLost.size(), 0);
        QCOMPARE(f.unapproved.size(), 0);
        QCOMPARE(f.recordedTwice.size(), 0);
        QCOMPARE(f.chargedTwice.size(), 0);
        QCOMPARE(f.attemptsNotShown, 0);
        QCOMPARE(f.openAfterDrain, 0);
        // The kills landed while terminal operations were open, and the journal brought them back.
        QVERIFY(f.terminalKills > 0);
        QVERIFY(!f.openSeen.isEmpty());
        int purchases = 0, refunds = 0;
        for (const test::CrashTerminals::Charge &charge : campaign.terminals()->approved())
            (charge.kind == QLatin1String("purchase") ? purchases : refunds)++;
        QVERIFY(purchases > 0 && refunds > 0);
    }

    // The same power cut with the WAL synced only at checkpoints: committed sales vanish. If they
    // did not, the layer would not be cutting anything.
    void weakerSyncLosesConfirmedRecords()
    {
        Campaign campaign(true, true, 12);
        QVERIFY(campaign.run());
        report("control, synchronous=NORMAL", campaign);
        QCOMPARE(campaign.figures().damaged, 0); // WAL keeps the database whole, only recent commits go
        QVERIFY(campaign.figures().lost.size() > 0);
    }
};

QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
