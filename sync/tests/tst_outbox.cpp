// The outbox pass against the development back-office server on loopback, with real records in a
// real store.
#include "backofficeserver.h"
#include "outbox.h"
#include "serverapi.h"
#include "store/localstore.h"
#include "store/secretstore.h"
#include "time/clock.h"
#include "time/timestamps.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

using namespace kassa;

namespace {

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

SyncReport runPass(Backend &api, LocalStore &store)
{
    std::optional<SyncReport> report;
    [](Backend &a, LocalStore &s, std::optional<SyncReport> &out) -> QCoro::Task<void> {
        out = co_await runSyncPass(a, s);
    }(api, store, report);
    if (!QTest::qWaitFor([&] { return report.has_value(); }, 10000))
        qFatal("the pass did not finish");
    return *report;
}

} // namespace

class TestOutbox : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_network;
    ManualClock m_clock { msFromIso("2026-12-14T12:00:00.000Z") };
    MemorySecretStore m_secrets;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LocalStore> m_store;
    std::unique_ptr<BackOfficeServer> m_server;
    std::unique_ptr<ServerApi> m_api;

    QString statusOf(const QString &uuid)
    {
        for (const QJsonObject &r : m_store->listReceipts())
            if (r.value("uuid").toString() == uuid)
                return r.value("status").toString();
        return {};
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<LocalStore>(m_dir->path(), "devav.db", m_clock, m_secrets);
        m_server = std::make_unique<BackOfficeServer>();
        QVERIFY(m_server->listen());
        m_server->deviceTokens << "t";
        m_api = std::make_unique<ServerApi>(DeviceLink { m_server->baseUrl(), "t" }, m_network, m_clock);
        for (int i = 0; i < 3; ++i)
            m_store->putReceipt(receipt(QString("r%1").arg(i), i + 1, 10 - i)); // stored newest first
    }

    void refusedReceiptDoesNotHoldBackTheOthers()
    {
        BackOfficeServer::Fault refused;
        refused.status = 422;
        refused.body = { { "message", "Unknown cashier" } };
        m_server->setFault("/api/pos-terminal/sales", refused);
        const SyncReport report = runPass(*m_api, *m_store);
        // Oldest first: r2 (minute 8) met the refusal.
        QCOMPARE(statusOf("r2"), QString("error"));
        QCOMPARE(statusOf("r1"), QString("synced"));
        QCOMPARE(statusOf("r0"), QString("synced"));
        QCOMPARE(report.pendingCount, 1);
        QVERIFY(report.hadPendingReceipts);
        QCOMPARE(m_server->sales.size(), 2);
        for (const QJsonObject &r : m_store->listReceipts()) {
            if (r.value("uuid") == "r1")
                QCOMPARE(r.value("serverId").toString(), QString("srv-r1"));
            if (r.value("uuid") == "r2")
                QCOMPARE(r.value("error").toString(), QString("Unknown cashier"));
        }
        const QJsonObject sent = m_server->sales.first();
        QCOMPARE(sent.value("soldAt").toString(), QString("2026-12-14T10:09:00.000Z"));
        QVERIFY(!sent.value("items").toArray().at(1).toObject().contains("itemId")); // universal line
        QCOMPARE(sent.value("items").toArray().at(0).toObject().value("quantity").toInt(), 2);
    }

    void unreachableServerLeavesEverythingPendingAndTriesEachKindOnce()
    {
        m_store->addRefund({ { "uuid", "f1" }, { "status", "pending" }, { "createdAt", m_clock.nowIso() } });
        m_store->addCashMove({ { "uuid", "m1" }, { "kind", "in" }, { "amount", 100 }, { "status", "pending" } });
        m_store->addSessionEvent({ { "uuid", "e1" }, { "kind", "open" }, { "status", "pending" } });
        ServerApi nowhere(DeviceLink { "http://127.0.0.1:1/api", "t" }, m_network, m_clock);
        const SyncReport report = runPass(nowhere, *m_store);
        QCOMPARE(report.events.size(), size_t(4)); // one receipt, then each list once
        QCOMPARE(report.pendingCount, 3);
        QCOMPARE(m_store->loadCashMoves().first().toObject().value("status").toString(), QString("pending"));
    }

    void refundWaitingForItsSaleKeepsOthersMoving()
    {
        m_store->addRefund(
            { { "uuid", "f1" }, { "receiptUuid", "r0" }, { "status", "pending" }, { "createdAt", m_clock.nowIso() },
                { "lines", QJsonArray { QJsonObject { { "position", 0 }, { "qty", 1 } } } } });
        m_store->addCashMove({ { "uuid", "m1" }, { "kind", "out" }, { "amount", 100 }, { "status", "pending" } });
        BackOfficeServer::Fault conflict;
        conflict.status = 409;
        conflict.body = { { "message", "order not found" } };
        m_server->setFault("/api/pos-terminal/refunds", conflict);
        runPass(*m_api, *m_store);
        QCOMPARE(m_store->loadRefunds().first().toObject().value("status").toString(), QString("pending"));
        QCOMPARE(m_store->loadCashMoves().first().toObject().value("status").toString(), QString("synced"));
        QCOMPARE(m_server->cashMoves.first().value("clientUuid").toString(), QString("m1"));
    }

    void saleConflictIsFinal()
    {
        BackOfficeServer::Fault conflict;
        conflict.status = 409;
        m_server->setFault("/api/pos-terminal/sales", conflict);
        runPass(*m_api, *m_store);
        QCOMPARE(statusOf("r2"), QString("error"));
    }

    void lostAnswerIsSentAgainUnderTheSameKey()
    {
        BackOfficeServer::Fault cut;
        cut.kind = BackOfficeServer::Fault::Truncated;
        cut.status = 201;
        m_server->setFault("/api/pos-terminal/sales", cut);
        runPass(*m_api, *m_store);
        QCOMPARE(statusOf("r2"), QString("pending"));
        QCOMPARE(statusOf("r1"), QString("pending")); // the receipts stopped at the transient failure
        runPass(*m_api, *m_store);
        QCOMPARE(statusOf("r2"), QString("synced"));
        int r2 = 0;
        for (const auto &r : m_server->requests)
            r2 += r.path.endsWith("/sales") && r.body.contains("\"r2\"") ? 1 : 0;
        QCOMPARE(r2, 2); // sent twice, with the same clientUuid
        QCOMPARE(m_server->sales.size(), 3); // and kept once
    }
};

QTEST_GUILESS_MAIN(TestOutbox)
#include "tst_outbox.moc"
