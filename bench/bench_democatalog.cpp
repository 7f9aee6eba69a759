// The demo catalog path: the embedded document parsed and mapped to the catalog the screens use
// (run off the event thread by the demo backend).
#include "sync/democatalog.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

namespace {

void BM_ReadEmbedded(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(kassa::embeddedDemoCatalog());
}
BENCHMARK(BM_ReadEmbedded)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State &state)
{
    const QByteArray document = kassa::embeddedDemoCatalog();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(document));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_ParseAndMap(benchmark::State &state)
{
    const QByteArray document = kassa::embeddedDemoCatalog();
    for (auto _ : state) {
        const QJsonObject catalog = kassa::mapDemoCatalog(document);
        if (catalog.value(QStringLiteral("items")).toArray().size() != 13674)
            state.SkipWithError("unexpected item count");
    }
}
BENCHMARK(BM_ParseAndMap)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
