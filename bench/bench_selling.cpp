// The sale screen with the demo catalog: a scanned code (Enter) becoming a line in the cart model, and
// the memory of the whole till logged in with the demo catalog and the sale screen open.

#include "app/referencedata.h"
#include "app/sessioncontroller.h"
#include "core/i18n/translator.h"
#include "core/settings/modeflag.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "host/host.h"
#include "sale/cartmodel.h"
#include "sale/salescreenmodel.h"
#include "sync/demobackend.h"
#include "sync/democatalog.h"
#include "sync/outbox.h"
#include "ui/interface.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlEngineExtensionPlugin>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(Kassa_UiPlugin)

namespace {

using namespace kassa;

BarcodeIndex demoIndex()
{
    const QJsonObject catalog = mapDemoCatalog(embeddedDemoCatalog());
    return buildBarcodeIndex(std::make_shared<const std::vector<CatalogItem>>(
        catalogItemsFromJson(catalog.value(QStringLiteral("items")).toArray())));
}

// Enter in the search field to the new line in the cart model, cycling through 500 different codes.
void BM_ScanToLine(benchmark::State &state)
{
    ManualClock clock;
    Language language;
    language.setCurrent(QStringLiteral("ru"));
    SaleSession session;
    session.index = demoIndex();
    session.tiers = { { QStringLiteral("retail"), QStringLiteral("Розница"), true } };
    QStringList codes;
    for (const CatalogItem &item : session.index.items()) {
        if (!item.barcodes.isEmpty() && codes.size() < 500)
            codes << item.barcodes.first().trimmed();
    }
    SaleScreenModel sale(std::move(session), clock, language);
    int next = 0;
    for (auto _ : state) {
        sale.search().setText(codes[next++ % codes.size()]);
        sale.submitCode();
        if (sale.cart().count() == 0)
            state.SkipWithError("the code found no item");
        if (sale.cart().count() >= 200) {
            state.PauseTiming();
            sale.cart().clear();
            state.ResumeTiming();
        }
    }
}

// A line of /proc/self/status in KiB: VmRSS, and its parts RssAnon (the heap, the QML engine's
// memory) and RssFile (the mapped program and libraries, fonts).
qint64 statusKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The demo backend with a catalog of a million items: names recombined from the words of the demo
// names, each item with one random EAN-13. The answer is made when asked and not kept.
class MillionBackend final : public Backend {
public:
    explicit MillionBackend(Clock &clock)
        : m_demo(clock)
    {
    }
    QCoro::Task<QJsonObject> bootstrap() override { return m_demo.bootstrap(); }
    QCoro::Task<QJsonArray> cashiers() override { return m_demo.cashiers(); }
    QCoro::Task<QJsonObject> login(QString cashierId, QString pin) override
    {
        return m_demo.login(std::move(cashierId), std::move(pin));
    }
    QCoro::Task<QJsonObject> cashier(QString id) override { return m_demo.cashier(std::move(id)); }
    QCoro::Task<QJsonObject> catalog() override
    {
        QJsonObject catalog = mapDemoCatalog(embeddedDemoCatalog());
        QStringList words;
        for (const QJsonValue &item : catalog.value(QStringLiteral("items")).toArray())
            words += item.toObject().value(QStringLiteral("name")).toString().split(u' ', Qt::SkipEmptyParts);
        QRandomGenerator rng(7);
        QJsonArray items;
        for (int i = 0; i < 1'000'000; ++i) {
            CatalogItem item;
            item.id = QString::number(i);
            for (int w = 2 + int(rng.bounded(4)); w > 0; --w)
                item.name
                    += (item.name.isEmpty() ? QString() : QStringLiteral(" ")) + words.at(rng.bounded(words.size()));
            item.barcodes = { QStringLiteral("48%1").arg(rng.bounded(Q_INT64_C(100000000000)), 11, 10, QChar(u'0')) };
            item.sellPrice = { { QStringLiteral("retail"), double(rng.bounded(100, 20000)) } };
            items.append(item.toJson());
        }
        catalog.insert(QStringLiteral("items"), items);
        co_return catalog;
    }
    QCoro::Task<QJsonArray> clients() override { return m_demo.clients(); }
    QCoro::Task<QJsonArray> cards() override { return m_demo.cards(); }
    QCoro::Task<QJsonObject> sale(QJsonObject payload) override { return m_demo.sale(std::move(payload)); }
    QCoro::Task<void> refund(QJsonObject payload) override { return m_demo.refund(std::move(payload)); }
    QCoro::Task<void> sessionEvent(QJsonObject payload) override { return m_demo.sessionEvent(std::move(payload)); }
    QCoro::Task<void> cashMove(QJsonObject payload) override { return m_demo.cashMove(std::move(payload)); }

private:
    DemoBackend m_demo;
};

// The real till in demo mode (offscreen), a cashier logged in, the catalog indexed, the sale screen
// shown: its resident memory as counters. Each figure is the till's own only when its benchmark runs
// alone in the process (--benchmark_filter).
template <typename Catalog> void saleScreenMemory(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        SystemClock clock;
        MemorySecretStore secrets;
        ModeFlag(Host::modeFlagPath(dir.path())).setDemo(true);
        Host host({ dir.path(), clock, secrets,
            [&clock](const DeviceLink &) { return std::make_unique<Catalog>(clock); }, runSyncPass });
        QString error;
        if (!host.start(&error)) {
            state.SkipWithError("the interface did not load");
            return;
        }
        ApplicationRoot *root = host.root();
        if (!QTest::qWaitFor([root] { return root->screen() == QLatin1String("login"); }, 10000)) {
            state.SkipWithError("no login screen");
            return;
        }
        root->session()->submitPin(QStringLiteral("demo-cashier"), QStringLiteral("1234"));
        const bool ready = QTest::qWaitFor(
            [root] { return root->screen() == QLatin1String("sale") && !root->reference().index().items().empty(); },
            120000);
        QTest::qWait(500); // let the screen settle and draw
        if (!ready) {
            state.SkipWithError("the sale screen did not open with the catalog");
            return;
        }
        state.counters["rss_MiB"] = double(statusKiB("VmRSS")) / 1024;
        state.counters["anon_MiB"] = double(statusKiB("RssAnon")) / 1024;
        state.counters["file_MiB"] = double(statusKiB("RssFile")) / 1024;
    }
}
void BM_MemoryDemoSaleScreen(benchmark::State &state)
{
    saleScreenMemory<DemoBackend>(state);
}
// First, so the memory figure holds only the till's own.
BENCHMARK(BM_MemoryDemoSaleScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MemoryMillionSaleScreen(benchmark::State &state)
{
    saleScreenMemory<MillionBackend>(state);
}
BENCHMARK(BM_MemoryMillionSaleScreen)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanToLine)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    kassa::Host::keepTheHeapSmall(); // as the program's main does
    QGuiApplication app(argc, argv);
    initInterface();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
