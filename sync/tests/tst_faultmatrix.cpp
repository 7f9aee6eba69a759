// The outbox against a back-office server on loopback that misbehaves in every way met in the field,
// one mode after another on one store, with records of every kind pending and a sale made during each
// fault. After each mode every record is in the class the mode calls for, and none is marked synced
// without the server's answer; when the server recovers, every pending record reaches it exactly once
// and every refused one stays refused. Time-outs are reached by moving the test's clock.
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"
#include "sync/outbox.h"
#include "sync/serverapi.h"
#include "tools/backoffice/backofficeserver.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/resource.h>

using namespace kassa;

namespace {

using Fault = BackOfficeServer::Fault;

enum KindIndex { Sale, Refund, CashMove, SessionEvent, KindCount };
const char *const kKindNames[KindCount] = { "sale", "refund", "cash move", "session event" };

struct Mode {
    const char *name;
    Fault fault;
    // The class each kind ends in, in the order sale, refund, cash move, session event:
    // 'p' pending (sent again later), 'e' error (refused for good).
    const char *classes;
    // The client gets no whole answer and waits for its deadline: the test moves the clock.
    bool waitsForDeadline = false;
};

Fault answer(int status, const QJsonObject &body = {})
{
    Fault fault;
    fault.status = status;
    fault.body = body;
    return fault;
}

Fault of(Fault::Kind kind, int status = 200)
{
    Fault fault;
    fault.kind = kind;
    fault.status = status;
    return fault;
}

// An answer that parses and names an order, but is shorter than its head announced.
Fault cutOrder()
{
    Fault fault = of(Fault::Cut, 201);
    fault.body = { { "order", QJsonObject { { "_id", "o1" } } } };
    return fault;
}

// A JSON answer longer than the 32 MiB any record or reference answer may have (the catalog may have
// more), its length announced.
Fault flood(qint64 mebibytes)
{
    Fault fault = of(Fault::Flood, 200);
    fault.hugeBytes = mebibytes * 1024 * 1024;
    return fault;
}

// Refusals first: a refused record is final, so the records a later mode leaves pending are the ones
// the recovery must deliver.
const std::vector<Mode> &modes()
{
    static const std::vector<Mode> list {
        { "403 forbidden", answer(403, { { "message", "Forbidden" } }), "eeee" },
        { "404 record not found", answer(404, { { "message", "Cashier not found" } }), "eeee" },
        { "422 invalid", answer(422, { { "error", "Invalid payload" } }), "eeee" },
        { "409 conflict", answer(409, { { "message", "Conflict" } }), "epee" },
        { "silent", of(Fault::Silent), "pppp", true },
        { "head, then silence", of(Fault::Stall), "pppp", true },
        { "dripping body", of(Fault::Drip), "pppp", true },
        { "500 empty", answer(500), "pppp" },
        { "502 HTML page", of(Fault::Page, 502), "pppp" },
        { "429 rate limit", answer(429, { { "message", "Too many requests" } }), "pppp" },
        { "401 token", answer(401, { { "message", "Unauthorized" } }), "pppp" },
        { "401 device", answer(401, { { "message", "Device revoked" } }), "pppp" },
        { "404 route", answer(404, { { "message", "Route not found" } }), "pppp" },
        { "408 request time-out", answer(408), "pppp" },
        { "200 malformed JSON", of(Fault::Malformed), "pppp" },
        { "200 HTML page", of(Fault::Page), "pppp" },
        { "201 body cut", of(Fault::Truncated, 201), "pppp" },
        { "201 body cut, closed later", cutOrder(), "pppp" },
        { "connection reset", of(Fault::Drop), "pppp" },
        { "200 10 MB page", of(Fault::Huge), "pppp" },
        { "200 40 MB answer", flood(40), "pppp" },
    };
    return list;
}

qint64 deadlineFor(const QString &path)
{
    if (path.endsWith("/catalog"))
        return 60'000;
    return path.endsWith("/sales") || path.endsWith("/refunds") ? 20'000 : 12'000;
}

// How a call for reference data (or a login) ends under a fault: 'r' the server's refusal, or no verdict
// at all, 'o' unreachable or 'l' an answer that is no verdict (cut, too late, not the data; when the
// deadline strikes just as the head arrives, Qt may report either). Never a value.
char referenceClassOf(const Fault &fault)
{
    return (fault.kind == Fault::Answer || fault.kind == Fault::Page) && fault.status >= 300 ? 'r' : 'n';
}

qint64 peakResidentKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

KindIndex kindOfPath(const QString &path)
{
    if (path.endsWith("/sales"))
        return KindIndex::Sale;
    if (path.endsWith("/refunds"))
        return KindIndex::Refund;
    if (path.endsWith("/cash-movements"))
        return KindIndex::CashMove;
    return KindIndex::SessionEvent;
}

QString clientUuidOf(const BackOfficeServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object().value("clientUuid").toString();
}

} // namespace

class TestFaultMatrix : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_network;
    ManualClock m_clock { msFromIso("2026-12-14T08:00:00.000Z") };
    MemorySecretStore m_secrets;
    QTemporaryDir m_dir;
    std::unique_ptr<LocalStore> m_store;
    BackOfficeServer m_server;
    std::unique_ptr<ServerApi> m_api;
    int m_serial = 0;

    void addReceipt(const QString &uuid)
    {
        m_store->putReceipt({ { "uuid", uuid }, { "receiptNo", ++m_serial }, { "createdAt", m_clock.nowIso() },
            { "cashierId", "7" }, { "status", "pending" },
            { "lines",
                QJsonArray { QJsonObject {
                    { "itemId", "i1" }, { "name", "Нан" }, { "unit", "шт" }, { "price", 180 }, { "qty", 1 } } } },
            { "payments", QJsonArray { QJsonObject { { "method", "cash" }, { "amount", 180 } } } }, { "total", 180 } });
    }

    void addRecords(const QString &prefix)
    {
        addReceipt(prefix + "/sale");
        m_store->addRefund({ { "uuid", prefix + "/refund" }, { "receiptUuid", prefix + "/sale" },
            { "createdAt", m_clock.nowIso() }, { "cashierId", "7" }, { "method", "cash" }, { "status", "pending" },
            { "lines", QJsonArray { QJsonObject { { "position", 0 }, { "qty", 1 } } } } });
        m_store->addCashMove({ { "uuid", prefix + "/cash move" }, { "kind", "in" }, { "amount", 1000 },
            { "userId", "7" }, { "at", m_clock.nowIso() }, { "status", "pending" } });
        m_store->addSessionEvent({ { "uuid", prefix + "/session event" }, { "kind", "open" }, { "cashierId", "7" },
            { "at", m_clock.nowIso() }, { "status", "pending" } });
    }

    // Every record of one kind as stored.
    QList<QJsonObject> records(KindIndex kind)
    {
        if (kind == KindIndex::Sale)
            return m_store->listReceipts();
        const QJsonArray list = kind == KindIndex::Refund ? m_store->loadRefunds()
            : kind == KindIndex::CashMove                 ? m_store->loadCashMoves()
                                                          : m_store->loadSessionEvents();
        QList<QJsonObject> out;
        for (const QJsonValue &value : list)
            out.append(value.toObject());
        return out;
    }

    QStringList uuidsWithStatus(KindIndex kind, const QString &status)
    {
        QStringList uuids;
        for (const QJsonObject &record : records(kind)) {
            if (record.value("status").toString() == status)
                uuids.append(record.value("uuid").toString());
        }
        return uuids;
    }

    // Runs one bounded pass; while the mode keeps the client waiting, each request's deadline is
    // reached by moving the clock. Calls duringPass once, when the first request has reached the server.
    SyncReport runPass(bool waitsForDeadline, const std::function<void()> &duringPass = {})
    {
        std::optional<SyncReport> report;
        [](Backend &api, LocalStore &store, Clock &clock, std::optional<SyncReport> &out) -> QCoro::Task<void> {
            out = co_await boundedSyncPass(clock)(api, store);
        }(*m_api, *m_store, m_clock, report);
        qsizetype seen = m_server.requests.size();
        bool first = true;
        while (!report) {
            if (!QTest::qWaitFor([&] { return report || m_server.requests.size() > seen; }, 10000))
                qFatal("the pass neither finished nor sent a request");
            if (report)
                break;
            const QString path = m_server.requests.at(seen++).path;
            if (first && duringPass)
                duringPass();
            first = false;
            if (waitsForDeadline)
                m_clock.advance(deadlineFor(path));
        }
        return *report;
    }

    struct Route {
        const char *name;
        std::function<QCoro::Task<void>()> call;
    };

    std::vector<Route> routes()
    {
        const QString base = m_server.baseUrl();
        auto ignore = [](auto task) -> QCoro::Task<void> { co_await std::move(task); };
        // The catalog's text is judged by the till as it reads it, on a worker: this is that rule.
        auto readCatalog = [](QCoro::Task<QByteArray> task) -> QCoro::Task<void> {
            if (!QJsonDocument::fromJson(co_await std::move(task)).isObject())
                throw unexpectedAnswer(200);
        };
        return {
            { "bootstrap", [=, this] { return ignore(m_api->bootstrap()); } },
            { "catalog", [=, this] { return readCatalog(m_api->catalogText()); } },
            { "cashiers", [=, this] { return ignore(m_api->cashiers()); } },
            { "cashier", [=, this] { return ignore(m_api->cashier("7")); } },
            { "clients", [=, this] { return ignore(m_api->clients()); } },
            { "cards", [=, this] { return ignore(m_api->cards()); } },
            { "login", [=, this] { return ignore(m_api->login("7", "1111")); } },
            { "owner login",
                [=, this] { return ignore(ServerApi::ownerLogin(m_network, m_clock, base, "owner", "secret")); } },
            { "registration",
                [=, this] { return ignore(ServerApi::registerDevice(m_network, m_clock, base, "o", "Касса 1")); } },
        };
    }

    // The error a call ended with ('v' in the class when it returned a value), moving the clock to
    // each request's deadline while the mode keeps the client waiting.
    std::pair<char, ApiError> runCall(const Route &route, bool waitsForDeadline)
    {
        std::optional<std::pair<char, ApiError>> outcome;
        [](QCoro::Task<void> task, std::optional<std::pair<char, ApiError>> &out) -> QCoro::Task<void> {
            try {
                co_await std::move(task);
                out = std::pair { 'v', ApiError {} };
            } catch (const ApiError &error) {
                out = std::pair { error.unreachable() ? 'o' : error.bodyLost ? 'l' : 'r', error };
            }
        }(route.call(), outcome);
        qsizetype seen = m_server.requests.size();
        while (!outcome) {
            if (!QTest::qWaitFor([&] { return outcome || m_server.requests.size() > seen; }, 10000))
                qFatal("the call neither finished nor sent a request");
            if (outcome)
                break;
            const QString path = m_server.requests.at(seen++).path;
            if (waitsForDeadline)
                m_clock.advance(deadlineFor(path));
        }
        return *outcome;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_store = std::make_unique<LocalStore>(m_dir.path(), "devav.db", m_clock, m_secrets);
        QVERIFY(m_server.listen());
        m_server.deviceTokens << "t";
        m_api = std::make_unique<ServerApi>(DeviceLink { m_server.baseUrl(), "t" }, m_network, m_clock);
    }

    // First, while the process has not yet held anything large: the peak resident size shows what an
    // oversized answer cost.
    void oversizedAnswersAreRefusedEarly_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("announced");
        QTest::newRow("catalog, 1 GiB announced") << "catalog" << true;
        QTest::newRow("bootstrap, no length") << "bootstrap" << false;
        QTest::newRow("sale, no length") << "sale" << false;
    }
    void oversizedAnswersAreRefusedEarly()
    {
        QFETCH(QString, route);
        QFETCH(bool, announced);
        // Beyond the catalog's own cap when announced; past the 32 MiB of every other answer otherwise.
        Fault answer = flood(announced ? 1024 : 256);
        answer.announceLength = announced;
        m_server.clearFaults();
        m_server.setFault("/api/pos-terminal/", answer);
        const qint64 peakBefore = peakResidentKiB();
        QTimer ticks;
        int turns = 0;
        connect(&ticks, &QTimer::timeout, this, [&] { ++turns; });
        ticks.start(0);
        std::pair<char, ApiError> outcome;
        if (route == "sale") {
            addReceipt("oversized/sale");
            const SyncReport report = runPass(false);
            QCOMPARE(report.pendingCount, 1);
            QCOMPARE(uuidsWithStatus(KindIndex::Sale, "pending"), QStringList { "oversized/sale" });
        } else {
            outcome = runCall({ "reference data",
                                  [this, route]() -> QCoro::Task<void> {
                                      if (route == "catalog")
                                          co_await m_api->catalogText();
                                      else
                                          co_await m_api->bootstrap();
                                  } },
                false);
            QCOMPARE(outcome.first, 'l');
            QCOMPARE(outcome.second.message, kAnswerTooLarge);
        }
        const qint64 grownMiB = (peakResidentKiB() - peakBefore) / 1024;
        qInfo().noquote() << QString("%1: peak resident size grew by %2 MiB for a %3 MiB answer; %4 event-loop turns")
                                 .arg(QTest::currentDataTag())
                                 .arg(grownMiB)
                                 .arg(answer.hugeBytes >> 20)
                                 .arg(turns);
        // Read whole, the answer would cost its 256 MiB at least; the bound leaves room for the cap's
        // 32 MiB and for AddressSanitizer keeping freed buffers in quarantine.
        QVERIFY2(grownMiB < 128, qPrintable(QString("%1 MiB").arg(grownMiB)));
        QVERIFY(turns > 0);
        m_server.clearFaults();
    }

    void everyReferenceRouteUnderEveryFault()
    {
        const std::vector<Mode> &list = modes();
        QStringList header { "mode" };
        for (const Route &route : routes())
            header.append(route.name);
        QStringList table { "| " + header.join(" | ") + " |", "|" + QString("---|").repeated(header.size()) };
        for (const Mode &mode : list) {
            m_server.clearFaults();
            Fault fault = mode.fault;
            fault.times = -1;
            m_server.setFault("/api/", fault);
            const char expected = referenceClassOf(mode.fault);
            QStringList row { mode.name };
            for (const Route &route : routes()) {
                const auto [got, error] = runCall(route, mode.waitsForDeadline);
                row.append(QString(QChar(got)));
                QVERIFY2(got == expected || (expected == 'n' && (got == 'o' || got == 'l')),
                    qPrintable(
                        QString("%1, %2: %3 (%4), expected %5")
                            .arg(mode.name, route.name, QString(QChar(got)), error.message, QString(QChar(expected)))));
                if (got == 'r')
                    QCOMPARE(error.status, mode.fault.status);
            }
            table.append("| " + row.join(" | ") + " |");
        }
        m_server.clearFaults();
        qInfo().noquote() << "\n" + table.join('\n');
    }

    void everyModeThenRecovery()
    {
        QStringList table { "| mode | sale | refund | cash move | session event | records sent |",
            "|---|---|---|---|---|---|" };
        for (const Mode &mode : modes()) {
            m_clock.advance(60'000); // each mode's records are newer than the last's
            addRecords(mode.name);
            QStringList pendingBefore[KindCount];
            for (int k = 0; k < KindCount; ++k)
                pendingBefore[k] = uuidsWithStatus(KindIndex(k), "pending");

            m_server.clearFaults();
            Fault fault = mode.fault;
            fault.times = -1;
            m_server.setFault("/api/pos-terminal/", fault);
            const qsizetype requestsBefore = m_server.requests.size();
            const QString during = QString(mode.name) + "/sale during the fault";
            runPass(mode.waitsForDeadline, [&] { addReceipt(during); });

            // Records asked for, per kind. (Qt may itself repeat a request whose connection the server
            // reset, so records are counted, not requests.)
            QSet<QString> asked[KindCount];
            for (qsizetype i = requestsBefore; i < m_server.requests.size(); ++i)
                asked[kindOfPath(m_server.requests[i].path)].insert(clientUuidOf(m_server.requests[i]));
            int requests[KindCount] = {};
            for (int k = 0; k < KindCount; ++k)
                requests[k] = int(asked[k].size());
            QStringList observed;
            for (int k = 0; k < KindCount; ++k) {
                const KindIndex kind = KindIndex(k);
                const bool refused = mode.classes[k] == 'e';
                const QString expected = refused ? "error" : "pending";
                const QStringList now = uuidsWithStatus(kind, expected);
                QSet<QString> seen;
                for (const QJsonObject &record : records(kind)) {
                    if (pendingBefore[k].contains(record.value("uuid").toString()))
                        seen.insert(record.value("status").toString());
                }
                observed.append(QStringList(seen.begin(), seen.end()).join('+') + " (" + expected + ")");
                for (const QString &uuid : pendingBefore[k]) {
                    QVERIFY2(
                        now.contains(uuid), qPrintable(QString("%1: %2 is not %3").arg(mode.name, uuid, expected)));
                }
                QVERIFY2(uuidsWithStatus(kind, "synced").isEmpty(),
                    qPrintable(QString("%1: a %2 was marked synced").arg(mode.name, kKindNames[k])));
                // A refusal goes on to the next record; anything else stops the kind at its first.
                QVERIFY2(requests[k] == (refused ? int(pendingBefore[k].size()) : 1),
                    qPrintable(
                        QString("%1: %2 %3 records asked for").arg(mode.name).arg(requests[k]).arg(kKindNames[k])));
            }
            QVERIFY(uuidsWithStatus(KindIndex::Sale, "pending").contains(during));
            QVERIFY(m_server.sales.isEmpty() && m_server.refunds.isEmpty() && m_server.cashMoves.isEmpty()
                && m_server.sessionEvents.isEmpty());
            table.append(QString("| %1 | %2 | %3 |")
                             .arg(mode.name, observed.join(" | "))
                             .arg(requests[0] + requests[1] + requests[2] + requests[3]));
        }

        // The server recovers: one pass delivers every pending record, each exactly once.
        m_server.clearFaults();
        QStringList pending[KindCount], refused[KindCount];
        for (int k = 0; k < KindCount; ++k) {
            pending[k] = uuidsWithStatus(KindIndex(k), "pending");
            refused[k] = uuidsWithStatus(KindIndex(k), "error");
            QCOMPARE(pending[k].size() + refused[k].size(), records(KindIndex(k)).size()); // none lost
        }
        const qsizetype recoveryStart = m_server.requests.size();
        const SyncReport report = runPass(false);
        QCOMPARE(report.pendingCount, int(refused[KindIndex::Sale].size()));
        const QList<QJsonObject> *received[KindCount]
            = { &m_server.sales, &m_server.refunds, &m_server.cashMoves, &m_server.sessionEvents };
        for (int k = 0; k < KindCount; ++k) {
            QCOMPARE(uuidsWithStatus(KindIndex(k), "synced").size(), pending[k].size());
            QCOMPARE(uuidsWithStatus(KindIndex(k), "error").size(), refused[k].size());
            QStringList sent;
            for (qsizetype i = recoveryStart; i < m_server.requests.size(); ++i) {
                const auto &request = m_server.requests[i];
                if (kindOfPath(request.path) == k)
                    sent.append(clientUuidOf(request));
            }
            std::sort(sent.begin(), sent.end());
            QStringList expected = pending[k];
            std::sort(expected.begin(), expected.end());
            QCOMPARE(sent, expected); // every pending record once, no refused one
            QCOMPARE(received[k]->size(), pending[k].size());
        }
        for (const QJsonObject &receipt : m_store->listReceipts()) {
            if (receipt.value("status") == "synced")
                QCOMPARE(receipt.value("serverId").toString(), "srv-" + receipt.value("uuid").toString());
        }
        table.append(QString("| recovery | %1 synced | %2 synced | %3 synced | %4 synced | %5 |")
                         .arg(pending[0].size())
                         .arg(pending[1].size())
                         .arg(pending[2].size())
                         .arg(pending[3].size())
                         .arg(m_server.requests.size() - recoveryStart));
        qInfo().noquote() << "\n" + table.join('\n');
    }
};

QTEST_GUILESS_MAIN(TestFaultMatrix)
#include "tst_faultmatrix.moc"
