// Codes typed by a scanner while the Kazakh keyboard layout is active, mapped back to their digits.
#include "catalog/kazakhlayout.h"

#include <QTest>

using namespace kassa;

class TestKazakhLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void digits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("digits"); // empty: nothing
        QTest::newRow("every digit key") << QString::fromUtf8("\"әіңғ,.үұқ") << "1234567890";
        QTest::newRow("an EAN-13 as it arrives") << QString::fromUtf8("ңү.қққ\"әіңғ,.") << "4870001234567";
        QTest::newRow("Caps Lock on") << QString::fromUtf8("ӘІҢҒҮҰҚ") << "2345890";
        QTest::newRow("numeric keypad digits mixed in") << QString::fromUtf8("ң8.") << "487";
        QTest::newRow("digits only") << "4870001234567"
                                     << "4870001234567";
        QTest::newRow("a Kazakh word") << QString::fromUtf8("қант") << "";
        QTest::newRow("a word of digit-row letters and a space") << QString::fromUtf8("әң ғ") << "";
        QTest::newRow("shifted digit row") << QString::fromUtf8("!;:") << "";
        QTest::newRow("Russian layout digits stay as they are") << "№"
                                                                << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void digits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, digits);
        const std::optional<QString> mapped = digitsFromKazakhLayout(typed);
        QCOMPARE(mapped.value_or(QString()), digits);
        QCOMPARE(mapped.has_value(), !digits.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKazakhLayout)
#include "tst_kazakhlayout.moc"
