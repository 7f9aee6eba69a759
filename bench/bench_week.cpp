// A compressed shop week through the till's application layer, without a window: 20 000 sales (every
// fourth by card on the Kaspi and Halyk simulators, in turn), 400 refunds (a card sale back to its
// card), 300 cash moves, 70 shifts (a login and a logout each, ten a day for seven days), the receipts
// history opened every 200 sales, against the development back-office, which refuses (503) or drops
// 5 % of the calls. The back-office and the terminals run in a child process, so that the memory
// measured is the till's alone. Figures: resident memory after the first 1 000 sales and at the end,
// the time of one sale (scan to stored) over the first and the last 1 000, the database's size, and
// whether the back-office ends with every record exactly once.
//
// The till's clock runs 20 times faster than the wall (the 15 s sync period, the terminal's 1 s poll,
// every deadline) and jumps a day ahead after every tenth shift.
//
// KASSA_WEEK_SALES=N runs a smaller week (the other counts shrink in proportion); KASSA_WEEK_SEED
// repeats the back-office's faults.

#include "app/applicationroot.h"
#include "app/checkoutcontroller.h"
#include "app/devicelinker.h"
#include "app/referencedata.h"
#include "app/sessioncontroller.h"
#include "app/tillrecords.h"
#include "core/records/receipt.h"
#include "core/settings/modeflag.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/testsupport/eventloop.h"
#include "core/time/clock.h"
#include "sale/cartmodel.h"
#include "sale/paymentmodel.h"
#include "sale/refunddesk.h"
#include "sale/refunddialogmodel.h"
#include "sale/salescreenmodel.h"
#include "sync/outbox.h"
#include "sync/serverapi.h"
#include "terminals/terminalchoicemodel.h"
#include "terminals/terminalops.h"
#include "tools/backoffice/backofficeserver.h"
#include "tools/terminalsim/terminalsim.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <numeric>
#include <sqlite3.h>

namespace {

using namespace kassa;

// Till time per wall time.
const int kSpeed
    = qEnvironmentVariableIsSet("KASSA_WEEK_SPEED") ? qEnvironmentVariableIntValue("KASSA_WEEK_SPEED") : 20;
// Both processes build on this number: the child fills its catalog with it, sell() picks goods
// modulo it, and logIn() waits until the till holds exactly this many items.
constexpr int kCatalogItems = 400;

// The barcode of an item: "48700" and the number padded to eight digits, so item 7 is
// 4870000000007. The child's catalog and the till's scans both take their codes from here and so
// cannot drift apart.
QString codeOf(int item)
{
    return QStringLiteral("48700%1").arg(item, 8, 10, QLatin1Char('0'));
}

// --- the child: back-office and terminals ---------------------------------------------------------

// Serves until stdin closes; "report" prints what reached the back-office as one JSON line.
int serveSimulators()
{
    BackOfficeServer server;
    // The id and the PIN are the ones logIn() sends, and the same PIN answers its administrator
    // check; change them together.
    server.cashiers = { QJsonObject { { "id", "c1" }, { "name", "Айгүл" }, { "pin", "1111" }, { "isOwner", true },
        { "permissions", QJsonObject { { "posRefund", true }, { "posCashDrawer", true } } } } };
    QJsonArray items;
    // Prices run from 100 to 990 in steps of 10 and repeat after 90 items. The cash that sell()
    // hands over has to cover three of the dearest, so raise it if these grow.
    for (int i = 0; i < kCatalogItems; ++i)
        items.append(QJsonObject { { "_id", QStringLiteral("item-%1").arg(i) },
            { "name", QStringLiteral("Товар %1").arg(i) }, { "unit", "шт" }, { "barcodes", QJsonArray { codeOf(i) } },
            { "sellPrice", QJsonArray { QJsonObject { { "tierCode", "r" }, { "value", 100 + 10 * (i % 90) } } } } });
    server.catalog = { { "items", items },
        { "priceTiers",
            QJsonArray { QJsonObject { { "code", "r" }, { "name", "Розница" }, { "isDefault", true } } } } };

    // The child inherits the variable from the benchmark's environment. Without it the seed is
    // drawn at random and printed all the same, so that a failed run can be repeated. It goes to
    // stderr because stdout carries the lines that the parent parses.
    const QByteArray seedText = qgetenv("KASSA_WEEK_SEED");
    const quint32 seed = seedText.isEmpty() ? QRandomGenerator::global()->generate() : seedText.toUInt();
    std::fprintf(stderr, "back-office faults: KASSA_WEEK_SEED=%u repeats them\n", seed);
    QRandomGenerator random(seed);
    int refused = 0, dropped = 0;
    // One call in twenty: half refused as a busy server would, half dropped without a word.
    QObject::connect(&server, &BackOfficeServer::requestReceived, &server, [&](const QString &path) {
        // The path is tested before the draw, so other calls neither fail nor use up a random
        // number. bounded(100) gives 0 to 99, of which 0 to 4 lead to a fault; a second draw then
        // picks its kind.
        if (!path.contains(QLatin1String("/pos-terminal/")) || random.bounded(100) >= 5)
            return;
        BackOfficeServer::Fault fault;
        if (random.bounded(2) == 0) {
            fault.kind = BackOfficeServer::Fault::Answer;
            fault.status = 503;
            fault.body = { { "message", "Service unavailable" } };
            ++refused;
        } else {
            fault.kind = BackOfficeServer::Fault::Drop;
            ++dropped;
        }
        server.setFault(path, fault);
    });

    SystemClock clock;
    KaspiSimulator kaspi(clock);
    HalykSimulator halyk(clock);
    // Ending here, before the ports line is printed, is how the parent learns of it:
    // startSimulators() sees the process stop and throws.
    if (!server.listen() || !kaspi.listen() || !halyk.listen())
        return 1;
    // startSimulators() splits this line at spaces and wants exactly four words: the tag, the
    // address and the two ports.
    std::printf("ports %s %u %u\n", qPrintable(server.baseUrl()), kaspi.port(), halyk.port());
    // Stdout is a pipe here and therefore fully buffered; without the flush the line would stay in
    // this process while the parent waits for it.
    std::fflush(stdout);

    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 1;
    QSocketNotifier notifier(0, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        const QByteArray line = in.readLine().trimmed();
        // Closed input reads as an empty line at the end of the file. ~Week closes its end of the
        // pipe to stop this process in that way; a merely blank line is ignored below.
        if (line.isEmpty() && in.atEnd()) {
            QCoreApplication::quit();
            return;
        }
        if (line != "report")
            return;
        // The uuids are listed as they were stored, repeats included, since audit() counts how
        // often each one occurs.
        const auto uuids = [](const QList<QJsonObject> &records) {
            QJsonArray list;
            for (const QJsonObject &record : records)
                list.append(record.value("clientUuid"));
            return list;
        };
        // How many POSTs carried each clientUuid. Bodies that are not JSON objects, or hold no
        // such uuid, give an empty string and are left out.
        QHash<QString, int> posts;
        for (const BackOfficeServer::Request &request : server.requests) {
            const QString uuid = QJsonDocument::fromJson(request.body).object().value("clientUuid").toString();
            if (request.method == "POST" && !uuid.isEmpty())
                ++posts[uuid];
        }
        int resent = 0;
        // Adds one for each record posted more than once, however often: posts of 1, 3 and 2 times
        // make 2, not 3.
        for (const int n : std::as_const(posts))
            resent += n > 1;
        const QJsonObject report { { "sales", uuids(server.sales) }, { "refunds", uuids(server.refunds) },
            { "cashMoves", uuids(server.cashMoves) }, { "sessionEvents", uuids(server.sessionEvents) },
            { "requests", int(server.requests.size()) }, { "refused", refused }, { "dropped", dropped },
            { "resent", resent }, { "kaspiApproved", int(kaspi.approved().size()) },
            { "halykApproved", int(halyk.approved.size()) } };
        // Compact, so that the whole report is one line: audit() reads it with a single
        // readLine().
        std::printf("%s\n", QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}

// --- the till -----------------------------------------------------------------------------------

// Wall time, sped up, with jumps forward.
class FastClock final : public Clock {
public:
    FastClock()
        : m_startMs(QDateTime::currentMSecsSinceEpoch())
    {
        m_wall.start();
    }
    // At the default speed, 3 s of wall time after one jump of a day read as the start plus 86 400
    // 000 + 60 000 ms. The elapsed timer does not follow the system clock, so an adjustment of
    // that clock during the run does not move the till's time.
    [[nodiscard]] qint64 nowMs() const override { return m_startMs + m_jumpMs + m_wall.elapsed() * kSpeed; }
    [[nodiscard]] std::unique_ptr<ClockTimer> start(
        qint64 intervalMs, bool repeat, std::function<void()> callback) override
    {
        // Till intervals are shortened to wall intervals: 15 000 ms becomes 750 ms at speed 20.
        // The floor of 1 ms matters for short ones, as 10 / 20 is 0 and a repeating QTimer of 0
        // would fire on every turn of the event loop.
        return std::make_unique<Timer>(std::max<qint64>(1, intervalMs / kSpeed), repeat, std::move(callback));
    }
    // Moves only what nowMs() returns. Timers already running keep their remaining wall time, so a
    // jump does not make them fire.
    void jump(qint64 ms) { m_jumpMs += ms; }

private:
    // Owns the QTimer, so the callback can come only while the object returned by start() is
    // alive; destroying it cancels the timer and drops the connection.
    class Timer final : public ClockTimer {
    public:
        Timer(qint64 wallMs, bool repeat, std::function<void()> callback)
        {
            m_timer.setSingleShot(!repeat);
            QObject::connect(&m_timer, &QTimer::timeout, std::move(callback));
            m_timer.start(int(wallMs));
        }

    private:
        QTimer m_timer;
    };

    qint64 m_startMs;
    qint64 m_jumpMs = 0;
    QElapsedTimer m_wall;
};

// Ends the week from however deep in a step. BM_ShopWeek catches it and reports the text as the
// benchmark's error; the Week is then destroyed, which also stops the child process.
struct WeekError {
    QString what;
};

// Runs the event loop until ready() holds, because the till's timers and network replies make
// progress only there. The limit is independent of FastClock, which is not passed in.
void waitFor(const std::function<bool()> &ready, const char *what, int ms = 30000)
{
    if (!test::spinUntil(ready, ms, 1))
        throw WeekError { QString::fromLatin1(what) };
}

// Runs a coroutine to its end from ordinary code and hands out its result. An empty optional means
// that it did not finish within 30 s, which ends the week. There must be a value to return, which
// is why the linking in startTill() is wrapped in a task of bool.
template <typename T> T finish(QCoro::Task<T> task, const char *what)
{
    std::optional<T> result = test::finishWithin(std::move(task), 30000);
    if (!result)
        throw WeekError { QString::fromLatin1(what) };
    return std::move(*result);
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The line reads like "VmRSS:   204800 kB"; the number after the six characters of the label
    // is in KiB, so this one gives 200 MiB.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// What SQLite holds on the heap (page caches, schema, statements) over every connection of the process:
// Qt's driver uses the system's library, as this does.
double sqliteMiB()
{
    return double(sqlite3_memory_used()) / 1048576.0;
}

// An empty list gives 0 instead of a division by zero. It does occur: a week of 20 sales has a
// window of one, its first sale is in cash and its last by card, so two of the four lists in
// report() stay empty.
double mean(const std::vector<double> &values)
{
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// Takes its own copy, because nth_element reorders the values. With an even count it gives the
// upper of the two middle ones: 3 for 1, 2, 3, 4.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// One week from start to end: run() plays it and fills the counters, and only then does report()
// or exactlyOnce() have something to say. The counts add up over the object's life, so each week
// needs a new one.
class Week {
public:
    // The other counts follow from the sales: 20 000 give 400 refunds, 300 cash moves, 70 shifts
    // and a window of 1 000, while 2 000 give 40, 30, 7 and 100. The lower bounds keep a tiny week
    // complete: 20 sales still have one refund, one cash move, two shifts and a window of one.
    explicit Week(int sales)
        : m_sales(sales)
        , m_refunds(std::max(1, sales / 50))
        , m_cashMoves(std::max(1, sales * 3 / 200))
        , m_shifts(std::max(2, sales * 70 / 20000))
        , m_window(std::min(1000, std::max(1, sales / 20)))
    {
    }

    // Throws WeekError.
    void run()
    {
        startSimulators();
        startTill();
        for (int shift = 0; shift < m_shifts; ++shift) {
            if (shift > 0 && shift % 10 == 0)
                m_clock.jump(24LL * 3'600'000); // the next day (the till's time runs only while it sells)
            logIn();
            // The shift's share of the sales, with the rounding spread over the week: of 20 000
            // sales in 70 shifts the first takes 0 to 284, the next 285 to 570. Each shift starts
            // where the one before it ended, and the last ends at m_sales, so no sale is lost or
            // made twice.
            const int from = m_sales * shift / m_shifts;
            const int to = m_sales * (shift + 1) / m_shifts;
            for (int sale = from; sale < to; ++sale) {
                sell(sale);
                // The baseline for the growth figures. The memory is read before storeQuestions(),
                // whose whole lists would otherwise weigh on the reading; the readings at the end
                // keep the same order.
                if (sale + 1 == m_window) {
                    m_rssEarly = residentMiB();
                    m_sqliteEarly = sqliteMiB();
                    m_passEarly = storeQuestions();
                }
                // Ten readings over a week of 20 000, one every 2 000 sales. The max() keeps the
                // divisor from becoming 0.
                if ((sale + 1) % std::max(1, m_sales / 10) == 0)
                    m_rssSeries.append(QString::number(residentMiB(), 'f', 1));
                if ((sale + 1) % 200 == 0)
                    openHistory();
                if (crossed(sale, m_refunds))
                    refund(sale);
                if (crossed(sale, m_cashMoves))
                    cashMove(sale);
            }
            logOut();
        }
        m_rssEnd = residentMiB();
        m_sqliteEnd = sqliteMiB();
        m_passEnd = storeQuestions();
        // The outbox has to be empty before audit(), which would report every record still on its
        // way as never arrived. Both come after the last memory reading, so their work does not
        // enter it.
        drain();
        audit();
    }

    void report(benchmark::State &state) const
    {
        // The first or the last m_window times, or all of them when there are fewer.
        const auto window = [this](const std::vector<double> &times, bool last) {
            const qsizetype n = std::min<qsizetype>(m_window, qsizetype(times.size()));
            return last ? std::vector<double>(times.end() - n, times.end())
                        : std::vector<double>(times.begin(), times.begin() + n);
        };
        std::vector<double> cashFirst, cashLast, cardFirst, cardLast;
        // m_saleMs and m_byCard share their index. Card sales include the exchange with a
        // terminal, so a mean over both kinds can hide a change in either; hence the separate
        // lists.
        for (int i = 0; i < int(m_saleMs.size()); ++i) {
            const bool card = m_byCard[size_t(i)];
            if (i < m_window)
                (card ? cardFirst : cashFirst).push_back(m_saleMs[size_t(i)]);
            if (i >= int(m_saleMs.size()) - m_window)
                (card ? cardLast : cashLast).push_back(m_saleMs[size_t(i)]);
        }
        const double first = mean(window(m_saleMs, false));
        const double last = mean(window(m_saleMs, true));
        state.counters["sales"] = double(m_saleMs.size());
        state.counters["rss_after_first_MiB"] = m_rssEarly;
        state.counters["rss_end_MiB"] = m_rssEnd;
        state.counters["rss_growth_MiB"] = m_rssEnd - m_rssEarly;
        state.counters["sqlite_heap_growth_MiB"] = m_sqliteEnd - m_sqliteEarly;
        state.counters["sale_first_ms"] = first;
        state.counters["sale_last_ms"] = last;
        // 1 means that a sale takes as long at the end as at the start; 10 ms growing to 12.5 ms
        // gives 1.25.
        state.counters["sale_last_per_first"] = first > 0 ? last / first : 0;
        state.counters["card_sale_first_ms"] = mean(cardFirst);
        state.counters["card_sale_last_ms"] = mean(cardLast);
        state.counters["cash_sale_first_ms"] = mean(cashFirst);
        state.counters["cash_sale_last_ms"] = mean(cashLast);
        state.counters["cash_sale_first_median_ms"] = median(cashFirst);
        state.counters["cash_sale_last_median_ms"] = median(cashLast);
        state.counters["history_first_ms"] = m_historyMs.empty() ? 0 : m_historyMs.front();
        state.counters["history_last_ms"] = m_historyMs.empty() ? 0 : m_historyMs.back();
        state.counters["db_MiB"] = m_dbMiB;
        state.counters["exactly_once"] = m_problems.isEmpty() ? 1 : 0;
        // The conversions and the arguments match by position only, so change them together. With
        // problems found, the last argument lists the first five of them in place of the
        // back-office's summary.
        std::fprintf(stderr,
            "week of %d sales (%d by card), %d refunds, %d cash moves, %d shifts, history opened %zu times; "
            "window %d sales\n"
            "resident memory %.1f MiB after the first window, %.1f MiB at the end (%+.1f MiB); SQLite's heap %.1f / "
            "%.1f MiB\n"
            "one sale, scan to stored: %.2f ms over the first window, %.2f ms over the last (x%.2f); cash sales "
            "%.2f / %.2f ms (median %.2f / %.2f), card sales %.2f / %.2f ms\n"
            "resident memory every tenth of the week: %s MiB\n"
            "a sync pass's store questions (ms) after the first window: %s\n"
            "  at the end: %s\n"
            "receipts history opened in %.1f ms at first, %.1f ms at the end\n"
            "database %.1f MiB; back-office: %s\n",
            int(m_saleMs.size()), int(std::count(m_byCard.begin(), m_byCard.end(), true)), m_refundsMade,
            m_cashMovesMade, m_shifts, m_historyMs.size(), m_window, m_rssEarly, m_rssEnd, m_rssEnd - m_rssEarly,
            m_sqliteEarly, m_sqliteEnd, first, last, first > 0 ? last / first : 0, mean(cashFirst), mean(cashLast),
            median(cashFirst), median(cashLast), mean(cardFirst), mean(cardLast),
            qPrintable(m_rssSeries.join(QStringLiteral(", "))), qPrintable(m_passEarly), qPrintable(m_passEnd),
            m_historyMs.empty() ? 0 : m_historyMs.front(), m_historyMs.empty() ? 0 : m_historyMs.back(), m_dbMiB,
            qPrintable(m_problems.isEmpty() ? m_serverLine : m_problems.mid(0, 5).join("; ")));
    }

    [[nodiscard]] bool exactlyOnce() const { return m_problems.isEmpty(); }

    // Closing the child's stdin asks it to quit by itself; after 3 s without an end it is killed.
    // This also runs when a WeekError cut the week short, so no simulators are left behind.
    ~Week()
    {
        if (m_child.state() != QProcess::NotRunning) {
            m_child.closeWriteChannel();
            if (!m_child.waitForFinished(3000)) {
                m_child.kill();
                m_child.waitForFinished();
            }
        }
    }

private:
    // What a sync pass and its status read from the store besides sending (the outbox lists whole, the
    // unsent and refused receipts), in ms: where a pass's cost can grow with the week.
    [[nodiscard]] QString storeQuestions() const
    {
        LocalStore &store = *m_root->store();
        QStringList parts;
        // Asks ten times and gives the mean: dividing the nanoseconds by 1e7 covers both the ten
        // rounds and the conversion to ms, so 20 000 000 ns in all read as 2.00.
        const auto time = [&parts](const char *what, const std::function<void()> &ask) {
            QElapsedTimer took;
            took.start();
            for (int i = 0; i < 10; ++i)
                ask();
            parts.append(QStringLiteral("%1 %2").arg(what).arg(double(took.nsecsElapsed()) / 1e7, 0, 'f', 2));
        };
        time("refunds", [&] { (void)store.loadRefunds(); });
        time("cash moves", [&] { (void)store.loadCashMoves(); });
        time("session events", [&] { (void)store.loadSessionEvents(); });
        time("pending receipts", [&] { (void)store.listPendingReceipts(); });
        time("unsynced count", [&] { (void)store.countUnsyncedReceipts(); });
        time("refused", [&] { (void)store.outboxErrors(); });
        time("backlog", [&] { (void)store.outboxBacklog(); });
        return parts.join(QStringLiteral(", "));
    }

    // True when sale is where the next of `count` events spread over the week falls.
    [[nodiscard]] bool crossed(int sale, int count) const
    {
        // Compares how many events are due after this sale and before it. With 400 refunds in 20
        // 000 sales, sale 49 is the first: 50 * 400 / 20 000 is 1 and 49 * 400 / 20 000 is 0. Over
        // the week this holds exactly count times, provided count is not above m_sales. The 64-bit
        // product leaves room for larger weeks.
        return qint64(sale + 1) * count / m_sales != qint64(sale) * count / m_sales;
    }

    void startSimulators()
    {
        // The child's stderr, with the seed on it, goes straight to the benchmark's own; its
        // stdout stays a channel for the ports and the report.
        m_child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_child.start(QCoreApplication::applicationFilePath(), { "--simulators" });
        // The second condition ends the wait at once when the child dies; the line read next is
        // then empty and fails the check on its words.
        waitFor([&] { return m_child.canReadLine() || m_child.state() == QProcess::NotRunning; },
            "the simulators did not start", 10000);
        const QStringList words = QString::fromUtf8(m_child.readLine()).trimmed().split(' ');
        if (words.size() != 4 || words.first() != "ports")
            throw WeekError { "the simulators did not start" };
        m_serverUrl = words[1];
        m_kaspiPort = words[2].toUShort();
        m_halykPort = words[3].toUShort();
    }

    void startTill()
    {
        m_secrets = std::make_unique<FileSecretStore>(m_dir.filePath("secrets"));
        m_mode = std::make_unique<ModeFlag>(m_dir.filePath("ui-storage.json"));
        m_root = std::make_unique<ApplicationRoot>(ApplicationRoot::Dependencies {
            m_dir.path(), m_clock, *m_secrets, *m_mode, [this](const DeviceLink &link) -> std::unique_ptr<Backend> {
                return std::make_unique<ServerApi>(link, m_network, m_clock);
            } });
        m_root->sync()->setPass(boundedSyncPass(m_clock));
        const QString base = m_serverUrl;
        // Registering the device needs the token of the owner's login, so the calls run in this
        // order, and either can meet a fault. Each attempt of the loop below goes through link()
        // again.
        m_root->linking()->setLinking(
            [this, base](QString login, QString password, QString name) -> QCoro::Task<DeviceLink> {
                const QString token = co_await ServerApi::ownerLogin(m_network, m_clock, base, login, password);
                const QString deviceToken = co_await ServerApi::registerDevice(m_network, m_clock, base, token, name);
                co_return DeviceLink { base, deviceToken };
            });
        m_root->start();
        if (!m_root->store())
            throw WeekError { "the store did not open: " + m_root->startError() };
        saveTerminals(*m_root->store(),
            { TerminalRecord::fromJson({ { "id", "t-kaspi" }, { "provider", "kaspi" }, { "name", "Kaspi" },
                  { "host", "127.0.0.1" }, { "port", int(m_kaspiPort) } }),
                TerminalRecord::fromJson({ { "id", "t-halyk" }, { "provider", "halyk" }, { "name", "Halyk" },
                    { "host", "127.0.0.1" }, { "port", int(m_halykPort) } }) });
        // The owner links the till; a refused or dropped call is tried again.
        for (int attempt = 0; m_root->screen() == QLatin1String("setup") && attempt < 10; ++attempt)
            finish(
                [this]() -> QCoro::Task<bool> {
                    // The closure lives in the temporary lambda until finish() has returned, so
                    // the captured pointer stays valid while the coroutine is suspended.
                    co_await m_root->linking()->link(
                        QStringLiteral("owner"), QStringLiteral("secret"), QStringLiteral("Касса 1"));
                    co_return true;
                }(),
                "linking did not finish");
        waitFor([&] { return m_root->screen() == QLatin1String("login"); }, "the login screen did not come");
    }

    void logIn()
    {
        // A refused or dropped call: the cashier tries again.
        QString refused;
        for (int attempt = 0; attempt < 10; ++attempt) {
            // An empty text means that the cashier is in; otherwise it is the reason for the
            // refusal, kept for the error after the tenth attempt.
            refused = finish(m_root->session()->onPin(QStringLiteral("c1"), QStringLiteral("1111")), "login");
            if (refused.isEmpty())
                break;
        }
        if (!refused.isEmpty() || !m_root->sale())
            throw WeekError { "login refused: " + refused };
        // Counted once for the shift, however many attempts the login took. With the logouts this
        // makes 140 events for 70 shifts, which audit() compares with the back-office.
        ++m_sessionEvents;
        m_root->sale()->opened();
        // The catalog index is built on a worker after the login's refresh.
        waitFor([&] { return m_root->reference().itemCount() == kCatalogItems; }, "the catalog did not come");
        // logOut() empties m_admin, so the check is made anew in every shift. The result is what
        // openHistory() and cashMove() pass on as the administrator; an answer of the other kind
        // leaves it empty and is tried again.
        for (int attempt = 0; attempt < 10 && m_admin.isEmpty(); ++attempt) {
            const auto admin = finish(m_root->session()->verifyAdmin(QStringLiteral("1111")), "administrator check");
            if (std::holds_alternative<QJsonObject>(admin))
                m_admin = std::get<QJsonObject>(admin);
        }
        if (m_admin.isEmpty())
            throw WeekError { "the administrator was refused" };
    }

    void logOut()
    {
        m_root->onLogout();
        ++m_sessionEvents;
        m_admin = {};
    }

    void sell(int index)
    {
        SaleScreenModel &sale = *m_root->sale();
        // Sales 3, 7, 11 and so on are by card, 5 000 of 20 000.
        const bool card = index % 4 == 3;
        std::optional<Receipt> stored;
        const auto connection
            = QObject::connect(&sale, &SaleScreenModel::saleCompleted, [&](const Receipt &r) { stored = r; });
        QElapsedTimer took;
        took.start();
        // One to three goods a sale.
        for (int line = 0; line <= index % 3; ++line) {
            // Steps of 7 between sales and 13 within one vary the goods: sale 5 has three lines,
            // items 35, 48 and 61. The modulo keeps every code within the catalog.
            sale.search().setText(codeOf((index * 7 + line * 13) % kCatalogItems));
            sale.submitCode();
        }
        if (sale.cart().count() == 0)
            throw WeekError { "a scan found no item" };
        sale.pay();
        if (card) {
            sale.payment().setMethod(QStringLiteral("card"));
            // Alternates between the two terminals that startTill() saved: card sale 3 takes row
            // 0, sale 7 row 1, sale 11 row 0 again.
            m_root->checkout()->choice().choose((index / 4) % 2);
        } else {
            sale.payment().touchField(QStringLiteral("tendered"));
            // More than any cart here costs, as three goods come to 2 970 at most, so the amount
            // tendered always covers the sale.
            sale.payment().keypadChange(QStringLiteral("20000"));
        }
        if (!sale.payment().confirm())
            throw WeekError { "the payment was not confirmed" };
        waitFor([&] { return stored.has_value(); }, "the sale was not stored");
        // The time includes the event loop turns inside waitFor(), so sync work that happens to
        // run in them counts towards the sale, as does a terminal's answer.
        m_saleMs.push_back(double(took.nsecsElapsed()) / 1e6);
        m_byCard.push_back(card);
        // The handler writes to a local variable of this call, and the next sale connects its own.
        QObject::disconnect(connection);
        m_sold.append({ stored->uuid, card });
    }

    void openHistory()
    {
        SaleScreenModel &sale = *m_root->sale();
        QElapsedTimer took;
        took.start();
        sale.openReceipts(false, m_admin);
        if (sale.dialog() != SaleDialog::Receipts)
            throw WeekError { "the receipts history did not open" };
        // Read before the dialog is closed, so that only the opening is measured.
        m_historyMs.push_back(double(took.nsecsElapsed()) / 1e6);
        sale.closeDialog();
    }

    // A sale of a while ago goes back: to its card when it was paid by card, else in cash.
    void refund(int index)
    {
        SaleScreenModel &sale = *m_root->sale();
        for (qsizetype at = m_sold.size() - 1 - qsizetype(index % 40); at >= 0; --at) {
            // A receipt is given back whole and only once; one that is already marked sends the
            // search on to older sales.
            if (m_sold[at].refunded)
                continue;
            const std::optional<QJsonObject> json = m_root->store()->getReceipt(m_sold[at].uuid);
            if (!json)
                throw WeekError { "a sold receipt is gone" };
            m_sold[at].refunded = true;
            sale.openRefund(Receipt::fromJson(*json), {});
            RefundDialogModel *dialog = sale.refundDialog();
            if (!dialog)
                throw WeekError { "the refund dialog did not open" };
            dialog->whole();
            dialog->setMethod(m_sold[at].card ? QStringLiteral("card") : QStringLiteral("cash"));
            sale.refunds().confirm();
            // The dialog closing is taken as the sign that the refund is stored. audit() checks
            // this later by comparing m_refundsMade with what the store holds.
            waitFor([&] { return sale.dialog() == SaleDialog::None; }, "the refund was not stored");
            ++m_refundsMade;
            return;
        }
    }

    // Odd sales take money out, even ones put it in, between 500 and 1 100: sale 66 puts in 500 +
    // 3 * 100 = 800.
    void cashMove(int index)
    {
        (void)m_root->records().onCashMove(
            index % 2 ? QStringLiteral("out") : QStringLiteral("in"), 500 + index % 7 * 100, m_admin);
        ++m_cashMovesMade;
    }

    [[nodiscard]] bool everythingSent() const
    {
        LocalStore &store = *m_root->store();
        if (store.countUnsyncedReceipts() > 0)
            return false;
        // Any status other than "synced" counts as unsent, so a record that stays refused keeps
        // drain() waiting until it gives up. Empty lists pass.
        for (const QJsonArray &list : { store.loadRefunds(), store.loadCashMoves(), store.loadSessionEvents() })
            for (const QJsonValue &record : list)
                if (record[QLatin1String("status")].toString() != QLatin1String("synced"))
                    return false;
        return true;
    }

    void drain()
    {
        waitFor(
            [&] {
                // Asks for a sync at every check instead of waiting for the period to come round,
                // because a refused or dropped call leaves records for a further pass.
                m_root->link().sync();
                return everythingSent();
            },
            "the outbox did not drain", 120000);
        m_dbMiB = 0;
        // Pages not yet moved into the main file sit in the -wal file, so both belong to the size.
        // A file that does not exist counts as 0.
        for (const char *suffix : { "", "-wal" })
            m_dbMiB += double(QFileInfo(m_dir.filePath(QStringLiteral("devav.db") + suffix)).size()) / 1048576.0;
    }

    // Every record the till made is on the back-office once, and nothing else is.
    void audit()
    {
        m_child.write("report\n");
        waitFor([&] { return m_child.canReadLine(); }, "the back-office did not report", 20000);
        const QJsonObject report = QJsonDocument::fromJson(m_child.readLine()).object();
        // Compares in both directions. With a, a, b on the back-office and a, c made by the till,
        // it notes a as there 2 times, b as not made by the till and c as never arrived.
        const auto check = [this](const char *kind, const QJsonArray &onServer, const QSet<QString> &made) {
            QHash<QString, int> seen;
            for (const QJsonValue &uuid : onServer)
                ++seen[uuid.toString()];
            for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
                if (it.value() != 1)
                    m_problems.append(QStringLiteral("%1 %2 %3 times").arg(kind, it.key()).arg(it.value()));
                if (!made.contains(it.key()))
                    m_problems.append(QStringLiteral("%1 %2 not made by the till").arg(kind, it.key()));
            }
            for (const QString &uuid : made)
                if (!seen.contains(uuid))
                    m_problems.append(QStringLiteral("%1 %2 never arrived").arg(kind, uuid));
        };
        // The sales come from what sell() saw completed, the refunds and cash moves from the
        // till's own store. For those two a record lost by the store would be missing on both
        // sides, hence the comparison with the made counts further down.
        QSet<QString> sales, refunds, moves;
        for (const Sold &sold : std::as_const(m_sold))
            sales.insert(sold.uuid);
        for (const QJsonValue &refund : m_root->store()->loadRefunds())
            refunds.insert(refund[QLatin1String("uuid")].toString());
        for (const QJsonValue &move : m_root->store()->loadCashMoves())
            moves.insert(move[QLatin1String("uuid")].toString());
        check("sale", report.value("sales").toArray(), sales);
        check("refund", report.value("refunds").toArray(), refunds);
        check("cash move", report.value("cashMoves").toArray(), moves);
        // The till keeps only the last 50 synced session events: their number is what is checked.
        const QJsonArray events = report.value("sessionEvents").toArray();
        QSet<QString> distinct;
        for (const QJsonValue &uuid : events)
            distinct.insert(uuid.toString());
        // The number alone is not enough: one event lost and another stored twice would still make
        // 140, but with only 139 distinct uuids.
        if (events.size() != m_sessionEvents || distinct.size() != events.size())
            m_problems.append(QStringLiteral("%1 session events on the back-office (%2 distinct), %3 made")
                                  .arg(events.size())
                                  .arg(distinct.size())
                                  .arg(m_sessionEvents));
        if (refunds.size() != m_refundsMade || moves.size() != m_cashMovesMade)
            m_problems.append(QStringLiteral("the till holds %1 refunds and %2 cash moves of %3 and %4 made")
                                  .arg(refunds.size())
                                  .arg(moves.size())
                                  .arg(m_refundsMade)
                                  .arg(m_cashMovesMade));
        m_serverLine = QStringLiteral(
            "every record exactly once (%1 sales, %2 refunds, %3 cash moves, %4 session "
            "events; %5 calls, %6 refused, %7 dropped, %8 records posted again after a refusal or a drop; "
            "terminals approved %9)")
                           .arg(sales.size())
                           .arg(refunds.size())
                           .arg(moves.size())
                           .arg(events.size())
                           .arg(report.value("requests").toInt())
                           .arg(report.value("refused").toInt())
                           .arg(report.value("dropped").toInt())
                           .arg(report.value("resent").toInt())
                           .arg(report.value("kaspiApproved").toInt() + report.value("halykApproved").toInt());
    }

    // A completed sale, as refund() and audit() need it: the uuid finds the receipt, card decides
    // how the money goes back, and refunded keeps it from being returned again.
    struct Sold {
        QString uuid;
        bool card = false;
        bool refunded = false;
    };

    int m_sales, m_refunds, m_cashMoves, m_shifts, m_window;
    // Members are destroyed in reverse order, so m_root goes before the mode flag, the secrets,
    // the network manager and the clock it was given, and this directory goes last, after whatever
    // used the files in it. Keep that order when adding members.
    QTemporaryDir m_dir;
    QProcess m_child;
    QString m_serverUrl;
    quint16 m_kaspiPort = 0, m_halykPort = 0;
    FastClock m_clock;
    QNetworkAccessManager m_network;
    std::unique_ptr<FileSecretStore> m_secrets;
    std::unique_ptr<ModeFlag> m_mode;
    std::unique_ptr<ApplicationRoot> m_root;
    QJsonObject m_admin;
    QList<Sold> m_sold;
    std::vector<double> m_saleMs, m_historyMs;
    // Grows together with m_saleMs, one entry a sale; report() relies on the shared index.
    std::vector<bool> m_byCard;
    int m_refundsMade = 0, m_cashMovesMade = 0;
    qsizetype m_sessionEvents = 0;
    double m_rssEarly = 0, m_rssEnd = 0, m_dbMiB = 0;
    QStringList m_rssSeries;
    QString m_passEarly, m_passEnd;
    double m_sqliteEarly = 0, m_sqliteEnd = 0;
    QStringList m_problems;
    QString m_serverLine;
};

void BM_ShopWeek(benchmark::State &state)
{
    const int sales
        = qEnvironmentVariableIsSet("KASSA_WEEK_SALES") ? qEnvironmentVariableIntValue("KASSA_WEEK_SALES") : 20000;
    for (auto _ : state) {
        // The floor of 20 also catches a value that is not a number, which reads as 0.
        Week week(std::max(20, sales));
        try {
            week.run();
        } catch (const WeekError &error) {
            state.SkipWithError(qPrintable(error.what));
            return;
        }
        // The figures and the problems are printed before the run is marked as failed, so a week
        // that lost a record still shows which one.
        week.report(state);
        if (!week.exactlyOnce())
            state.SkipWithError("the back-office does not hold every record exactly once");
    }
}
// One iteration is a whole week, so the library must not choose the number itself. Real time is
// used because much of the week is spent waiting for the child process, which this process's CPU
// time would not show.
BENCHMARK(BM_ShopWeek)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // startSimulators() runs this same executable with the flag. It is handled before the
    // benchmark library sees the arguments, so the child serves and runs no benchmarks; the
    // application object comes first, as both roles need its event loop.
    if (app.arguments().contains(QStringLiteral("--simulators")))
        return serveSimulators();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
