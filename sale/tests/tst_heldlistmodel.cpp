// Held sales through a real store: holding, the list dialog's two-press delete, restore with the
// tier rule, and a held sale that outlives the program and is restored by another cashier.
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/testsupport/readonlystore.h"
#include "core/time/clock.h"
#include "sale/heldlistmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace kassa;
using kassa::test::ReadOnlyStore;

// Lets the spy's QVariant be read back with value<HeldSale>(). It has to stand outside every
// namespace and before that use.
Q_DECLARE_METATYPE(kassa::HeldSale)

namespace {

// Line i costs 100 × i with a quantity of 1.5, and only the third is priced by hand, so a test can
// tell whether order, price and that mark came through the store intact.
QList<CartLine> fiveLines()
{
    QList<CartLine> lines;
    for (int i = 1; i <= 5; ++i)
        lines.append({ QString("key-%1").arg(i), QString("item-%1").arg(i), QString("Тауар %1").arg(i), "шт", 100.0 * i,
            1.5, i == 3 });
    return lines;
}

} // namespace

// A restart is played by opening a second store and model over the same directory. The clock and
// the secrets live as long as the test object, so they carry over from one test to the next, while
// the directory does not.
class TestHeldListModel : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    ManualClock m_clock;
    MemorySecretStore m_secrets;

    // Each call makes a new store object over the same file, so whatever it reports has been
    // written out and not just kept in a model. It takes the same secrets object every time.
    std::shared_ptr<LocalStore> openStore()
    {
        return std::make_shared<LocalStore>(m_dir->path(), "devav.db", m_clock, m_secrets);
    }

private Q_SLOTS:
    // Runs before each test and each data row. Assigning the new directory deletes the old one
    // with its database, so each starts with no held sales.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void heldSaleOutlivesARestartAndComesBackForAnotherCashier()
    {
        {
            // The block ends this model before the next one is opened, so nothing can come back
            // through memory.
            HeldListModel held(openStore(), m_clock);
            QAbstractItemModelTester tester(&held, QAbstractItemModelTester::FailureReportingMode::QtTest);
            QCOMPARE(held.load(), 0);
            const HeldSale sale = held.hold(fiveLines(), "wholesale", "Айгүл");
            QCOMPARE(held.count(), 1);
            QCOMPARE(sale.createdAt, m_clock.nowIso());
            QCOMPARE(held.data(held.index(0), HeldListModel::PositionsRole).toInt(), 5);
            // The thousands are set apart by a no-break space; an ordinary space in the expected
            // text would not match.
            QCOMPARE(held.data(held.index(0), HeldListModel::SumTextRole).toString(),
                QString("2").append(QChar(0x00A0)).append("250 ₸")); // 1.5 × (100 + … + 500)
            // Only the end is compared: the cashier, the first three of the five names, and an
            // ellipsis for the rest.
            const QString detail = held.data(held.index(0), HeldListModel::DetailTextRole).toString();
            QVERIFY2(detail.endsWith(" · Айгүл · Тауар 1, Тауар 2, Тауар 3…"), qPrintable(detail));
        }

        HeldListModel held(openStore(), m_clock);
        QAbstractItemModelTester tester(&held, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(held.load(), 1); // the reminder's count
        QSignalSpy restored(&held, &HeldListModel::restored);
        // The model does not look at the cart itself. It goes by this flag, and while it is set
        // restore() refuses and keeps the sale in the list.
        held.setCartHasLines(true);
        QVERIFY(!held.restore(0)); // first finish or hold the current cart
        QCOMPARE(held.count(), 1);
        held.setCartHasLines(false);
        QVERIFY(held.restore(0));
        QCOMPARE(held.count(), 0);
        // A single signal for two calls: the refused restore sent none.
        QCOMPARE(restored.size(), 1);
        const HeldSale sale = restored.first().first().value<HeldSale>();
        QCOMPARE(sale.lines.size(), 5);
        QCOMPARE(sale.lines.at(2).key, QString("key-3"));
        QVERIFY(sale.lines.at(2).priceManual);
        QCOMPARE(sale.lines.at(4).price, 500.0);
        QCOMPARE(sale.priceTierCode, QString("wholesale"));
        QCOMPARE(openStore()->countHeld(), 0); // gone from the store too
    }

    void tierOnRestore_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("active");
        QTest::newRow("tier still offered") << "wholesale"
                                            << "wholesale";
        // "dealer" is not among the tiers offered, so the default takes its place instead of a
        // code without prices.
        QTest::newRow("tier gone: default") << "dealer"
                                            << "retail";
        QTest::newRow("no tier recorded: default") << ""
                                                   << "retail";
    }

    void tierOnRestore()
    {
        QFETCH(QString, held);
        QTEST(tierAfterRestore(held, { "retail", "wholesale" }, "retail"), "active");
    }

    void deleteNeedsTwoPressesOnTheSameRow()
    {
        HeldListModel held(openStore(), m_clock);
        QAbstractItemModelTester tester(&held, QAbstractItemModelTester::FailureReportingMode::QtTest);
        held.load();
        for (const char *cashier : { "Айгүл", "Бауыржан", "Сәуле" }) {
            held.hold(fiveLines(), "retail", cashier);
            // Gives each sale its own creation time, so that the order oldest first is settled.
            m_clock.advance(1000);
        }
        QVERIFY(!held.pressDelete(0));
        QCOMPARE(held.armedRow(), 0);
        QVERIFY(held.data(held.index(0), HeldListModel::ArmedRole).toBool());
        QVERIFY(!held.pressDelete(1)); // another row: the first turns back
        QCOMPARE(held.armedRow(), 1);
        QVERIFY(!held.data(held.index(0), HeldListModel::ArmedRole).toBool());
        held.disarm(0); // focus left a row that is not armed: nothing changes
        QCOMPARE(held.armedRow(), 1);
        held.disarm(1); // the armed button lost the focus
        QCOMPARE(held.armedRow(), -1);
        // After disarm() the count of presses starts over: this one arms the row again and the
        // next one deletes it.
        QVERIFY(!held.pressDelete(1));
        QVERIFY(held.pressDelete(1));
        QCOMPARE(held.count(), 2);
        // The next sale moves up into row 1. Were the row still armed, a single press would delete
        // that one too.
        QCOMPARE(held.armedRow(), -1);
        QCOMPARE(held.data(held.index(1), HeldListModel::DetailTextRole).toString().contains("Сәуле"), true);
        QCOMPARE(openStore()->countHeld(), 2);
        QCOMPARE(HeldListModel(openStore(), m_clock).load(), 2); // oldest first after a reload as well
    }

    void failingStoreHoldsNothingAndRestoresNothing()
    {
        auto store = openStore();
        HeldListModel held(store, m_clock);
        held.load();
        held.hold(fiveLines(), "retail", "Айгүл");
        {
            // While this object lives, writing to the store fails; the restore after the block
            // works again on the same model.
            const ReadOnlyStore readOnly;
            QSignalSpy failed(&held, &HeldListModel::storeFailed);
            QVERIFY_THROWS_EXCEPTION(StoreError, held.hold(fiveLines(), "retail", "Айгүл"));
            QCOMPARE(held.count(), 1);
            QVERIFY(!held.restore(0));
            // Two failures but one signal: hold() throws to its caller, and restore() returns
            // false.
            QCOMPARE(failed.size(), 1);
            QCOMPARE(held.count(), 1); // still listed, still stored: it can be restored later
        }
        QVERIFY(held.restore(0));
    }
};

QTEST_GUILESS_MAIN(TestHeldListModel)
#include "tst_heldlistmodel.moc"
