// Receipt printing at the counter: an 80 mm sale receipt of about 50 printed lines with its QR link, laid out,
// drawn and turned into printer bytes (about 576 × 2 000 dots). The steps are also measured alone.
// BM_Reference* is the plain way on the same stack, the yardstick for the till's pipeline in the same
// run: the laid-out lines drawn with QPainter into a Grayscale8 image, the QR code from libqrencode,
// then threshold, pack and ESC/POS bands in one loop.
// --dump-image FILE writes that receipt image as raw RGBA (width, height as two 32-bit little-endian
// words, then the pixels) for bench/printing-compare.sh.
#include "printing/escpos.h"
#include "printing/receiptfont.h"
#include "printing/receiptlayouts.h"
#include "printing/tests/samplerecords.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <qrencode.h>

using namespace kassa;

namespace {

// 14 sale lines make about 58 printed lines: a receipt about 2 000 dots long.
constexpr int kSaleLines = 14;
const QString kLink = QStringLiteral("https://kassa.kelbora.example/checkview/6f1c2a9e-3b7d-4c55-9a10-2f4e8d7c1b00");

AppSettings paper80()
{
    AppSettings settings;
    settings.paperWidth = 80;
    return settings;
}

// The stored sale record is where printing starts: it is made once, outside the timed loops.
const Receipt &saleRecord()
{
    static const Receipt record = Receipt::fromJson(samples::longSaleReceipt(kSaleLines));
    return record;
}

ReceiptCanvas layout()
{
    return layoutSaleReceipt(saleRecord(), samples::shop(), paper80(), QStringLiteral("ru"), kLink, false);
}

void BM_LayoutRenderEncode(benchmark::State &state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray job = toPrinterBytes(layout());
        bytes = job.size();
        benchmark::DoNotOptimize(job.constData());
    }
    state.counters["job_bytes"] = double(bytes);
}
BENCHMARK(BM_LayoutRenderEncode)->Unit(benchmark::kMillisecond);

// The till's render and encode of a laid-out receipt: what BM_ReferenceRenderEncode does.
void BM_RenderEncode(benchmark::State &state)
{
    const ReceiptCanvas canvas = layout();
    for (auto _ : state)
        benchmark::DoNotOptimize(toPrinterBytes(canvas).constData());
}
BENCHMARK(BM_RenderEncode)->Unit(benchmark::kMillisecond);

void BM_Layout(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(layout().ops().size());
}
BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond);

void BM_Render(benchmark::State &state)
{
    const ReceiptCanvas canvas = layout();
    for (auto _ : state)
        benchmark::DoNotOptimize(canvas.render(QImage::Format_Grayscale8).constBits());
    state.counters["height"] = canvas.render().height();
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond);

void BM_EncodeOnly(benchmark::State &state)
{
    const QImage image = layout().render(QImage::Format_Grayscale8);
    for (auto _ : state)
        benchmark::DoNotOptimize(toPrinterBytes(image).constData());
}
BENCHMARK(BM_EncodeOnly)->Unit(benchmark::kMillisecond);

// Any other image (previews, a PNG) goes through the 32-bit loop.
void BM_EncodeRgb32(benchmark::State &state)
{
    const QImage image = layout().render();
    for (auto _ : state)
        benchmark::DoNotOptimize(toPrinterBytes(image).constData());
}
BENCHMARK(BM_EncodeRgb32)->Unit(benchmark::kMillisecond);

// The plain pipeline: no caches, no shortcuts, one QFont and QFontMetricsF per line.
QImage referenceRender(const ReceiptCanvas &canvas)
{
    QImage image(canvas.width(), int(std::ceil(canvas.y() + 4)), QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    for (const CanvasOp &op : canvas.ops()) {
        if (const auto *text = std::get_if<TextOp>(&op)) {
            QFont font(receiptFontFamily());
            font.setPixelSize(text->size);
            font.setWeight(text->bold ? QFont::Bold : QFont::Normal);
            font.setStretch(QFont::SemiCondensed);
            font.setHintingPreference(QFont::PreferNoHinting);
            const QFontMetricsF metrics(font);
            const double width = metrics.horizontalAdvance(text->text);
            const double left = text->align == Align::Left ? text->x
                : text->align == Align::Center             ? text->x - width / 2
                                                           : text->x - width;
            painter.setFont(font);
            const double ascent = text->size * metrics.ascent() / (metrics.ascent() + metrics.descent());
            painter.drawText(QPointF(left, text->y + ascent), text->text);
        } else if (const auto *line = std::get_if<LineOp>(&op)) {
            for (int x = 0; x < canvas.width(); x += line->dashed ? 14 : canvas.width())
                painter.fillRect(QRectF(x, line->y - 1, line->dashed ? 8 : canvas.width(), 2), Qt::black);
        } else {
            const QrOp &qr = std::get<QrOp>(op);
            const QByteArray data = qr.text.toLatin1();
            QRcode *code = QRcode_encodeData(
                int(data.size()), reinterpret_cast<const unsigned char *>(data.constData()), 0, QR_ECLEVEL_M);
            const int module = std::max(1, qr.size / (code->width + 2));
            const int left = int(std::floor(qr.x + (qr.size - module * code->width) / 2.0 + 0.5));
            const int top = int(std::floor(qr.y + (qr.size - module * code->width) / 2.0 + 0.5));
            for (int row = 0; row < code->width; ++row)
                for (int col = 0; col < code->width; ++col)
                    if (code->data[row * code->width + col] & 1)
                        painter.fillRect(left + col * module, top + row * module, module, module, Qt::black);
            QRcode_free(code);
        }
    }
    return image;
}

QByteArray referenceEncode(const QImage &image)
{
    const int width = image.width();
    const int rowBytes = (width + 7) / 8;
    QByteArray out("\x1B\x40\x1B\x61\x01", 5);
    out.reserve(out.size() + qsizetype(rowBytes) * image.height() + 8 * (image.height() / 255 + 1) + 7);
    for (int top = 0; top < image.height(); top += 255) {
        const int rows = std::min(255, image.height() - top);
        const char head[8] = { 0x1D, 0x76, 0x30, 0, char(rowBytes), char(rowBytes >> 8), char(rows), 0 };
        out.append(head, 8);
        const qsizetype start = out.size();
        out.append(qsizetype(rowBytes) * rows, '\0');
        auto *dst = reinterpret_cast<uchar *>(out.data() + start);
        for (int y = top; y < top + rows; ++y) {
            const uchar *line = image.constScanLine(y);
            for (int x = 0; x < width; ++x)
                if (line[x] < 128)
                    dst[x / 8] |= uchar(0x80 >> (x % 8));
            dst += rowBytes;
        }
    }
    out.append("\x1B\x64\x04\x1D\x56\x42\x00", 7);
    return out;
}

// The till's layout is kept outside the loop: the reference draws lines it is given.
void BM_ReferenceRenderEncode(benchmark::State &state)
{
    const ReceiptCanvas canvas = layout();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray job = referenceEncode(referenceRender(canvas));
        bytes = job.size();
        benchmark::DoNotOptimize(job.constData());
    }
    state.counters["job_bytes"] = double(bytes);
}
BENCHMARK(BM_ReferenceRenderEncode)->Unit(benchmark::kMillisecond);

void BM_ReferenceEncodeOnly(benchmark::State &state)
{
    const QImage image = referenceRender(layout());
    for (auto _ : state)
        benchmark::DoNotOptimize(referenceEncode(image).constData());
}
BENCHMARK(BM_ReferenceEncodeOnly)->Unit(benchmark::kMillisecond);

bool dumpImage(const QString &path)
{
    const QImage image = layout().render().convertToFormat(QImage::Format_RGBA8888);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const quint32 size[2] = { quint32(image.width()), quint32(image.height()) };
    file.write(reinterpret_cast<const char *>(size), sizeof size);
    for (int y = 0; y < image.height(); ++y)
        file.write(reinterpret_cast<const char *>(image.constScanLine(y)), qint64(image.width()) * 4);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--dump-image") == 0)
            return dumpImage(QString::fromLocal8Bit(argv[i + 1])) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
