// The outbox pass against the development back-office server on loopback, with real records in a
// real store.
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"
#include "sync/outbox.h"
#include "sync/serverapi.h"
#include "tools/backoffice/backofficeserver.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace kassa;

namespace {

// Builds a pending sale as the till would store it. The figures agree with each other: 180 × 2 +
// 500 = 860, which is both the total and the cash payment. The second line has no itemId, which
// makes it a universal line. The minute becomes part of createdAt, so it decides the place in the
// queue and has to stay below 60.
QJsonObject receipt(const QString &uuid, int no, int minute)
{
    return { { "uuid", uuid }, { "receiptNo", no },
        { "createdAt", QString("2026-12-14T10:%1:00.000Z").arg(minute, 2, 10, QChar('0')) }, { "cashierId", "7" },
        { "priceTierCode", "retail" }, { "status", "pending" },
        { "lines",
            QJsonArray { QJsonObject { { "key", "k1" }, { "itemId", "i1" }, { "name", "Нан" }, { "unit", "шт" },
                             { "price", 180 }, { "qty", 2 } },
                QJsonObject {
                    { "key", "k2" }, { "name", "Товар" }, { "price", 500 }, { "qty", 1 }, { "unit", "шт" } } } },
        { "payments", QJsonArray { QJsonObject { { "method", "cash" }, { "amount", 860 }, { "tendered", 1000 } } } },
        { "total", 860 } };
}

// Starts one pass and spins the event loop until it ends. The server runs in the same process, so
// blocking here without events would leave its requests unanswered.
SyncReport runPass(Backend &api, LocalStore &store)
{
    std::optional<SyncReport> report;
    // The coroutine takes its arguments as parameters, not captures: the lambda object is gone
    // after this statement while the coroutine is still suspended. The references stay good
    // because runPass does not return before the report is set.
    [](Backend &a, LocalStore &s, std::optional<SyncReport> &out) -> QCoro::Task<void> {
        out = co_await runSyncPass(a, s);
    }(api, store, report);
    // These 10 seconds are real time, independent of the manual clock. Aborting on expiry also
    // keeps a late coroutine from writing into a report that has left the stack.
    if (!QTest::qWaitFor([&] { return report.has_value(); }, 10000))
        qFatal("the pass did not finish");
    return *report;
}

} // namespace

// Each test queues records in the store, sets faults on the server, runs a pass and then compares
// the statuses in the store with what the server received. The members are destroyed in reverse
// order, so the client goes before the server, store, clock and network it was built on.
class TestOutbox : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_network;
    // Time moves only when a test advances it. The start lies after the 10:xx receipts, so a
    // record stamped with nowIso() is newer than they are.
    ManualClock m_clock { msFromIso("2026-12-14T12:00:00.000Z") };
    MemorySecretStore m_secrets;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LocalStore> m_store;
    std::unique_ptr<BackOfficeServer> m_server;
    std::unique_ptr<ServerApi> m_api;

    // An unknown uuid gives an empty string, which matches no expected status, so a lost receipt
    // fails the comparison too.
    QString statusOf(const QString &uuid)
    {
        for (const QJsonObject &r : m_store->listReceipts())
            if (r.value("uuid").toString() == uuid)
                return r.value("status").toString();
        return {};
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each data row, so no record, fault
    // or logged request carries over from one case to the next.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<LocalStore>(m_dir->path(), "devav.db", m_clock, m_secrets);
        m_server = std::make_unique<BackOfficeServer>();
        QVERIFY(m_server->listen());
        // The client below presents the same token.
        m_server->deviceTokens << "t";
        m_api = std::make_unique<ServerApi>(DeviceLink { m_server->baseUrl(), "t" }, m_network, m_clock);
        // Gives r0 at 10:10, r1 at 10:09 and r2 at 10:08. Insertion order and age are opposite on
        // purpose: a pass that merely followed the insertion order would send r0 first and fail
        // the tests that expect r2 to meet the fault.
        for (int i = 0; i < 3; ++i)
            m_store->putReceipt(receipt(QString("r%1").arg(i), i + 1, 10 - i)); // stored newest first
    }

    void refusedReceiptDoesNotHoldBackTheOthers()
    {
        // The repeat count keeps its default, which covers a single request: the first sale is
        // refused and the next two are accepted.
        BackOfficeServer::Fault refused;
        refused.status = 422;
        refused.body = { { "message", "Unknown cashier" } };
        m_server->setFault("/api/pos-terminal/sales", refused);
        const SyncReport report = runPass(*m_api, *m_store);
        // Oldest first: r2 (minute 8) met the refusal.
        QCOMPARE(statusOf("r2"), QString("error"));
        QCOMPARE(statusOf("r1"), QString("synced"));
        QCOMPARE(statusOf("r0"), QString("synced"));
        // A refused receipt still counts here, as it has not reached the server's books.
        QCOMPARE(report.pendingCount, 1);
        QVERIFY(report.hadPendingReceipts);
        QCOMPARE(m_server->sales.size(), 2);
        for (const QJsonObject &r : m_store->listReceipts()) {
            if (r.value("uuid") == "r1")
                QCOMPARE(r.value("serverId").toString(), QString("srv-r1"));
            if (r.value("uuid") == "r2")
                QCOMPARE(r.value("error").toString(), QString("Unknown cashier"));
        }
        // The refused r2 is not among the accepted sales, so the first one is r1 with its time of
        // 10:09.
        const QJsonObject sent = m_server->sales.first();
        QCOMPARE(sent.value("soldAt").toString(), QString("2026-12-14T10:09:00.000Z"));
        QVERIFY(!sent.value("items").toArray().at(1).toObject().contains("itemId")); // universal line
        QCOMPARE(sent.value("items").toArray().at(0).toObject().value("quantity").toInt(), 2);
    }

    void unreachableServerLeavesEverythingPendingAndTriesEachKindOnce()
    {
        // One record of each other kind joins the three receipts, so every kind has something to
        // try.
        m_store->addRefund({ { "uuid", "f1" }, { "status", "pending" }, { "createdAt", m_clock.nowIso() } });
        m_store->addCashMove({ { "uuid", "m1" }, { "kind", "in" }, { "amount", 100 }, { "status", "pending" } });
        m_store->addSessionEvent({ { "uuid", "e1" }, { "kind", "open" }, { "status", "pending" } });
        // Nothing is expected to listen on this port, so each connection fails without any HTTP
        // status.
        ServerApi nowhere(DeviceLink { "http://127.0.0.1:1/api", "t" }, m_network, m_clock);
        const SyncReport report = runPass(nowhere, *m_store);
        QCOMPARE(report.events.size(), size_t(4)); // one receipt, then each list once
        // Six records are waiting, but the count covers receipts only: r0, r1 and r2.
        QCOMPARE(report.pendingCount, 3);
        QCOMPARE(m_store->loadCashMoves().first().toObject().value("status").toString(), QString("pending"));
    }

    void refundWaitingForItsSaleKeepsOthersMoving()
    {
        m_store->addRefund(
            { { "uuid", "f1" }, { "receiptUuid", "r0" }, { "status", "pending" }, { "createdAt", m_clock.nowIso() },
                { "lines", QJsonArray { QJsonObject { { "position", 0 }, { "qty", 1 } } } } });
        m_store->addCashMove({ { "uuid", "m1" }, { "kind", "out" }, { "amount", 100 }, { "status", "pending" } });
        // For a refund, 409 with this message means that its sale is not there yet. The refund has
        // to stay pending for a later pass, and the cash move behind it must still go out.
        BackOfficeServer::Fault conflict;
        conflict.status = 409;
        conflict.body = { { "message", "order not found" } };
        m_server->setFault("/api/pos-terminal/refunds", conflict);
        runPass(*m_api, *m_store);
        QCOMPARE(m_store->loadRefunds().first().toObject().value("status").toString(), QString("pending"));
        QCOMPARE(m_store->loadCashMoves().first().toObject().value("status").toString(), QString("synced"));
        QCOMPARE(m_server->cashMoves.first().value("clientUuid").toString(), QString("m1"));
    }

    // The same 409 that leaves a refund waiting is a verdict for a sale, since a sale depends on
    // no earlier record.
    void saleConflictIsFinal()
    {
        BackOfficeServer::Fault conflict;
        conflict.status = 409;
        m_server->setFault("/api/pos-terminal/sales", conflict);
        runPass(*m_api, *m_store);
        QCOMPARE(statusOf("r2"), QString("error"));
    }

    // One send's class for each kind: a refusal marks that record only and the kind goes on; anything
    // else that is no verdict on the record leaves it pending and stops the kind.
    void classOfOneSend_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        // The rows marked pending are answers about the route, the device or the moment: time-out,
        // rate limit, missing login. A 404 is split by its message: "Route not found", in either
        // capitalisation, leaves the record pending, while "Cashier not found" is about the record
        // itself and marks it as an error.
        QTest::newRow("sale 408") << "sales" << 408 << "Request Timeout"
                                  << "pending";
        QTest::newRow("refund 408") << "refunds" << 408 << ""
                                    << "pending";
        QTest::newRow("cash move 408") << "cash-movements" << 408 << ""
                                       << "pending";
        QTest::newRow("sale 404 route") << "sales" << 404 << "Route not found"
                                        << "pending";
        QTest::newRow("session event 404 route") << "session-events" << 404 << "route not found"
                                                 << "pending";
        QTest::newRow("sale 429") << "sales" << 429 << ""
                                  << "pending";
        QTest::newRow("sale 401") << "sales" << 401 << "Unauthorized"
                                  << "pending";
        QTest::newRow("sale 404 other") << "sales" << 404 << "Cashier not found"
                                        << "error";
        QTest::newRow("cash move 403") << "cash-movements" << 403 << "Forbidden"
                                       << "error";
        QTest::newRow("session event 422") << "session-events" << 422 << "Bad kind"
                                           << "error";
    }
    void classOfOneSend()
    {
        QFETCH(QString, route);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        // Two records of each list kind are needed to tell the outcomes apart: with one record,
        // stopping the kind and going on to the next would look the same.
        for (const QString uuid : { "a", "b" }) {
            m_store->addRefund({ { "uuid", "f" + uuid }, { "status", "pending" }, { "createdAt", m_clock.nowIso() } });
            m_store->addCashMove({ { "uuid", "m" + uuid }, { "kind", "in" }, { "status", "pending" } });
            m_store->addSessionEvent({ { "uuid", "e" + uuid }, { "kind", "open" }, { "status", "pending" } });
        }
        BackOfficeServer::Fault fault;
        fault.status = status;
        // Without a message the fault has no body text, so the row is classed by its status alone.
        if (!message.isEmpty())
            fault.body = { { "message", message } };
        // Minus one keeps the fault in force for every request. With the single default use, the
        // second record would be accepted and the statuses would differ.
        fault.times = -1;
        m_server->setFault("/api/pos-terminal/" + route, fault);
        runPass(*m_api, *m_store);

        QStringList statuses;
        // Receipts are read one by one through statusOf(), the other kinds as whole lists. Any
        // route not named in the conditions falls through to the session events.
        if (route == "sales") {
            for (const QString uuid : { "r2", "r1", "r0" })
                statuses << statusOf(uuid);
        } else {
            const QJsonArray list = route == "refunds" ? m_store->loadRefunds()
                : route == "cash-movements"            ? m_store->loadCashMoves()
                                                       : m_store->loadSessionEvents();
            for (const QJsonValue &record : list)
                statuses << record.toObject().value("status").toString();
        }
        // Counts attempts from the request log, not from the accepted records, because refused
        // requests appear only in the log.
        qsizetype sent = 0;
        for (const auto &request : m_server->requests)
            sent += request.path.endsWith("/" + route) ? 1 : 0;
        // Every record of the kind must have the expected status, including those that were never
        // tried.
        QCOMPARE(statuses, QStringList(statuses.size(), expected));
        // A verdict lets the kind run to its end, which is three requests for sales and two for
        // the others. A pending outcome stops it after one.
        QCOMPARE(sent, expected == "error" ? statuses.size() : 1);
        // The other kinds went on regardless.
        if (route != "session-events")
            QCOMPARE(m_store->loadSessionEvents().last().toObject().value("status").toString(), QString("synced"));
    }

    // A captive portal answers every call with 200 and its login page: nothing is marked synced, and
    // the records go once the real server answers.
    void proxyPageIsNoAcceptance()
    {
        m_store->addRefund({ { "uuid", "f1" }, { "status", "pending" }, { "createdAt", m_clock.nowIso() } });
        m_store->addCashMove({ { "uuid", "m1" }, { "kind", "in" }, { "status", "pending" } });
        m_store->addSessionEvent({ { "uuid", "e1" }, { "kind", "open" }, { "status", "pending" } });
        BackOfficeServer::Fault portal;
        portal.kind = BackOfficeServer::Fault::Page;
        portal.status = 200;
        portal.times = -1;
        // The fault matches by the start of the path, so this one prefix covers all four kinds of
        // record.
        m_server->setFault("/api/pos-terminal/", portal);
        // Has to be registered before the pass that logs the warning. It also works as a check: Qt
        // Test fails the function if no such message arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("text/html.*<!DOCTYPE html>"));
        const SyncReport report = runPass(*m_api, *m_store);
        QCOMPARE(report.pendingCount, 3);
        QCOMPARE(m_server->requests.size(), 4); // each kind stopped at its first record
        for (const QJsonArray &list :
            { m_store->loadRefunds(), m_store->loadCashMoves(), m_store->loadSessionEvents() })
            QCOMPARE(list.first().toObject().value("status").toString(), QString("pending"));

        // The portal fault repeats without limit, so it has to be removed before the second pass
        // can succeed.
        m_server->clearFaults();
        QCOMPARE(runPass(*m_api, *m_store).pendingCount, 0);
        // Exact counts show that each record was sent through once and none was doubled by the
        // failed first pass.
        QCOMPARE(m_server->sales.size(), 3);
        QCOMPARE(m_server->refunds.size(), 1);
        QCOMPARE(m_server->cashMoves.size(), 1);
        QCOMPARE(m_server->sessionEvents.size(), 1);
    }

    // A cash move list that does not parse is set aside; the pass still sends the session events, and
    // the drawer and logins go on with a fresh list.
    void damagedListKeepsThePassGoing()
    {
        m_store->addSessionEvent({ { "uuid", "e1" }, { "kind", "open" }, { "status", "pending" } });
        {
            // A second, named connection writes the broken text past the store's own functions,
            // which would only write well-formed lists. The inner scope ends the life of the
            // handle and the query before removeDatabase(), since Qt warns about a connection
            // still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "raw");
            db.setDatabaseName(m_store->path());
            QVERIFY(db.open());
            QSqlQuery(db).exec("INSERT INTO kv(key,value) VALUES('cashMoves','[{\"uuid\":\"m1\",')");
        }
        QSqlDatabase::removeDatabase("raw");
        runPass(*m_api, *m_store);
        QCOMPARE(m_store->loadSessionEvents().first().toObject().value("status").toString(), QString("synced"));
        // The new move goes into a list that starts empty again, so the server receives m2 alone.
        m_store->addCashMove({ { "uuid", "m2" }, { "kind", "in" }, { "status", "pending" } });
        runPass(*m_api, *m_store);
        QCOMPARE(m_server->cashMoves.size(), 1);
        // The unreadable text is kept unchanged under a key that ends in the time it was set
        // aside. The clock has not moved in this test, so nowIso() still gives that same time.
        QCOMPARE(m_store->getKV("damaged:cashMoves:" + m_clock.nowIso())->toString(), QString("[{\"uuid\":\"m1\","));
    }

    // A server slow enough to use most of each deadline does not hold the queue for the whole
    // backlog: the pass starts no request after its budget, and the next pass goes on.
    void slowServerEndsThePassAfterItsBudget()
    {
        // Adds r3 to r5 at 10:33 to 10:35, newer than the first three, so the sending order is r2,
        // r1, r0, r3, r4, r5.
        for (int i = 3; i < 6; ++i)
            m_store->putReceipt(receipt(QString("r%1").arg(i), i + 1, 30 + i));
        m_store->addCashMove({ { "uuid", "m1" }, { "kind", "in" }, { "status", "pending" } });
        // Each request costs 19 s of clock time, one second less than the 20 s a sale may take, so
        // no single call times out and only the budget of the pass can end it.
        connect(m_server.get(), &BackOfficeServer::requestReceived, this, [this] { m_clock.advance(19'000); });
        std::optional<SyncReport> report;
        [](Backend &a, LocalStore &s, Clock &clock, std::optional<SyncReport> &out) -> QCoro::Task<void> {
            out = co_await boundedSyncPass(clock)(a, s);
        }(*m_api, *m_store, m_clock, report);
        QTRY_VERIFY(report.has_value());
        // Requests started at 0, 19, 38 and 57 s; at 76 s the budget of 60 s is spent.
        QCOMPARE(m_server->sales.size(), 4);
        // The sales of r4 and r5 are left. The cash move is waiting too but is not part of this
        // count.
        QCOMPARE(report->pendingCount, 2);
        QVERIFY(m_server->cashMoves.isEmpty());
        // Without the reset the next wait would be satisfied at once by the report of the first
        // pass.
        report.reset();
        [](Backend &a, LocalStore &s, Clock &clock, std::optional<SyncReport> &out) -> QCoro::Task<void> {
            out = co_await boundedSyncPass(clock)(a, s);
        }(*m_api, *m_store, m_clock, report);
        QTRY_VERIFY(report.has_value());
        // The budget starts afresh with each pass: the two sales and the cash move start at 0, 19
        // and 38 s, well within 60 s.
        QCOMPARE(report->pendingCount, 0);
        QCOMPARE(m_server->sales.size(), 6);
        QCOMPARE(m_server->cashMoves.size(), 1);
    }

    // Records the server refused stay visible, and the owner can queue them again by hand: they go
    // under their own clientUuid.
    void refusedRecordsCanBeSentAgainByHand()
    {
        m_store->addCashMove(
            { { "uuid", "m1" }, { "kind", "in" }, { "status", "pending" }, { "at", "2026-12-14T11:00:00.000Z" } });
        BackOfficeServer::Fault refused;
        refused.status = 422;
        refused.body = { { "message", "Unknown cashier" } };
        m_server->setFault("/api/pos-terminal/sales", refused);
        refused.body = { { "message", "Drawer closed" } };
        m_server->setFault("/api/pos-terminal/cash-movements", refused);
        runPass(*m_api, *m_store);
        const OutboxErrors errors = m_store->outboxErrors();
        // The refused records are r2 and m1. Each fault covered one request, so r1 and r0 went
        // through.
        QCOMPARE(errors.count, 2);
        QCOMPARE(errors.lastMessage, QString("Drawer closed")); // the cash move is the newer record

        // Returns how many records were put back in the queue. Their error texts are removed as
        // well, which the checks below confirm for both the receipts and the cash move.
        QCOMPARE(m_store->resendErrors(), 2);
        QCOMPARE(statusOf("r2"), QString("pending"));
        QCOMPARE(m_store->outboxErrors().count, 0);
        for (const QJsonObject &r : m_store->listReceipts())
            QVERIFY(!r.contains("error"));
        QVERIFY(!m_store->loadCashMoves().first().toObject().contains("error"));

        QCOMPARE(runPass(*m_api, *m_store).pendingCount, 0);
        QCOMPARE(m_server->sales.size(), 3);
        QCOMPARE(m_server->cashMoves.first().value("clientUuid").toString(), QString("m1"));
        // With everything synced there is nothing to queue again, so accepted records are not sent
        // a second time.
        QCOMPARE(m_store->resendErrors(), 0);
    }

    void lostAnswerIsSentAgainUnderTheSameKey()
    {
        BackOfficeServer::Fault cut;
        // The status says 201 but the body breaks off, so the till cannot tell whether the sale
        // was kept and has to ask again.
        cut.kind = BackOfficeServer::Fault::Truncated;
        cut.status = 201;
        m_server->setFault("/api/pos-terminal/sales", cut);
        runPass(*m_api, *m_store);
        QCOMPARE(statusOf("r2"), QString("pending"));
        QCOMPARE(statusOf("r1"), QString("pending")); // the receipts stopped at the transient failure
        runPass(*m_api, *m_store);
        QCOMPARE(statusOf("r2"), QString("synced"));
        // Counts the sales requests whose body holds the quoted uuid; the quotes keep longer ids
        // that merely contain r2 from matching.
        int r2 = 0;
        for (const auto &r : m_server->requests)
            r2 += r.path.endsWith("/sales") && r.body.contains("\"r2\"") ? 1 : 0;
        QCOMPARE(r2, 2); // sent twice, with the same clientUuid
        QCOMPARE(m_server->sales.size(), 3); // and kept once
    }
};

// Runs the tests under a QCoreApplication, which gives the network code its event loop without a
// display. The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestOutbox)
#include "tst_outbox.moc"
