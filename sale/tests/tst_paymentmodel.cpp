// The payment dialog's model driven as the cashier would: tabs, keys, quick cash, clients and Pay.
#include "core/testsupport/exactmoney.h"
#include "sale/paymentmodel.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace kassa;

// Makes the list known to Qt's meta type system, through which the table columns store and fetch
// their values.
Q_DECLARE_METATYPE(QList<kassa::Payment>)

namespace {

// The position in this array is what "client:N" and chooseClient() take: 0 owes 45000, 1 owes
// nothing, 2 owes 12500 and has no phone.
const QJsonArray kClients { QJsonObject { { "_id", "c1" }, { "name", "ИП Сейтқали Нұрлан" },
                                { "phone", "+7 701 000 00 01" }, { "debt", 45000 } },
    QJsonObject { { "_id", "c2" }, { "name", "Магазин «Береке»" }, { "phone", "+7 702 123 45 67" }, { "debt", 0 } },
    QJsonObject { { "_id", "c3" }, { "name", "Школа №7" }, { "debt", 12500 } } };

// Money texts with the no-break thousands space read as plain spaces.
QString plain(QString text)
{
    // Changes the by-value copy only, so expected texts can be written with ordinary spaces: "8
    // 150 ₸".
    return text.replace(QChar(0x00A0), QLatin1Char(' '));
}

Payment cash(double amount, double tendered)
{
    // Cash carries the money handed over beside the amount due: cash(1850, 2000) is a sale of 1850
    // paid with 2000.
    return { "cash", amount, tendered, {} };
}
Payment card(double amount)
{
    // No tendered sum at all, which is not the same as a tendered zero when payments are compared.
    return { "card", amount, std::nullopt, {} };
}
Payment debt(double amount)
{
    return { "debt", amount, std::nullopt, {} };
}

// A step of the cashier: "mode:mixed", "method:card", "touch:cash", "key:5" (keypad keys as
// NumericKeypad proposes them: digits, "," and "back"), "quick:5000", "client:0".
void apply(PaymentModel &model, const QString &step)
{
    const QString kind = step.section(':', 0, 0);
    // Everything after the first colon, so "key:," yields the comma; a step without a colon would
    // yield an empty argument.
    const QString arg = step.section(':', 1);
    if (kind == "mode")
        model.setMode(arg);
    else if (kind == "method")
        model.setMethod(arg);
    else if (kind == "touch")
        model.touchField(arg);
    else if (kind == "quick")
        model.addQuickCash(arg.toDouble());
    else if (kind == "client")
        model.chooseClient(arg.toInt());
    else if (kind == "key") {
        // What NumericKeypad proposes for one key on the active field's text.
        QString text = model.activeText();
        // Back on an empty text changes nothing, and a comma on an empty text gives "0.". The
        // proposed text uses a dot as its decimal sign, whatever the display shows.
        if (arg == "back")
            text.chop(1);
        else if (arg == ",")
            text = (text.isEmpty() ? "0" : text) + ".";
        else
            text += arg;
        // The model gets the whole proposed text, not the key, and decides what the field becomes.
        model.keypadChange(text);
    } else
        qFatal("unknown step %s", qPrintable(step));
}

void type(PaymentModel &model, const QString &digits)
{
    // One key at a time, because each proposal is built on the text the model kept after the key
    // before it.
    for (const QChar c : digits)
        apply(model, QStringLiteral("key:") + c);
}

} // namespace

class TestPaymentModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void examples_data()
    {
        // The rows below fill these columns by position, so the order here must match every row,
        // while examples() fetches them by name. An error field with an empty error key means the
        // field is marked but no message is shown.
        QTest::addColumn<double>("total");
        QTest::addColumn<bool>("debtRight");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("typed"); // digits typed into the active field after the steps
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("errorField");
        QTest::addColumn<QString>("errorKey");
        QTest::addColumn<QList<Payment>>("payments");
        QTest::addColumn<double>("change");
        QTest::addColumn<QString>("resultKind");
        QTest::addColumn<QString>("resultText");

        // An empty field means exact money, not zero: the tendered sum becomes the total, 1850.
        QTest::newRow("cash, nothing typed: exact money") << 1850.0 << true << QStringList {} << "" << true << ""
                                                          << "" << QList { cash(1850, 1850) } << 0.0 << "noChange"
                                                          << "";
        QTest::newRow("cash 2 000 for 1 850: change 150") << 1850.0 << true << QStringList {} << "2000" << true << ""
                                                          << "" << QList { cash(1850, 2000) } << 150.0 << "change"
                                                          << "150 ₸";
        // 1850 − 1000 = 850 is missing. A refused sale leaves the payments empty and the change is
        // not checked.
        QTest::newRow("cash 1 000 for 1 850: shortage marks the field without text")
            << 1850.0 << true << QStringList {} << "1000" << false << "tendered"
            << "" << QList<Payment> {} << 0.0 << "shortage"
            << "850 ₸";
        // Enough money was handed over, yet the sale is refused: the change of 300000 − 1850 =
        // 298150 is too large. The result line still shows it.
        QTest::newRow("cash 300 000 for 1 850: change over the limit")
            << 1850.0 << true << QStringList {} << "300000" << false << "tendered"
            << "changeTooBig" << QList<Payment> {} << 0.0 << "change"
            << "298 150 ₸";
        // A quick amount is added to what the field holds: 5000 + 5000 = 10000, so the change is
        // 8150.
        QTest::newRow("quick cash twice gives 10 000")
            << 1850.0 << true << QStringList { "quick:5000", "quick:5000" } << "" << true << ""
            << "" << QList { cash(1850, 10000) } << 8150.0 << "change"
            << "8 150 ₸";
        // Quick cash leaves its sum open for typing, so the key 0 turns 2000 into 20000 instead of
        // replacing it.
        QTest::newRow("a key after quick cash appends")
            << 1850.0 << true << QStringList { "quick:2000" } << "0" << true << ""
            << "" << QList { cash(1850, 20000) } << 18150.0 << "change"
            << "18 150 ₸";
        // 1 − 0.7 in binary is slightly more than 0.3, so without rounding the exact comparison in
        // examples() would fail.
        QTest::newRow("change is rounded: 1 for 0.70 gives 0.30") << 0.7 << true << QStringList {} << "1" << true << ""
                                                                  << "" << QList { cash(0.7, 1) } << 0.3 << "change"
                                                                  << "0,3 ₸";
        QTest::newRow("decimal tendered")
            << 99.5 << true << QStringList { "key:1", "key:0", "key:0", "key:,", "key:5" } << "" << true << ""
            << "" << QList { cash(99.5, 100.5) } << 1.0 << "change"
            << "1 ₸";
        QTest::newRow("card: the whole amount") << 1850.0 << true << QStringList { "method:card" } << "" << true << ""
                                                << "" << QList { card(1850) } << 0.0 << "card"
                                                << "";
        // The cash side is what the card leaves, 5000 − 3000 = 2000. Its tendered sum equals its
        // amount, so a mixed sale gives no change.
        QTest::newRow("mixed, card 3 000 of 5 000")
            << 5000.0 << true << QStringList { "mode:mixed" } << "3000" << true << ""
            << "" << QList { cash(2000, 2000), card(3000) } << 0.0 << ""
            << "";
        // The card would cover everything and leave 0 for cash; mixed payment needs both parts
        // above zero.
        QTest::newRow("mixed, card 5 000 of 5 000 needs both")
            << 5000.0 << true << QStringList { "mode:mixed" } << "5000" << false << "card"
            << "mixedNeedBoth" << QList<Payment> {} << 0.0 << ""
            << "";
        // The card sum is refused, not cut to the total; the cash side would be 5000 − 7000, below
        // zero.
        QTest::newRow("mixed, card above the total needs both")
            << 5000.0 << true << QStringList { "mode:mixed" } << "7000" << false << "card"
            << "mixedNeedBoth" << QList<Payment> {} << 0.0 << ""
            << "";
        QTest::newRow("mixed, nothing typed needs both")
            << 5000.0 << true << QStringList { "mode:mixed" } << "" << false << "card"
            << "mixedNeedBoth" << QList<Payment> {} << 0.0 << ""
            << "";
        // The four keys put 3000 on the card. Touching cash makes it the side being typed, the
        // first key of 1500 replaces the sum filled in there, and the card becomes the rest, 3500.
        QTest::newRow("mixed, cash side entered by touching the computed field")
            << 5000.0 << true << QStringList { "mode:mixed", "key:3", "key:0", "key:0", "key:0", "touch:cash" }
            << "1500" << true << ""
            << "" << QList { cash(1500, 1500), card(3500) } << 0.0 << ""
            << "";
        // Quick cash goes to the side being typed, which is the card in a freshly opened mixed
        // tab, so cash becomes 3000.
        QTest::newRow("mixed, quick cash on the entered side")
            << 5000.0 << true << QStringList { "mode:mixed", "quick:2000" } << "" << true << ""
            << "" << QList { cash(3000, 3000), card(2000) } << 0.0 << ""
            << "";
        // 10000 − 3000 = 7000 goes on the debt. The result line shows only this sale's part, not
        // the 45000 owed before.
        QTest::newRow("debt 10 000, 3 000 now, client owing 45 000")
            << 10000.0 << true << QStringList { "mode:debt", "client:0" } << "3000" << true << ""
            << "" << QList { cash(3000, 3000), debt(7000) } << 0.0 << "debt"
            << "7 000 ₸";
        QTest::newRow("debt without a client")
            << 10000.0 << true << QStringList { "mode:debt" } << "3000" << false << "client"
            << "needClient" << QList<Payment> {} << 0.0 << "debt"
            << "7 000 ₸";
        // Nothing is left to owe, so no zero debt entry is made, but the client is still asked for
        // in this mode.
        QTest::newRow("debt paid in full now: one cash payment, still a client")
            << 10000.0 << true << QStringList { "mode:debt", "client:1" } << "10000" << true << ""
            << "" << QList { cash(10000, 10000) } << 0.0 << "debt"
            << "0 ₸";
        // The 2000 above the total is neither kept nor given back as change: both amount and
        // tendered are cut to 10000.
        QTest::newRow("debt prepaid above the total counts as the total")
            << 10000.0 << true << QStringList { "mode:debt", "client:1" } << "12000" << true << ""
            << "" << QList { cash(10000, 10000) } << 0.0 << "debt"
            << "0 ₸";
        // Without the right, the request for debt mode is ignored, so the sale is confirmed as
        // plain cash with no client needed.
        QTest::newRow("debt tab without the right stays normal")
            << 1850.0 << false << QStringList { "mode:debt" } << "" << true << ""
            << "" << QList { cash(1850, 1850) } << 0.0 << "noChange"
            << "";
        QTest::newRow("nothing to pay: the single zero cash entry") << 0.0 << true << QStringList {} << "" << true << ""
                                                                    << "" << QList { cash(0, 0) } << 0.0 << "noChange"
                                                                    << "";
        // With a zero total the typed 500 is dropped, since keeping it would call for 500 in
        // change.
        QTest::newRow("nothing to pay, cash typed anyway: no tender kept, no change")
            << 0.0 << true << QStringList {} << "500" << true << ""
            << "" << QList { cash(0, 0) } << 0.0 << "noChange"
            << "";
        // The stored entry is cash even though card was chosen, while the result line still
        // follows the chosen method.
        QTest::newRow("nothing to pay by card: the single zero cash entry")
            << 0.0 << true << QStringList { "method:card" } << "" << true << ""
            << "" << QList { cash(0, 0) } << 0.0 << "card"
            << "";
    }

    void examples()
    {
        QFETCH(double, total);
        QFETCH(bool, debtRight);
        QFETCH(QStringList, steps);
        QFETCH(QString, typed);

        PaymentModel model;
        model.open(total, kClients, debtRight);
        for (const QString &step : steps)
            apply(model, step);
        type(model, typed);
        QSignalSpy confirmed(&model, &PaymentModel::confirmed);

        // Read before confirm(), as the result line must follow the typing and not wait for the
        // press of Pay.
        QTEST(model.resultKind(), "resultKind");
        QTEST(plain(model.resultText()), "resultText");
        QCOMPARE(model.errorField(), QString()); // nothing is marked before the first press
        QTEST(model.confirm(), "accepted");
        QTEST(model.errorField(), "errorField");
        QTEST(model.errorKey(), "errorKey");
        // Only an accepted press makes the model busy; after a refused one the cashier can correct
        // the field and press again.
        QTEST(model.busy(), "accepted");
        QTEST(model.payments(), "payments");
        QFETCH(bool, accepted);
        QCOMPARE(confirmed.size(), accepted ? 1 : 0);
        QFETCH(double, change);
        // Compared exactly, so a change that was not rounded to money fails here.
        if (accepted)
            QCOMPARE_EXACT(model.confirmedChange(), change);
    }

    void debtPanelShowsTheClientsDebtAfterTheSale()
    {
        PaymentModel model;
        model.open(10000, kClients, true);
        model.setMode("debt");
        type(model, "3000");
        // Without a client there is no old debt to add to, so the text stays empty. With client 0
        // it becomes 45000 + (10000 − 3000) = 52000.
        QCOMPARE(model.debtAfterText(), QString());
        model.chooseClient(0);
        QCOMPARE(model.clientName(), QString("ИП Сейтқали Нұрлан"));
        QCOMPARE(plain(model.clientDebtText()), QString("45 000 ₸"));
        QCOMPARE(plain(model.debtAfterText()), QString("52 000 ₸"));
        QVERIFY(model.confirm());
        QVERIFY(model.customer());
        QCOMPARE(*model.customer(), (Party { "c1", "ИП Сейтқали Нұрлан" }));
    }

    void aClientChosenInDebtModeStaysAcrossTabs()
    {
        PaymentModel model;
        model.open(5000, kClients, true);
        model.setMode("debt");
        model.chooseClient(2);
        // Leaving debt mode drops the debt part but not the client: the sale is paid in full with
        // cash and still names c3.
        model.setMode("normal");
        QVERIFY(model.confirm());
        QCOMPARE(model.customer()->id, QString("c3"));
        QCOMPARE(model.payments(), QList { cash(5000, 5000) });
    }

    void changingTheTabClearsTenderedAndTheAttempt()
    {
        PaymentModel model;
        model.open(1850, kClients, true);
        type(model, "1000");
        // 1000 of 1850 is short, so this press only marks the field. The mark belongs to this tab
        // and must not show in the next one.
        QVERIFY(!model.confirm());
        QCOMPARE(model.errorField(), QString("tendered"));
        model.setMode("mixed");
        QVERIFY(!model.attempted());
        QCOMPARE(model.errorField(), QString()); // not shown again until Pay in this mode
        // Each tab has its own active field, card in mixed and tendered in normal, and it starts
        // fresh after the change.
        QCOMPARE(model.activeField(), QString("card"));
        QVERIFY(model.fresh());
        type(model, "500");
        model.setMode("normal");
        // The 1000 typed earlier is gone. Had it stayed, the normal tab would open with a shortage
        // instead of exact money.
        QCOMPARE(model.tenderedText(), QString());
        QCOMPARE(model.activeField(), QString("tendered"));
        model.setMode("mixed");
        QCOMPARE(model.cardText(), QString("500")); // the other fields keep their text
    }

    void freshFieldIsReplacedByItsFirstKey()
    {
        PaymentModel model;
        model.open(5000, kClients, true);
        type(model, "12");
        QCOMPARE(model.tenderedText(), QString("12"));
        // Touching a field makes it fresh without emptying it: the next key replaces "12" with
        // "7", and the key after that appends to give "70".
        model.touchField("tendered");
        QVERIFY(model.fresh());
        type(model, "7");
        QCOMPARE(model.tenderedText(), QString("7"));
        type(model, "0");
        QCOMPARE(model.tenderedText(), QString("70"));
        model.touchField("tendered");
        // A comma as the first key of a fresh field starts a new number, "0.", and does not
        // continue the old one as "70.".
        apply(model, "key:,");
        QCOMPARE(model.tenderedText(), QString("0."));
        // Two backs take "0." to "0" and then to an empty text, which again stands for the total
        // of 5000 and not for nothing received.
        apply(model, "key:back");
        apply(model, "key:back");
        QCOMPARE(model.tenderedText(), QString());
        QCOMPARE(model.received(), 5000.0); // empty again: exact money
    }

    void mixedComputedSideShowsTheRest()
    {
        PaymentModel model;
        model.open(5000, kClients, true);
        model.setMode("mixed");
        type(model, "3000");
        QCOMPARE(plain(model.computedText()), QString("2 000"));
        QCOMPARE(plain(model.enteredText()), QString("3 000"));
        // The computed 2000 becomes the text of the cash field, plain and without the thousands
        // space, and the card turns into the computed side.
        model.touchField("cash");
        QCOMPARE(model.enteredSide(), QString("cash"));
        QCOMPARE(model.cashText(), QString("2000"));
        QCOMPARE(plain(model.computedText()), QString("3 000"));
        QVERIFY(model.fresh());
    }

    void typedAmountsShowLikeEveryOtherAmount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("thousands") << "5000" << QString("5\u00A0000");
        QTest::newRow("millions") << "1234567" << QString("1\u00A0234\u00A0567");
        QTest::newRow("hundreds") << "500"
                                  << "500";
        // A trailing comma must stay visible, or the cashier could not see that the key was taken
        // before the first decimal.
        QTest::newRow("decimal comma kept while typing") << "12345," << QString("12\u00A0345,");
        QTest::newRow("decimal dot shown as a comma") << "1234.5" << QString("1\u00A0234,5");
        QTest::newRow("empty") << ""
                               << "";
        // Text that is already grouped comes back unchanged, so formatting it twice does no harm.
        QTest::newRow("already an amount") << QString("3\u00A0000") << QString("3\u00A0000");
    }
    void typedAmountsShowLikeEveryOtherAmount()
    {
        QFETCH(QString, typed);
        QTEST(PaymentModel::typedAmount(typed), "shown");
    }

    void fieldsThatDoNotReadAsNumbersCountAsZero_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("comma") << "12,5" << 12.5;
        QTest::newRow("lone dot") << "." << 0.0;
        QTest::newRow("trailing dot") << "7." << 7.0;
        // An infinite amount would spoil every sum and change worked out from it, so it counts as
        // zero like other unreadable text.
        QTest::newRow("infinite") << "inf" << 0.0;
    }

    void fieldsThatDoNotReadAsNumbersCountAsZero()
    {
        QFETCH(QString, text);
        QTEST(PaymentModel::valueOf(text), "value");
    }

    void clientSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("names");
        // A query of spaces counts as empty and lists every client.
        QTest::newRow("empty lists all") << "  "
                                         << QStringList { "ИП Сейтқали Нұрлан", "Магазин «Береке»", "Школа №7" };
        QTest::newRow("name, any case") << "береке" << QStringList { "Магазин «Береке»" };
        QTest::newRow("Kazakh letters fold") << "сейткали" << QStringList { "ИП Сейтқали Нұрлан" };
        // Phones are compared by digits alone: "+7 702 123 45 67" contains 1234567 once its spaces
        // are gone.
        QTest::newRow("phone digits whatever the spacing") << "1234567" << QStringList { "Магазин «Береке»" };
        QTest::newRow("phone typed with signs") << "+7 (702)" << QStringList { "Магазин «Береке»" };
        // The 7 is found in both phone numbers, while the third client has no phone and matches by
        // name.
        QTest::newRow("digits match by name or by phone")
            << "№7" << QStringList { "ИП Сейтқали Нұрлан", "Магазин «Береке»", "Школа №7" };
        QTest::newRow("nothing") << "Алма" << QStringList {};
        // These are the keys of "школа" pressed while the Latin layout was on.
        QTest::newRow("wrong layout") << "irjkf" << QStringList { "Школа №7" };
        QTest::newRow("Kazakh Latin") << "bereke" << QStringList { "Магазин «Береке»" };
        QTest::newRow("a typo in a long word") << "шкала" << QStringList { "Школа №7" };
        // The first word matches by folding қ to к; the second is one letter off, "нурлон" for
        // "нурлан".
        QTest::newRow("a typo") << "сейткали нурлон" << QStringList { "ИП Сейтқали Нұрлан" };
        // One digit off is another number, so a near phone match would offer the wrong client.
        QTest::newRow("a phone never forgives") << "1234568" << QStringList {};
        // Three letters are too few to forgive one: a short word with a letter changed or missing
        // would fit too many names.
        QTest::newRow("a short word never forgives") << "шкл" << QStringList {};
    }

    // Guesses come after the exact matches and say so; with the setting off there are none.
    void clientGuessesAreMarked()
    {
        QJsonArray clients = kClients;
        clients.append(QJsonObject { { "_id", "c9" }, { "name", "Береке плюс" } });
        clients.append(QJsonObject { { "_id", "c10" }, { "name", "Бареке" } });
        PaymentModel model;
        model.open(100, clients, true);
        model.setClientSearch("береке");
        QStringList rows;
        for (const QVariant &row : model.clientMatches()) {
            const QVariantMap map = row.toMap();
            rows.append(map.value("name").toString() + (map.value("guessFirst").toBool() ? " ^" : "")
                + (map.value("guess").toBool() ? " ?" : ""));
        }
        // The exact matches keep the order of the client array. "Бареке" is one letter off, and as
        // the first guess it carries both marks.
        QCOMPARE(rows, QStringList({ "Магазин «Береке»", "Береке плюс", "Бареке ^ ?" }));
        model.setForgiving(false);
        // The new setting applies to the search already typed: the guess goes and the two exact
        // rows stay.
        QCOMPARE(model.clientMatches().size(), 2);
    }

    void clientSearch()
    {
        QFETCH(QString, query);
        PaymentModel model;
        model.open(100, kClients, true);
        model.setClientSearch(query);
        QStringList names;
        for (const QVariant &row : model.clientMatches())
            names.append(row.toMap().value("name").toString());
        QTEST(names, "names");
    }

    void clientListStopsAtFifty()
    {
        QJsonArray clients;
        for (int i = 0; i < 80; ++i)
            clients.append(QJsonObject { { "_id", QString::number(i) }, { "name", QString("Клиент %1").arg(i) } });
        PaymentModel model;
        model.open(100, clients, true);
        const QVariantList rows = model.clientMatches();
        QCOMPARE(rows.size(), 50);
        // The rows kept are the first fifty clients, so the last one has index 49.
        QCOMPARE(rows.last().toMap().value("index").toInt(), 49);
        // The limit counts matches, not clients looked at: clients 70 to 79 lie past the first
        // fifty and must still be found.
        model.setClientSearch("клиент 7");
        QCOMPARE(model.clientMatches().size(), 11); // 7, 70..79
    }

    void onePressMakesOneReceipt()
    {
        PaymentModel model;
        model.open(1850, kClients, true);
        QSignalSpy confirmed(&model, &PaymentModel::confirmed);
        QVERIFY(model.confirm());
        // Enter and the mouse again while the sale is being stored.
        QVERIFY(!model.confirm());
        QVERIFY(!model.confirm());
        QCOMPARE(confirmed.size(), 1);
        // The store failed: the dialog stays open and Pay works again.
        model.setBusy(false);
        QVERIFY(model.confirm());
        QCOMPARE(confirmed.size(), 2);
        // The second accepted press left the model busy. Opening it for another sale must clear
        // that, or Pay would stay refused.
        model.open(500, kClients, true);
        QVERIFY(!model.busy());
    }
};

// The tests need no window, so a core application is enough. The .moc include must follow the
// class, whose Q_OBJECT code it holds.
QTEST_GUILESS_MAIN(TestPaymentModel)
#include "tst_paymentmodel.moc"
