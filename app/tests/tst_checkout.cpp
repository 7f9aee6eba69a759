// The sale screen's card side on the bank terminals: card sales and refunds handed to a terminal,
// and the operations whose outcome stayed open, settled into the sale or refund they charged.

#include "app/attemptrecord.h"
#include "app/checkoutcontroller.h"
#include "core/i18n/translator.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "sale/heldlistmodel.h"
#include "sale/paymentmodel.h"
#include "sale/receiptmaking.h"
#include "sale/refundrules.h"
#include "sale/salescreenmodel.h"
#include "terminals/openattemptsmodel.h"
#include "terminals/terminalflows.h"
#include "terminals/terminaljournal.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorosignal.h>

using namespace kassa;

namespace {
// A card payment's answer from the Halyk terminal "Halyk 1".
TerminalResult cardResult(const QString &terminalId, const QString &txId, const QString &cardMask)
{
    // The manual flag and the approver are left at their defaults. That is how the tests tell an
    // answer given by the terminal from one confirmed by hand.
    TerminalResult result;
    result.provider = "halyk";
    result.terminalName = "Halyk 1";
    result.terminalId = terminalId;
    result.txId = txId;
    result.cardMask = cardMask;
    return result;
}
} // namespace

// The tests drive a sale screen together with its checkout, both working on one store. makeModel()
// copies the journal and the terminal operations as they are at that moment, so a test has to set
// these members first. The store is new for each test, while the language, clock and folder are
// shared.
class TestCheckout : public QObject {
    Q_OBJECT

    int m_counter = 0;
    ManualClock m_clock;
    Language m_language;
    QTemporaryDir m_dir;
    MemorySecretStore m_secrets;
    std::shared_ptr<LocalStore> m_store;
    // Read each time something is stored, so a test can make the store fail for a while and mend
    // it again with the same model.
    bool m_storeFails = false;
    // The journal of open terminal outcomes the next model gets; none by default.
    std::shared_ptr<TerminalJournal> m_journal;
    // The terminal operations the next model gets (none by default), and the charges they made.
    TerminalOps m_terminalOps;
    // Also supplies the transaction numbers: the first charge gets "001", the second "002".
    int m_charges = 0;
    // The checkout of the last model made.
    CheckoutController *m_checkout = nullptr;

    // Builds the screen for a cashier with the given rights and a catalogue of one product at 520.
    // The functions made here capture this object, so the model must not outlive the test class.
    std::unique_ptr<SaleScreenModel> makeModel(const QStringList &rights = {})
    {
        const QJsonArray items { QJsonObject { { "_id", "milk" }, { "name", "Молоко 2,5% 1 л" },
            { "barcodes", QJsonArray { "4870001234567" } },
            { "sellPrice", QJsonArray { QJsonObject { { "tierCode", "retail" }, { "value", 520 } } } } } };
        SaleSession session;
        QJsonObject permissions;
        for (const QString &right : rights)
            permissions.insert(right, true);
        session.cashier = { { "id", "7" }, { "name", "Айгүл Нұрланқызы" }, { "permissions", permissions } };
        session.index = buildBarcodeIndex(catalogItemsFromJson(items));
        session.tiers = { { "retail", "Розница", true } };
        session.store = m_store;
        session.storeReceipt = [this](const Receipt &receipt) {
            // Thrown before anything is written, so a refused receipt leaves no trace in the
            // store.
            if (m_storeFails)
                throw StoreError { "database or disk is full" };
            m_store->putReceipt(receipt.toJson());
        };
        session.storeRefund
            = [this](const Receipt &receipt, const RefundRequest &request, const QJsonObject &approver) {
                  if (m_storeFails)
                      throw StoreError { "disk full" };
                  // The refund number is taken only here, after the check above, so a refused
                  // refund uses up no number.
                  m_store->addRefund(
                      makeRefund(receipt, request, takeNextRefundNo(*m_store), {}, approver, m_clock).toJson());
              };
        CheckoutHooks hooks;
        hooks.terminals = m_terminalOps;
        // Set after the copy, so the journal and the PIN check below replace whatever the test's
        // own operations contain.
        hooks.terminals.journal = m_journal;
        hooks.terminals.verifyAdmin = [](QString pin) -> QCoro::Task<std::variant<QJsonObject, QString>> {
            if (pin == "9999")
                co_return QJsonObject { { "id", "a1" }, { "name", "Әсел" }, { "isOwner", true } };
            co_return QString("Неверный PIN");
        };
        hooks.store = m_store;
        // The screen and the checkout share the same storing functions. A sale settled later from
        // the list is therefore stored, or refused, just like one finished at once.
        hooks.storeReceipt = session.storeReceipt;
        hooks.storeRefund = session.storeRefund;
        // The hooks are copied into the function because the local variable is gone when
        // makeModel() returns. The checkout gets the parent it is handed, and m_checkout only
        // points to it, so it is valid as long as the model lives.
        session.checkout = [this, hooks](QObject *parent) -> CardCheckout * {
            m_checkout = new CheckoutController(hooks, m_clock, parent);
            return m_checkout;
        };
        return std::make_unique<SaleScreenModel>(std::move(session), m_clock, m_language);
    }

    // One Halyk terminal whose purchase answers at once with a new RRN, or (pending) only when the
    // cashier stops waiting, and then with an open outcome.
    void useCardTerminal(bool pending)
    {
        // Needs the store made by init(), and has to run before makeModel(), which copies the
        // journal and the operations.
        m_journal = std::make_shared<TerminalJournal>(*m_store, m_clock);
        m_charges = 0;
        m_terminalOps.load = [] {
            TerminalRecord terminal;
            terminal.id = "t1";
            terminal.name = "Halyk 1";
            terminal.host = "127.0.0.1";
            return QList<TerminalRecord> { terminal };
        };
        // The call is taken by value so that its cancel object stays alive while the coroutine is
        // suspended.
        m_terminalOps.pay = [this, pending](TerminalRecord, double, TerminalCall call) -> QCoro::Task<TerminalResult> {
            if (pending) {
                // Sleeps until the cashier stops waiting, then reports that the outcome is not
                // known. That is neither a payment nor a refusal, so the attempt has to stay open
                // in the journal.
                co_await qCoro(call.cancel.get(), &TerminalCancel::fired);
                throw TerminalError::unknown();
            }
            co_return cardResult("HLK-1", QString("00%1").arg(++m_charges), "4400***1111");
        };
    }

    // Scans one unit of the product and pays the 520 by card. With a terminal that answers at
    // once, the charge and the attempt to store the sale are over when this returns.
    void payByCard(SaleScreenModel &model)
    {
        model.search().setText("4870001234567");
        model.submitCode();
        model.pay();
        model.payment().setMethod("card");
        QVERIFY(model.payment().confirm());
    }

private Q_SLOTS:
    // Once for the whole class, as no test changes the language.
    void initTestCase() { m_language.setCurrent("ru"); }

    // A terminal operation left open (the program stopped) is listed at login and settled from its
    // row: a purchase whose money moved becomes a receipt with a fresh number under the sale's uuid,
    // its card payment carrying the terminal's (or the administrator's) result; a refund becomes the
    // refund its attempt kept; "did not go through" stores nothing.
    void openTerminalOutcomesAreSettled_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("txId"); // of the stored result; empty: nothing stored
        QTest::addColumn<QString>("approvedBy");
        QTest::newRow("purchase answered, recorded") << "purchase"
                                                     << "record"
                                                     << "000451"
                                                     << "";
        QTest::newRow("purchase confirmed by the administrator") << "purchase"
                                                                 << "confirm"
                                                                 << ""
                                                                 << "Әсел";
        QTest::newRow("purchase did not go through") << "purchase"
                                                     << "notDone"
                                                     << "-"
                                                     << "";
        QTest::newRow("refund confirmed") << "refund"
                                          << "confirm"
                                          << ""
                                          << "";
        QTest::newRow("refund did not go through") << "refund"
                                                   << "notDone"
                                                   << "-"
                                                   << "";
    }
    void openTerminalOutcomesAreSettled()
    {
        QFETCH(QString, kind);
        QFETCH(QString, action);
        QFETCH(QString, txId);
        QFETCH(QString, approvedBy);
        // Only a dash means that nothing gets stored. An empty number belongs to a stored result
        // without a transaction number, as when the administrator confirms a purchase by hand.
        const bool stores = txId != "-";

        m_journal = std::make_shared<TerminalJournal>(*m_store, m_clock);
        // The journal refers to this test's store, but the member outlives the test. The guard
        // drops it on each way out, including the early returns and failed checks.
        const auto forget = qScopeGuard([this] { m_journal.reset(); });

        SaleSnapshot sold;
        sold.cashier = { { "id", "7" }, { "name", "Айгүл" } };
        sold.lines = { CartLine { "k1", "milk", "Молоко", "", 520, 3, false } };
        sold.total = 1560;
        // Three units at 520 make 1560, split into 60 in cash and 1500 by card. Only the card part
        // goes to the terminal, so the attempt's amount is 1500.
        sold.payments = { Payment { "cash", 60, 60, {} }, Payment { "card", 1500, {}, {} } };
        // Number 0 stands in the snapshot because the real number is given out only when the sale
        // is recorded.
        const Receipt sale = makeReceipt(sold, 0, m_clock);
        TerminalAttempt attempt;
        attempt.kind = kind;
        attempt.terminalRecordId = "t1";
        attempt.terminalName = "Halyk 1";
        attempt.provider = "halyk";
        attempt.amount = 1500;
        attempt.cashierName = "Айгүл";
        if (kind == "purchase") {
            attempt.saleUuid = "sale-of-the-attempt";
            attempt.sale = purchaseSnapshot(sale);
        } else {
            // One of the three units goes back, so the amount drops to 520. The approver is kept
            // in the snapshot, which is why confirming this refund asks for no PIN.
            Receipt refunded = sale;
            refunded.receiptNo = 12;
            m_store->putReceipt(refunded.toJson());
            RefundRequest request;
            request.lines = { RefundLine { 0, "k1", "milk", "Молоко", "", 520, 1 } };
            request.method = "card";
            request.total = 520;
            attempt.receiptNo = 12;
            attempt.amount = 520;
            attempt.sale = refundSnapshot(refunded, request, { { "id", "a1" }, { "name", "Әсел" } });
            // The refunded payment travels with the attempt, as it holds the terminal the money
            // was taken on. The confirmed refund is expected to name that terminal.
            attempt.payment = cardResult("HLK-1", "000400", "4400***1111").toJson();
        }
        // Only these rows have the terminal's answer on file, as if the program had stopped
        // between the answer and the storing of the sale.
        if (action == "record")
            attempt.result = cardResult("HLK-1", txId, "4400***1111").toJson();
        m_journal->open(attempt);
        // Forty numbers are used up, so the recorded sale must get 41.
        m_store->setKV("receiptNo", 40);

        auto model = makeModel();
        OpenAttemptsModel &attempts = m_checkout->openAttempts();
        // This call fills the list of open operations; the attempt was written before the model
        // existed, as after a restart.
        model->opened();
        QCOMPARE(attempts.count(), 1);
        const QModelIndex row = attempts.index(0);
        // A stored answer decides which way is open: with one the row can be recorded as it is,
        // without one somebody has to confirm it.
        QCOMPARE(row.data(OpenAttemptsModel::HasResultRole).toBool(), action == "record");

        QSignalSpy toasts(model.get(), &SaleScreenModel::toast);
        if (action == "record") {
            attempts.record(0);
        } else if (action == "notDone") {
            attempts.notDone(0);
        } else if (kind == "purchase") {
            QSignalSpy checked(&attempts, &OpenAttemptsModel::pinChecked);
            attempts.confirm(0, "1111");
            QVERIFY(checked.wait(1000) || !checked.isEmpty());
            // The first answer is taken out of the spy, so that first() below reads the answer to
            // the second PIN.
            QCOMPARE(checked.takeFirst().first().toString(), QString("Неверный PIN"));
            QCOMPARE(attempts.count(), 1); // a refused PIN settles nothing
            attempts.confirm(0, "9999");
            QVERIFY(!checked.isEmpty() || checked.wait(1000));
            QCOMPARE(checked.first().first().toString(), QString());
        } else {
            attempts.confirm(0, QString()); // a refund needs no PIN
        }
        QCOMPARE(attempts.count(), 0);
        // The journal has to be empty as well as the list, or the operation would be back at the
        // next login.
        QVERIFY(m_journal->openAttempts().isEmpty());

        const QList<QJsonObject> receipts = m_store->listReceipts();
        const QJsonArray refunds = m_store->loadRefunds();
        if (kind == "purchase") {
            QCOMPARE(refunds.size(), 0);
            // A payment that did not go through leaves no receipt, so there is nothing further to
            // check in that row.
            QCOMPARE(receipts.size(), stores ? 1 : 0);
            if (!stores)
                return;
            const Receipt stored = Receipt::fromJson(receipts.first());
            QCOMPARE(stored.uuid, QString("sale-of-the-attempt"));
            QCOMPARE(stored.receiptNo, 41); // the next number, not the snapshot's 0
            QCOMPARE(stored.total, 1560.0);
            QCOMPARE(stored.payments.size(), 2);
            QVERIFY(!stored.payments.at(0).terminal.isObject()); // the cash part stays as it was
            // The payments keep their order, so index 1 is the card part, and the result of the
            // settlement belongs to that part alone.
            const TerminalResult result = TerminalResult::fromJson(stored.payments.at(1).terminal.toObject());
            QCOMPARE(result.txId, txId);
            // A result is marked as manual exactly when an administrator approved it; the
            // terminal's own answer carries no approver.
            QCOMPARE(result.manual, !approvedBy.isEmpty());
            QCOMPARE(result.approvedByName, approvedBy);
            QCOMPARE(result.terminalName, QString("Halyk 1"));
            QVERIFY(!toasts.isEmpty());
            QCOMPARE(toasts.last().at(1).toString(), QString("receiptNo"));
        } else {
            QCOMPARE(receipts.size(), 1); // only the refunded receipt
            QCOMPARE(refunds.size(), stores ? 1 : 0);
            if (!stores)
                return;
            const Refund refund = Refund::fromJson(refunds.first().toObject());
            QCOMPARE(refund.receiptNo, 12);
            QCOMPARE(refund.total, 520.0);
            // This name was kept in the attempt's snapshot. No PIN was entered in this row that
            // could have supplied it.
            QCOMPARE(refund.approvedByName, QString("Әсел"));
            QCOMPARE(refund.lines.size(), 1);
            const TerminalResult result = TerminalResult::fromJson(refund.terminal.toObject());
            QVERIFY(result.manual);
            QCOMPARE(result.terminalId, QString("HLK-1")); // the refunded payment's terminal
        }
    }

    // A card sale charged while the store refused it, recorded later from the open operations, is
    // sold as any sale (the cart cleared, the completion for printing); the next card sale gets an id
    // of its own and leaves that receipt as it was.
    void chargedSaleRecordedLaterIsSoldOnce()
    {
        useCardTerminal(false);
        const auto forget = qScopeGuard([this] {
            m_journal.reset();
            m_terminalOps = {};
        });
        auto model = makeModel();
        QSignalSpy completed(model.get(), &SaleScreenModel::saleCompleted);
        // Has to be announced before the warning appears. It also makes the test fail if the
        // warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("charged on a terminal was refused"));
        // The store fails just while the payment runs: the terminal has charged the card, but the
        // receipt is refused.
        m_storeFails = true;
        payByCard(*model);
        m_storeFails = false;
        QTRY_COMPARE(model->dialog(), SaleDialog::None);
        // The goods stay in the cart and no receipt exists. The only record of the charge is the
        // one in the journal.
        QCOMPARE(model->cart().count(), 1);
        QVERIFY(m_store->listReceipts().isEmpty());

        OpenAttemptsModel &attempts = m_checkout->openAttempts();
        attempts.reload();
        QCOMPARE(attempts.count(), 1);
        // The terminal's answer is on file, so the sale is recorded without a PIN.
        attempts.record(0);
        QCOMPARE(attempts.count(), 0);
        // Clearing the cart here matters: otherwise the same goods could be charged a second time.
        QCOMPARE(model->cart().count(), 0);
        QCOMPARE(completed.size(), 1);
        const Receipt first = completed.first().first().value<Receipt>();
        QCOMPARE(first.payments.first().terminal.toObject().value("txId").toString(), QString("001"));

        // Charged as "002". If this sale took over the first one's uuid, it would replace that
        // receipt and the store would hold one instead of two.
        payByCard(*model);
        QTRY_COMPARE(completed.size(), 2);
        const QList<QJsonObject> stored = m_store->listReceipts();
        QCOMPARE(stored.size(), 2);
        // Looked up by the first uuid, to show that its number and its charge "001" were not
        // overwritten.
        const std::optional<QJsonObject> again = m_store->getReceipt(first.uuid);
        QVERIFY(again);
        QCOMPARE(Receipt::fromJson(*again).receiptNo, first.receiptNo);
        QCOMPARE(
            Receipt::fromJson(*again).payments.first().terminal.toObject().value("txId").toString(), QString("001"));
    }

    // While the terminal waits, the cashier cannot log out; a cart held while its card payment is open
    // (the cashier lost access) comes back only once the payment is known not to have gone through,
    // and one whose payment went through is sold already.
    void cartOfAnOpenCardPaymentWaitsForIt_data()
    {
        QTest::addColumn<bool>("charged");
        QTest::newRow("the customer paid") << true;
        QTest::newRow("the payment did not go through") << false;
    }
    void cartOfAnOpenCardPaymentWaitsForIt()
    {
        QFETCH(bool, charged);
        // The terminal stays silent until stopWait() is called, which keeps the operation running
        // for the checks that follow.
        useCardTerminal(true);
        const auto forget = qScopeGuard([this] {
            m_journal.reset();
            m_terminalOps = {};
        });
        auto model = makeModel();
        QSignalSpy toasts(model.get(), &SaleScreenModel::toast);
        QSignalSpy logout(model.get(), &SaleScreenModel::logoutRequested);
        payByCard(*model);
        QCOMPARE(model->dialog(), SaleDialog::TerminalPay);
        QVERIFY(model->terminalOperationRunning());
        // Refused with a toast, and the cart is untouched. A logout now would leave the terminal
        // waiting with nobody to take its answer.
        model->logout();
        QCOMPARE(logout.size(), 0);
        QCOMPARE(toasts.last().at(1).toString(), QString("termOperationRunning"));
        QCOMPARE(model->cart().count(), 1);

        // Fires the cancel signal the terminal function is waiting for; it then throws, and the
        // state becomes "unknown".
        m_checkout->payment()->stopWait();
        QTRY_COMPARE(m_checkout->payment()->state(), QString("unknown"));
        // An open outcome no longer counts as running, so it does not keep the cashier from
        // leaving. From here on the journal guards the sale.
        QVERIFY(!model->terminalOperationRunning());
        QVERIFY(model->hold()); // what the root does when the cashier is dropped
        QCOMPARE(model->cart().count(), 0);
        model->closeDialog();

        HeldListModel &held = model->held();
        QCOMPARE(held.load(), 1);
        // Bringing the cart back now could charge the customer twice, so restore() refuses, says
        // why and keeps the row.
        QVERIFY(!held.restore(0));
        QCOMPARE(toasts.last().at(1).toString(), QString("heldAttemptOpen"));
        QCOMPARE(held.count(), 1);

        OpenAttemptsModel &attempts = m_checkout->openAttempts();
        attempts.reload();
        QCOMPARE(attempts.count(), 1);
        if (charged) {
            // The terminal gave no answer that could be recorded, so the administrator has to
            // vouch for the payment with the PIN. The check is a coroutine, hence the waiting
            // below.
            attempts.confirm(0, "9999");
            QTRY_COMPARE(attempts.count(), 0);
            QCOMPARE(m_store->listReceipts().size(), 1);
            // The sale is stored already. The restore is refused once more, but this time the held
            // row is removed, since it would only offer sold goods again.
            QVERIFY(!held.restore(0));
            QCOMPARE(toasts.last().at(1).toString(), QString("heldSoldByTerminal"));
            QCOMPARE(held.count(), 0);
            QCOMPARE(model->cart().count(), 0);
        } else {
            // With the payment known not to have happened the cart is free again and comes back as
            // it was, and no receipt has been stored.
            attempts.notDone(0);
            QVERIFY(held.restore(0));
            QCOMPARE(model->cart().count(), 1);
            QVERIFY(m_store->listReceipts().isEmpty());
        }
    }

    // A card refund of a receipt whose outcome is open holds the receipt back from a second refund.
    void openCardRefundHoldsTheReceiptBack()
    {
        m_journal = std::make_shared<TerminalJournal>(*m_store, m_clock);
        const auto forget = qScopeGuard([this] { m_journal.reset(); });
        SaleSnapshot sold;
        sold.lines = { CartLine { "k1", "milk", "Молоко", "", 520, 3, false } };
        sold.total = 1560;
        sold.payments = { Payment { "card", 1560, {}, cardResult("HLK-1", "000400", "4400***1111").toJson() } };
        const Receipt receipt = makeReceipt(sold, 12, m_clock);
        m_store->putReceipt(receipt.toJson());
        TerminalAttempt attempt;
        attempt.kind = "refund";
        attempt.terminalRecordId = "t1";
        attempt.provider = "halyk";
        attempt.amount = 520;
        attempt.receiptNo = 12;
        // The snapshot names no approver here: this test asks only whether an open attempt blocks
        // the receipt.
        attempt.sale = refundSnapshot(receipt,
            RefundRequest { { RefundLine { 0, "k1", "milk", "Молоко", "", 520, 1 } }, "card", 520, {}, {} }, {});
        // The id is kept because settling needs it further down.
        const QString id = m_journal->open(attempt);

        // The cashier has the refund right, so the refusal below can only come from the open
        // attempt and not from a missing permission.
        auto model = makeModel({ "posRefund" });
        QSignalSpy toasts(model.get(), &SaleScreenModel::toast);
        model->openRefund(receipt, {});
        QCOMPARE(model->dialog(), SaleDialog::None);
        QCOMPARE(toasts.last().at(1).toString(), QString("refundAttemptOpen"));
        // Once the attempt is settled, the same call on the same model opens the dialog. The
        // journal therefore has to be asked each time, not just when the model is made.
        m_journal->settle(id);
        model->openRefund(receipt, {});
        QCOMPARE(model->dialog(), SaleDialog::Refund);
    }

    // Runs before each test and each data row. The folder is shared by the whole class, so the
    // counter gives each store a file of its own: "sale-0.db", then "sale-1.db". The journal and
    // the terminal operations are not reset here; the tests that set them use scope guards for
    // that.
    void init()
    {
        m_store
            = std::make_shared<LocalStore>(m_dir.path(), QString("sale-%1.db").arg(m_counter++), m_clock, m_secrets);
        m_storeFails = false;
    }
};

// The tests wait for signals and coroutines, which takes an event loop but no GUI.
QTEST_GUILESS_MAIN(TestCheckout)
#include "tst_checkout.moc"
