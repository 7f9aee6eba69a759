// The checks of the universal item: what is refused with which message, and what passes unrounded.
#include "catalog/universalitem.h"

#include <QTest>

using namespace kassa;

class TestUniversalItem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void check_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("error");
        QTest::newRow("half a tenge, two and a half") << " Пакет "
                                                      << "0.5"
                                                      << "2.5"
                                                      << "";
        QTest::newRow("unrounded") << "Пакет"
                                   << "0.125"
                                   << "1.001"
                                   << "";
        QTest::newRow("comma decimal") << "Пакет"
                                       << "12,5"
                                       << "1"
                                       << "";
        QTest::newRow("blank name") << "  "
                                    << "100"
                                    << "1"
                                    << "needName";
        QTest::newRow("name checked first") << ""
                                            << ""
                                            << ""
                                            << "needName";
        QTest::newRow("empty price") << "Пакет"
                                     << ""
                                     << "1"
                                     << "needPrice";
        QTest::newRow("zero price") << "Пакет"
                                    << "0"
                                    << "1"
                                    << "needPrice";
        QTest::newRow("negative price") << "Пакет"
                                        << "-5"
                                        << "1"
                                        << "needPrice";
        QTest::newRow("not a number") << "Пакет"
                                      << "abc"
                                      << "1"
                                      << "needPrice";
        QTest::newRow("infinite price") << "Пакет"
                                        << "inf"
                                        << "1"
                                        << "needPrice";
        QTest::newRow("huge price overflows") << "Пакет"
                                              << "1e999"
                                              << "1"
                                              << "needPrice";
        QTest::newRow("zero quantity") << "Пакет"
                                       << "100"
                                       << "0"
                                       << "qtyPositive";
        QTest::newRow("empty quantity counts as 0") << "Пакет"
                                                    << "100"
                                                    << ""
                                                    << "qtyPositive";
        QTest::newRow("quantity not a number") << "Пакет"
                                               << "100"
                                               << "x"
                                               << "qtyPositive";
    }
    void check()
    {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(QString, qty);
        QFETCH(QString, error);
        const UniversalItemCheck result = checkUniversalItem(name, price, qty);
        QCOMPARE(result.error, error);
        if (result.ok()) {
            QCOMPARE(result.item.name, name.trimmed());
            QCOMPARE(result.item.price, QString(price).replace(',', '.').toDouble());
            QCOMPARE(result.item.qty, qty.toDouble());
        }
    }
};

QTEST_GUILESS_MAIN(TestUniversalItem)
#include "tst_universalitem.moc"
