// The shift report's figures over a real store: which receipts and refunds belong to the shift, the
// rounding of each method, and the drawer line.
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"
#include "shift/shiftreport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kassa;

namespace {

const QJsonObject kCashier { { "id", "5" }, { "name", "Айгүл Серікқызы" } };
const QString kFrom = QStringLiteral("2026-12-14T09:00:00.000Z");
const QString kTo = QStringLiteral("2026-12-14T18:00:00.000Z");

QJsonObject receipt(const QString &uuid, const QString &at, const QJsonArray &payments, double total,
    const QJsonValue &cashierId = QStringLiteral("5"), const QString &status = QStringLiteral("pending"))
{
    static int no = 0;
    return { { "uuid", uuid }, { "receiptNo", ++no }, { "createdAt", at }, { "status", status },
        { "cashierId", cashierId }, { "total", total }, { "payments", payments } };
}

QJsonObject pay(const QString &method, double amount)
{
    return { { "method", method }, { "amount", amount } };
}

QJsonObject refund(const QString &uuid, const QString &method, double total,
    const QString &status = QStringLiteral("pending"), const QString &at = QStringLiteral("2026-12-14T12:00:00.000Z"),
    const QString &cashierId = QStringLiteral("5"))
{
    return { { "uuid", uuid }, { "createdAt", at }, { "status", status }, { "cashierId", cashierId },
        { "method", method }, { "total", total } };
}

} // namespace

class TestShiftReport : public QObject {
    Q_OBJECT

    ManualClock m_clock { msFromIso("2026-12-14T18:00:00.000Z") };
    MemorySecretStore m_secrets;

private Q_SLOTS:
    void figures_data()
    {
        QTest::addColumn<QList<QJsonObject>>("receipts");
        QTest::addColumn<QJsonArray>("refunds");
        QTest::addColumn<QList<double>>("expected"); // receipts, total, cash, card, debt, refunds, refundsTotal

        const QString noon = QStringLiteral("2026-12-14T12:00:00.000Z");
        QTest::newRow("1 000 cash + 500 card, a cash refund of 300")
            << QList<QJsonObject> { receipt("a", noon, { pay("cash", 1000), pay("card", 500) }, 1500) }
            << QJsonArray { refund("r1", "cash", 300) } << QList<double> { 1, 1200, 700, 500, 0, 1, 300 };
        QTest::newRow("a refused receipt counts, a refused refund does not")
            << QList<QJsonObject> { receipt("a", noon, { pay("debt", 900) }, 900, "5", "error") }
            << QJsonArray { refund("r1", "debt", 100, "error"), refund("r2", "card", 50, "synced") }
            << QList<double> { 1, 850, 0, -50, 900, 1, 50 };
        QTest::newRow("others' receipts and earlier ones are not the shift's")
            << QList<QJsonObject> { receipt("a", noon, { pay("cash", 100) }, 100, 5),
                   receipt("b", noon, { pay("cash", 200) }, 200, "6"),
                   receipt("c", "2026-12-14T08:59:59.999Z", { pay("cash", 400) }, 400) }
            << QJsonArray { refund("r1", "cash", 10, "pending", "2026-12-14T08:00:00.000Z"),
                   refund("r2", "cash", 20, "pending", noon, "6") }
            << QList<double> { 1, 100, 100, 0, 0, 0, 0 };
        QTest::newRow("bonus counts in the total only")
            << QList<QJsonObject> { receipt("a", noon, { pay("cash", 700), pay("bonus", 300) }, 1000) } << QJsonArray {}
            << QList<double> { 1, 1000, 700, 0, 0, 0, 0 };
        // 1.005 rounds to 1 and 0.005 to 0.01 before the difference: 0.99, where one rounding gives 1.
        QTest::newRow("each side of a method is rounded, then the difference")
            << QList<QJsonObject> { receipt("a", noon, { pay("cash", 1.005) }, 1.005) }
            << QJsonArray { refund("r1", "cash", 0.005) } << QList<double> { 1, 1, 0.99, 0, 0, 1, 0.01 };
    }

    void figures()
    {
        QFETCH(QList<QJsonObject>, receipts);
        QFETCH(QJsonArray, refunds);
        QFETCH(QList<double>, expected);
        QTemporaryDir dir;
        LocalStore store(dir.path(), "devav.db", m_clock, m_secrets);
        for (const QJsonObject &r : receipts)
            store.putReceipt(r);
        store.saveRefunds(refunds);

        const ShiftReport report = computeShiftReport(store, kCashier, kFrom, kTo);
        const QList<double> got { double(report.receipts), report.total, report.cash, report.card, report.debt,
            double(report.refunds), report.refundsTotal };
        for (qsizetype i = 0; i < got.size(); ++i)
            QVERIFY2(got.at(i) == expected.at(i),
                qPrintable(QStringLiteral("field %1: %2 != %3").arg(i).arg(got.at(i), 0, 'g', 17).arg(expected.at(i))));
        QCOMPARE(report.cashierName, QString("Айгүл Серікқызы"));
        QCOMPARE(report.from, kFrom);
        QCOMPARE(report.to, kTo);
        QVERIFY(!report.drawer);
    }

    void drawerLineWithAnOpeningCount()
    {
        QTemporaryDir dir;
        LocalStore store(dir.path(), "devav.db", m_clock, m_secrets);
        store.addCashMove({ { "uuid", "m1" }, { "kind", "set" }, { "amount", 10000 },
            { "at", "2026-12-14T08:00:00.000Z" }, { "status", "synced" } });
        // Another cashier's cash sale is not in the shift but is in the drawer.
        store.putReceipt(receipt("a", "2026-12-14T10:00:00.000Z", { pay("cash", 2000) }, 2000, "6"));
        const ShiftReport report = computeShiftReport(store, kCashier, kFrom, kTo);
        QCOMPARE(report.receipts, 0);
        QVERIFY(report.drawer);
        QCOMPARE(report.drawer->expected, 12000.0);
        QCOMPARE(report.drawer->opening, 10000.0);
        QCOMPARE(report.drawer->cashSales, 2000.0);
        QCOMPARE(report.drawer->since, QString("2026-12-14T08:00:00.000Z"));
    }
};

QTEST_GUILESS_MAIN(TestShiftReport)
#include "tst_shiftreport.moc"
