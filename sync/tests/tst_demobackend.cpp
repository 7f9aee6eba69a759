/*
 * Checks the demo backend's delay and logins, and the mapping of the embedded catalog. Time is a
 * ManualClock: a test starts a call, moves the clock past the delay, then lets the event loop run
 * until the answer lands in a Pending. The call has to start before the clock moves, because its
 * delay counts from there.
 */
#include "core/time/clock.h"
#include "sync/demobackend.h"
#include "sync/democatalog.h"

#include <QJsonArray>
#include <QTest>

using namespace kassa;

namespace {
template <typename T> struct Pending {
    std::optional<T> value;
};

// Runs the task without waiting for it. Task and target go in as parameters, not captures: the
// lambda object is gone after this statement, while parameters live on in the coroutine frame. The
// Pending is held by reference and must outlive the call; it stays empty if the task throws.
template <typename T> void start(QCoro::Task<T> task, Pending<T> &pending)
{
    [](QCoro::Task<T> t, Pending<T> &p) -> QCoro::Task<void> { p.value = co_await std::move(t); }(
                                            std::move(task), pending);
}
} // namespace

class TestDemoBackend : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersAfter120ms()
    {
        ManualClock clock;
        DemoBackend demo(clock);
        Pending<QJsonArray> cashiers;
        start(demo.cashiers(), cashiers);
        clock.advance(119);
        // Gives an answer that came too early the chance to show; without this turn of the loop
        // the next check could pass for the wrong reason.
        QCoreApplication::processEvents();
        QVERIFY(!cashiers.value);
        clock.advance(1);
        QTRY_VERIFY(cashiers.value);
        QCOMPARE(cashiers.value->size(), 2);
    }

    void anyPinLogsTheDemoCashierIn()
    {
        ManualClock clock;
        DemoBackend demo(clock);
        Pending<QJsonObject> cashier;
        start(demo.login("demo-cashier", "987654"), cashier);
        clock.advance(120);
        QTRY_VERIFY(cashier.value);
        const QJsonObject permissions = cashier.value->value("permissions").toObject();
        QCOMPARE(cashier.value->value("name").toString(), QString("Демо кассир"));
        QVERIFY(!permissions.value("posCashDrawer").toBool());
        QVERIFY(!permissions.value("posRefund").toBool());
        QVERIFY(permissions.value("posGiveDebt").toBool());
        Pending<QJsonObject> admin;
        start(demo.login(QString(), "0000"), admin); // the administrator check sends no id
        clock.advance(120);
        QTRY_VERIFY(admin.value);
        QCOMPARE(admin.value->value("id").toString(), QString("demo-owner"));
    }

    void catalogIsMappedFromTheEmbeddedDocument()
    {
        const QByteArray document = embeddedDemoCatalog();
        if (document.isEmpty())
            QSKIP("this build carries no demo catalog document");
        const QJsonObject catalog = mapDemoCatalog(document);
        const QJsonArray items = catalog.value("items").toArray();
        // The counts are those of the embedded document and change with it.
        QCOMPARE(items.size(), 13674);
        QCOMPARE(catalog.value("quickSections").toArray().size(), 36);
        QCOMPARE(
            catalog.value("quickSections").toArray().first().toObject().value("_id").toString(), QString("demo-s0"));
        // The checks in the loop run only for matching names, so these flags make the test fail if
        // either item is missing.
        bool korzhik = false, wing = false;
        for (const QJsonValue &v : items) {
            const QJsonObject item = v.toObject();
            if (item.value("name").toString() == QString("КОРЖИК 500гр")) {
                korzhik = true;
                QCOMPARE(item.value("packQuantity").toInt(), 10);
                QCOMPARE(item.value("boxQuantity").toInt(), 20);
                QCOMPARE(item.value("tags").toArray(), QJsonArray({ "Кекс пряник коржик" }));
                QCOMPARE(item.value("sellPrice").toArray().at(1).toObject(),
                    QJsonObject({ { "tierCode", "wholesale" }, { "value", 577 } }));
            }
            if (item.value("name").toString() == QString("крыло вес")) {
                wing = true;
                // The keys must be absent, not merely zero.
                QVERIFY(!item.contains("packQuantity") && !item.contains("boxQuantity"));
                QCOMPARE(item.value("unit").toString(), QString("кг"));
            }
        }
        QVERIFY(korzhik && wing);
    }

    // Passes whether the list is empty or missing, since toArray() gives an empty array for both.
    void unreadableDocumentGivesNoItems() { QVERIFY(mapDemoCatalog("{broken").value("items").toArray().isEmpty()); }
};

QTEST_GUILESS_MAIN(TestDemoBackend)
#include "tst_demobackend.moc"
