// Receipt printing at the counter: an 80 mm sale receipt of about 50 printed lines with its QR link, laid out,
// drawn and turned into printer bytes (about 576 × 2 000 dots). The steps are also measured alone.
// --dump-image FILE writes that receipt image as raw RGBA (width, height as two 32-bit little-endian
// words, then the pixels) for bench/printing-compare.sh.
#include "escpos.h"
#include "receiptlayouts.h"
#include "samplerecords.h"

#include <QFile>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstring>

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

ReceiptCanvas layout()
{
    return layoutSaleReceipt(
        samples::longSaleReceipt(kSaleLines), samples::shop(), paper80(), QStringLiteral("ru"), kLink, false);
}

void BM_LayoutRenderEncode(benchmark::State &state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray job = toPrinterBytes(layout().render());
        bytes = job.size();
        benchmark::DoNotOptimize(job.constData());
    }
    state.counters["job_bytes"] = double(bytes);
}
BENCHMARK(BM_LayoutRenderEncode)->Unit(benchmark::kMillisecond);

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
        benchmark::DoNotOptimize(canvas.render().constBits());
    state.counters["height"] = canvas.render().height();
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond);

void BM_EncodeOnly(benchmark::State &state)
{
    const QImage image = layout().render();
    for (auto _ : state)
        benchmark::DoNotOptimize(toPrinterBytes(image).constData());
}
BENCHMARK(BM_EncodeOnly)->Unit(benchmark::kMillisecond);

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
