// The printer byte stream byte for byte: job frame, band headers, bit order and the threshold, and
// the drawer pulse; a rendered receipt read back by the virtual printer's decoder is the same image.
#include "printing/escpos.h"
#include "printing/receiptcanvas.h"
#include "tools/virtualprinter/escposdecoder.h"

#include <QGuiApplication>
#include <QTest>

using namespace kassa;

namespace {

// ESC @ resets the printer and ESC a 1 centres what follows. Lengths are explicit here and below
// because kTail ends in a zero byte that a C string would drop.
const QByteArray kHead("\x1B\x40\x1B\x61\x01", 5);
// ESC d 4 feeds four lines, then GS V 66 0 cuts the paper.
const QByteArray kTail("\x1B\x64\x04\x1D\x56\x42\x00", 7);

QImage whiteImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// GS v 0 in normal mode, then the row width in bytes and the number of rows, each as two bytes
// with the low one first: 576 dots are 72 bytes, 48 00, and 255 rows are ff 00.
QByteArray bandHeader(int rowBytes, int rows)
{
    return QByteArray("\x1D\x76\x30\x00", 4) + char(rowBytes & 0xFF) + char(rowBytes >> 8) + char(rows & 0xFF)
        + char(rows >> 8);
}

} // namespace

// Most tests compare the output of toPrinterBytes with bytes worked out by hand; others compare
// two ways to the same job, or read a job back with decodeEscPos. Images are made in memory, so no
// printer is needed.
class TestEscPos : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bands_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<int>>("bandRows");
        QTest::newRow("empty document, 4 rows") << 576 << 4 << QList<int> { 4 };
        QTest::newRow("exactly 255 rows is one band") << 384 << 255 << QList<int> { 255 };
        QTest::newRow("256 rows are 255 + 1") << 384 << 256 << QList<int> { 255, 1 };
        // A band holds at most 255 rows, so 600 rows split into 255 + 255 + 90.
        QTest::newRow("600 rows at 576 dots") << 576 << 600 << QList<int> { 255, 255, 90 };
        QTest::newRow("width not a multiple of 8") << 10 << 3 << QList<int> { 3 };
    }
    void bands()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QList<int>, bandRows);
        // Rounds up to whole bytes: 10 dots take 2. A white dot is a 0 bit, so a white band is all
        // zero bytes.
        const int rowBytes = (width + 7) / 8;
        QByteArray expected = kHead;
        for (int rows : bandRows)
            expected += bandHeader(rowBytes, rows) + QByteArray(rowBytes * rows, '\0');
        expected += kTail;
        QCOMPARE(toPrinterBytes(whiteImage(width, height)), expected);
    }

    void spec600RowHeaders()
    {
        const QByteArray bytes = toPrinterBytes(whiteImage(576, 600));
        QCOMPARE(bytes.mid(5, 8).toHex(' '), QByteArray("1d 76 30 00 48 00 ff 00"));
        // A full band is 8 + 255 * 72 = 18368 bytes, which puts the second header at 18373 and the
        // third at 36741. The last one announces 5a, that is 90 rows.
        QCOMPARE(bytes.mid(5 + 8 + 255 * 72, 8).toHex(' '), QByteArray("1d 76 30 00 48 00 ff 00"));
        QCOMPARE(bytes.mid(5 + 2 * (8 + 255 * 72), 8).toHex(' '), QByteArray("1d 76 30 00 48 00 5a 00"));
        QCOMPARE(bytes.size(), 5 + 3 * 8 + 600 * 72 + 7);
    }

    void threshold_data()
    {
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<bool>("black");
        QTest::newRow("mid grey 128 is white") << qRgb(128, 128, 128) << false;
        QTest::newRow("grey 127 is black") << qRgb(127, 127, 127) << true;
        // Brightness is weighted 299, 587 and 114 per thousand for red, green and blue, and below
        // 128 is black: pure red gives about 76, pure green about 150.
        QTest::newRow("pure red is black (76)") << qRgb(255, 0, 0) << true;
        QTest::newRow("pure green is white (150)") << qRgb(0, 255, 0) << false;
        QTest::newRow("alpha is not looked at") << qRgba(0, 0, 0, 0) << true;
    }
    void threshold()
    {
        QFETCH(QRgb, colour);
        QFETCH(bool, black);
        QImage image = whiteImage(8, 1);
        image.setPixel(0, 0, colour);
        // Index 5 + 8 skips the job head and the band header to the first data byte, where the
        // leftmost dot is the top bit.
        QCOMPARE(static_cast<unsigned char>(toPrinterBytes(image).at(5 + 8)), black ? 0x80 : 0x00);
    }

    void msbIsLeftmostAndPaddingIsWhite()
    {
        QImage image = whiteImage(12, 1);
        // Dots 0, 2 and 7 fill the first byte as a1; dots 8 and 11 give 90, whose low four bits
        // are padding past the width of 12 and must stay 0.
        for (int x : { 0, 2, 7, 8, 11 })
            image.setPixel(x, 0, qRgb(0, 0, 0));
        const QByteArray row = toPrinterBytes(image).mid(5 + 8, 2);
        QCOMPARE(row.toHex(' '), QByteArray("a1 90")); // 1010 0001, 1001 0000
    }

    void otherFormatsAreConverted()
    {
        QImage gray(8, 1, QImage::Format_Grayscale8);
        gray.fill(255);
        gray.setPixel(7, 0, qRgb(0, 0, 0));
        // The black dot is the eighth of its byte, hence the lowest bit.
        QCOMPARE(static_cast<unsigned char>(toPrinterBytes(gray).at(5 + 8)), 0x01);
    }

    void greyRowsPackLikeColourRows_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("whole bytes") << 64;
        // 61 dots take 8 bytes and leave 3 padding bits.
        QTest::newRow("a partial last byte") << 61;
        QTest::newRow("narrower than a byte") << 5;
    }
    void greyRowsPackLikeColourRows()
    {
        // Every grey level at every position of a byte: the 8-bit loop agrees with the 32-bit one.
        QFETCH(int, width);
        // With 256 rows each column runs through all 256 levels, and the step of 37 makes
        // neighbouring dots differ. The height also passes the 255-row limit, so a second band is
        // compared too.
        QImage grey(width, 256, QImage::Format_Grayscale8);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < width; ++x)
                grey.scanLine(y)[x] = uchar((y + x * 37) % 256);
        QCOMPARE(toPrinterBytes(grey), toPrinterBytes(grey.convertToFormat(QImage::Format_RGB32)));
    }

    void canvasJobEqualsTheJobOfItsImage_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("58 mm") << 384;
        QTest::newRow("80 mm") << 576;
    }
    void canvasJobEqualsTheJobOfItsImage()
    {
        // Printing draws in grey; a preview draws in colour: the printer gets the same dots.
        QFETCH(int, width);
        ReceiptCanvas canvas(width);
        canvas.text(QStringLiteral("Дүкен «Ақбота» № 7"), { 36, true, Align::Center }).sep().gap(0.5);
        // Sizes run from 22 to 32 with every other line bold, and the long labels share the width
        // with an amount, so many different glyph edges meet the threshold.
        for (int i = 0; i < 6; ++i)
            canvas.pair(QStringLiteral("%1. Нан бөлкесі, Өскемен ұны, қызыл алма").arg(i + 1),
                QStringLiteral("1 250,50 ₸"), { 22 + 2 * i, i % 2 == 1 });
        canvas.sep(false).text(QStringLiteral("Рахмет!"), { 26, false, Align::Right });
        canvas.qr(QStringLiteral("https://kassa.example/checkview/1"), 220);
        // The left side passes the canvas itself, the right side the image it renders; both must
        // give identical bytes.
        QCOMPARE(toPrinterBytes(canvas), toPrinterBytes(canvas.render()));
    }

    void drawerKick()
    {
        // The last two bytes are the on and off times in units of 2 ms: 19 is 25, so 50 ms, and fa
        // is 250, so 500 ms.
        QCOMPARE(drawerKickBytes().toHex(' '), QByteArray("1b 40 1b 70 00 19 fa"));
        const PrintedJob job = decodeEscPos(drawerKickBytes());
        QCOMPARE(job.pulses.size(), 1);
        QCOMPARE(job.pulses.first().onMs, 50);
        QCOMPARE(job.pulses.first().offMs, 500);
        QCOMPARE(job.cuts, 0);
        QVERIFY(job.image.isNull());
    }

    void decoderReadsBackTheRenderedReceipt()
    {
        ReceiptCanvas canvas(576);
        canvas.text(QStringLiteral("Дүкен «Ақбота»"), { 36, true, Align::Center }).sep();
        for (int i = 0; i < 12; ++i)
            canvas.pair(QStringLiteral("%1. Нан бөлкесі").arg(i + 1), QStringLiteral("250"), { 26 });
        canvas.qr(QStringLiteral("https://kassa.example/checkview/1"), 260);
        const QImage image = canvas.render();
        const PrintedJob job = decodeEscPos(toPrinterBytes(image));
        QCOMPARE(job.error, QString());
        QCOMPARE(job.unknownBytes, 0);
        QCOMPARE(job.cuts, 1);
        QCOMPARE(job.feedLines, 4);
        QCOMPARE(job.image.size(), image.size());
        // Division rounded up: a height of 600 gives 854 / 255 = 3 bands.
        QCOMPARE(job.bands.size(), (image.height() + 254) / 255);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                // The black test is worked out again here in whole numbers, with 128 scaled by
                // 1000, so the comparison has no rounding and does not lean on the encoder.
                const bool black = 299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c) < 128000;
                if ((job.image.pixel(x, y) == qRgb(0, 0, 0)) != black)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs").arg(x).arg(y)));
            }
    }

    void decoderReportsATruncatedBand()
    {
        const QByteArray bytes = toPrinterBytes(whiteImage(384, 10));
        // Dropping 20 bytes removes the 7 of the tail and 13 of the band data, so the header
        // announces 48 * 10 = 480 bytes and only 467 follow.
        const PrintedJob job = decodeEscPos(bytes.left(bytes.size() - 20));
        QVERIFY(job.error.contains(QStringLiteral("GS v 0 data")));
    }
};

int main(int argc, char *argv[])
{
    // Drawing text needs a QGuiApplication alive before the first canvas renders, so main creates
    // it ahead of the tests.
    QGuiApplication app(argc, argv);
    TestEscPos test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_escpos.moc"
