// The whole till (demo mode, offscreen, software renderer) with a catalog of 1 000 000 items beside the
// demo catalog's 13 674: resident memory on the sale screen, the cached catalog at start up to a search
// that answers, and the event loop's longest gaps while a refresh of the million is read, cached and
// indexed, beside the same loop left idle for as long. Memory figures are the till's own only when
// their benchmark runs alone in the process (--benchmark_filter).

#include "app/catalogloader.h"
#include "app/referencedata.h"
#include "app/serverlink.h"
#include "app/sessioncontroller.h"
#include "bench/tillmain.h"
#include "catalog/barcodeindex.h"
#include "core/settings/modeflag.h"
#include "core/store/secretstore.h"
#include "core/testsupport/eventloop.h"
#include "core/time/clock.h"
#include "host/host.h"
#include "sync/demobackend.h"
#include "sync/democatalog.h"
#include "sync/outbox.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlEngineExtensionPlugin>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <qcoro/qcorofuture.h>

Q_IMPORT_QML_PLUGIN(Kassa_UiPlugin)

namespace {

using namespace kassa;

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

void memoryCounters(benchmark::State &state)
{
    state.counters["rss_MiB"] = double(statusKiB("VmRSS")) / 1024;
    state.counters["anon_MiB"] = double(statusKiB("RssAnon")) / 1024;
    state.counters["file_MiB"] = double(statusKiB("RssFile")) / 1024;
}

// A catalog answer of a million items: names recombined from the words of the demo names, each item
// with one random EAN-13. Made afresh each time and not kept, so the till's memory is the till's.
QByteArray millionCatalogText()
{
    return [] {
        QJsonObject catalog = mapDemoCatalog(embeddedDemoCatalog());
        QStringList words;
        for (const QJsonValue &item : catalog.value(QStringLiteral("items")).toArray())
            words += item.toObject().value(QStringLiteral("name")).toString().split(u' ', Qt::SkipEmptyParts);
        catalog.remove(QStringLiteral("items"));
        QByteArray out = QJsonDocument(catalog).toJson(QJsonDocument::Compact);
        out.chop(1); // the closing brace
        out += out.endsWith('{') ? "\"items\":[" : ",\"items\":[";
        QRandomGenerator rng(7);
        for (int i = 0; i < 1'000'000; ++i) {
            QString name;
            for (int w = 2 + int(rng.bounded(4)); w > 0; --w)
                name += (name.isEmpty() ? QString() : QStringLiteral(" ")) + words.at(rng.bounded(words.size()));
            out += (i ? ",{\"_id\":\"" : "{\"_id\":\"") + QByteArray::number(i) + "\",\"name\":\"" + name.toUtf8()
                + "\",\"unit\":\"\",\"barcodes\":[\"48"
                + QByteArray::number(rng.bounded(Q_INT64_C(100000000000))).rightJustified(11, '0')
                + "\"],\"sellPrice\":[{\"tierCode\":\"retail\",\"value\":" + QByteArray::number(rng.bounded(100, 20000))
                + "}]}";
        }
        out += "]}";
        return out;
    }();
}

// The demo backend answering with the million items' catalog, or with no connection for it.
class MillionBackend final : public Backend {
public:
    static inline bool offline = false; // the catalog call fails: only the cached catalog is there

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
    QCoro::Task<QByteArray> catalogText() override
    {
        if (offline)
            throw ApiError { QStringLiteral("Нет связи с сервером"), 0 };
        // Made on a worker: the server's work is not the till's event loop's.
        QFuture<QByteArray> text = QtConcurrent::run(millionCatalogText);
        co_return co_await text;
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

// The event loop's gaps: a 1 ms timer's ticks, the time between them recorded while it runs.
class GapRecorder {
public:
    GapRecorder()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_gaps.push_back(double(now - m_last) / 1e6);
            m_last = now;
        });
    }
    void start()
    {
        m_gaps.clear();
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    [[nodiscard]] double longest() const
    {
        return m_gaps.empty() ? 0 : *std::max_element(m_gaps.begin(), m_gaps.end());
    }
    [[nodiscard]] double percentile(double p) const
    {
        if (m_gaps.empty())
            return 0;
        std::vector<double> sorted = m_gaps;
        std::sort(sorted.begin(), sorted.end());
        return sorted[size_t(p * double(sorted.size() - 1))];
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<double> m_gaps;
};

// The event loop runs with no sleep between turns (unlike QTest::qWaitFor), so the gaps it shows are
// the till's.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    return test::spinUntil(done, timeoutMs, 1);
}

// The real till in demo mode in a fresh folder, started to its login screen.
template <typename Catalog> struct Till {
    QTemporaryDir dir;
    SystemClock clock;
    MemorySecretStore secrets;
    std::unique_ptr<Host> host;
    ApplicationRoot *root = nullptr;

    QString storePath() const { return dir.filePath(ModeFlag::databaseFor(true)); }

    bool start(benchmark::State &state)
    {
        ModeFlag(Host::modeFlagPath(dir.path())).setDemo(true);
        host = std::make_unique<Host>(Host::Dependencies { dir.path(), clock, secrets,
            [this](const DeviceLink &) { return std::make_unique<Catalog>(clock); }, runSyncPass });
        QString error;
        if (!host->start(&error)) {
            state.SkipWithError("the interface did not load");
            return false;
        }
        root = host->root();
        if (!spinUntil([this] { return root->screen() == QLatin1String("login"); }, 10000)) {
            state.SkipWithError("no login screen");
            return false;
        }
        return true;
    }

    bool openSale(benchmark::State &state)
    {
        root->session()->submitPin(QStringLiteral("demo-cashier"), QStringLiteral("1234"));
        if (!spinUntil(
                [this] {
                    return root->screen() == QLatin1String("sale") && !root->reference().index().items().empty();
                },
                120000)) {
            state.SkipWithError("the sale screen did not open with the catalog");
            return false;
        }
        QTest::qWait(500); // let the screen settle and draw
        return true;
    }
};

// Logged in, the catalog downloaded and indexed, the sale screen shown: resident memory.
template <typename Catalog> void saleScreenMemory(benchmark::State &state)
{
    for (auto _ : state) {
        MillionBackend::offline = false;
        Till<Catalog> till;
        if (!till.start(state) || !till.openSale(state))
            return;
        memoryCounters(state);
    }
}

void BM_MemoryDemoSaleScreen(benchmark::State &state)
{
    saleScreenMemory<DemoBackend>(state);
}
BENCHMARK(BM_MemoryDemoSaleScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MemoryMillionSaleScreen(benchmark::State &state)
{
    saleScreenMemory<MillionBackend>(state);
}
BENCHMARK(BM_MemoryMillionSaleScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

// A start with the million cached and no connection: from the start to the login screen, and to a
// name search that answers from the index; the longest event-loop gap meanwhile says whether the login
// screen stayed usable. Then the memory on the sale screen.
void BM_MillionCachedToSearch(benchmark::State &state)
{
    for (auto _ : state) {
        MillionBackend::offline = true;
        Till<MillionBackend> till;
        {
            const QByteArray text = millionCatalogText();
            QFile cached(catalogCachePath(till.storePath()));
            if (!cached.open(QIODevice::WriteOnly) || cached.write(text) != text.size()) {
                state.SkipWithError("could not write the cached catalog");
                return;
            }
            state.counters["text_MB"] = double(text.size()) / 1e6;
        }
        QElapsedTimer started;
        started.start();
        GapRecorder gaps;
        gaps.start();
        if (!till.start(state))
            return;
        const double toLogin = double(started.nsecsElapsed()) / 1e6;
        const double startGap = gaps.longest();
        gaps.start(); // from here on the login screen is up and must answer
        ApplicationRoot *root = till.root;
        const bool found = spinUntil(
            [root] { return !searchRows(root->reference().index(), QStringLiteral("молоко"), 1).empty(); }, 60000);
        const double toSearch = double(started.nsecsElapsed()) / 1e6;
        gaps.stop();
        if (!found) {
            state.SkipWithError("the cached catalog did not arrive");
            return;
        }
        state.SetIterationTime(toSearch / 1000);
        state.counters["to_login_ms"] = toLogin;
        state.counters["to_search_ms"] = toSearch;
        state.counters["start_longest_gap_ms"] = startGap;
        state.counters["login_longest_gap_ms"] = gaps.longest();
        if (!till.openSale(state))
            return;
        memoryCounters(state);
    }
}
BENCHMARK(BM_MillionCachedToSearch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// On the sale screen with the million already indexed, a refresh of the million: the event loop's
// longest gap while it is read, cached and indexed on the worker, beside the same loop idle as long.
void BM_MillionRefreshStall(benchmark::State &state)
{
    for (auto _ : state) {
        MillionBackend::offline = false;
        Till<MillionBackend> till;
        if (!till.start(state) || !till.openSale(state))
            return;
        ApplicationRoot *root = till.root;
        GapRecorder gaps;
        bool done = false;
        QElapsedTimer took;
        took.start();
        gaps.start();
        [](ApplicationRoot *r, bool &d) -> QCoro::Task<void> {
            try {
                co_await r->link().refreshCatalog();
            } catch (const ApiError &) {
            }
            d = true;
        }(root, done);
        spinUntil([&done] { return done; }, 120000);
        gaps.stop();
        const qint64 refreshMs = took.elapsed();
        state.SetIterationTime(double(refreshMs) / 1000);
        state.counters["longest_gap_ms"] = gaps.longest();
        state.counters["p99_gap_ms"] = gaps.percentile(0.99);
        GapRecorder idle;
        idle.start();
        spinUntil([] { return false; }, int(refreshMs));
        idle.stop();
        state.counters["idle_longest_gap_ms"] = idle.longest();
        state.counters["idle_p99_gap_ms"] = idle.percentile(0.99);
        if (!done)
            state.SkipWithError("the refresh did not end");
    }
}
BENCHMARK(BM_MillionRefreshStall)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return kassa::bench::runTillBenchmarks(argc, argv);
}
