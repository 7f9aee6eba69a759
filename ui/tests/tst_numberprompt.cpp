/*
 * Checks the number prompt's logic: the opened number is fresh until the first accepted change,
 * quick steps add to it, and accept either gives a number or sets an error. The Prompt helper
 * joins it to the keypad's edit rules, so the tests work with key names.
 */
#include "ui/widgets/keypadlogic.h"
#include "ui/widgets/numberpromptlogic.h"

#include <QTest>

using namespace kassa;

// The prompt fed by the real keypad rules, as the dialog wires them.
struct Prompt {
    NumberPromptLogic logic;
    bool allowDecimal = true;

    void key(const QString &k)
    {
        const QString proposed = KeypadLogic::edit(logic.text(), k, allowDecimal, false);
        // A refused key must not reach the prompt, or it would end the fresh state. With decimals
        // allowed, "," on "2.5" changes nothing, so the number stays fresh.
        if (proposed != logic.text())
            logic.keypadChange(proposed);
    }
};

class TestNumberPrompt : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void freshState_data()
    {
        QTest::addColumn<double>("initial");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fresh");
        QTest::newRow("digit replaces the number") << 2.5 << QStringList { "7" } << "7" << false;
        QTest::newRow("then it extends") << 2.5 << QStringList { "7", "5" } << "75" << false;
        // The keypad proposes "2." for the fresh 2, and the prompt turns that into "0.", since
        // typing starts a new number.
        QTest::newRow("decimal first gives 0.") << 2.0 << QStringList { "," } << "0." << false;
        QTest::newRow("refused decimal keeps the fresh state") << 2.5 << QStringList { "," } << "2.5" << true;
        // Backspace is the exception: it shortens the shown "12" to "1" and does not start over.
        QTest::newRow("backspace trims the shown text") << 12.0 << QStringList { "back" } << "1" << false;
        QTest::newRow("reset empties") << 12.0 << QStringList { "reset" } << "" << false;
        QTest::newRow("zero is replaced") << 0.0 << QStringList { "4" } << "4" << false;
    }
    void freshState()
    {
        QFETCH(double, initial);
        QFETCH(QStringList, keys);
        QFETCH(QString, text);
        QFETCH(bool, fresh);
        Prompt p;
        p.logic.open(initial);
        QVERIFY(p.logic.fresh());
        for (const QString &k : keys)
            p.key(k);
        QCOMPARE(p.logic.text(), text);
        QCOMPARE(p.logic.fresh(), fresh);
    }

    void stepsCountFromZeroWhenFresh()
    {
        NumberPromptLogic logic;
        logic.open(1);
        // The fresh 1 is not counted, so the result is 12 and not 13. The next step adds to it and
        // gives 24.
        logic.step(12);
        QCOMPARE(logic.text(), QString("12"));
        logic.step(12);
        QCOMPARE(logic.text(), QString("24"));
        // The sum 24.3333 is cut to three decimals.
        logic.step(0.3333);
        QCOMPARE(logic.text(), QString("24.333"));
    }

    void acceptChecksInOrder()
    {
        Prompt p;
        p.logic.open(5);
        p.key("reset");
        // Empty text is refused with the message passed in, before any check of the number, so no
        // check is needed here.
        QVERIFY(!p.logic.accept("Введите число", {}));
        QCOMPARE(p.logic.error(), QString("Введите число"));
        p.key("0");
        QCOMPARE(p.logic.error(), QString()); // any change clears the error
        auto positive = [](double n) { return n > 0 ? QString() : QString("Количество больше нуля"); };
        QVERIFY(!p.logic.accept("Введите число", positive));
        QCOMPARE(p.logic.error(), QString("Количество больше нуля"));
        // The 3 replaces the lone zero, so accept gets 3, which passes the check.
        p.key("3");
        QCOMPARE(p.logic.accept("Введите число", positive), std::optional<double>(3));
    }
};

QTEST_GUILESS_MAIN(TestNumberPrompt)
#include "tst_numberprompt.moc"
