// The drawer panel of a busy shop: 60 000 receipts in the 30-day window, 300 cash moves and the
// month's refunds. The panel recomputes the drawer state every 3 s while open, and the shift report
// reads it at logout; the goal is under 5 ms. The whole-table parse is the reference it avoids.
#include "bench/benchreceipts.h"
#include "core/money/uuid.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"
#include "shift/cashdrawer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kassa;

namespace {

struct Shop {
    QTemporaryDir dir;
    ManualClock clock { msFromIso("2026-12-14T12:00:00.000Z") };
    MemorySecretStore secrets;
    std::unique_ptr<LocalStore> store;
    static constexpr qint64 kSpan = 30 * kDayMs - 60'000;

    // Receipts loaded through the receipts table on a side connection, so the triggers fill the index
    // as the till would; a move every 2.4 hours (300 in the month, all synced, an opening count each
    // morning) and 10 refunds a day.
    Shop()
    {
        store = std::make_unique<LocalStore>(dir.path(), "devav.db", clock, secrets);
        const qint64 start = clock.nowMs() - kSpan;
        const int count = 60'000;
        bench::bulkLoadReceipts(
            store->path(), count, [start](int i) { return bench::realisticReceipt(i + 1, start + kSpan / count * i); });
        QJsonArray moves;
        for (int i = 0; i < 300; ++i) {
            const char *kind = i % 10 == 0 ? "set" : i % 2 ? "in" : "out";
            moves.append(QJsonObject { { "uuid", newUuid() }, { "kind", kind }, { "amount", 1000.0 + i },
                { "userId", "3" }, { "userName", "Әсел Нұрланқызы" }, { "at", isoFromMs(start + kSpan / 300 * i) },
                { "status", "synced" } });
        }
        store->saveCashMoves(moves);
        QJsonArray refunds;
        for (int i = 0; i < 300; ++i)
            refunds.append(QJsonObject { { "uuid", newUuid() }, { "refundNo", i + 1 },
                { "createdAt", isoFromMs(start + kSpan / 300 * i + 1000) }, { "status", "synced" },
                { "cashierId", "17" }, { "method", i % 3 ? "cash" : "card" }, { "total", 640.0 } });
        store->saveRefunds(refunds);
    }
};

Shop &shop()
{
    static Shop s;
    return s;
}

// The usual case: the last opening count was made this morning.
void BM_DrawerState60k(benchmark::State &state)
{
    shop(); // built before the clock runs
    for (auto _ : state) {
        const DrawerState drawer = computeDrawerState(*shop().store);
        if (!drawer.since || drawer.cashSales <= 0)
            state.SkipWithError("no period to add up");
        benchmark::DoNotOptimize(drawer);
    }
}
BENCHMARK(BM_DrawerState60k)->Unit(benchmark::kMillisecond)->Iterations(200);

// The worst case: no opening count at all, so every stored receipt counts.
void BM_DrawerStateNoOpening60k(benchmark::State &state)
{
    QJsonArray moves = shop().store->loadCashMoves();
    QJsonArray withoutSet;
    for (const QJsonValue &move : moves)
        if (move["kind"].toString() != "set")
            withoutSet.append(move);
    for (auto _ : state) {
        const DrawerState drawer = drawerStateFrom(withoutSet, shop().store->loadRefunds(),
            [](const QString &since) { return shop().store->sumReceiptCash(since); });
        if (drawer.since || drawer.cashSales != 60'000 * 3000.0)
            state.SkipWithError("not every receipt was counted");
        benchmark::DoNotOptimize(drawer);
    }
}
BENCHMARK(BM_DrawerStateNoOpening60k)->Unit(benchmark::kMillisecond)->Iterations(200);

// The reference: the cash of every receipt read from the stored records.
void BM_DrawerCashByParsing60k(benchmark::State &state)
{
    for (auto _ : state) {
        double cash = 0;
        for (const QJsonObject &receipt : shop().store->listReceipts())
            for (const QJsonValue &payment : receipt["payments"].toArray())
                if (payment["method"].toString() == "cash")
                    cash += payment["amount"].toDouble();
        benchmark::DoNotOptimize(cash);
    }
}
BENCHMARK(BM_DrawerCashByParsing60k)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
