/*
 * Checks the PIN field's logic: change takes whatever text was typed and keeps its digits, submit
 * starts a check, and finish ends it with a message. The sixth digit submits without a further
 * press. A shorter PIN needs submit, and while a check runs nothing is submitted again.
 */
#include "ui/widgets/pinentrylogic.h"

#include <QSignalSpy>
#include <QTest>

using namespace kassa;

class TestPinEntry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sixDigitsSubmitAtOnce()
    {
        PinEntryLogic pin;
        QSignalSpy submitted(&pin, &PinEntryLogic::submitted);
        pin.change("12a34-5");
        QCOMPARE(pin.digits(), QString("12345"));
        QCOMPARE(submitted.size(), 0);
        // The seventh digit is cut off, and reaching six submits once.
        pin.change("1234567");
        QCOMPARE(pin.digits(), QString("123456"));
        QCOMPARE(submitted.size(), 1);
        QVERIFY(pin.busy());
        pin.submit(); // a check is running
        QCOMPARE(submitted.size(), 1);
    }

    void tooShortOrNobodyChosenIsIgnored()
    {
        PinEntryLogic pin;
        QSignalSpy submitted(&pin, &PinEntryLogic::submitted);
        pin.change("123");
        pin.submit();
        QCOMPARE(submitted.size(), 0);
        // Four digits are enough, as the refusal test below shows, so here only the missing choice
        // of a person stops the submit.
        pin.setProperty("ready", false);
        pin.change("1234");
        pin.submit();
        QCOMPARE(submitted.size(), 0);
    }

    void refusalClearsTheDigitsAndShowsTheMessage()
    {
        PinEntryLogic pin;
        QSignalSpy refused(&pin, &PinEntryLogic::refused);
        pin.change("1234");
        pin.submit();
        pin.finish("Неверный PIN");
        QCOMPARE(pin.digits(), QString());
        QCOMPARE(pin.error(), QString("Неверный PIN"));
        QVERIFY(!pin.busy());
        QCOMPARE(refused.size(), 1);
        // Typing again takes the message away.
        pin.change("5");
        QCOMPARE(pin.error(), QString());
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two words") << "айгүл серікқызы"
                                   << "АС";
        QTest::newRow("three words cut to two") << "Демо кассир один"
                                                << "ДК";
        QTest::newRow("one word") << "Ерлан"
                                  << "Е";
        // Empty pieces between spaces are skipped, so the first two real words count.
        QTest::newRow("extra spaces") << "  Бек   Нұр "
                                      << "БН";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(PinEntryLogic::initials(name), expected);
    }
};

QTEST_GUILESS_MAIN(TestPinEntry)
#include "tst_pinentry.moc"
