// GIVEN a till linked to the development back-office server on loopback, with a printer on loopback
// WHEN an administrator counts the drawer, cash is taken and refunded, and the cashier logs out
// THEN the drawer expects the right cash, the moves reach the server in order, the shift report comes
//      out of the printer (or a refusing printer says so) and the logout happens either way; wrong
//      administrator PINs are slowed down.
#include "app/adminpinguard.h"
#include "app/applicationroot.h"
#include "app/devicelinker.h"
#include "app/sessioncontroller.h"
#include "app/tillrecords.h"
#include "core/records/receipt.h"
#include "core/settings/modeflag.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/testsupport/finishtask.h"
#include "core/testsupport/readonlystore.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"
#include "shift/cashdrawer.h"
#include "sync/outbox.h"
#include "sync/serverapi.h"
#include "tools/backoffice/backofficeserver.h"
#include "tools/virtualprinter/escposdecoder.h"
#include "tools/virtualprinter/virtualprinter.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace kassa;
using kassa::test::finish;

namespace {

// Builds one receipt as the till would store it, with a single line priced at cash plus card so
// that lines, payments and total agree. For cashSale("s1", 1, at, 1000, 500) the total is 1500,
// paid as 1000 in cash and 500 by card.
QJsonObject cashSale(const QString &uuid, int no, const QString &at, double cash, double card = 0)
{
    // The tendered sum is a fixed 5000 and differs from the amount on purpose of the sums below: a
    // sale of 2000 must raise the drawer by 2000, not by what the customer handed over.
    QJsonArray payments { QJsonObject { { "method", "cash" }, { "amount", cash }, { "tendered", 5000 } } };
    // With no card part the receipt carries one payment, not a second one of zero.
    if (card > 0)
        payments.append(QJsonObject { { "method", "card" }, { "amount", card } });
    return { { "uuid", uuid }, { "receiptNo", no }, { "createdAt", at }, { "cashierId", "c1" },
        { "cashierName", "Айгүл" }, { "status", "pending" },
        { "lines", QJsonArray { QJsonObject { { "name", "Нан" }, { "price", cash + card }, { "qty", 1 } } } },
        { "payments", payments }, { "total", cash + card } };
}

// The till, linked and with its cashier list, against a server on loopback.
struct Till {
    // The order of these members matters. The mode flag needs the directory's path, and the root
    // comes last so that it is destroyed first, while the network and the clock its backend
    // factory reaches through "this" still exist.
    BackOfficeServer server;
    QTemporaryDir dir;
    // Time stands still until a test advances it, so record times and PIN delays are exact and
    // cost no real waiting.
    ManualClock clock { msFromIso("2026-12-14T09:00:00.000Z") };
    MemorySecretStore secrets;
    ModeFlag mode { dir.filePath("ui-storage.json") };
    QNetworkAccessManager network;
    std::unique_ptr<ApplicationRoot> root;

    Till()
    {
        server.listen();
        // The two rights are kept apart: c1 may refund but has no drawer right, a1 has the drawer
        // right. That makes 1111 a PIN that logs in and is still refused by verifyAdmin.
        server.cashiers = {
            QJsonObject { { "id", "c1" }, { "name", "Айгүл" }, { "pin", "1111" },
                { "permissions", QJsonObject { { "posRefund", true } } } },
            QJsonObject { { "id", "a1" }, { "name", "Әсел Нұрланқызы" }, { "pin", "9999" },
                { "permissions", QJsonObject { { "posCashDrawer", true } } } },
        };
        root = std::make_unique<ApplicationRoot>(ApplicationRoot::Dependencies {
            dir.path(), clock, secrets, mode, [this](const DeviceLink &link) -> std::unique_ptr<Backend> {
                return std::make_unique<ServerApi>(link, network, clock);
            } });
        root->sync()->setPass(runSyncPass);
        const QString base = server.baseUrl();
        // Linking takes two steps: the owner's login yields a token, and that token registers the
        // device. Only the device token goes into the link. The captures live in the stored
        // function and not in the coroutine's frame, so that function must outlive a running call;
        // the three texts are taken by value and stay valid across each co_await.
        root->linking()->setLinking(
            [this, base](QString login, QString password, QString name) -> QCoro::Task<DeviceLink> {
                const QString token = co_await ServerApi::ownerLogin(network, clock, base, login, password);
                const QString deviceToken = co_await ServerApi::registerDevice(network, clock, base, token, name);
                co_return DeviceLink { base, deviceToken };
            });
        root->start();
        root->setLang("ru");
        // The lambda is a temporary, alive until the end of this full expression. Its captured
        // "this" may be used after the co_await because finish() runs the task to its end within
        // the same expression.
        finish([this]() -> QCoro::Task<bool> {
            co_await root->linking()->link("owner", "secret", "Касса 1");
            co_return true;
        }());
        QTRY_COMPARE(root->screen(), QString("login"));
    }

    // Logs the cashier in; an empty text from onPin means success, anything else is the message of
    // a refusal.
    void login()
    {
        QCOMPARE(finish(root->session()->onPin("c1", "1111")), QString());
        QCOMPARE(root->screen(), QString("sale"));
    }

    // Starts from a copy of the current settings, so saving changes only the printer and the
    // report switch and leaves the rest as it was.
    void usePrinter(quint16 port, bool report = true)
    {
        AppSettings settings = root->settings();
        settings.printer = { { "kind", "network" }, { "host", "127.0.0.1" }, { "port", port } };
        settings.printSessionReport = report;
        root->onSaveSettings(settings);
    }

    // Returns the administrator's record for the calls that need one. verifyAdmin gives either
    // that record or the text of a refusal. QVERIFY returns without a value and cannot stand in a
    // function with a result, hence qFatal, which ends the whole run.
    QJsonObject admin()
    {
        auto result = finish(root->session()->verifyAdmin("9999"));
        if (!std::holds_alternative<QJsonObject>(result))
            qFatal("the administrator was refused");
        return std::get<QJsonObject>(result);
    }

    // Sync passes until nothing is left to send (a trigger during a pass is dropped).
    bool drained()
    {
        // Each poll asks for another pass before it looks at the records, and the event loop runs
        // between polls so that the pass can go on. The limit of ten seconds is real time, not the
        // till's clock. Empty lists count as sent.
        return QTest::qWaitFor(
            [this] {
                root->link().sync();
                for (const QJsonArray &list : { root->store()->loadCashMoves(), root->store()->loadSessionEvents() })
                    for (const QJsonValue &record : list)
                        if (record["status"].toString() != "synced")
                            return false;
                return root->sync()->pendingCount() == 0;
            },
            10000);
    }
};

// Gives a port on which nobody listens: the system picks a free one for the probe, and the probe's
// destructor closes it on return. A connection to it is then refused, as by a printer that is
// switched off.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // free again once the probe is gone
}

} // namespace

// Each test builds its own Till, so stored records, failed PIN counts and server faults do not
// carry over into the next.
class TestDrawerScenario : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ledgerReachesTheServerInOrder()
    {
        Till till;
        till.login();
        const QJsonObject admin = till.admin();
        QCOMPARE(admin.value("name").toString(), QString("Әсел Нұрланқызы"));

        // The count opens the ledger, and the clock moves a minute before each later record, so no
        // two share a time and their order is never in doubt.
        till.root->records().onCashMove("set", 10000, admin);
        till.clock.advance(60'000);
        till.root->records().onReceipt(Receipt::fromJson(cashSale("s1", 1, till.clock.nowIso(), 2000)));
        till.clock.advance(60'000);
        till.root->records().onCashMove("in", 500, admin);
        till.clock.advance(60'000);
        // The refund goes straight into the store, and the drawer still has to see it, because
        // computeDrawerState works from the stored records.
        till.root->store()->addRefund(
            { { "uuid", "r1" }, { "refundNo", 1 }, { "createdAt", till.clock.nowIso() }, { "cashierId", "c1" },
                { "method", "cash" }, { "total", 300 }, { "status", "pending" }, { "receiptUuid", "s1" } });

        // Counted 10000, plus 2000 from the cash sale, plus 500 put in, less 300 refunded, gives
        // 12200.
        const DrawerState state = computeDrawerState(*till.root->store());
        QCOMPARE(state.expected, 12200.0);
        // Withdrawing all of it is allowed, one tenge more is not.
        QCOMPARE(checkCashMoveAmount("out", "12200", state).errorKey, QString());
        QCOMPARE(checkCashMoveAmount("out", "12201", state).errorKey, QString("drawerOutTooMuch"));
        till.clock.advance(60'000);
        till.root->records().onCashMove("out", 12200, admin);
        QCOMPARE(computeDrawerState(*till.root->store()).expected, 0.0);

        QVERIFY(till.drained());
        // The sale and the refund change the drawer's sum but are not cash moves, so the server
        // holds just the three made by hand.
        QCOMPARE(till.server.cashMoves.size(), 3);
        QStringList kinds;
        for (const QJsonObject &move : till.server.cashMoves) {
            kinds.append(move.value("kind").toString());
            QCOMPARE(move.value("userId").toString(), QString("a1"));
            QVERIFY(!move.contains("userName")); // the name stays on the till
        }
        QCOMPARE(kinds, (QStringList { "set", "in", "out" }));
        QCOMPARE(till.server.cashMoves.at(1).value("amount").toDouble(), 500.0);
    }

    // A move that cannot be stored must fail loudly and leave no trace, or the drawer would expect
    // cash that no record explains.
    void moveTheStoreRefusesIsNotMade()
    {
        Till till;
        till.login();
        const QJsonObject admin = till.admin();
        {
            // The braces end this object's life before the checks below read the store.
            test::ReadOnlyStore readOnly;
            QVERIFY_THROWS_EXCEPTION(StoreError, till.root->records().onCashMove("set", 1000, admin));
        }
        QVERIFY(till.root->store()->loadCashMoves().isEmpty());
        // Without any cash move the drawer has no starting point, so "since" stays empty.
        QVERIFY(!computeDrawerState(*till.root->store()).since);
    }

    void wrongAdministratorPinsAreSlowedDown()
    {
        Till till;
        till.login();
        // The cashier's own PIN is a valid PIN without the right: it counts as a refusal too.
        QCOMPARE(std::get<QString>(finish(till.root->session()->verifyAdmin("1111"))),
            QString("Нет права на кассовый ящик"));
        // One refusal for the missing right and four wrong PINs make five, and the next attempt
        // has to wait.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(std::get<QString>(finish(till.root->session()->verifyAdmin("0000"))), QString("Неверный PIN"));
        // The number of requests so far; it must not grow while the guard makes the caller wait.
        const int asked = static_cast<int>(till.server.requests.size());
        // Now even the right PIN waits, without asking the server.
        QCOMPARE(std::get<QString>(finish(till.root->session()->verifyAdmin("9999"))),
            QString("Слишком много неверных PIN. Повторите через 30 с"));
        QCOMPARE(till.server.requests.size(), asked);
        till.clock.advance(29'000);
        // At 29 seconds the right PIN is still held back. Attempts made during the wait do not
        // prolong it: one second later, at 30, a PIN is checked again.
        QVERIFY(std::holds_alternative<QString>(finish(till.root->session()->verifyAdmin("9999"))));
        // After the delay one more wrong PIN doubles it.
        till.clock.advance(1'000);
        QCOMPARE(std::get<QString>(finish(till.root->session()->verifyAdmin("0000"))), QString("Неверный PIN"));
        QCOMPARE(std::get<QString>(finish(till.root->session()->verifyAdmin("9999"))),
            QString("Слишком много неверных PIN. Повторите через 60 с"));
        // Offline the same rule holds, and a right PIN afterwards starts the count afresh.
        till.clock.advance(60'000);
        // This acceptance matters twice. It clears the failures, and it is the first time 9999
        // gets through on this till, which the offline part below relies on.
        QVERIFY(std::holds_alternative<QJsonObject>(finish(till.root->session()->verifyAdmin("9999"))));
        BackOfficeServer::Fault drop;
        drop.kind = BackOfficeServer::Fault::Drop;
        drop.times = -1;
        // From here the server cannot be reached, and the fault has to last through all the
        // remaining checks.
        till.server.setFault("/api/pos-terminal/", drop);
        // Stops one short of the limit, so that the right PIN after the loop is still looked at
        // and not told to wait.
        for (int i = 0; i < AdminPinGuard::kFreeFailures - 1; ++i)
            QCOMPARE(std::get<QString>(finish(till.root->session()->verifyAdmin("4321"))),
                QString("Нет связи с сервером, а этот PIN здесь ещё не входил"));
        QVERIFY(std::holds_alternative<QJsonObject>(
            finish(till.root->session()->verifyAdmin("9999")))); // from the PIN cache
        QCOMPARE(std::get<QString>(finish(till.root->session()->verifyAdmin("4321"))),
            QString("Нет связи с сервером, а этот PIN здесь ещё не входил"));
    }

    void logoutPrintsTheShiftReport()
    {
        Till till;
        VirtualPrinter printer;
        QVERIFY(printer.listen(QHostAddress::LocalHost, 0));
        // Both spies are set up before the logout, as a spy records only what is emitted after its
        // creation.
        QSignalSpy jobs(&printer, &VirtualPrinter::jobPrinted);
        QSignalSpy toasts(till.root.get(), &ApplicationRoot::toast);
        till.usePrinter(printer.port());
        till.login();
        till.root->records().onCashMove("set", 10000, till.admin());
        till.clock.advance(60'000);
        // A mixed payment: 1000 in cash and 500 by card, so the report has both kinds to show
        // besides the refund of 300.
        till.root->store()->putReceipt(cashSale("s1", 1, till.clock.nowIso(), 1000, 500));
        till.root->store()->addRefund({ { "uuid", "r1" }, { "refundNo", 1 }, { "createdAt", till.clock.nowIso() },
            { "cashierId", "c1" }, { "method", "cash" }, { "total", 300 }, { "status", "pending" } });

        till.root->onLogout();
        // The logout does not wait for the printer.
        QCOMPARE(till.root->screen(), QString("login"));
        QTRY_COMPARE_WITH_TIMEOUT(jobs.size(), 1, 10000);
        const PrintedJob job = jobs.first().at(1).value<PrintedJob>();
        QVERIFY(job.error.isEmpty());
        QVERIFY(job.pulses.isEmpty()); // a report opens no drawer
        QCOMPARE(job.cuts, 1);
        QVERIFY(job.image.height() > 300);
        // The picture is kept for a person to look at, in KASSA_SCREENSHOT_DIR if that is set and
        // otherwise in the temporary directory. No check depends on the file.
        const QString png
            = QDir(qEnvironmentVariable("KASSA_SCREENSHOT_DIR", QDir::tempPath())).filePath("shift-report-printed.png");
        job.image.save(png);
        qInfo() << "the printed shift report:" << png;
        // The toast may come later than the printer's own signal, so it is waited for. Its second
        // argument is the message key.
        QTRY_VERIFY(std::any_of(toasts.begin(), toasts.end(),
            [](const QList<QVariant> &t) { return t.at(1).toString() == "sessionPrinted"; }));
        // The close event is written and sent whatever the printer did.
        QVERIFY(till.drained());
        QCOMPARE(till.server.sessionEvents.last().value("kind").toString(), QString("close"));
    }

    void refusingPrinterStillLogsOut()
    {
        Till till;
        QSignalSpy toasts(till.root.get(), &ApplicationRoot::toast);
        till.usePrinter(closedPort());
        till.login();
        till.root->onLogout();
        QCOMPARE(till.root->screen(), QString("login"));
        // The refusal arrives after the logout has returned. The toast must be an error, carry the
        // key "printFailed" and bring a reason that is not empty.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(toasts.begin(), toasts.end(),
                                     [](const QList<QVariant> &t) {
                                         return t.at(0).toString() == "error" && t.at(1).toString() == "printFailed"
                                             && !t.at(2).toMap().value("msg").toString().isEmpty();
                                     }),
            10000);
        QVERIFY(till.drained());
        QCOMPARE(till.server.sessionEvents.last().value("kind").toString(), QString("close"));
    }

    // The printer is present and listening, so a missing job can only be due to the switch and not
    // to a failed connection.
    void noReportWhenSwitchedOff()
    {
        Till till;
        VirtualPrinter printer;
        QVERIFY(printer.listen(QHostAddress::LocalHost, 0));
        QSignalSpy jobs(&printer, &VirtualPrinter::jobPrinted);
        till.usePrinter(printer.port(), false);
        till.login();
        till.root->onLogout();
        QCOMPARE(till.root->screen(), QString("login"));
        // Draining also runs the event loop, which gives an unwanted job the chance to arrive
        // before the jobs are counted.
        QVERIFY(till.drained());
        QCOMPARE(jobs.size(), 0);
    }
};

QTEST_MAIN(TestDrawerScenario)
#include "tst_drawerscenario.moc"
