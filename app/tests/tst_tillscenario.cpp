// GIVEN a fresh till and the development back-office server on loopback
// WHEN the owner links it, a cashier logs in, the network goes, the cashier logs in again and sells,
//      and the network comes back
// THEN the till keeps working from its PIN cache, and the backlog reaches the server in order.
#include "app/applicationroot.h"
#include "app/devicelinker.h"
#include "app/referencedata.h"
#include "app/sessioncontroller.h"
#include "core/settings/modeflag.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/testsupport/finishtask.h"
#include "core/time/clock.h"
#include "sync/outbox.h"
#include "sync/serverapi.h"
#include "tools/backoffice/backofficeserver.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kassa;
using kassa::test::finish;

namespace {

QJsonObject offlineReceipt(int no)
{
    return { { "uuid", QString("offline-%1").arg(no) }, { "receiptNo", no },
        { "createdAt", QString("2026-12-14T10:0%1:00.000Z").arg(no) }, { "cashierId", "c1" }, { "status", "pending" },
        { "lines", QJsonArray { QJsonObject { { "name", "Нан" }, { "price", 180 }, { "qty", 1 } } } },
        { "payments", QJsonArray { QJsonObject { { "method", "cash" }, { "amount", 180 } } } }, { "total", 180 } };
}

} // namespace

class TestTillScenario : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linkLoginOfflineAndBack()
    {
        BackOfficeServer server;
        QVERIFY(server.listen());
        server.cashiers = { QJsonObject { { "id", "c1" }, { "name", "Айгүл" }, { "pin", "1111" },
            { "permissions", QJsonObject { { "posDeleteLine", true } } } } };
        server.catalog = { { "items",
                               QJsonArray { QJsonObject { { "_id", "i1" }, { "name", "Нан" }, { "price", 180 } },
                                   QJsonObject { { "_id", "i2" }, { "name", "Сүт" }, { "price", 450 } } } },
            { "priceTiers", QJsonArray {} } };
        QTemporaryDir dir;
        ManualClock clock;
        MemorySecretStore secrets;
        ModeFlag mode(dir.filePath("ui-storage.json"));
        QNetworkAccessManager network;
        ApplicationRoot root(
            { dir.path(), clock, secrets, mode, [&](const DeviceLink &link) -> std::unique_ptr<Backend> {
                 return std::make_unique<ServerApi>(link, network, clock);
             } });
        root.sync()->setPass(runSyncPass);
        const QString base = server.baseUrl();
        root.linking()->setLinking(
            [&network, &clock, base](QString login, QString password, QString name) -> QCoro::Task<DeviceLink> {
                const QString token = co_await ServerApi::ownerLogin(network, clock, base, login, password);
                const QString deviceToken = co_await ServerApi::registerDevice(network, clock, base, token, name);
                co_return DeviceLink { base, deviceToken };
            });
        root.start();
        QCOMPARE(root.screen(), QString("setup"));

        // Linking: the token is kept in the credential store, the cashiers arrive.
        finish([&]() -> QCoro::Task<bool> {
            co_await root.linking()->link("owner", "secret", "Касса 1");
            co_return true;
        }());
        QCOMPARE(root.linking()->error(), QString());
        QTRY_COMPARE(root.screen(), QString("login"));
        QTRY_COMPARE(root.session()->cashierList().size(), 1);
        QCOMPARE(secrets.entries.size(), 1);

        // Online login, then logout.
        QCOMPARE(finish(root.session()->onPin("c1", "1111")), QString());
        QCOMPARE(root.screen(), QString("sale"));
        root.onLogout();
        QCOMPARE(root.screen(), QString("login"));

        // A captive portal, then a broken proxy, answer every call with something that is no data: the
        // catalog, shop and cashiers stay as cached, and a PIN known here still works.
        QTRY_COMPARE(root.reference().itemCount(), 2);
        BackOfficeServer::Fault portal;
        portal.kind = BackOfficeServer::Fault::Page;
        portal.status = 200;
        BackOfficeServer::Fault flood;
        flood.kind = BackOfficeServer::Fault::Flood;
        flood.status = 200;
        flood.hugeBytes = 300LL * 1024 * 1024; // past even the catalog's cap
        for (BackOfficeServer::Fault fault : { portal, flood }) {
            fault.times = -1;
            server.setFault("/api/", fault);
            const qsizetype asked = server.requests.size();
            QVERIFY(!finish([&]() -> QCoro::Task<bool> {
                try {
                    co_await root.link().refreshReferenceData();
                } catch (const ApiError &) {
                    co_return false;
                }
                co_return true;
            }()));
            QVERIFY(server.requests.size() > asked);
            QCOMPARE(finish(root.session()->onPin("c1", "1111")), QString());
            QCOMPARE(root.screen(), QString("sale"));
            root.onLogout();
            root.session()->refreshCashierList();
            QTRY_VERIFY(server.requests.size() > asked + 2);
            QCOMPARE(root.reference().itemCount(), 2);
            QCOMPARE(root.shopName(), QString("Береке"));
            QCOMPARE(root.session()->cashierList().size(), 1);
            server.clearFaults();
        }

        // The network goes: the same PIN still works, from the PIN cache.
        BackOfficeServer::Fault drop;
        drop.kind = BackOfficeServer::Fault::Drop;
        drop.times = -1;
        server.setFault("/api/pos-terminal/", drop);
        QCOMPARE(finish(root.session()->onPin("c1", "1111")), QString());
        QCOMPARE(root.screen(), QString("sale"));
        QVERIFY(!root.sync()->online());

        // Sales made offline wait in the outbox.
        for (int no = 1; no <= 3; ++no)
            root.store()->putReceipt(offlineReceipt(no));
        // (A trigger that finds a pass running is dropped, so keep asking until one has run.)
        QTRY_VERIFY((root.link().sync(), root.sync()->pendingCount() == 3));
        QVERIFY(server.sales.isEmpty());

        // The network is back: the backlog goes out in order and the till is online again.
        server.clearFaults();
        QTRY_VERIFY((root.link().sync(), root.sync()->pendingCount() == 0));
        QVERIFY(root.sync()->online());
        QCOMPARE(server.sales.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(server.sales[i].value("receiptNo").toInt(), i + 1);
    }
};

QTEST_GUILESS_MAIN(TestTillScenario)
#include "tst_tillscenario.moc"
