// The receipts history of a busy shop: 60 000 receipts in the 30-day window (about 2 000 a day).
// Opening the history (unsent list, calendar marks, refunds, today's list, the first receipt's detail)
// and switching the day, each to a populated list model; the whole-table listing is the reference.
#include "money/uuid.h"
#include "receipthistorymodel.h"
#include "store/localstore.h"
#include "store/secretstore.h"
#include "time/clock.h"
#include "time/timestamps.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kassa;

namespace {

QJsonObject realisticReceipt(int no, qint64 atMs, const QString &status)
{
    QJsonArray lines;
    for (int i = 0; i < 6; ++i)
        lines.append(QJsonObject { { "key", newUuid() }, { "itemId", QString::number(10'000 + i) },
            { "name", QStringLiteral("Молоко «Айналайын» 3,2 % 1 л, пакет") }, { "unit", "шт" }, { "price", 640.0 + i },
            { "qty", 1 + i % 3 } });
    return { { "uuid", newUuid() }, { "receiptNo", no }, { "createdAt", isoFromMs(atMs) }, { "status", status },
        { "cashierId", "17" }, { "cashierName", "Айгүл Серікқызы" }, { "lines", lines }, { "total", 5234.0 },
        { "payments",
            QJsonArray { QJsonObject { { "method", "cash" }, { "amount", 3000.0 }, { "tendered", 5000.0 } },
                QJsonObject { { "method", "card" }, { "amount", 2234.0 } } } },
        { "change", 2000.0 } };
}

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
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bulk");
            db.setDatabaseName(store->path());
            db.open();
            db.transaction();
            QSqlQuery q(db);
            q.prepare("INSERT INTO receipts(uuid,receipt_no,created_at,status,data) VALUES(?,?,?,?,?)");
            const qint64 span = 30 * kDayMs - 60'000;
            for (int i = 0; i < count; ++i) {
                const QJsonObject r
                    = realisticReceipt(i + 1, clock.nowMs() - span + span / count * i, i % 100 ? "synced" : "pending");
                q.addBindValue(r.value("uuid").toString());
                q.addBindValue(i + 1);
                q.addBindValue(r.value("createdAt").toString());
                q.addBindValue(r.value("status").toString());
                q.addBindValue(QString::fromUtf8(QJsonDocument(r).toJson(QJsonDocument::Compact)));
                q.exec();
            }
            db.commit();
        }
        QSqlDatabase::removeDatabase("bulk");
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
