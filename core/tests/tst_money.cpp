/*
 * Checks the rounding of amounts and quantities, the text made from them and the shape of new ids.
 * The rounding tests use exact comparison because QCOMPARE treats doubles that are very close as
 * equal and would let 0.30000000000000004 pass for 0.3. The formatting tests compare whole
 * strings, so separators, dropped zeros and signs all count.
 */
#include "core/money/money.h"
#include "core/money/uuid.h"
#include "core/testsupport/exactmoney.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace kassa;

class TestMoney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundMoney_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        // In doubles 1.005 * 100 is 100.49999999999999 and rounds to 100, while 2.675 * 100 comes
        // out as 267.5 and goes up to 268.
        QTest::newRow("1.005 falls below the tie") << 1.005 << 1.0;
        QTest::newRow("0.125 is an exact tie, up") << 0.125 << 0.13;
        // A tie goes up and not away from zero: -12.5 becomes -12, hence -0.12.
        QTest::newRow("-0.125 tie goes to +inf") << -0.125 << -0.12;
        QTest::newRow("2.675") << 2.675 << 2.68;
        QTest::newRow("0.1+0.2") << 0.1 + 0.2 << 0.3;
        QTest::newRow("integer") << 1500.0 << 1500.0;
        QTest::newRow("negative below tie") << -1.006 << -1.01;
    }
    void roundMoney()
    {
        QFETCH(double, value);
        QFETCH(double, expected);
        // The namespace is spelled out because the test method of the same name hides the
        // function.
        QCOMPARE_EXACT(kassa::roundMoney(value), expected);
    }

    void roundQtyAndLineSum()
    {
        // Quantities keep three decimals, where money keeps two.
        QCOMPARE_EXACT(kassa::roundQty(1.2345), 1.235);
        QCOMPARE_EXACT(kassa::roundQty(0.0005), 0.001);
        QCOMPARE_EXACT(kassa::roundQty(0.1 + 0.2), 0.3);
        QCOMPARE_EXACT(kassa::lineSum(333.33, 3), 999.99);
        QCOMPARE_EXACT(kassa::lineSum(100, 0.333), 33.3);
        QCOMPARE_EXACT(kassa::lineSum(0.7, 3), 2.1); // 2.0999999999999996 before rounding
    }

    void formats_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // Thousands are separated by a no-break space. It is built from its code point because it
        // looks like an ordinary space in the source.
        const QString nb(QChar(0x00A0));
        QTest::newRow("money with grouping") << "money" << 1234.5 << QString("1" + nb + "234,5 ₸");
        QTest::newRow("money zero") << "money" << 0.0 << "0 ₸";
        QTest::newRow("amount thousand") << "amount" << 1000.0 << QString("1" + nb + "000");
        QTest::newRow("amount trailing zero dropped") << "amount" << 12.50 << "12,5";
        QTest::newRow("amount small") << "amount" << 0.05 << "0,05";
        QTest::newRow("amount million") << "amount" << 1234567.89 << QString("1" + nb + "234" + nb + "567,89");
        QTest::newRow("amount rounds first") << "amount" << 1.005 << "1";
        QTest::newRow("amount negative") << "amount" << -1500.0 << QString("-1" + nb + "500");
        // Rounding gives a negative zero, which must not show a minus sign.
        QTest::newRow("amount negative zero") << "amount" << -0.001 << "0";
        QTest::newRow("qty one") << "qty" << 1.0 << "1";
        QTest::newRow("qty quarter") << "qty" << 0.25 << "0,25";
        QTest::newRow("qty rounds on digits") << "qty" << 1.2346 << "1,235";
        // The carry runs through all digits to 10,000, and then the zeros and the comma are
        // dropped.
        QTest::newRow("qty carries") << "qty" << 9.9995 << "10";
        QTest::newRow("qty half away from zero") << "qty" << 1.0005 << "1,001";
    }
    void formats()
    {
        QFETCH(QString, kind);
        QFETCH(double, value);
        QFETCH(QString, expected);
        const QString actual = kind == "money" ? formatMoney(value)
            : kind == "amount"                 ? formatAmount(value)
                                               : formatQty(value);
        QCOMPARE(actual, expected);
    }

    void countGrouping() { QCOMPARE(formatCount(13674), QString("13") + QChar(0x00A0) + "674"); }

    void uuidIsRandomVersion4()
    {
        // The third group has to start with the version digit 4 and the fourth with 8, 9, a or b;
        // upper case and braces are refused.
        static const QRegularExpression shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString id = newUuid();
            QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        // A repeated id would make the set smaller than 200.
        QCOMPARE(seen.size(), 200);
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
