// The four documents as operation lists: what is printed, in which order, size, weight and
// alignment, and which lines appear only under their condition.
#include "core/time/timestamps.h"
#include "printing/receiptfont.h"
#include "printing/receiptlayouts.h"
#include "printing/tests/samplerecords.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QTest>

using namespace kassa;

namespace {

// Amounts group thousands with a no-break space, so expected strings are built with nb. An
// ordinary space looks the same in a failure message but compares unequal.
const QString nb(QChar(0x00A0));

// One line per operation: "T 26 b c Text" (bold, centred/right), "R dashed", "R solid", "Q 260 text".
QStringList script(const ReceiptCanvas &canvas)
{
    QStringList lines;
    for (const CanvasOp &op : canvas.ops()) {
        // get_if returns null when the operation holds another alternative, so the chain falls
        // through from text to rule to QR.
        if (const auto *text = std::get_if<TextOp>(&op)) {
            QString head = QStringLiteral("T %1").arg(text->size);
            if (text->bold)
                head += QStringLiteral(" b");
            if (text->align == Align::Center)
                head += QStringLiteral(" c");
            // A two-column row is two operations, the label and then a right-aligned value. The
            // value is joined to the line before it, so "Наличные" followed by "1 000" reads "T 26
            // Наличные | 1 000". A right-aligned text therefore needs an operation before it, and
            // its own size and weight do not show in the script.
            if (text->align == Align::Right)
                lines.last() += QStringLiteral(" | ") + text->text;
            else
                lines.append(head + QLatin1Char(' ') + text->text);
        } else if (const auto *rule = std::get_if<LineOp>(&op)) {
            lines.append(rule->dashed ? QStringLiteral("R dashed") : QStringLiteral("R solid"));
        } else {
            // std::get throws if the operation is neither text, rule nor QR, so a new kind of
            // operation needs its own branch above.
            const auto &qr = std::get<QrOp>(op);
            lines.append(QStringLiteral("Q %1 %2").arg(qr.size).arg(qr.text));
        }
    }
    return lines;
}

// Sets just the paper width and language; the other settings keep their defaults.
AppSettings settings(int paper, const QString &lang = QStringLiteral("ru"))
{
    AppSettings s;
    s.paperWidth = paper;
    s.lang = lang;
    return s;
}

// Takes JSON rather than a Receipt, so every sale laid out through here also passes through
// Receipt::fromJson. By default it is an 80 mm original without a QR text.
QStringList sale(const QJsonObject &receipt, const ReceiptShopInfo &shop = samples::shop(), int paper = 80,
    bool copy = false, const QString &qr = {})
{
    return script(layoutSaleReceipt(Receipt::fromJson(receipt), shop, settings(paper), QStringLiteral("ru"), qr, copy));
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name. The helpers at the bottom are plain private functions so that they are
// not run as tests. The class is declared in a .cpp file, which is why the moc output is included
// at the end.
class TestReceiptLayouts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void saleReceiptInOrder()
    {
        // Copy mark and QR text are both given, so the two optional parts appear in the same full
        // script.
        const QStringList actual
            = sale(samples::saleReceipt(), samples::shop(), 80, true, "https://k.example/checkview/u1");
        // "Товары" is the total plus the discount, 1 836,95 + 96,68 = 1 933,63, and not the sum of
        // the printed lines, 500 + 640 + 1 116,95 = 2 256,95. The payments add up to the total, 1
        // 000 + 836,95, and the change is 2 000 − 1 000. Negative amounts carry the typographic
        // minus, not a hyphen.
        const QStringList expected {
            "T 36 b c Дүкен «Ақбота»",
            "T 24 c Алматы, Абай даңғылы 150, 12-пәтер",
            "T 24 c Касса №2",
            "T 24 c БСН 123456789012",
            "T 24 c Қош келдіңіз!",
            "T 26 b c КОПИЯ ЧЕКА",
            "R dashed",
            "T 26 Чек №1042 | 14.03.2026 " + QTime(9, 5).toString("hh:mm"),
            "T 26 Кассир: Айгүл Серікқызы",
            "T 26 Клиент: Ерлан Нұрланұлы",
            "T 26 Продавец: Дана",
            "R dashed",
            "T 26 b 1. Нан бидай ұнынан, 500 г",
            "T 26    2 шт × 250 | 500",
            "T 26 b 2. Сүт «Айналайын» 3,2 % 1 л",
            "T 26    1 шт × 640 | 640",
            "T 26 b 3. Алма Апорт",
            "T 26    1,255 кг × 890 | 1" + nb + "116,95",
            "R solid",
            "T 26 Товары | 1" + nb + "933,63",
            "T 26 Скидка по карте 5% | −96,68",
            "T 40 b ИТОГО | 1" + nb + "836,95 ₸",
            "T 26 Наличные | 1" + nb + "000",
            "T 26    Получено | 2" + nb + "000",
            "T 26    Сдача | 1" + nb + "000",
            "T 26 Карта | 836,95",
            "T 22    Kaspi · 4400 **** **** 1234",
            "T 22    RRN: 412345678901",
            "T 26 Начислено бонусов | +18,37",
            "R dashed",
            "T 26 c Спасибо за покупку!",
            "Q 260 https://k.example/checkview/u1",
            "T 22 c Электронный чек",
        };
        // The time is local: compare the receipt-time line through the same formatter.
        QStringList fixed = expected;
        // Index 7 is the receipt number line, after five heading lines, the copy mark and a rule.
        // Adding or removing an expected line above it means changing this index, or the wrong
        // line is replaced.
        fixed[7] = "T 26 Чек №1042 | " + formatReceiptTimeForTest();
        QCOMPARE(actual, fixed);
    }

    void saleConditionalLines_data()
    {
        QTest::addColumn<QJsonObject>("receipt");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // A missing discount and a discount of 0 are separate rows because both must leave out the
        // subtotal lines.
        QJsonObject noDiscount = samples::saleReceipt();
        noDiscount.remove("discount");
        QJsonObject zeroDiscount = samples::saleReceipt();
        zeroDiscount["discount"] = 0;
        QJsonObject exactCash = samples::saleReceipt();
        exactCash["payments"]
            = QJsonArray { QJsonObject { { "method", "cash" }, { "amount", 1000 }, { "tendered", 1000 } } };
        // The goods line must come out as 1 350 + 150 = 1 500. The label still says 5% although
        // 150 is a tenth of 1 500: the percentage is not worked out from the amounts.
        QJsonObject discount150 = samples::saleReceipt();
        discount150["discount"] = 150;
        discount150["total"] = 1350;
        // The terminal name is kept here, so the missing terminal line is due to the manual flag
        // and not to missing data.
        QJsonObject manual = samples::saleReceipt();
        manual["payments"] = QJsonArray { QJsonObject { { "method", "card" }, { "amount", 1836.95 },
            { "terminal",
                QJsonObject { { "terminalName", "Kaspi" }, { "method", "card" }, { "manual", true },
                    { "approvedByName", "Бауыржан" } } } } };
        // A mask is supplied on purpose: the row shows that the method "qr" takes precedence over
        // it.
        QJsonObject qrPay = samples::saleReceipt();
        qrPay["payments"] = QJsonArray { QJsonObject { { "method", "card" }, { "amount", 1836.95 },
            { "terminal", QJsonObject { { "terminalName", "Kaspi" }, { "method", "qr" }, { "cardMask", "x" } } } } };
        QJsonObject bare = samples::saleReceipt();
        for (const char *field : { "customer", "seller", "bonusAccrued", "card" })
            bare.remove(field);
        // The key removed by the loop is put back as 0, so the row checks that a zero bonus prints
        // nothing, as distinct from a missing one.
        bare["bonusAccrued"] = 0;

        QTest::newRow("no discount: no subtotal lines")
            << noDiscount << "" << QStringList {} << QStringList { "Товары", "Скидка по карте" };
        QTest::newRow("zero discount: no subtotal lines")
            << zeroDiscount << "" << QStringList {} << QStringList { "Товары", "Скидка по карте" };
        QTest::newRow("discount 150 of 1 350")
            << discount150 << "" << QStringList { "T 26 Товары | 1" + nb + "500", "T 26 Скидка по карте 5% | −150" }
            << QStringList {};
        QTest::newRow("cash tendered exactly: no change lines")
            << exactCash << "" << QStringList { "T 26 Наличные | 1" + nb + "000" }
            << QStringList { "Получено", "Сдача" };
        QTest::newRow("manual card: approver, no terminal line")
            << manual << "" << QStringList { "T 22    Без ответа терминала, подтвердил: Бауыржан" }
            << QStringList { "Kaspi ·", "RRN" };
        QTest::newRow("QR payment shows QR, not the mask")
            << qrPay << "" << QStringList { "T 22    Kaspi · QR" } << QStringList { "RRN" };
        QTest::newRow("no customer, seller, bonus")
            << bare << "" << QStringList {} << QStringList { "Клиент:", "Продавец:", "Начислено бонусов" };
        // A footer of nothing but spaces and line breaks counts as blank.
        QTest::newRow("blank footer gives the default")
            << samples::saleReceipt() << " \n\n  " << QStringList { "T 26 c Спасибо за покупку!" } << QStringList {};
        // Each footer line is trimmed and becomes a centred text of its own. The indented second
        // line would not match if its spaces were kept.
        QTest::newRow("two footer lines replace the default")
            << samples::saleReceipt() << "Рахмет!\n  Келесі жолы күтеміз  "
            << QStringList { "T 26 c Рахмет!", "T 26 c Келесі жолы күтеміз" } << QStringList { "Спасибо за покупку" };
    }
    void saleConditionalLines()
    {
        QFETCH(QJsonObject, receipt);
        QFETCH(QString, footer);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        ReceiptShopInfo shop = samples::shop();
        shop.footer = footer;
        const QStringList actual = sale(receipt, shop);
        // Expected lines must match a whole script line, size and weight included, while unwanted
        // texts are searched as fragments of the joined script, so they are found in whatever
        // style they might be printed.
        for (const QString &line : present)
            QVERIFY2(actual.contains(line), qPrintable(line + "\n" + actual.join('\n')));
        for (const QString &text : absent)
            QVERIFY2(!actual.join('\n').contains(text), qPrintable(text));
    }

    void copyMarkOnlyOnReprint()
    {
        const QStringList original = sale(samples::saleReceipt());
        QVERIFY(!original.join('\n').contains("КОПИЯ"));
        QVERIFY(!original.join('\n').contains("Q "));
        // The two layouts differ in the copy flag alone, so the difference between their end
        // positions is exactly the height the mark takes, 4 + 29 = 33.
        const ReceiptCanvas copy = layoutSaleReceipt(
            Receipt::fromJson(samples::saleReceipt()), samples::shop(), settings(58), "ru", QString(), true);
        const ReceiptCanvas plain = layoutSaleReceipt(
            Receipt::fromJson(samples::saleReceipt()), samples::shop(), settings(58), "ru", QString(), false);
        QCOMPARE(copy.y() - plain.y(), 4.0 + 29); // the gap and one line of size B
    }

    void paperSizes_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("qr");
        QTest::addColumn<int>("width");
        QTest::newRow("58 mm") << 58 << "T 30 b c Дүкен «Ақбота»"
                               << "Q 220 https://q" << 384;
        QTest::newRow("80 mm") << 80 << "T 36 b c Дүкен «Ақбота»"
                               << "Q 260 https://q" << 576;
    }
    void paperSizes()
    {
        QFETCH(int, paper);
        QFETCH(QString, title);
        QFETCH(QString, qr);
        QFETCH(int, width);
        const ReceiptCanvas canvas = layoutSaleReceipt(
            Receipt::fromJson(samples::saleReceipt()), samples::shop(), settings(paper), "ru", "https://q", false);
        QCOMPARE(canvas.width(), width);
        // The shop name has to be the very first operation, and its size follows the paper: 30 on
        // 58 mm, 36 on 80 mm.
        QCOMPARE(script(canvas).first(), title);
        QVERIFY(script(canvas).contains(qr));
    }

    void emptyShopNameLeavesNoSpace()
    {
        ReceiptShopInfo shop;
        const ReceiptCanvas canvas
            = layoutSaleReceipt(Receipt::fromJson(samples::saleReceipt()), shop, settings(80), "ru", QString(), false);
        // With a shop left as constructed, the first operation must already be the rule; std::get
        // throws if a heading text comes before it. The position check catches an empty line that
        // prints nothing but still moves the rule down.
        QCOMPARE(std::get<LineOp>(canvas.ops().first()).y, 6.0);
    }

    void refundReceipt()
    {
        const QStringList actual = script(layoutRefundReceipt(
            Refund::fromJson(samples::refund()), samples::shop(), settings(58), QStringLiteral("ru")));
        // The list is put together in pieces because the number of address lines depends on how
        // the font wraps at 384 dots. With the same shop as the sale receipt, the refund slip
        // prints neither the БСН line nor the greeting.
        QStringList expected { "T 30 b c Дүкен «Ақбота»" };
        expected += wrapped(20, false, true, "Алматы, Абай даңғылы 150, 12-пәтер", 384);
        expected += QStringList {
            "T 20 c Касса №2",
            "T 24 b c ЧЕК ВОЗВРАТА",
            "R dashed",
            "T 22 Возврат №7 | " + formatReceiptTime("2026-03-14T10:30:00.000Z"),
            "T 22 по чеку №1042",
            "T 22 Кассир: Айгүл Серікқызы",
            "T 22 Разрешил: Бауыржан",
            "R dashed",
            "T 22 b 1. Нан бидай ұнынан, 500 г",
            "T 22    1 шт × 250 | 250",
            "R solid",
            "T 32 b ВОЗВРАЩЕНО | 250 ₸",
            "T 22 Карта | 250",
            "T 18    Halyk · Карта",
            "T 18    RRN: 998877",
            "T 18    Вернул на терминале вручную",
            "T 20 Подпись: ____________",
        };
        QCOMPARE(actual, expected);
    }

    // A refund of a discounted sale: the lines at their prices, then the goods and the discount's
    // share, so the slip adds up to what went back.
    void refundReceiptOfADiscountedSale()
    {
        Refund refund = Refund::fromJson(samples::refund());
        // The refunded line stays at 250 while 225 goes back, so the discount's share is 250 − 225
        // = 25. When both are equal, as in refundReceipt, the goods and discount lines do not
        // appear.
        refund.total = 225;
        const QStringList actual
            = script(layoutRefundReceipt(refund, samples::shop(), settings(58), QStringLiteral("ru")));
        const qsizetype goods = actual.indexOf("T 22 Товары | 250");
        // indexOf gives -1 for a missing line, so this fails when the goods line is absent as well
        // as when it comes too early.
        QVERIFY2(goods > actual.indexOf("T 22    1 шт × 250 | 250"), qPrintable(actual.join('\n')));
        // value() returns an empty string past the end of the list, so a short script fails the
        // comparison instead of asserting on the index.
        QCOMPARE(actual.value(goods + 1), QString("T 22 Скидка | −25"));
        QCOMPARE(actual.value(goods + 2), QString("T 32 b ВОЗВРАЩЕНО | 225 ₸"));
    }

    void shiftReport()
    {
        // The settings say "ru" and the argument "kk", and the report comes out in Kazakh: the
        // argument decides the language of the document.
        const QStringList actual
            = script(layoutSessionReport(samples::shiftReport(), samples::shop(), settings(80), QStringLiteral("kk")));
        // The total is cash, card and debt, 200 000 + 200 500,5 + 12 000 = 412 500,5, with the
        // refunds of 4 500 not taken off. The drawer is opening sum, cash sales and money put in,
        // less money taken out and cash refunds: 20 000 + 200 000 + 5 000 − 7 000 − 3 000 = 215
        // 000.
        const QStringList expected {
            "T 36 b c Дүкен «Ақбота»",
            "T 24 c Касса №2",
            "T 28 b c АУЫСЫМ ЕСЕБІ",
            "R dashed",
            "T 26 Кассир: Айгүл Серікқызы",
            "T 26 Басы | " + formatReceiptTime("2026-03-14T03:00:00.000Z"),
            "T 26 Соңы | " + formatReceiptTime("2026-03-14T15:00:00.000Z"),
            "R dashed",
            "T 26 Чектер | 87",
            "T 26 Қолма-қол | 200" + nb + "000",
            "T 26 Карта | 200" + nb + "500,5",
            "T 26 Қарызға | 12" + nb + "000",
            "T 26 Қайтарулар (3) | −4" + nb + "500",
            "R solid",
            "T 40 b ЖИЫНЫ | 412" + nb + "500,5 ₸",
            "R dashed",
            "T 24 Касса жәшігі · " + formatReceiptTime("2026-03-14T02:55:00.000Z") + " бастап",
            "T 26 Бастапқы сома | 20" + nb + "000",
            "T 26 Қолма-қол сатылымдар | 200" + nb + "000",
            "T 26 Салынды | 5" + nb + "000",
            "T 26 Алынды | −7" + nb + "000",
            "T 26 Қолма-қол қайтарулар | −3" + nb + "000",
            "T 26 b Жәшікте болуы керек | 215" + nb + "000 ₸",
            "T 24 Қолы: ____________",
        };
        QCOMPARE(actual, expected);

        // The same shift without refunds, debt and drawer: their lines must vanish rather than
        // print as zero.
        ShiftReport quiet = samples::shiftReport();
        quiet.refunds = 0;
        quiet.debt = 0;
        quiet.drawer.reset();
        const QString text
            = script(layoutSessionReport(quiet, samples::shop(), settings(80), QStringLiteral("ru"))).join('\n');
        QVERIFY(!text.contains("Возвраты"));
        QVERIFY(!text.contains("В долг"));
        QVERIFY(!text.contains("Должно быть"));
        QVERIFY(!text.contains("Внесено"));
        // The full report has three dashed rules; the third introduces the drawer section and must
        // go with it.
        QCOMPARE(text.count("R dashed"), 2);
    }

    void testPage_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("tape");
        QTest::newRow("58 mm, Kazakh") << 58 << "kk"
                                       << "T 26 c Сынақ басып шығару"
                                       << "T 22 Таспа | 58 mm / 384 px";
        QTest::newRow("80 mm, Russian") << 80 << "ru"
                                        << "T 26 c Тестовая печать"
                                        << "T 22 Лента | 80 mm / 576 px";
    }
    void testPage()
    {
        // The test page has no language argument, so title and tape line take their language from
        // the settings.
        QFETCH(int, paper);
        QFETCH(QString, lang);
        QFETCH(QString, title);
        QFETCH(QString, tape);
        const QStringList actual = script(layoutTestPrint(settings(paper, lang), "https://kelbora.example"));
        const int width = paperDots(paper);
        // Text and QR sizes are the same on both papers, unlike on the receipts. Just the wrapping
        // width and the tape line change.
        QStringList expected { "T 36 b c Kelbora Касса", title, "R dashed" };
        expected += wrapped(28, true, false, "Әә Іі Ңң Ғғ Үү Ұұ Ққ Өө Һһ", width);
        expected += wrapped(22, false, false, "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", width);
        expected += wrapped(22, false, false, "абвгдеёжзийклмнопрстуфхцчшщъыьэюя", width);
        expected += QStringList { "T 26 № 1234567890 ₸", "R dashed", tape, "Q 200 https://kelbora.example" };
        QCOMPARE(actual, expected);
    }

private:
    static QString formatReceiptTimeForTest() { return formatReceiptTime("2026-03-14T09:05:00.000Z"); }
    // Inside the class this name hides the library function, so the kassa:: qualifier is needed;
    // without it the helper would call itself forever.
    static QString formatReceiptTime(const QString &iso) { return kassa::formatReceiptTime(iso); }
    // The script lines of a text wrapped as the canvas wraps it (wrapping itself is tested with the canvas).
    static QStringList wrapped(int size, bool bold, bool centre, const QString &text, int width)
    {
        // The head must be spelled as script() spells it, bold before centred, or wrapped lines
        // would not match.
        QString head = QStringLiteral("T %1").arg(size) + (bold ? " b" : "") + (centre ? " c" : "");
        QStringList lines;
        // Font and width must be those the layout uses for this text, otherwise the lines break at
        // other words.
        for (const QString &line : ReceiptCanvas::wrapLines(text, receiptFont(size, bold), width))
            lines.append(head + ' ' + line);
        return lines;
    }
};

int main(int argc, char *argv[])
{
    // Measuring text for wrapping needs Qt's font system, so the application object is created
    // before any test runs.
    QGuiApplication app(argc, argv);
    TestReceiptLayouts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_receiptlayouts.moc"
