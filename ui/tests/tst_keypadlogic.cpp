/*
 * Checks the number keypad's rules at two levels. The static edit function is tried with a table
 * of a value, a key and the expected text. Then whole key sequences go through handleKey with
 * made-up time stamps, which decide whether the keys come from a person or from a barcode scanner.
 * The logic only asks for changes, so the Caller helper stores each asked-for value and hands it
 * back, as the next key builds on it.
 */
#include "ui/widgets/keypadlogic.h"

#include <QSignalSpy>
#include <QTest>

using namespace kassa;

class TestKeypadLogic : public QObject {
    Q_OBJECT

    // Plays the caller: holds the value and takes every change the keypad asks for.
    struct Caller {
        KeypadLogic logic;
        int oks = 0;
        Caller()
        {
            // Without this connection nothing would store the proposed text, and the tests could
            // not follow a value from one key to the next.
            QObject::connect(&logic, &KeypadLogic::changeRequested, &logic,
                [this](const QString &v) { logic.setProperty("value", v); });
            QObject::connect(&logic, &KeypadLogic::okRequested, &logic, [this] { ++oks; });
        }
        QString value() const { return logic.property("value").toString(); }
    };

private Q_SLOTS:
    // A refused key gives the old value back unchanged, which is how a caller can tell that
    // nothing happened.
    void edit_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("allowDecimal");
        QTest::addColumn<bool>("keepZeros");
        QTest::addColumn<QString>("expected");
        QTest::newRow("leading zero replaced") << "0"
                                               << "5" << true << false << "5";
        // With keepZeros the text is a string of digits, not a number, so "0" and "5" make "05"
        // where the row above gives "5".
        QTest::newRow("leading zero kept for a PIN") << "0"
                                                     << "5" << false << true << "05";
        QTest::newRow("decimal on empty") << ""
                                          << "," << true << false << "0.";
        QTest::newRow("second decimal ignored") << "0."
                                                << "," << true << false << "0.";
        QTest::newRow("decimal not allowed") << "12"
                                             << "," << false << false << "12";
        // Three decimals is the limit: 1.125 already has them, so the 7 is dropped.
        QTest::newRow("fourth decimal ignored") << "1.125"
                                                << "7" << true << false << "1.125";
        QTest::newRow("thirteenth digit ignored") << "123456789012"
                                                  << "3" << true << false << "123456789012";
        // The limit of twelve is on digits, not characters. This text has thirteen characters, but
        // eleven digits before the dot and one after it make twelve, so the 3 is refused.
        QTest::newRow("twelve digits with a dot still counts digits") << "12345678901.1"
                                                                      << "3" << true << false << "12345678901.1";
        QTest::newRow("00 appended like a digit") << "5"
                                                  << "00" << false << false << "500";
        // A lone zero gives way to the whole key, so the result is "00" and not "000".
        QTest::newRow("00 replaces a lone zero") << "0"
                                                 << "00" << false << false << "00";
        QTest::newRow("backspace") << "125"
                                   << "back" << true << false << "12";
        QTest::newRow("backspace on empty") << ""
                                            << "back" << true << false << "";
        QTest::newRow("reset") << "125.5"
                               << "reset" << true << false << "";
        QTest::newRow("unknown key") << "12"
                                     << "x" << true << false << "12";
    }
    void edit()
    {
        QFETCH(QString, value);
        QFETCH(QString, key);
        QFETCH(bool, allowDecimal);
        QFETCH(bool, keepZeros);
        QFETCH(QString, expected);
        QCOMPARE(KeypadLogic::edit(value, key, allowDecimal, keepZeros), expected);
    }

    void physicalKeysMapToKeypadKeys()
    {
        Caller c;
        // Time is passed in as milliseconds, so the test needs no waiting. Steps of 100 count as a
        // person typing; the burst test below uses steps of 10.
        qint64 t = 1000;
        QCOMPARE(c.logic.handleKey(Qt::Key_1, "1", t += 100), KeypadLogic::Outcome::Changed);
        QCOMPARE(c.logic.handleKey(Qt::Key_Period, ".", t += 100), KeypadLogic::Outcome::Changed);
        QCOMPARE(c.logic.handleKey(Qt::Key_5, "5", t += 100), KeypadLogic::Outcome::Changed);
        QCOMPARE(c.value(), QString("1.5"));
        QCOMPARE(c.logic.handleKey(Qt::Key_Backspace, {}, t += 100), KeypadLogic::Outcome::Changed);
        QCOMPARE(c.value(), QString("1."));
        // Delete empties the whole value like the reset key, while Backspace above took one
        // character.
        QCOMPARE(c.logic.handleKey(Qt::Key_Delete, {}, t += 100), KeypadLogic::Outcome::Changed);
        QCOMPARE(c.value(), QString());
        QCOMPARE(c.logic.handleKey(Qt::Key_Return, "\r", t += 100), KeypadLogic::Outcome::Ok);
        QCOMPARE(c.oks, 1);
        // A key the keypad has no use for is reported as NotOurs, and the value stays as it was.
        QCOMPARE(c.logic.handleKey(Qt::Key_A, "a", t += 100), KeypadLogic::Outcome::NotOurs);
    }

    void scannerBurstChangesNothing()
    {
        // A thirteen-digit barcode and Enter at 10 ms intervals over a keypad holding "25".
        Caller c;
        c.logic.setProperty("value", "25");
        QSignalSpy changes(&c.logic, &KeypadLogic::changeRequested);
        qint64 t = 5000;
        const QString code = "4870200001234";
        for (const QChar digit : code)
            c.logic.handleKey(Qt::Key_0 + digit.digitValue(), digit, t += 10);
        // The Enter that ends a scan must not confirm: it is swallowed, and the count of OKs below
        // stays at zero.
        QCOMPARE(c.logic.handleKey(Qt::Key_Return, "\r", t += 10), KeypadLogic::Outcome::Swallowed);
        QCOMPARE(c.value(), QString("25"));
        QCOMPARE(c.oks, 0);
        QCOMPARE(changes.size(), 2); // the first digit, then taken back

        // After a pause the keypad works normally again.
        QCOMPARE(c.logic.handleKey(Qt::Key_7, "7", t += 400), KeypadLogic::Outcome::Changed);
        QCOMPARE(c.value(), QString("257"));
    }

    // The keys come 5 ms apart, twice as fast as the burst above, yet with the guard off all four
    // digits arrive.
    void guardOffLetsFastKeysThrough()
    {
        Caller c;
        c.logic.setProperty("scannerGuard", false);
        qint64 t = 0;
        for (const QChar digit : QString("1234"))
            c.logic.handleKey(Qt::Key_0 + digit.digitValue(), digit, t += 5);
        QCOMPARE(c.value(), QString("1234"));
    }
};

QTEST_GUILESS_MAIN(TestKeypadLogic)
#include "tst_keypadlogic.moc"
