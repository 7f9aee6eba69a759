// The catalog index: building it for the demo catalog (parse included) and for a generated catalog of
// 1 000 000 items, the name search keystroke by keystroke, and barcode look-ups. The search is measured
// beside two plain walks over the same pre-folded names: a per-name substring test, and one memmem over
// all names back to back (the practical bound of any scan).
#include "catalog/barcodeindex.h"
#include "catalog/catalogtext.h"
#include "catalog/normalize.h"
#include "sync/democatalog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cstring>

using namespace kassa;

namespace {

// The catalog is parsed on the first call and shared from then on. Benchmarks fetch it before
// their timed loop, so the parse does not land in their figures.
std::shared_ptr<const CatalogItems> demoItems()
{
    static const auto items = std::make_shared<const CatalogItems>(
        catalogItemsFromJson(mapDemoCatalog(embeddedDemoCatalog()).value(QStringLiteral("items")).toArray()));
    return items;
}

// Builds a new list on each call, so callers that need the names repeatedly keep their own static
// copy.
QStringList demoNames()
{
    QStringList names;
    for (uint32_t i = 0; i < demoItems()->size(); ++i)
        names.append(demoItems()->name(i));
    return names;
}

// Names recombined from the words of the demo names, each item with one random EAN-13.
std::shared_ptr<const CatalogItems> millionItems()
{
    // The lambda runs once, on the first call. Nothing is generated at start-up, so a run filtered
    // to the demo benchmarks does not pay for the million items.
    static const auto items = [] {
        QStringList words;
        // Repeated words stay in the list. A word found in many demo names is therefore drawn more
        // often, which keeps common words common in the generated names too.
        for (const QString &name : demoNames())
            words += name.split(u' ', Qt::SkipEmptyParts);
        // The fixed seed gives the same catalog in each run, so timings of two runs can be
        // compared.
        QRandomGenerator rng(7);
        CatalogItems::Builder out;
        for (int i = 0; i < 1'000'000; ++i) {
            CatalogItem item;
            item.id = QString::number(i);
            // bounded(4) yields 0 to 3, so a name has two to five words.
            const int count = 2 + int(rng.bounded(4));
            for (int w = 0; w < count; ++w)
                item.name += (w ? QStringLiteral(" ") : QString()) + words.at(rng.bounded(words.size()));
            // The random number is padded with zeros to 11 digits after the prefix 48, which gives
            // 13 digits: 1234 becomes 4800000001234.
            item.barcodes = { QStringLiteral("48%1").arg(rng.bounded(Q_INT64_C(100000000000)), 11, 10, QChar(u'0')) };
            item.sellPrice = { { QStringLiteral("retail"), double(rng.bounded(100, 20000)) } };
            out.append(item);
        }
        return std::make_shared<const CatalogItems>(out.finish());
    }();
    return items;
}

// The index lives until the program ends, so benchmarks may hold a plain pointer to it. The first
// call builds it.
const BarcodeIndex &demoIndex()
{
    static const BarcodeIndex index = buildBarcodeIndex(demoItems());
    return index;
}

// The first caller pays for generating the items as well as for the index. The benchmarks pass
// &millionIndex() as an argument, so this is finished before their loop starts the clock.
const BarcodeIndex &millionIndex()
{
    static const BarcodeIndex index = buildBarcodeIndex(millionItems());
    return index;
}

void BM_BuildDemoFromDocument(benchmark::State &state)
{
    const QByteArray document = embeddedDemoCatalog();
    // Mapping, conversion to items and index building are all timed, and so is freeing the
    // results, because the temporaries die within the iteration. DoNotOptimize keeps the compiler
    // from dropping work whose result is unused.
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            buildBarcodeIndex(catalogItemsFromJson(mapDemoCatalog(document).value(QStringLiteral("items")).toArray())));
    }
}
BENCHMARK(BM_BuildDemoFromDocument)->Unit(benchmark::kMillisecond);

void BM_BuildDemoItemsFromJson(benchmark::State &state)
{
    // The document is mapped to JSON ahead of the loop, so only the step from JSON to item records
    // is timed.
    const QJsonArray json = mapDemoCatalog(embeddedDemoCatalog()).value(QStringLiteral("items")).toArray();
    for (auto _ : state)
        benchmark::DoNotOptimize(catalogItemsFromJson(json));
}
BENCHMARK(BM_BuildDemoItemsFromJson)->Unit(benchmark::kMillisecond);

// The demo catalog as a catalog record's text, the form a server answer and the store hold.
const QByteArray &demoText()
{
    static const QByteArray text = QJsonDocument(mapDemoCatalog(embeddedDemoCatalog())).toJson(QJsonDocument::Compact);
    return text;
}

const QByteArray &millionText()
{
    // Each item goes through a QJsonObject into one array, which is slow for a million items. The
    // static keeps the text, so this happens once.
    static const QByteArray text = [] {
        QJsonArray items;
        for (uint32_t i = 0; i < millionItems()->size(); ++i)
            items.append(millionItems()->at(i).toJson());
        return QJsonDocument(QJsonObject { { QStringLiteral("items"), items } }).toJson(QJsonDocument::Compact);
    }();
    return text;
}

// Text to records the QJson way (a QJsonObject per item) and straight from simdjson, then the index.
void BM_DemoTextToItemsQJson(benchmark::State &state)
{
    // Called for its side effect: it fills the static text before the loop. Otherwise the first
    // iteration would also time the making of the text.
    demoText();
    for (auto _ : state)
        benchmark::DoNotOptimize(catalogItemsFromJson(
            QJsonDocument::fromJson(demoText()).object().value(QStringLiteral("items")).toArray()));
    // The size in units of 1 000 000 bytes. Divided by the time of an iteration it gives the
    // parsing throughput.
    state.counters["MB"] = double(demoText().size()) / 1e6;
}
BENCHMARK(BM_DemoTextToItemsQJson)->Unit(benchmark::kMillisecond);

void BM_DemoTextToItems(benchmark::State &state)
{
    demoText();
    for (auto _ : state)
        benchmark::DoNotOptimize(catalogItemsFromText(demoText()));
}
BENCHMARK(BM_DemoTextToItems)->Unit(benchmark::kMillisecond);

void BM_DemoTextToIndex(benchmark::State &state)
{
    demoText();
    // A text that yields no items would be indexed as an empty catalog, so the loop runs on in
    // that case too.
    for (auto _ : state)
        benchmark::DoNotOptimize(buildBarcodeIndex(catalogItemsFromText(demoText()).value_or(CatalogItems())));
}
BENCHMARK(BM_DemoTextToIndex)->Unit(benchmark::kMillisecond);

void BM_MillionTextToItemsQJson(benchmark::State &state)
{
    millionText();
    for (auto _ : state)
        benchmark::DoNotOptimize(catalogItemsFromJson(
            QJsonDocument::fromJson(millionText()).object().value(QStringLiteral("items")).toArray()));
    state.counters["MB"] = double(millionText().size()) / 1e6;
}
// A fixed count replaces the library's own search for a suitable number of iterations, which would
// repeat this long run more often.
BENCHMARK(BM_MillionTextToItemsQJson)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MillionTextToItems(benchmark::State &state)
{
    millionText();
    for (auto _ : state)
        benchmark::DoNotOptimize(catalogItemsFromText(millionText()));
}
BENCHMARK(BM_MillionTextToItems)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BuildDemoIndex(benchmark::State &state)
{
    // Holding the items here leaves only the index build inside the loop. Compare
    // BM_DemoTextToIndex, which times the text parse as well.
    const auto items = demoItems();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildBarcodeIndex(items));
}
BENCHMARK(BM_BuildDemoIndex)->Unit(benchmark::kMillisecond);

void BM_BuildMillionIndex(benchmark::State &state)
{
    const auto items = millionItems();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildBarcodeIndex(items));
}
BENCHMARK(BM_BuildMillionIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

// Resident memory of this process in KiB, read from Linux's procfs; -1 when the file cannot be
// opened or has no such line.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // For a line "VmRSS:   20480 kB", mid(6) drops the key, trimming leaves "20480 kB", and
        // the part before the space becomes 20480.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// What an index holds beside its items: its own tables, and the growth of resident memory while one
// more index of the same items is built and kept.
void indexMemory(benchmark::State &state, std::shared_ptr<const CatalogItems> items)
{
    // Keeps the built indexes alive, so their memory is still resident at the second reading and
    // the last one can be asked for its size after the loop.
    std::vector<BarcodeIndex> kept;
    qint64 grown = 0;
    for (auto _ : state) {
        // The items already exist at this point, so the difference covers the index and not the
        // catalog. With several iterations the last difference would be the one reported.
        const qint64 before = residentKiB();
        kept.push_back(buildBarcodeIndex(items));
        grown = residentKiB() - before;
    }
    // tableBytes() is in bytes and is divided by 2^20, while the resident growth is in KiB and
    // needs only 1024: a growth of 20480 KiB is shown as 20. Reading kept.back() requires at least
    // one iteration, which the registrations fix at one.
    state.counters["tables_MiB"] = double(kept.back().tableBytes()) / (1 << 20);
    state.counters["rss_growth_MiB"] = double(grown) / 1024;
    // Bytes per item by part: the items' names (with ids), codes, prices and the rest, and the index.
    const CatalogItems::Bytes bytes = items->bytes();
    // The lower bound of 1 avoids a division by zero for an empty catalog.
    const double count = std::max<double>(1, items->size());
    state.counters["B_names"] = double(bytes.names) / count;
    state.counters["B_codes"] = double(bytes.codes) / count;
    state.counters["B_prices"] = double(bytes.prices) / count;
    state.counters["B_rest"] = double(bytes.rest) / count;
    state.counters["B_index"] = double(kept.back().tableBytes()) / count;
}

void BM_DemoIndexMemory(benchmark::State &state)
{
    indexMemory(state, demoItems());
}
BENCHMARK(BM_DemoIndexMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MillionIndexMemory(benchmark::State &state)
{
    indexMemory(state, millionItems());
}
BENCHMARK(BM_MillionIndexMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The index's answer (rows); with made set, the items made from the rows too, as the screen gets them.
void searchKeystroke(benchmark::State &state, const BarcodeIndex *index, QString typed, bool made = false)
{
    // Keeps the size of the last answer. The query does not change between iterations, and the
    // counter lets a time be read together with the number of rows it produced.
    size_t found = 0;
    for (auto _ : state) {
        if (made) {
            const ItemList result = searchItems(*index, typed);
            found = result.size();
            benchmark::DoNotOptimize(result.data());
        } else {
            const std::vector<uint32_t> result = searchRows(*index, typed);
            found = result.size();
            benchmark::DoNotOptimize(result.data());
        }
    }
    state.counters["found"] = double(found);
}

// Per-name substring test over the pre-folded names, in catalog order, until 40 names that begin with
// the query (what a straightforward implementation of the walk costs).
void peerWalk(benchmark::State &state, QString typed)
{
    // The names are folded once, before the first loop, so the walk is charged for comparing and
    // not for normalizing. The query is folded outside the loop for the same reason.
    static const QStringList names = [] {
        QStringList out;
        for (const QString &name : demoNames())
            out.append(normalizeSearch(name));
        return out;
    }();
    const QString q = normalizeSearch(typed);
    for (auto _ : state) {
        int first = 0;
        int matches = 0;
        for (const QString &name : names) {
            if (!name.contains(q))
                continue;
            ++matches;
            // The counter moves only for names that begin with the query; names that merely
            // contain it raise matches alone. A query with fewer than 40 such names walks the
            // whole list, so a rare query can cost more than a short, common one.
            if (name.startsWith(q) && ++first == 40)
                break;
        }
        benchmark::DoNotOptimize(matches);
    }
}

// One memmem over all pre-folded names as UTF-8, back to back, counting the hits.
void peerMemmem(benchmark::State &state, QString typed)
{
    // The newline after each name keeps a hit from spanning the end of one name and the start of
    // the next.
    static const QByteArray all = [] {
        QByteArray out;
        for (const QString &name : demoNames())
            out += normalizeSearch(name).toUtf8() + '\n';
        return out;
    }();
    const QByteArray q = normalizeSearch(typed).toUtf8();
    for (auto _ : state) {
        int hits = 0;
        const char *p = all.constData();
        const char *end = p + all.size();
        // The loop ends when memmem finds nothing more and returns null. The query must not be
        // empty: an empty needle matches at p itself, and p would then never advance.
        while (const void *hit = memmem(p, size_t(end - p), q.constData(), size_t(q.size()))) {
            ++hits;
            // Continues behind the whole hit, so hits do not overlap. A name holding the query
            // twice counts twice here but once in peerWalk.
            p = static_cast<const char *>(hit) + q.size();
        }
        benchmark::DoNotOptimize(hits);
    }
}

void findCode(benchmark::State &state, const BarcodeIndex *index, int which)
{
    // A code of the catalog, a 12-digit form that needs the fallback, and an unknown code.
    const CatalogItem item = index->items().at(index->items().size() / 2);
    // Dropping the first digit turns 4800000001234 into the 12-digit 800000001234. The unknown
    // code cannot occur among the generated items, whose codes all begin with 48. The item in the
    // middle of the catalog must have at least one barcode.
    const QString code = which == 0 ? item.barcodes.front()
        : which == 1                ? item.barcodes.front().mid(1)
                                    : QStringLiteral("2999999999999");
    for (auto _ : state)
        benchmark::DoNotOptimize(findByBarcode(*index, code));
}

// Every prefix of every query, one keystroke after another: the slowest keystroke and the mean, the
// exact search alone or the forgiving one the sale screen runs. A keystroke's time is its median over
// the runs, so one preemption of this shared machine does not make the worst.
void worstKeystroke(benchmark::State &state, const BarcodeIndex *index, QStringList queries, bool forgiving)
{
    QStringList typed;
    for (const QString &query : queries) {
        // The query "4870" adds "4", "48", "487" and "4870", as a cashier would see the search run
        // after each key.
        for (qsizetype n = 1; n <= query.size(); ++n)
            typed.append(query.left(n));
    }
    // One list of samples for each prefix; every iteration of the benchmark adds one time to each
    // list.
    std::vector<std::vector<double>> samples(size_t(typed.size()));
    for (auto _ : state) {
        for (qsizetype k = 0; k < typed.size(); ++k) {
            QElapsedTimer timer;
            timer.start();
            if (forgiving)
                benchmark::DoNotOptimize(searchForgiving(*index, typed[k]).rows.data());
            else
                benchmark::DoNotOptimize(searchRows(*index, typed[k]).data());
            // The time is read before push_back runs, so growth of the list is not part of the
            // sample. Nanoseconds are stored as microseconds.
            samples[size_t(k)].push_back(double(timer.nsecsElapsed()) / 1e3);
        }
    }
    double worst = 0;
    double total = 0;
    QString worstTyped;
    for (size_t k = 0; k < samples.size(); ++k) {
        std::vector<double> &times = samples[k];
        std::sort(times.begin(), times.end());
        // With the five registered iterations this is the third of the sorted times, so up to two
        // slow outliers leave it unchanged.
        const double median = times[times.size() / 2];
        total += median;
        if (median > worst) {
            worst = median;
            worstTyped = typed[qsizetype(k)];
        }
    }
    state.counters["worst_us"] = worst;
    // The mean of the medians, one for each prefix, so it is as steady against outliers as the
    // worst value. The label names the prefix that was slowest.
    state.counters["mean_us"] = total / double(samples.size());
    state.SetLabel(worstTyped.toStdString());
}

// Queries spelled the way a name would be, in Russian and Kazakh, with a code prefix and a single
// letter among them.
const QStringList kExactTyping { QStringLiteral("молоко 3,2%"), QStringLiteral("шоколад горький"),
    QStringLiteral("4870"), QStringLiteral("ы"), QStringLiteral("сүт"), QStringLiteral("қант") };
// Queries that differ from the expected spelling: Latin letters as in "shokolad gorkiy", a wrong
// letter as in "малоко", swapped letters as in "молкоо".
const QStringList kForgivingTyping { QStringLiteral("vjkjrj 3,2%"), QStringLiteral("ijrjkfl ujhmrbq"),
    QStringLiteral("qant"), QStringLiteral("süt rahmet"), QStringLiteral("shokolad gorkiy"),
    QStringLiteral("малоко 3,2%"), QStringLiteral("шоколад горкий"), QStringLiteral("корижк"), QStringLiteral("молкоо"),
    QStringLiteral("ytcrjkmrj ckjd lkz gjbcrf") };

void registerAll()
{
    // Each pair holds a function pointer and not an index, so registering builds nothing. The
    // index is made when a benchmark that needs it first runs.
    for (const auto &[name, index] :
        { std::pair<std::string, const BarcodeIndex *(*)()>("demo", [] { return &demoIndex(); }),
            std::pair<std::string, const BarcodeIndex *(*)()>("1M", [] { return &millionIndex(); }) }) {
        benchmark::RegisterBenchmark(("WorstKeystroke/" + name + "/exact table, exact search").c_str(),
            [index](benchmark::State &s) { worstKeystroke(s, index(), kExactTyping, false); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark(("WorstKeystroke/" + name + "/exact table, forgiving search").c_str(),
            [index](benchmark::State &s) { worstKeystroke(s, index(), kExactTyping, true); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark(("WorstKeystroke/" + name + "/forgiving table, forgiving search").c_str(),
            [index](benchmark::State &s) { worstKeystroke(s, index(), kForgivingTyping, true); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    const QStringList queries { QStringLiteral("молоко 3,2%"), QStringLiteral("шоколад горький"),
        QStringLiteral("4870"), QStringLiteral("ы") };
    for (const QString &query : queries) {
        // The four queries have 11, 15, 4 and 1 prefixes, 31 together, and each is registered with
        // four benchmarks, 124 in all. The same label in each group lets the index be compared
        // with the two plain scans.
        for (qsizetype n = 1; n <= query.size(); ++n) {
            // The lambdas below capture this by value, since they run long after the loop's
            // variables are gone.
            const QString typed = query.left(n);
            const std::string label = typed.toStdString();
            benchmark::RegisterBenchmark(("Search/demo/" + label).c_str(), [typed](benchmark::State &s) {
                searchKeystroke(s, &demoIndex(), typed);
            })->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("PeerWalk/demo/" + label).c_str(), [typed](benchmark::State &s) {
                peerWalk(s, typed);
            })->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("PeerMemmem/demo/" + label).c_str(), [typed](benchmark::State &s) {
                peerMemmem(s, typed);
            })->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("Search/1M/" + label).c_str(), [typed](benchmark::State &s) {
                searchKeystroke(s, &millionIndex(), typed);
            })->Unit(benchmark::kMicrosecond);
        }
    }
    for (const QString &typed : { QStringLiteral("м"), QStringLiteral("молоко") })
        benchmark::RegisterBenchmark(("SearchItems/demo/" + typed.toStdString()).c_str(), [typed](benchmark::State &s) {
            searchKeystroke(s, &demoIndex(), typed, true);
        })->Unit(benchmark::kMicrosecond);
    // The order must match the values of which in findCode: 0 is the stored code, 1 the shortened
    // one, 2 the unknown one.
    const char *kinds[] = { "exact", "12digits", "unknown" };
    for (int which = 0; which < 3; ++which) {
        benchmark::RegisterBenchmark((std::string("FindByBarcode/demo/") + kinds[which]).c_str(),
            [which](benchmark::State &s) { findCode(s, &demoIndex(), which); });
        benchmark::RegisterBenchmark((std::string("FindByBarcode/1M/") + kinds[which]).c_str(),
            [which](benchmark::State &s) { findCode(s, &millionIndex(), which); });
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The BENCHMARK macros have registered theirs before main starts; these must be added before
    // RunSpecifiedBenchmarks, which picks from what is registered by then.
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
