// The canvas as an operation list: advances, wraps, alignment, pairs, rules, QR placement and the
// rendered height. Pixels are only looked at where a rule decides them (rules, QR modules).
#include "printing/qrcode.h"
#include "printing/receiptcanvas.h"
#include "printing/receiptfont.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <cstring>

using namespace kassa;

// Lets Align travel in a QVariant as a test data column, see textAlignment_data(). The macro has
// to stand outside any namespace and before the first use of the type.
Q_DECLARE_METATYPE(kassa::Align)

namespace {

// Throws std::bad_variant_access if the operation at i is not a text, so a test that reads a text
// here also checks the kind.
const TextOp &textAt(const ReceiptCanvas &canvas, qsizetype i)
{
    return std::get<TextOp>(canvas.ops().at(i));
}

} // namespace

// Coordinates are in dots from the top left corner of the paper. The x of a TextOp is an anchor:
// the left edge, the middle or the right edge of the text, depending on its alignment. Line
// heights in the expected values, such as 29 for size 22 and 34 for size 26, are those checked in
// paperAndAdvance().
class TestReceiptCanvas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paperAndAdvance()
    {
        QCOMPARE(paperDots(58), 384);
        QCOMPARE(paperDots(80), 576);
        QCOMPARE(paperDots(76), 576);
        // The advance is 1.3 times the size, rounded to whole dots: 22 gives 28.6 and so 29, 24
        // gives 31.2 and so 31.
        const QList<QPair<int, int>> advances { { 18, 23 }, { 20, 26 }, { 22, 29 }, { 24, 31 }, { 26, 34 }, { 28, 36 },
            { 30, 39 }, { 32, 42 }, { 36, 47 }, { 40, 52 }, { 5, 7 } /* 6.5 rounds up */ };
        for (const auto &[size, advance] : advances)
            QCOMPARE(lineAdvance(size), advance);
    }

    void fontCarriesReceiptLetters()
    {
        const QFontMetricsF metrics(receiptFont(24, false));
        // Going through single QChars is enough because each of these letters and signs is one
        // UTF-16 unit.
        for (const QChar ch : QStringLiteral("ӘәІіҢңҒғҮүҰұҚқӨөҺһЁё№₸×−·"))
            QVERIFY2(metrics.inFontUcs4(ch.unicode()), qPrintable(QString(ch)));
        QCOMPARE(receiptFontFamily(), QStringLiteral("DejaVu Sans"));
        // The condensed cut is the one measured, not a regular-width DejaVu Sans of the system.
        QFont regular(receiptFontFamily());
        // Both fonts are compared at 24 pixels. The receipt font has to be more than 5 % narrower,
        // which would fail if the family name alone picked the face.
        regular.setPixelSize(24);
        const QString sample = QStringLiteral("Кассир: Айгүл Серікқызы");
        QVERIFY(
            ReceiptCanvas::measure(sample, receiptFont(24, false)) < 0.95 * ReceiptCanvas::measure(sample, regular));
    }

    void wrapLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width"); // in widths of "М" at 24 dots
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("blank gives nothing") << "   \t " << 10.0 << QStringList {};
        QTest::newRow("runs of spaces collapse") << "ab   cd  " << 10.0 << QStringList { "ab cd" };
        QTest::newRow("leading spaces indent the line") << "   ab  cd" << 10.0 << QStringList { "   ab cd" };
        // The indent counts against the width on every line it is repeated on.
        QTest::newRow("a wrapped line keeps the indent") << "   ММ ММ" << 4.8 << QStringList { "   ММ", "   ММ" };
        QTest::newRow("so does a word broken between characters")
            << "  ММММ" << 3.5 << QStringList { "  ММ", "  ММ" };
        QTest::newRow("word moves to a new line") << "ММ ММ ММ" << 5.5 << QStringList { "ММ ММ", "ММ" };
        QTest::newRow("long word split between characters") << "ММММММ" << 2.5 << QStringList { "ММ", "ММ", "ММ" };
        // The long word does not fill the room left after the first "М" but starts on a line of
        // its own. Its last piece "ММ" then stays open, and " М" behind it would exceed 2.5, so
        // that word moves down too.
        QTest::newRow("fitting word after a long one starts fresh")
            << "М ММММММ М" << 2.5 << QStringList { "М", "ММ", "ММ", "ММ", "М" };
        // A line takes at least one character even if that is too wide; otherwise the split could
        // never move on.
        QTest::newRow("width below one character still keeps every character")
            << "МММ" << 0.5 << QStringList { "М", "М", "М" };
    }
    void wrapLines()
    {
        QFETCH(QString, text);
        QFETCH(double, width);
        QFETCH(QStringList, expected);
        const QFont font = receiptFont(24, false);
        const double em = ReceiptCanvas::measure(QStringLiteral("М"), font);
        // The extra hundredth of a dot keeps floating point rounding from turning an exact fit
        // into a wrap.
        QCOMPARE(ReceiptCanvas::wrapLines(text, font, width * em + 0.01), expected);
    }

    // The wrap agrees with a plain word-by-word walk (every candidate line measured) on random texts
    // and widths, white space of every kind included: its one-measure path for texts that fit must
    // not change a line.
    void wrapAgreesWithAPlainWalk()
    {
        const QFont font = receiptFont(24, false);
        const QFontMetricsF metrics(font);
        // The reference wrap. A word that does not fit closes the current line and is then laid
        // character by character from a fresh indent; a word that fits there simply stays whole.
        const auto walk = [&metrics](const QString &text, double maxWidth) {
            // Without the Unicode properties option \s matches ASCII white space only, so U+00A0
            // and U+2009 do not separate words here, although isSpace() below counts them in the
            // indent.
            static const QRegularExpression whitespace(QStringLiteral("\\s+"));
            qsizetype lead = 0;
            while (lead < text.size() && text.at(lead).isSpace())
                ++lead;
            // Each leading white space character becomes one plain space, a tab or a line feed
            // too.
            const QString indent(lead, QLatin1Char(' '));
            QStringList lines;
            QString current;
            for (const QString &word : text.split(whitespace, Qt::SkipEmptyParts)) {
                const QString candidate = current.isEmpty() ? indent + word : current + QLatin1Char(' ') + word;
                if (metrics.horizontalAdvance(candidate) <= maxWidth) {
                    current = candidate;
                    continue;
                }
                if (!current.isEmpty())
                    lines.append(current);
                current = indent;
                for (const QChar ch : word) {
                    // The size check lets the first character after the indent through at any
                    // width, so no line consists of the indent alone. For "ММММММ" at 2.5 the
                    // third "М" is too wide, and "ММ" is closed.
                    if (current.size() > lead && metrics.horizontalAdvance(current + ch) > maxWidth) {
                        lines.append(current);
                        current = indent;
                    }
                    current += ch;
                }
            }
            // Empty only if the text had no words; a blank text therefore gives no lines at all.
            if (!current.isEmpty())
                lines.append(current);
            return lines;
        };
        // The fixed seed repeats the same texts and widths on every run, so a failing round can be
        // reproduced.
        QRandomGenerator rng(20261217);
        // Pairs such as "AV" and "To" are kerned, so a line's width is not the sum of its
        // characters' widths.
        const QString alphabet = QStringLiteral("МиіAVTo.,1 \t\n\u00a0\u2009ққ");
        for (int round = 0; round < 2000; ++round) {
            QString text;
            for (int i = rng.bounded(0, 40); i > 0; --i)
                text.append(alphabet.at(rng.bounded(alphabet.size())));
            // From 5 up to 400 dots: the low end is narrower than one "М", the high end takes many
            // of the texts on one line.
            const double width = 5 + rng.bounded(395.0);
            QCOMPARE(ReceiptCanvas::wrapLines(text, font, width), walk(text, width));
        }
    }

    // Drawing places the glyphs layout shaped; the dots are the ones drawing each line's text
    // afresh gives, with lines wrapped, centred and right-aligned by the font metrics' advances.
    void drawsWhatDrawingTheTextDraws()
    {
        ReceiptCanvas canvas(576);
        // The texts bring in kerning, possible ligatures, leading and no-break spaces and a blank
        // text, where shaping once and drawing afresh could differ.
        const QString texts[] = { QStringLiteral("ТОО «Kelbora» БИН 123456789012"), QStringLiteral("Қант Ақ 1 кг №5"),
            QStringLiteral("  2 × 1\u00a0250,50 = 2\u00a0501 ₸"), QStringLiteral("AVATAR Type WAVE fi ffl"),
            QStringLiteral("ИТОГО"), QStringLiteral(" ") };
        int n = 0;
        for (const QString &text : texts) {
            for (const int size : { 20, 24, 32 }) {
                // Three sizes per text make n % 3 the same for a given size in every text, so a
                // size keeps its alignment. The weight flips from text to text, and the pair takes
                // the opposite one.
                const bool bold = n % 2;
                canvas.text(text, { size, bold, Align(n++ % 3) });
                canvas.pair(text, QStringLiteral("1\u00a0250 ₸"), { size, !bold });
            }
        }
        // Long texts wrap where the font metrics' advances wrap them.
        const QString longText = QStringLiteral("Шоколад Қазақстан горький 70% 100 г, AVATAR WAVE ").repeated(4);
        for (const int size : { 20, 32 }) {
            // The operations from this index on belong to the long text alone.
            const qsizetype before = canvas.ops().size();
            canvas.text(longText, { size, true });
            QStringList lines;
            for (qsizetype i = before; i < canvas.ops().size(); ++i)
                lines.append(std::get<TextOp>(canvas.ops().at(i)).text);
            QCOMPARE(lines, ReceiptCanvas::wrapLines(longText, receiptFont(size, true), 576));
        }
        // These two must stay the last operations: the row limit below finds the rule as the last
        // but one.
        canvas.sep().qr(QStringLiteral("https://kelbora.kz/r/1"), 160);
        const QImage drawn = canvas.render(QImage::Format_Grayscale8);

        QImage plain(drawn.size(), QImage::Format_Grayscale8);
        // A new QImage has undefined contents, so the background has to be filled before drawing.
        plain.fill(Qt::white);
        {
            // The painter lives in a block of its own so that it has finished before the image is
            // read.
            QPainter painter(&plain);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setPen(Qt::black);
            for (const CanvasOp &op : canvas.ops()) {
                const auto *text = std::get_if<TextOp>(&op);
                if (!text)
                    continue;
                const QFont font = receiptFont(text->size, text->bold);
                const QFontMetricsF metrics(font);
                const double width = metrics.horizontalAdvance(text->text);
                const double left = text->align == Align::Left ? text->x
                    : text->align == Align::Center             ? text->x - width / 2
                                                               : text->x - width;
                // drawText() takes the baseline. Ascent and descent are scaled to fill the size
                // together: with an ascent of 18 and a descent of 6, size 20 puts the baseline 20
                // × 18 / 24 = 15 dots below the line's top.
                const double ascent = text->size * metrics.ascent() / (metrics.ascent() + metrics.descent());
                painter.setFont(font);
                painter.drawText(QPointF(left, text->y + ascent), text->text);
            }
        }
        // Rules and the QR code are the canvas's own: compare the text rows above them.
        const int textRows = int(std::get<LineOp>(canvas.ops().at(canvas.ops().size() - 2)).y) - 2;
        // Grayscale8 has one byte per dot, so width() bytes are the whole row; padding at the end
        // of a scan line stays out of the comparison.
        for (int y = 0; y < textRows; ++y)
            QVERIFY2(std::memcmp(drawn.constScanLine(y), plain.constScanLine(y), size_t(drawn.width())) == 0,
                qPrintable(QStringLiteral("row %1 differs").arg(y)));
    }

    void textAlignment_data()
    {
        QTest::addColumn<Align>("align");
        QTest::addColumn<double>("x");
        QTest::newRow("left") << Align::Left << 0.0;
        QTest::newRow("center") << Align::Center << 192.0;
        QTest::newRow("right") << Align::Right << 384.0;
    }
    void textAlignment()
    {
        QFETCH(Align, align);
        QFETCH(double, x);
        ReceiptCanvas canvas(384);
        // The gap makes y differ from 0, so an operation that ignored the current position would
        // be noticed.
        canvas.gap(5).text(QStringLiteral("Кассир: Айгүл"), { 22, true, align });
        QCOMPARE(canvas.ops().size(), 1);
        QCOMPARE(textAt(canvas, 0), (TextOp { "Кассир: Айгүл", x, 5, 22, true, align }));
        QCOMPARE(canvas.y(), 5 + 29.0);
    }

    void wrappedTextAdvancesPerLine()
    {
        ReceiptCanvas canvas(384);
        const QString longName = QStringLiteral("Молоко «Айналайын» ультрапастеризованное 3,2 % 1 л, тетрапак");
        canvas.text(longName, { 26 });
        const qsizetype lines = canvas.ops().size();
        // With a single line the checks of the advance below would prove nothing.
        QVERIFY(lines >= 2);
        for (qsizetype i = 0; i < lines; ++i) {
            QCOMPARE(textAt(canvas, i).y, 34.0 * i);
            QVERIFY(ReceiptCanvas::measure(textAt(canvas, i).text, receiptFont(26, false)) <= 384);
        }
        QCOMPARE(canvas.y(), 34.0 * lines);
    }

    void blankTextAddsNothing()
    {
        ReceiptCanvas canvas(576);
        // A pair with an empty left text drops its right text as well.
        canvas.text(QStringLiteral("    ")).pair(QString(), QStringLiteral("100"));
        QVERIFY(canvas.ops().isEmpty());
        QCOMPARE(canvas.y(), 0.0);
    }

    void pairPutsRightOnLastLeftLine()
    {
        ReceiptCanvas canvas(384);
        const QFont font = receiptFont(22, false);
        const QString right = QStringLiteral("12 345,5");
        const QString left = QStringLiteral("Очень длинное название товара, которое не помещается в одну строку");
        // The right text is measured first; the left one wraps in what remains after a gap of 12
        // dots. The right operation comes last in the list but shares the y of the last left line:
        // with three left lines it is at 58, and the canvas ends at 87.
        canvas.pair(left, right, { 22 });
        const QStringList expected
            = ReceiptCanvas::wrapLines(left, font, 384 - ReceiptCanvas::measure(right, font) - 12);
        QVERIFY(expected.size() >= 2);
        QCOMPARE(canvas.ops().size(), expected.size() + 1);
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(textAt(canvas, i), (TextOp { expected.at(i), 0, 29.0 * i, 22, false, Align::Left }));
        QCOMPARE(textAt(canvas, expected.size()),
            (TextOp { right, 384, 29.0 * (expected.size() - 1), 22, false, Align::Right }));
        QCOMPARE(canvas.y(), 29.0 * expected.size());
    }

    void pairWithRightWiderThanPaperWrapsLeftPerCharacter()
    {
        ReceiptCanvas canvas(384);
        // Forty digits leave the left text a width below zero, so "ИТОГО" takes five lines of one
        // letter, and the right text lands on the fifth, at 4 × 29 = 116.
        canvas.pair(QStringLiteral("ИТОГО"), QString(40, QLatin1Char('8')), { 22 });
        QCOMPARE(canvas.ops().size(), 5 + 1);
        QCOMPARE(textAt(canvas, 0).text, QStringLiteral("И"));
        QCOMPARE(textAt(canvas, 4).text, QStringLiteral("О"));
        QCOMPARE(textAt(canvas, 5).y, 4 * 29.0);
    }

    void rulesGapsAndQr()
    {
        ReceiptCanvas canvas(384);
        // A rule lies 6 dots below the current position and takes 16 in all, so the second is at
        // 16 + 8 + 6 = 30 and the code starts at 40. Its x is (384 − 220) / 2 = 82, and it takes 6
        // dots more than its size.
        canvas.sep().gap(8).sep(false).qr(QStringLiteral("https://x.example/checkview/1"), 220);
        QCOMPARE(canvas.ops().size(), 3);
        QCOMPARE(std::get<LineOp>(canvas.ops().at(0)), (LineOp { 6, true }));
        QCOMPARE(std::get<LineOp>(canvas.ops().at(1)), (LineOp { 16 + 8 + 6, false }));
        QCOMPARE(std::get<QrOp>(canvas.ops().at(2)), (QrOp { 82, 40, 220, "https://x.example/checkview/1" }));
        QCOMPARE(canvas.y(), 40 + 226.0);
    }

    void qrVersionAndPlacement()
    {
        // 30 ASCII characters at level M need version 3: 29 modules, 7 dots each in a 220-dot box.
        const QString text = QStringLiteral("https://kassa.example/cv/12345");
        QCOMPARE(text.size(), 30);
        const QrSymbol symbol = encodeQr(text);
        QCOMPARE(symbol.size, 29);
        // 220 / 29 gives whole modules of 7 dots, 203 in all; the 17 left over are halved into the
        // margins of 8.5.
        const QrPlacement place = placeQr(82, 10, 220, symbol.size);
        QCOMPARE(place.module, 7);
        QCOMPARE(place.left, 91); // 82 + 8.5, half rounded up
        QCOMPARE(place.top, 19);
        QCOMPARE(placeQr(0, 0, 20, 29).module, 1); // never below one dot

        // The finder pattern's corner module is drawn where the placement says, with white margin.
        ReceiptCanvas canvas(384);
        // The gap of 10 and the centred box at 82 repeat the arguments given to placeQr() above,
        // so its result applies to this image.
        canvas.gap(10).qr(text, 220);
        const QImage image = canvas.render();
        QCOMPARE(image.pixel(91, 19), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(90, 19), qRgb(255, 255, 255));
        // 91 + 203 = 294 is the first column to the right of the symbol.
        QCOMPARE(image.pixel(91 + 7 * 29, 19), qRgb(255, 255, 255));
    }

    void renderSizeAndRules()
    {
        ReceiptCanvas empty(576);
        // Rendering adds 4 dots below the last position, so an empty canvas still gives an image.
        QCOMPARE(empty.render().size(), QSize(576, 4));
        QCOMPARE(empty.render().pixel(0, 0), qRgb(255, 255, 255));

        ReceiptCanvas canvas(384);
        // The half dot checks the rounding up of the height. It also puts row 6 wholly inside the
        // stroke, which spans 5.5 to 7.5, so edge smoothing cannot affect the colours read below.
        canvas.gap(0.5).sep(true);
        const QImage image = canvas.render();
        QCOMPARE(image.height(), 21); // ceil(16.5 + 4)
        // Dashes of 8 dots with 6 blank, a 2-dot stroke centred on the rule's y (6.5).
        QCOMPARE(image.pixel(0, 6), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(7, 6), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(8, 6), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(14, 6), qRgb(0, 0, 0));
    }

    void textIsDrawnFromTheTopOfItsLine()
    {
        ReceiptCanvas canvas(384);
        canvas.gap(40).text(QStringLiteral("ЖЖЖ"), { 30, true, Align::Center });
        const QImage image = canvas.render();
        // Starting values outside the image: if nothing dark is found, top stays -1 and the check
        // below fails.
        int top = -1, bottom = -1, left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        // Size 30 advances by 39 dots, so the ink has to stay within rows 40 to 78.
        QVERIFY2(top >= 40 && bottom < 40 + 39, qPrintable(QStringLiteral("%1..%2").arg(top).arg(bottom)));
        // The two dots allow for integer division and for uneven space at the sides of the glyphs.
        QVERIFY(std::abs((left + right) / 2 - 192) <= 2);
    }
};

int main(int argc, char *argv[])
{
    // Has to exist before the first receiptFont() call, which loads the embedded font and needs
    // it.
    QGuiApplication app(argc, argv);
    TestReceiptCanvas test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_receiptcanvas.moc"
