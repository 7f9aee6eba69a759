// kassa-crashdriver: the till's application layer without a window, selling in a loop against a
// back-office server, for crash tests that kill it at any moment. Each round: a cashier logs in,
// sells on the sale screen, refunds a stored sale, the administrator puts cash in, the cashier logs
// out. Each record the store has taken is announced on stdout, one line, once it is committed:
//
//   confirmed sale <uuid> <receiptNo>
//   confirmed refund <uuid> <refundNo>
//   confirmed cashMove <uuid>
//   confirmed session <uuid> <open|close>
//
// Options: --data-dir DIR, --server URL (the server's /api address), --rounds N (0: until killed;
// after N rounds the driver sends what is unsent, prints "drained" and ends), --power-cut (writes
// reach the disk only when synced, see powercutvfs.h), --synchronous normal (a weaker setting on the
// till's own connection, for control runs), --drain (only send what is unsent, then "drained").
//
// With --kaspi PORT --halyk PORT the second sale of each round is paid by card on the terminal
// simulators there, Kaspi and Halyk in turn, and a receipt paid by card is refunded to the card. A
// declined sale is paid in cash; an outcome left open (the terminal never answered) leaves the driver
// idle until it is killed. After each login the driver prints "attempts <id>,..." (the open outcomes
// the login shows), records those whose result is known and asks Kaspi again about the rest.
// --drain --truth FILE settles every open outcome as the terminals' records in FILE say (see
// terminalcashier.h), prints "attempts" again, then sends what is unsent.
//
// KASSA_CRASH_PAUSE names a point where the driver prints "paused <point>" and waits to be killed:
// file-created (a database file has just been created, its folder not yet synced), sale-numbered
// (the receipt number is committed, the receipt not yet), refund-numbered (the same for a refund),
// sale-stored (the receipt is committed, its line not yet printed), card-opened (a card payment's
// attempt is committed, its request not sent yet), card-refund-opened (the same for a card refund).

#include "app/applicationroot.h"
#include "app/checkoutcontroller.h"
#include "app/devicelinker.h"
#include "app/referencedata.h"
#include "app/sessioncontroller.h"
#include "app/tests/crashdriver/driverio.h"
#include "app/tests/crashdriver/powercutvfs.h"
#include "app/tests/crashdriver/terminalcashier.h"
#include "app/tillrecords.h"
#include "core/records/receipt.h"
#include "core/records/sessionevent.h"
#include "core/settings/modeflag.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "sale/paymentmodel.h"
#include "sale/refundrules.h"
#include "sale/salescreenmodel.h"
#include "shift/cashdrawer.h"
#include "sync/outbox.h"
#include "sync/serverapi.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTimer>
#include <cstdio>
#include <thread>

using namespace kassa;
using namespace kassa::crash;

namespace {

const QString kCode = QStringLiteral("4870001234567");

// Where the driver stops to be killed: the point's name, and the operation whose commits count.
struct Pause {
    QString point;
    QString firstCommit; // the point the operation's first commit reaches
    int commits = 0;

    void begin(const QString &firstCommitPoint)
    {
        firstCommit = firstCommitPoint;
        commits = 0;
    }
    void end() { firstCommit.clear(); }
    // For the card side: the window of its operations.
    [[nodiscard]] PauseWindow window(const QString &firstCommitPoint)
    {
        return [this, firstCommitPoint](bool open) {
            if (open)
                begin(firstCommitPoint);
            else
                end();
        };
    }
    void at(const QString &name) const
    {
        if (name != point)
            return;
        say(QStringLiteral("paused ") + name);
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    // After each commit that reached the disk.
    void committed()
    {
        if (firstCommit.isEmpty())
            return;
        if (++commits == 1)
            at(firstCommit);
    }
};

Pause g_pause;

// The till's own connection (the store names it), as SQLite's handle.
QList<QSqlDatabase> storeConnections()
{
    QList<QSqlDatabase> found;
    for (const QString &name : QSqlDatabase::connectionNames())
        if (name.startsWith(QLatin1String("kassa-store-")))
            found.append(QSqlDatabase::database(name, false));
    if (found.isEmpty())
        fail(QStringLiteral("the till's connection was not found"));
    return found;
}

void useWeakerSync(const QString &mode)
{
    for (const QSqlDatabase &db : storeConnections()) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA synchronous=%1").arg(mode)))
            fail(QStringLiteral("the synchronous setting was refused"));
    }
}

// Qt's SQLite driver must use the SQLite this process registered the layer with (the system's).
void checkPowerCutLayer()
{
    for (const QSqlDatabase &db : storeConnections()) {
        const QVariant handle = db.driver()->handle();
        if (qstrcmp(handle.typeName(), "sqlite3*") != 0
            || !test::goesThroughPowerCutVfs(*static_cast<void *const *>(handle.constData())))
            fail(QStringLiteral("the store does not go through the power-cut layer"));
    }
}

bool everythingSent(LocalStore &store)
{
    if (store.countUnsyncedReceipts() > 0)
        return false;
    for (const QJsonArray &list : { store.loadRefunds(), store.loadCashMoves(), store.loadSessionEvents() })
        for (const QJsonValue &record : list)
            if (record[QLatin1String("status")].toString() != QLatin1String("synced"))
                return false;
    return true;
}

QSet<QString> sessionUuids(LocalStore &store)
{
    QSet<QString> uuids;
    for (const QJsonValue &event : store.loadSessionEvents())
        uuids.insert(event[QLatin1String("uuid")].toString());
    return uuids;
}

// The session event the last step added (the store keeps unsent events ahead of sent ones).
void confirmNewSession(LocalStore &store, const QSet<QString> &before, const QString &kind)
{
    for (const QJsonValue &event : store.loadSessionEvents()) {
        const QString uuid = event[QLatin1String("uuid")].toString();
        if (!before.contains(uuid) && event[QLatin1String("kind")].toString() == kind) {
            say(QStringLiteral("confirmed session %1 %2").arg(uuid, kind));
            return;
        }
    }
    fail(QStringLiteral("the %1 event was not stored").arg(kind));
}

void sell(ApplicationRoot &root)
{
    SaleScreenModel &sale = *root.sale();
    // The catalog index is built on a worker once the catalog is there: scan until the item is found.
    // Without a catalog (not yet downloaded, or none: the development server has no goods) the line
    // is typed by hand.
    const bool scanned = spinUntil(
        [&] {
            sale.search().setText(kCode);
            sale.submitCode();
            return sale.cart().count() > 0;
        },
        root.reference().itemCount() > 0 ? 15000 : 0);
    if (!scanned)
        sale.addUniversal(QStringLiteral("Нан"), 180, 1);
    std::optional<Receipt> stored;
    const auto connection
        = QObject::connect(&sale, &SaleScreenModel::saleCompleted, [&](const Receipt &r) { stored = r; });
    sale.pay();
    sale.payment().touchField(QStringLiteral("tendered"));
    sale.payment().keypadChange(QStringLiteral("1000"));
    g_pause.begin(QStringLiteral("sale-numbered"));
    if (!sale.payment().confirm())
        fail(QStringLiteral("the payment was not confirmed"));
    g_pause.end();
    QObject::disconnect(connection);
    if (!stored)
        fail(QStringLiteral("the sale was not stored"));
    g_pause.at(QStringLiteral("sale-stored"));
    say(QStringLiteral("confirmed sale %1 %2").arg(stored->uuid).arg(stored->receiptNo));
}

// A refund of the newest stored receipt that still has something to give back: in cash, or with
// terminals, a receipt paid on one back to its card.
void refund(ApplicationRoot &root, bool cards)
{
    LocalStore &store = *root.store();
    const QList<Refund> refunds = refundsFromJson(store.loadRefunds());
    for (const QJsonObject &json : store.listReceipts()) {
        const Receipt receipt = Receipt::fromJson(json);
        const QList<double> qtys = remainingQty(receipt, refunds);
        if (cards && paidOnTerminal(receipt)) {
            if (!refundLines(receipt, qtys).isEmpty()
                && refundToCard(root, receipt, g_pause.window(QStringLiteral("card-refund-opened"))))
                return;
            continue;
        }
        const RefundRequest request { refundLines(receipt, qtys), QStringLiteral("cash"), refundTotal(receipt, qtys),
            {}, {} };
        if (request.lines.isEmpty() || overLimit(request.total, refundableWith(receipt, refunds, request.method)))
            continue;
        g_pause.begin(QStringLiteral("refund-numbered"));
        const Refund made = root.records().onRefund(receipt, request);
        g_pause.end();
        say(QStringLiteral("confirmed refund %1 %2").arg(made.uuid).arg(made.refundNo));
        return;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({ { "data-dir", "data folder", "dir" }, { "server", "the server's /api address", "url" },
        { "rounds", "rounds to run (0: until killed)", "n", "0" }, { "power-cut", "hold unsynced writes" },
        { "synchronous", "synchronous setting of the till's connection", "mode" },
        { "drain", "send what is unsent, then exit" }, { "kaspi", "a Kaspi terminal's port on 127.0.0.1", "port" },
        { "halyk", "a Halyk terminal's port on 127.0.0.1", "port" },
        { "truth", "the terminals' approvals for settling open outcomes (with --drain)", "file" } });
    parser.process(app);
    const QString dataDir = QDir(parser.value("data-dir")).absolutePath();
    const QString base = parser.value("server");
    if (parser.value("data-dir").isEmpty() || base.isEmpty())
        fail(QStringLiteral("--data-dir and --server are required"));

    g_pause.point = qEnvironmentVariable("KASSA_CRASH_PAUSE");
    if (parser.isSet("power-cut") || !g_pause.point.isEmpty()) {
        test::PowerCutOptions options;
        options.holdWrites = parser.isSet("power-cut");
        options.entriesFile = QDir(dataDir).filePath(QStringLiteral("powercut-entries"));
        options.afterSync = [] { g_pause.committed(); };
        options.afterCreate = [] { g_pause.at(QStringLiteral("file-created")); };
        QDir().mkpath(dataDir);
        if (!test::installPowerCutVfs(options))
            fail(QStringLiteral("the power-cut layer could not be installed"));
    }

    SystemClock clock;
    FileSecretStore secrets(QDir(dataDir).filePath(QStringLiteral("secrets")));
    ModeFlag mode(QDir(dataDir).filePath(QStringLiteral("ui-storage.json")));
    QNetworkAccessManager network;
    ApplicationRoot root({ dataDir, clock, secrets, mode, [&](const DeviceLink &link) -> std::unique_ptr<Backend> {
                              return std::make_unique<ServerApi>(link, network, clock);
                          } });
    root.sync()->setPass(boundedSyncPass(clock));
    root.linking()->setLinking([&](QString login, QString password, QString name) -> QCoro::Task<DeviceLink> {
        const QString token = co_await ServerApi::ownerLogin(network, clock, base, login, password);
        const QString deviceToken = co_await ServerApi::registerDevice(network, clock, base, token, name);
        co_return DeviceLink { base, deviceToken };
    });
    root.start();
    if (!root.store())
        fail(QStringLiteral("the store did not open: ") + root.startError());
    if (parser.isSet("power-cut"))
        checkPowerCutLayer();
    if (parser.isSet("synchronous"))
        useWeakerSync(parser.value("synchronous"));
    const bool cards = parser.isSet("kaspi") && parser.isSet("halyk");
    if (cards)
        storeTerminals(*root.store(), quint16(parser.value("kaspi").toUInt()), quint16(parser.value("halyk").toUInt()));
    if (root.screen() == QLatin1String("setup")) {
        finish(
            [&]() -> QCoro::Task<bool> {
                co_await root.linking()->link(
                    QStringLiteral("owner"), QStringLiteral("secret"), QStringLiteral("Касса 1"));
                co_return true;
            }(),
            "linking did not finish");
    }
    waitFor([&] { return root.screen() == QLatin1String("login"); }, "the login screen did not come");
    say(QStringLiteral("ready"));

    // A cashier logs in; with terminals the login's list of open outcomes is announced and settled
    // as far as the terminals tell (with the truth, all of it).
    const auto logIn = [&](const TerminalTruth *truth) {
        const QSet<QString> before = sessionUuids(*root.store());
        const QString refused = finish(root.session()->onPin(QStringLiteral("c1"), QStringLiteral("1111")), "login");
        if (!refused.isEmpty())
            fail(QStringLiteral("login refused: ") + refused);
        confirmNewSession(*root.store(), before, QStringLiteral("open"));
        if (!cards)
            return;
        if (!root.sale() || !root.checkout())
            fail(QStringLiteral("no sale screen after the login"));
        root.sale()->opened();
        announceOpenAttempts(root);
        settleOpenAttempts(root, truth);
    };
    const auto logOut = [&] {
        const QSet<QString> before = sessionUuids(*root.store());
        root.onLogout();
        confirmNewSession(*root.store(), before, QStringLiteral("close"));
    };

    if (parser.isSet("drain")) {
        if (cards) {
            const TerminalTruth truth = readTruth(parser.value("truth"));
            logIn(&truth);
            announceOpenAttempts(root);
            logOut();
        }
        waitFor(
            [&] {
                root.link().sync();
                return everythingSent(*root.store());
            },
            "the outbox did not drain", 60000, 20);
        say(QStringLiteral("drained"));
        return 0;
    }

    const int rounds = parser.value("rounds").toInt();
    for (int round = 0; rounds == 0 || round < rounds; ++round) {
        logIn(nullptr);
        const auto admin = finish(root.session()->verifyAdmin(QStringLiteral("1111")), "administrator check");
        if (!std::holds_alternative<QJsonObject>(admin))
            fail(QStringLiteral("administrator refused: ") + std::get<QString>(admin));

        sell(root);
        if (cards) {
            // Kaspi and Halyk in turn, round by round.
            const int issued = root.store()->getKV(QStringLiteral("receiptNo")).value_or(QJsonValue(0)).toInt();
            sellByCard(root, (issued / 2) % 2, g_pause.window(QStringLiteral("card-opened")));
        } else {
            sell(root);
        }
        refund(root, cards);
        const CashMove move
            = root.records().onCashMove(QStringLiteral("in"), 100 + round, std::get<QJsonObject>(admin));
        say(QStringLiteral("confirmed cashMove ") + move.uuid);
        logOut();
    }
    // What is still unsent goes out before the end.
    waitFor(
        [&] {
            root.link().sync();
            return everythingSent(*root.store());
        },
        "the outbox did not drain", 60000);
    say(QStringLiteral("drained"));
    return 0;
}
