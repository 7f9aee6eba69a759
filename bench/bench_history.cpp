// The receipts history of a busy shop: 60 000 receipts in the 30-day window (about 2 000 a day).
// Opening the history (unsent list, calendar marks, refunds, today's list, the first receipt's detail)
// and switching the day, each to a populated list model; the whole-table listing is the reference.
#include "bench/benchreceipts.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"
#include "sale/receipthistorymodel.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kassa;

namespace {

struct Shop {
    QTemporaryDir dir;
    ManualClock clock { msFromIso("2026-12-14T12:00:00.000Z") };
    MemorySecretStore secrets;
    std::shared_ptr<LocalStore> store;

    // 60 000 receipts spread evenly over the last 30 days, one in a hundred unsent; loaded through
    // the receipts table on a side connection, so the index triggers fill the index as the till would.
    explicit Shop(int count = 60'000)
    {
        store = std::make_shared<LocalStore>(dir.path(), "devav.db", clock, secrets);
        const qint64 span = 30 * kDayMs - 60'000;
        const qint64 start = clock.nowMs() - span;
        bench::bulkLoadReceipts(store->path(), count, [start, span, count](int i) {
            return bench::realisticReceipt(i + 1, start + span / count * i, i % 100 ? "synced" : "pending");
        });
    }
};

Shop &shop()
{
    static Shop s;
    return s;
}

void BM_ListReceiptsWhole60k(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(shop().store->listReceipts());
}
BENCHMARK(BM_ListReceiptsWhole60k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HistoryOpen60k(benchmark::State &state)
{
    for (auto _ : state) {
        ReceiptHistoryModel model(shop().store, shop().clock, false, true);
        model.load();
        if (model.rowCount() < 1000 || model.selectedUuid().isEmpty())
            state.SkipWithError("the day list is not populated");
        benchmark::DoNotOptimize(model.detail());
    }
}
BENCHMARK(BM_HistoryOpen60k)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_HistoryOpenUnsent60k(benchmark::State &state)
{
    for (auto _ : state) {
        ReceiptHistoryModel model(shop().store, shop().clock, true, true);
        model.load();
        if (model.rowCount() != 600)
            state.SkipWithError("the unsent list is not populated");
    }
}
BENCHMARK(BM_HistoryOpenUnsent60k)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_HistorySwitchDay60k(benchmark::State &state)
{
    ReceiptHistoryModel model(shop().store, shop().clock, false, true);
    model.load();
    int back = 0;
    for (auto _ : state) {
        back = (back + 1) % 29;
        model.setDay(dayKey(QDate::fromString(model.today(), Qt::ISODate).addDays(-1 - back)));
        if (model.rowCount() < 1000)
            state.SkipWithError("the day list is not populated");
    }
}
BENCHMARK(BM_HistorySwitchDay60k)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
