// The local store at shop scale: a durable sale commit, listing and purging 60 000 receipts, and a
// read-modify-write list helper on a full cash-drawer ledger.
#include "bench/benchreceipts.h"
#include "core/money/uuid.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kassa;

namespace {

// A receipt of a usual size: six lines, two payments, a card.
struct Fixture {
    QTemporaryDir dir;
    // The clock stands still unless it is moved, so the receipt ages set below don't drift while a
    // benchmark runs.
    ManualClock clock { msFromIso("2026-12-14T12:00:00.000Z") };
    MemorySecretStore secrets;
    // Declared last because it takes the three members above: they are constructed before it, and
    // it is destroyed before the directory is removed.
    std::unique_ptr<LocalStore> store { std::make_unique<LocalStore>(dir.path(), "devav.db", clock, secrets) };

    void fillReceipts(int count, int oldSynced)
    {
        const qint64 now = clock.nowMs();
        bench::bulkLoadReceipts(store->path(), count, [now, oldSynced](int i) {
            // The first oldSynced receipts lie a little over 31 days back, one second apart, and
            // are synced. The rest step back an hour at a time and wrap after 696 hours, so they
            // stay within 29 days; every tenth index is pending. With oldSynced 0, receipt 10 is
            // ten hours old and pending, and receipt 696 is dated now again.
            const bool old = i < oldSynced;
            const qint64 at = old ? now - 31 * kDayMs - i * 1000LL : now - (i % (29 * 24)) * 3'600'000LL;
            return bench::realisticReceipt(i + 1, at, old || i % 10 ? "synced" : "pending");
        });
    }
};

void BM_PutReceiptDurable(benchmark::State &state)
{
    Fixture f;
    int no = 0;
    for (auto _ : state) {
        // Building the receipt, with its UUIDs and JSON, stays out of the measured time.
        state.PauseTiming();
        const QJsonObject r = bench::realisticReceipt(++no, f.clock.nowMs(), "pending");
        state.ResumeTiming();
        f.store->putReceipt(r);
    }
}
BENCHMARK(BM_PutReceiptDurable)->Unit(benchmark::kMillisecond)->Iterations(500);

void BM_ListReceipts60k(benchmark::State &state)
{
    Fixture f;
    f.fillReceipts(60'000, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.store->listReceipts());
}
BENCHMARK(BM_ListReceipts60k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Purge60k(benchmark::State &state)
{
    // 60 000 receipts of which 20 000 are synced and older than the retention.
    for (auto _ : state) {
        state.PauseTiming();
        // A purge uses up its old receipts, so every iteration needs a freshly filled store.
        Fixture f;
        f.fillReceipts(60'000, 20'000);
        state.ResumeTiming();
        f.store->purge();
    }
}
// The count is fixed because the untimed fill of 60 000 receipts repeats with each iteration.
BENCHMARK(BM_Purge60k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AddCashMoveTo300(benchmark::State &state)
{
    Fixture f;
    QJsonArray moves;
    // Move 120 is the only "set" among "in" moves, and the times rise by a second.
    for (int i = 0; i < 300; ++i)
        moves.append(QJsonObject { { "uuid", newUuid() }, { "kind", i == 120 ? "set" : "in" }, { "amount", 5000 },
            { "userId", "1" }, { "userName", "Әкімші" }, { "at", isoFromMs(i * 1000LL) }, { "status", "synced" } });
    for (auto _ : state) {
        state.PauseTiming();
        // Starts each iteration from the same 300 moves, so earlier additions don't lengthen the
        // list.
        f.store->saveCashMoves(moves);
        state.ResumeTiming();
        f.store->addCashMove({ { "uuid", newUuid() }, { "kind", "out" }, { "amount", 100 }, { "status", "pending" } });
    }
}
BENCHMARK(BM_AddCashMoveTo300)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    // Must exist before the benchmarks open SQLite through Qt's driver.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
