// The sale screen with the demo catalog: a scanned code (Enter) becoming a line in the cart model, and
// the same Enter into the real sale screen up to the frame that shows the new line (0, 50 and 200 lines
// already in the cart, software renderer, beside a frame of a trivial change of the same screen).

#include "app/referencedata.h"
#include "app/sessioncontroller.h"
#include "bench/frames.h"
#include "bench/tillmain.h"
#include "core/i18n/translator.h"
#include "core/settings/modeflag.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "host/host.h"
#include "host/mainwindow.h"
#include "sale/cartmodel.h"
#include "sale/salescreenmodel.h"
#include "sync/demobackend.h"
#include "sync/democatalog.h"
#include "sync/outbox.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(Kassa_UiPlugin)

namespace {

using namespace kassa;

// The first code of each item that has one, up to count codes.
QStringList firstCodes(const CatalogItems &items, int count)
{
    QStringList codes;
    for (uint32_t row = 0; row < items.size() && codes.size() < count; ++row) {
        if (items.codeBegin(row) != items.codeEnd(row))
            codes << QString::fromStdString(std::string(items.code(items.codeBegin(row))));
    }
    return codes;
}

BarcodeIndex demoIndex()
{
    const QJsonObject catalog = mapDemoCatalog(embeddedDemoCatalog());
    return buildBarcodeIndex(catalogItemsFromJson(catalog.value(QStringLiteral("items")).toArray()));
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
    const QStringList codes = firstCodes(session.index.items(), 500);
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

BENCHMARK(BM_ScanToLine)->Unit(benchmark::kMicrosecond);

// The real till, logged in on the sale screen with the demo catalog; made once for the scan benchmarks.
struct SaleScene {
    QTemporaryDir dir;
    SystemClock clock;
    MemorySecretStore secrets;
    std::unique_ptr<Host> host;
    SaleScreenModel *sale = nullptr;
    QQuickWindow *window = nullptr;
    QStringList codes;

    SaleScene()
    {
        ModeFlag(Host::modeFlagPath(dir.path())).setDemo(true);
        host = std::make_unique<Host>(Host::Dependencies { dir.path(), clock, secrets,
            [this](const DeviceLink &) { return std::make_unique<DemoBackend>(clock); }, runSyncPass });
        QString error;
        if (!host->start(&error))
            return;
        ApplicationRoot *root = host->root();
        if (!QTest::qWaitFor([root] { return root->screen() == QLatin1String("login"); }, 10000))
            return;
        root->session()->submitPin(QStringLiteral("demo-cashier"), QStringLiteral("1234"));
        if (!QTest::qWaitFor(
                [root] {
                    return root->screen() == QLatin1String("sale") && !root->reference().index().items().empty();
                },
                20000))
            return;
        sale = root->sale();
        window = host->window();
        codes = firstCodes(sale->session().index.items(), 400);
        QTest::qWait(500); // the entrance animations
    }
    void waitFrame() { kassa::bench::waitFrame(window); }
};

SaleScene &saleScene()
{
    static SaleScene scene;
    return scene;
}

// Times `cause` to the first frame swapped after it, on manual time.
template <typename Cause, typename Shown> void toFrame(benchmark::State &state, SaleScene &s, Cause cause, Shown shown)
{
    QEventLoop loop;
    bool framed = false;
    const auto connection = QObject::connect(s.window, &QQuickWindow::frameSwapped, &loop, [&] {
        framed = true;
        loop.quit();
    });
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    cause();
    if (!shown())
        state.SkipWithError("the change did not happen");
    if (!framed)
        loop.exec();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    QObject::disconnect(connection);
    if (!framed)
        state.SkipWithError("no frame came");
}

// The cart holds `lines` lines of different items (none of the codes the benchmark scans after).
void fillCart(SaleScene &s, int lines)
{
    s.sale->cart().clear();
    for (int i = 0; i < lines; ++i) {
        s.sale->search().setText(s.codes[s.codes.size() - 1 - i]);
        s.sale->submitCode();
    }
    s.waitFrame();
}

// The Enter of a scan, as the scanner's key event into the window, to the frame that shows the new
// line; the code is in the field already. The line is taken out again after each (off the clock).
void BM_ScanEnterToFrame(benchmark::State &state)
{
    SaleScene &s = saleScene();
    if (!s.sale) {
        state.SkipWithError("the sale screen did not open");
        return;
    }
    const int lines = int(state.range(0));
    fillCart(s, lines);
    int next = 0;
    for (auto _ : state) {
        s.sale->search().setText(s.codes[next++ % 100]);
        s.waitFrame();
        toFrame(
            state, s,
            [&] {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                QGuiApplication::sendEvent(s.window, &press);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                QGuiApplication::sendEvent(s.window, &release);
            },
            [&] { return s.sale->cart().count() == lines + 1; });
        s.sale->cart().removeLine(s.sale->cart().lines().back().key);
        s.waitFrame();
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_ScanEnterToFrame)
    ->Arg(0)
    ->Arg(50)
    ->Arg(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

// The reference: a frame of the same screen for a change that costs nothing to compute (the search
// field's text), with the same cart.
void BM_TrivialChangeToFrame(benchmark::State &state)
{
    SaleScene &s = saleScene();
    if (!s.sale) {
        state.SkipWithError("the sale screen did not open");
        return;
    }
    fillCart(s, int(state.range(0)));
    int next = 0;
    for (auto _ : state) {
        const QString text = QString::number(next++);
        toFrame(
            state, s, [&] { s.sale->search().setText(text); }, [&] { return s.sale->search().text() == text; });
        s.waitFrame();
    }
}
BENCHMARK(BM_TrivialChangeToFrame)->Arg(0)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

int main(int argc, char **argv)
{
    return kassa::bench::runTillBenchmarks(argc, argv);
}
