// The administrator screen without a window: locked until the PIN check approves, the drawer state
// refreshed every 3 s, the amount entry's refusals, a move the store refuses, and the refund hand-off.
#include "app/adminpanelmodel.h"
#include "core/i18n/translator.h"
#include "core/money/money.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/testsupport/readonlystore.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"
#include "sale/receipthistorymodel.h"
#include "sale/salescreenmodel.h"
#include "terminals/terminalsettingsmodel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kassa;

namespace {

// The record the PIN hook hands out for an approved administrator. Its id has to turn up again in
// the stored moves and in the refund request, which is how the tests see that the approval was
// carried along.
const QJsonObject kAdmin { { "id", "a1" }, { "name", "Әсел" }, { "isOwner", true } };

// A panel on a real store in a temporary folder, with hooks that count what the model asks for.
// The order of the members matters: the store is built from the folder, clock and secrets above
// it, and the model comes last, so it is destroyed before anything its hooks refer to. The hooks
// capture this object's address, so a Panel must stay where it was made.
struct Panel {
    QTemporaryDir dir;
    ManualClock clock { msFromIso("2026-12-14T09:00:00.000Z") };
    MemorySecretStore secrets;
    std::shared_ptr<LocalStore> store = std::make_shared<LocalStore>(dir.path(), "devav.db", clock, secrets);
    QList<CashMove> moves;
    int kicks = 0;
    int terminalLoads = 0;
    int terminalTests = 0;
    std::unique_ptr<AdminPanelModel> model;

    Panel() { model = std::make_unique<AdminPanelModel>(hooks(), clock); }

    AdminHooks hooks()
    {
        AdminHooks hooks;
        hooks.store = store;
        // The variant's type is the verdict: an object approves, a string is the refusal to show.
        // The PIN is taken by value so that the coroutine owns it. Nothing here suspends, so the
        // answer may arrive before checkPin() returns.
        hooks.verifyAdmin = [](QString pin) -> QCoro::Task<std::variant<QJsonObject, QString>> {
            co_return pin == "9999" ? std::variant<QJsonObject, QString>(kAdmin)
                                    : std::variant<QJsonObject, QString>(QString("Неверный PIN"));
        };
        // The store comes first: when addCashMove() throws, the move is not counted either and the
        // exception goes on to the model.
        hooks.cashMove = [this](const QString &kind, double amount, const QJsonObject &admin) {
            const CashMove move = CashMove::make(kind, amount, admin, clock);
            store->addCashMove(move.toJson());
            moves.append(move);
        };
        hooks.kickDrawer = [this] { ++kicks; };
        hooks.canKick = true;
        hooks.terminals.load = [this] {
            ++terminalLoads;
            TerminalRecord terminal;
            terminal.id = "t1";
            terminal.name = "Halyk 1";
            terminal.host = "127.0.0.1";
            return QList<TerminalRecord> { terminal };
        };
        // Answers without suspending, so the terminal's status can be checked directly after the
        // tab opens, with no waiting.
        hooks.terminals.test = [this](TerminalRecord, CancelPtr) -> QCoro::Task<std::optional<QString>> {
            ++terminalTests;
            co_return QString("HLK-9");
        };
        return hooks;
    }

    // Returns the first argument of pinChecked: empty for an approval, the refusal text otherwise,
    // or "no answer" after one second. The spy has to exist before checkPin(), and it is looked at
    // before waiting, because wait() only counts signals that arrive from then on.
    QString check(const QString &pin)
    {
        QSignalSpy checked(model.get(), &AdminPanelModel::pinChecked);
        model->checkPin(pin);
        if (checked.isEmpty() && !checked.wait(1000))
            return "no answer";
        return checked.first().first().toString();
    }

    // Goes through the entry as a user would. It reports nothing itself: callers read entryKind()
    // afterwards, which is empty after a successful save and still the kind after a refusal.
    void enter(const QString &kind, const QString &text)
    {
        model->openEntry(kind);
        model->setEntryText(text);
        model->save();
    }
};

} // namespace

// Each test builds its own Panel, so stored moves, counters and the approval do not carry over
// from one test to the next.
class TestAdminPanelModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The sale screen's administrator screen: its refund opens the history with the administrator as
    // approver, for a cashier without the refund right; closing the screen forgets the administrator.
    void saleScreenAdminApprovesRefundsAndForgets()
    {
        // Only the hooks, store and clock are borrowed from the panel here; the sale screen gets
        // an administrator model of its own. The panel is declared before the screen because the
        // openAdmin function keeps a reference to it.
        Panel panel;
        Language language;
        SaleSession session;
        session.cashier = { { "id", "7" }, { "name", "Айгүл Нұрланқызы" } };
        session.store = panel.store;
        session.openAdmin = [&panel](SaleScreenModel &screen) -> QObject * {
            return openAdminPanel(screen, panel.hooks(), panel.clock);
        };
        SaleScreenModel screen(std::move(session), panel.clock, language);
        // Asked anew each time instead of keeping a pointer, since the object goes away after the
        // refund and another one appears when the dialog is opened again. The cast gives null when
        // there is no object.
        const auto admin = [&screen] { return qobject_cast<AdminPanelModel *>(screen.adminObject()); };
        screen.openDialog(SaleDialog::Admin);
        QVERIFY(admin());
        QVERIFY(!admin()->approved());
        admin()->checkPin("9999");
        QTRY_VERIFY(admin()->approved());
        admin()->refund();
        QTRY_COMPARE(screen.dialog(), SaleDialog::Receipts);
        // The cashier's record above has no permissions, so this right can only come from the
        // administrator who passed the PIN check.
        QVERIFY(screen.history()->canRefund());
        QVERIFY(!admin());
        screen.closeDialog();
        screen.openDialog(SaleDialog::Admin);
        QVERIFY(admin());
        QVERIFY(!admin()->approved());
    }

    // Calls made before the approval are ignored without an error: no entry opens and the drawer
    // stays shut. A wrong PIN gives the refusal text and leaves the panel locked.
    void lockedUntilApproved()
    {
        Panel panel;
        panel.model->openEntry("set");
        panel.model->kick();
        QCOMPARE(panel.model->entryKind(), QString());
        QCOMPARE(panel.kicks, 0);
        QCOMPARE(panel.check("1234"), QString("Неверный PIN"));
        QVERIFY(!panel.model->approved());
        QCOMPARE(panel.check("9999"), QString());
        QVERIFY(panel.model->approved());
        QCOMPARE(panel.model->adminName(), QString("Әсел"));
        QCOMPARE(panel.model->tab(), QString("drawer"));
    }

    // Follows one drawer through its sums: 10000 counted, 500 put in, then a 700 cash sale, which
    // makes 11200.
    void overviewAndEntry()
    {
        Panel panel;
        QCOMPARE(panel.check("9999"), QString());
        // Without an opening count only the count itself may be entered.
        QVERIFY(!panel.model->hasOpening());
        panel.model->openEntry("in");
        QCOMPARE(panel.model->entryKind(), QString());

        panel.enter("set", "10000");
        QCOMPARE(panel.model->entryKind(), QString()); // saved and closed
        QVERIFY(panel.model->hasOpening());
        QCOMPARE(panel.model->expectedText(), formatMoney(10000));
        QCOMPARE(panel.moves.size(), 1);
        // The move carries the id of the administrator who was approved, not one passed in by the
        // caller.
        QCOMPARE(panel.moves.first().userId, QString("a1"));

        panel.enter("in", "0");
        QCOMPARE(panel.model->entryErrorKey(), QString("drawerAmountZero"));
        QCOMPARE(panel.model->entryKind(), QString("in")); // stays open with what was typed
        panel.model->setEntryText("500");
        QCOMPARE(panel.model->entryErrorKey(), QString()); // a change clears the error
        panel.model->save();
        QCOMPARE(panel.model->expectedText(), formatMoney(10500));

        // One hundredth more than the 10500 in the drawer, typed with a decimal comma. The refusal
        // names the largest sum that can be taken, and the list of moves stays at two.
        panel.enter("out", "10500,01");
        QCOMPARE(panel.model->entryErrorKey(), QString("drawerOutTooMuch"));
        QCOMPARE(panel.model->entryErrorParams().value("sum").toString(), formatMoney(10500));
        QCOMPARE(panel.moves.size(), 2);

        // A sale made elsewhere shows within 3 s.
        panel.model->closeEntry();
        // Written straight into the store, behind the model's back, so the model can learn of it
        // only by reading the store again.
        panel.store->putReceipt({ { "uuid", "s1" }, { "receiptNo", 1 }, { "createdAt", panel.clock.nowIso() },
            { "status", "pending" }, { "total", 700 },
            { "payments", QJsonArray { QJsonObject { { "method", "cash" }, { "amount", 700 } } } } });
        QCOMPARE(panel.model->expectedText(), formatMoney(10500));
        QSignalSpy refreshed(panel.model.get(), &AdminPanelModel::stateChanged);
        // Moving the manual clock by one refresh interval runs the refresh at once, so the test
        // needs no real waiting. The cash payment is now added: 10500 + 700 = 11200.
        panel.clock.advance(AdminPanelModel::kRefreshMs);
        QCOMPARE(refreshed.size(), 1);
        QCOMPARE(panel.model->expectedText(), formatMoney(11200));

        const QVariantList rows = panel.model->moves();
        // The sale changes the expected sum but is not a move. The newest move comes first; the
        // money put in shows a plus sign, the opening count has none.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).toMap().value("labelKey").toString(), QString("drawerIn"));
        QCOMPARE(rows.at(0).toMap().value("amountText").toString(), "+" + formatMoney(500));
        QVERIFY(rows.at(0).toMap().value("unsent").toBool());
        QCOMPARE(rows.at(1).toMap().value("amountText").toString(), formatMoney(10000));
    }

    void moveTheStoreRefusesKeepsTheEntry()
    {
        Panel panel;
        QCOMPARE(panel.check("9999"), QString());
        QSignalSpy failed(panel.model.get(), &AdminPanelModel::storeFailed);
        {
            // Writes fail while this object lives. The block ends before the checks, so those run
            // against a normal store again.
            test::ReadOnlyStore readOnly;
            panel.enter("set", "2500");
        }
        QCOMPARE(failed.size(), 1);
        // The kind and the text survive the failure, so the administrator can save again without
        // retyping. The saving flag must drop as well, and the opening count must not appear in
        // the model when the store did not take it.
        QCOMPARE(panel.model->entryKind(), QString("set"));
        QCOMPARE(panel.model->entryText(), QString("2500"));
        QVERIFY(!panel.model->saving());
        QVERIFY(!panel.model->hasOpening());
        QVERIFY(panel.store->loadCashMoves().isEmpty());
    }

    void kickAndRefund()
    {
        Panel panel;
        QCOMPARE(panel.check("9999"), QString());
        panel.model->kick();
        QCOMPARE(panel.kicks, 1);
        QSignalSpy refund(panel.model.get(), &AdminPanelModel::refundRequested);
        panel.model->refund();
        QCOMPARE(refund.size(), 1);
        // The signal carries the administrator's record, which lets the receiver name the approver
        // without asking for the PIN a second time.
        QCOMPARE(refund.first().first().toJsonObject().value("id").toString(), QString("a1"));
    }

    // The terminals tab exists only after the PIN and while it is the open tab: opening it lists
    // and tests the stored terminals, leaving it drops the list; its toasts reach the screen.
    void terminalsTabFollowsTheTab()
    {
        Panel panel;
        QSignalSpy changed(panel.model.get(), &AdminPanelModel::terminalsChanged);
        // The choice of tab is accepted while locked but creates no model and loads nothing. It is
        // not lost: the approval below opens this tab without a second setTab().
        panel.model->setTab("terminals");
        QVERIFY(!panel.model->terminalSettings());
        QCOMPARE(panel.terminalLoads, 0);

        QCOMPARE(panel.check("9999"), QString());
        TerminalSettingsModel *terminals = panel.model->terminalSettings();
        QVERIFY(terminals);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(panel.terminalLoads, 1);
        QCOMPARE(panel.terminalTests, 1);
        QCOMPARE(terminals->index(0).data(TerminalSettingsModel::StatusRole).toString(), QString("online"));

        QSignalSpy toasts(panel.model.get(), &AdminPanelModel::toast);
        terminals->add();
        terminals->saveForm(); // no host
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().at(1).toString(), QString("termNeedIp"));

        // Leaving the tab drops the model, so the terminals pointer taken above must not be used
        // after this line.
        panel.model->setTab("drawer");
        QVERIFY(!panel.model->terminalSettings());
        QCOMPARE(changed.size(), 2);
        panel.model->setTab("terminals"); // a fresh list, tested again
        QVERIFY(panel.model->terminalSettings());
        QCOMPARE(panel.terminalLoads, 2);
    }
};

// An application object without a GUI is enough: the waiting macros and spies need an event loop
// but no window.
QTEST_GUILESS_MAIN(TestAdminPanelModel)
#include "tst_adminpanelmodel.moc"
