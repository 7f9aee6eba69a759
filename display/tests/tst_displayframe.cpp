/*
 * Checks the display from layout up to timing. Table-driven slots compare padded texts and whole
 * frames with literal expectations, so a shift of one column fails. Later slots build a situation
 * by hand, turn it into a plan and, for the timed cases, pass that plan to a feed on a manual
 * clock, where the switch to the change happens only when the test advances time.
 */
#include "core/time/clock.h"
#include "display/displayfeed.h"
#include "display/displayframe.h"

#include <QSignalSpy>
#include <QTest>

using namespace kassa;

namespace {

// Expected amounts have this character between the thousands; an ordinary space looks the same in
// a failure message but does not compare equal.
const QString nbsp = QString(QChar(0x00A0));

// lines must outlive the situation.
DisplaySituation situation(std::span<const CartLine> lines = {})
{
    // The width stays 0 here, so a test that sets none is laid out for 20 columns.
    DisplaySituation s;
    s.lines = lines;
    s.shopName = "Береке";
    s.texts = DisplayTexts::forLanguage("ru");
    return s;
}

QString frameText(const DisplayFrame &f)
{
    // The amount is printed with the default six significant digits and no grouping, so 1100 reads
    // "1100"; a test amount with more digits would be rounded or turn into an exponent.
    return QStringLiteral("%1|%2|%3|%4").arg(f.l1, f.l2).arg(f.amount).arg(f.lamp);
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds; the
// column names and types there must match the QFETCH lines.
class TestDisplayFrame : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void twoColumn_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("result");
        QTest::newRow("padded to the width") << "Молоко"
                                             << "450" << 20 << "Молоко" + QString(11, ' ') + "450";
        // The price takes 5 columns and the space one, which leaves 14 for the name: "Молоко
        // пастери".
        QTest::newRow("left cut, one space kept") << "Молоко пастеризованное 3,2%"
                                                  << "1" + nbsp + "250" << 20 << "Молоко пастери 1" + nbsp + "250";
        QTest::newRow("empty left") << ""
                                    << "900" << 10 << "       900";
        // The smallest room that still shows something of the left text: 10 − 8 − 1 = 1 letter.
        QTest::newRow("right fills all but one column") << "Хлеб"
                                                        << "12345678" << 10 << "Х 12345678";
        // Room is 10 − 10 − 1 = −1 here; a right text of 9 would leave 0 and take the same path.
        QTest::newRow("right leaves no room: right alone") << "Хлеб"
                                                           << "1234567890" << 10 << "1234567890";
        QTest::newRow("right wider than the display") << "Хлеб"
                                                      << "123456789012" << 10 << "123456789012";
        QTest::newRow("Kazakh letters count one each") << "Қазақ"
                                                       << "5" << 8 << "Қазақ  5";
        // Three code points but four UTF-16 units: counted in units, the padding would be one
        // space instead of two.
        QTest::newRow("a letter outside the basic plane counts one") << "a\U0001D11Eb"
                                                                     << "1" << 6 << "a\U0001D11Eb  1";
    }
    void twoColumn()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, width);
        QFETCH(QString, result);
        // The qualified name is needed because the slot twoColumn hides the free function inside
        // this class.
        QCOMPARE(kassa::twoColumn(left, right, width), result);
    }

    void centred_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("result");
        // (13 − 6) / 2 is 3 in whole numbers; the spare column stays on the right, without a space
        // written for it.
        QTest::newRow("odd room rounds down") << "Береке" << 13 << "   Береке";
        QTest::newRow("even room") << "Береке" << 20 << "       Береке";
        // The text has 31 letters, so the computed pad is negative and is held at 0; centring
        // never cuts.
        QTest::newRow("too long: unchanged")
            << "Добро пожаловать в наш магазин!" << 20 << "Добро пожаловать в наш магазин!";
    }
    void centred()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, result);
        QCOMPARE(kassa::centred(text, width), result);
    }

    // The lines are Хлеб (k1, 1 at 200) and Молоко (k2, 2 at 500); the amount after discount is 1 100.
    void frames_data()
    {
        QTest::addColumn<bool>("withLines");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("paymentOpen");
        // An invalid QVariant means no previous sale, which differs from a sale whose change is 0.
        QTest::addColumn<QVariant>("lastSale"); // "total/change", or nothing
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("frame");
        // The total line shared by the cart rows at 20 columns: 5 letters, 10 spaces and 5
        // characters of amount.
        const QString w = "Итого" + QString(10, ' ') + "1" + nbsp + "100";
        // The selected line is k1, yet its name and price must not appear while payment is open.
        QTest::newRow("payment dialog open") << true << "k1" << true << QVariant() << 0
                                             << "К оплате|" + QString(15, ' ') + "1" + nbsp + "100|1100|total";
        QTest::newRow("selected line at quantity 1")
            << true << "k1" << false << QVariant() << 0 << "Хлеб" + QString(13, ' ') + "200|" + w + "|200|price";
        // The last number is 500, the price of one, although the quantity is 2.
        QTest::newRow("quantity other than 1")
            << true << "k2" << false << QVariant() << 0 << "Молоко" + QString(9, ' ') + "2x500|" + w + "|500|price";
        QTest::newRow("selected line gone: the last line")
            << true << "gone" << false << QVariant() << 0 << "Молоко" + QString(9, ' ') + "2x500|" + w + "|500|price";
        QTest::newRow("nothing selected: the last line")
            << true << "" << false << QVariant() << 0 << "Молоко" + QString(9, ' ') + "2x500|" + w + "|500|price";
        QTest::newRow("lines come before the last sale") << true << "k1" << false << QVariant("1850/150") << 0
                                                         << "Хлеб" + QString(13, ' ') + "200|" + w + "|200|price";
        // The thanks is 19 letters, so it just fits 20 columns and gets no leading space.
        QTest::newRow("last sale without change")
            << false << "" << false << QVariant("1850/0") << 0
            << "Спасибо за покупку!|Итого" + QString(10, ' ') + "1" + nbsp + "850|1850|total";
        QTest::newRow("last sale with change")
            << false << "" << false << QVariant("1850/150") << 0
            << "Итого" + QString(10, ' ') + "1" + nbsp + "850|Сдача" + QString(12, ' ') + "150|150|change";
        QTest::newRow("welcome") << false << "" << false << QVariant() << 0
                                 << QString(7, ' ') + "Береке| Добро пожаловать!|0|off";
        // At 12 columns the 19 letters no longer fit; the short form has 8 and is centred with 2
        // spaces.
        QTest::newRow("thanks wider than the display: the short form")
            << false << "" << false << QVariant("1850/0") << 12 << "  Спасибо!|Итого  1" + nbsp + "850|1850|total";
        QTest::newRow("narrow display") << true << "k1" << false << QVariant() << 12
                                        << "Хлеб     200|Итого  1" + nbsp + "100|200|price";
    }
    // The Kazakh thanks is 25 letters: a 20-column display shows the short form whole, a 40-column one
    // the whole thanks.
    void kazakhThanksFitsTheWidth()
    {
        // lastChange stays 0, which is what leads to the thanks rather than to the change.
        DisplaySituation s = situation();
        s.texts = DisplayTexts::forLanguage("kk");
        s.hasLastSale = true;
        s.lastTotal = 500;
        s.width = 20;
        QCOMPARE(displayPlanFor(s).frame.l1, QString(6, ' ') + "Рахмет!");
        s.width = 40;
        // Trimmed because the 25 letters are centred in 40 columns, with 7 spaces in front.
        QCOMPARE(displayPlanFor(s).frame.l1.trimmed(), QString("Сатып алғаныңызға рахмет!"));
    }

    void frames()
    {
        QFETCH(bool, withLines);
        QFETCH(QString, selected);
        QFETCH(bool, paymentOpen);
        QFETCH(QVariant, lastSale);
        QFETCH(int, width);
        QFETCH(QString, frame);
        // The situation only views these lines, so the vector has to live until the last
        // displayPlanFor call of the slot.
        const std::vector<CartLine> lines { { "k1", "i1", "Хлеб", "шт", 200, 1, false },
            { "k2", "i2", "Молоко", "шт", 500, 2, false } };
        DisplaySituation s = situation(withLines ? std::span<const CartLine>(lines) : std::span<const CartLine>());
        s.selectedKey = selected;
        // The lines add up to 200 + 2 × 500 = 1200; the different 1100 shows that the total is
        // taken from this field and not summed from the cart.
        s.afterDiscount = 1100;
        s.paymentOpen = paymentOpen;
        s.width = width;
        if (lastSale.isValid()) {
            const QStringList parts = lastSale.toString().split('/');
            s.hasLastSale = true;
            s.lastTotal = parts[0].toDouble();
            s.lastChange = parts[1].toDouble();
        }
        // Outside a sale with change, a numeric display must get the same frame as a text one and
        // no follow-up, so the row's expectation serves both.
        for (bool led : { false, true }) {
            s.led = led;
            const DisplayPlan plan = displayPlanFor(s);
            if (led && s.hasLastSale && s.lastChange > 0 && !withLines)
                continue; // the numeric display's own case below
            QCOMPARE(frameText(plan.frame), frame);
            QVERIFY(!plan.then);
        }
    }

    void fractionalQuantity()
    {
        const std::vector<CartLine> lines { { "k1", "i1", "Қант", "кг", 250, 1.235, false } };
        DisplaySituation s = situation(lines);
        s.afterDiscount = 308.75;
        // The quantity keeps its three decimals, with a comma: 4 letters, 7 spaces and the 9
        // characters of "1,235x250" fill the 20 columns.
        QCOMPARE(displayPlanFor(s).frame.l1, QString("Қант       1,235x250"));
    }

    void numericDisplayShowsWhatWasHandedOverFirst()
    {
        DisplaySituation s = situation();
        s.led = true;
        s.hasLastSale = true;
        s.lastTotal = 1850;
        s.lastChange = 150;
        const DisplayPlan plan = displayPlanFor(s);
        QCOMPARE(plan.frame.amount, 2000.0);
        QCOMPARE(plan.frame.lamp, QString("collect"));
        QVERIFY(plan.then);
        QCOMPARE(plan.thenAfterMs, 2500);
        QCOMPARE(plan.then->amount, 150.0);
        QCOMPARE(plan.then->lamp, QString("change"));
        // The two frames differ in amount and lamp only; the text lines already show total and
        // change from the start.
        QCOMPARE(plan.then->l1, plan.frame.l1);
        QCOMPARE(plan.then->l2, plan.frame.l2);
    }

    void feedSwitchesToTheChangeAfterTwoAndAHalfSeconds()
    {
        // The feed holds a reference to the clock, so the clock is declared first and destroyed
        // last.
        ManualClock clock;
        DisplayFeed feed(clock);
        QSignalSpy changed(&feed, &DisplayFeed::frameChanged);
        DisplaySituation s = situation();
        s.led = true;
        s.hasLastSale = true;
        s.lastTotal = 1850;
        s.lastChange = 150;
        const DisplayPlan plan = displayPlanFor(s);
        feed.show(plan);
        QCOMPARE(feed.frame().amount, 2000.0);
        // One millisecond short of the 2500 in the plan. Had the repeated show below restarted the
        // timer, the single millisecond after it would not bring the change.
        clock.advance(2499);
        feed.show(plan); // worked out again for an unrelated reason: the timer keeps running
        QCOMPARE(feed.frame().amount, 2000.0);
        clock.advance(1);
        QCOMPARE(feed.frame().amount, 150.0);
        QCOMPARE(feed.frame().lamp, QString("change"));
        QCOMPARE(feed.frameMap().value("lamp").toString(), QString("change"));
        feed.show(plan); // the same situation does not bring the first frame back
        QCOMPARE(feed.frame().amount, 150.0);
        // One signal for the first frame and one for the switch; the two repeated calls emit none.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(clock.activeTimers(), 0);
    }

    void feedDropsTheTimerWhenTheFrameChangesEarlier()
    {
        ManualClock clock;
        DisplayFeed feed(clock);
        DisplaySituation s = situation();
        s.led = true;
        s.hasLastSale = true;
        s.lastTotal = 1850;
        s.lastChange = 150;
        feed.show(displayPlanFor(s));
        // Well inside the 2500 ms, so the follow-up is still pending when the next sale's first
        // line arrives.
        clock.advance(1000);
        const std::vector<CartLine> lines { { "k1", "i1", "Хлеб", "шт", 200, 1, false } };
        DisplaySituation next = situation(lines);
        next.afterDiscount = 200;
        next.led = true;
        feed.show(displayPlanFor(next));
        QCOMPARE(clock.activeTimers(), 0);
        // Goes far past the moment the dropped follow-up was due; a timer left alive would replace
        // the price with the change of 150.
        clock.advance(5000);
        QCOMPARE(feed.frame().lamp, QString("price"));
        QCOMPARE(feed.frame().amount, 200.0);
    }
};

// The tests need no window system, so a main without a GUI application is enough.
QTEST_GUILESS_MAIN(TestDisplayFrame)
#include "tst_displayframe.moc"
