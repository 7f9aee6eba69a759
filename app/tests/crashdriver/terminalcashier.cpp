/*
 * Plays a cashier who sells and refunds by card on the bank terminals, driving the application's
 * own controllers and models instead of the screen. Each stored sale or refund is announced with
 * say() as a "confirmed" line, so that what was promised can be compared with what is stored. A
 * card operation goes through awaitOutcome and then recheckOrIdle, and ends as stored, declined or
 * left open. Attempts left open are listed by announceOpenAttempts and closed by
 * settleOpenAttempts, which can draw on the terminals' own record of charges.
 */
#include "app/tests/crashdriver/terminalcashier.h"

#include "app/applicationroot.h"
#include "app/checkoutcontroller.h"
#include "app/tests/crashdriver/driverio.h"
#include "core/records/receipt.h"
#include "core/records/refund.h"
#include "core/store/localstore.h"
#include "sale/paymentmodel.h"
#include "sale/refunddesk.h"
#include "sale/refunddialogmodel.h"
#include "sale/salescreenmodel.h"
#include "terminals/openattemptsmodel.h"
#include "terminals/terminalchoicemodel.h"
#include "terminals/terminalflows.h"
#include "terminals/terminalops.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>

namespace kassa::crash {

namespace {

// Past this the cashier stops waiting: the terminal is not going to answer.
constexpr int kPatienceMs = 6000;

// A snapshot of the stored refunds, uuid to number. Callers take one before an operation and let
// announceNewRefunds compare it with the store afterwards.
QHash<QString, int> refundNumbers(LocalStore &store)
{
    QHash<QString, int> numbers;
    for (const QJsonValue &refund : store.loadRefunds())
        numbers.insert(refund[QLatin1String("uuid")].toString(), refund[QLatin1String("refundNo")].toInt());
    return numbers;
}

void announceNewRefunds(LocalStore &store, const QHash<QString, int> &before)
{
    const QHash<QString, int> now = refundNumbers(store);
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (!before.contains(it.key()))
            say(QStringLiteral("confirmed refund %1 %2").arg(it.key()).arg(it.value()));
}

// Announces every sale the screen stores while it lives.
class SaleWatch {
public:
    explicit SaleWatch(SaleScreenModel &sale)
        : m_connection(QObject::connect(&sale, &SaleScreenModel::saleCompleted, [this](const Receipt &receipt) {
            stored = true;
            say(QStringLiteral("confirmed sale %1 %2").arg(receipt.uuid).arg(receipt.receiptNo));
        }))
    {
    }
    ~SaleWatch() { QObject::disconnect(m_connection); }
    SaleWatch(const SaleWatch &) = delete;
    SaleWatch &operator=(const SaleWatch &) = delete;

    bool stored = false;

private:
    QMetaObject::Connection m_connection;
};

// Rows shift whenever an attempt is closed, so callers look the row up again by id before each
// use. -1 means the attempt is no longer open.
int rowOf(const OpenAttemptsModel &model, const QString &id)
{
    const QList<TerminalAttempt> &attempts = model.attempts();
    for (qsizetype row = 0; row < attempts.size(); ++row)
        if (attempts.at(row).id == id)
            return int(row);
    return -1;
}

// An attempt that has left the model counts as not busy, so a wait on this also ends when the
// recheck closes the attempt.
bool busy(const OpenAttemptsModel &model, const QString &id)
{
    const int row = rowOf(model, id);
    return row >= 0 && model.index(row).data(OpenAttemptsModel::BusyRole).toBool();
}

// Must give exactly the text of a line in the terminals' record, since settleOpenAttempts looks it
// up as a whole. The cast drops the fraction: 1500.0 becomes "1500".
QString truthKey(const QString &provider, const QString &kind, double amount)
{
    return QStringLiteral("%1 %2 %3").arg(provider, kind).arg(qint64(amount));
}

// The flow's wait, as long as the cashier waits: then stopped, so the outcome is open (or known).
void awaitOutcome(const QPointer<TerminalFlow> &flow, const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    // The condition turns true by itself after 6000 ms, well before the 11000 passed to waitFor,
    // so running out of patience leads to stopWait below and not to the error text.
    waitFor([&] { return done() || !flow || flow->state() != QLatin1String("wait") || waited.elapsed() > kPatienceMs; },
        "the terminal operation did not end", kPatienceMs + 5000, 5);
    if (done() || !flow || flow->state() != QLatin1String("wait"))
        return;
    // Stopping does not settle anything by itself, so the second wait lets the flow leave "wait"
    // for whatever state it reaches.
    flow->stopWait();
    waitFor([&] { return done() || !flow || flow->state() != QLatin1String("wait"); },
        "the stopped terminal operation did not end", 15000, 5);
}

// An open outcome: Kaspi is asked once more; if it stays open, the cashier walks away.
void recheckOrIdle(const QPointer<TerminalFlow> &flow, const std::function<bool()> &done, const char *what)
{
    if (done() || !flow || flow->state() != QLatin1String("unknown"))
        return;
    if (flow->canRecheck()) {
        flow->recheck();
        waitFor([&] { return done() || !flow || !flow->rechecking(); }, "the recheck did not end", 15000, 5);
    }
    // Checked anew, because the recheck may have completed the operation, moved the flow to
    // another state or destroyed it.
    if (!done() && flow && flow->state() == QLatin1String("unknown"))
        idleUntilKilled(QString::fromLatin1(what));
}

} // namespace

// Makes the stored list equal to the wanted one, and writes only when they differ.
void storeTerminals(LocalStore &store, quint16 kaspiPort, quint16 halykPort)
{
    const QList<TerminalRecord> wanted {
        TerminalRecord::fromJson({ { "id", "t-kaspi" }, { "provider", "kaspi" }, { "name", "Kaspi" },
            { "host", "127.0.0.1" }, { "port", int(kaspiPort) } }),
        TerminalRecord::fromJson({ { "id", "t-halyk" }, { "provider", "halyk" }, { "name", "Halyk" },
            { "host", "127.0.0.1" }, { "port", int(halykPort) } }),
    };
    QList<TerminalRecord> stored = loadTerminals(store);
    // A connection test may have written the terminal's identifier since.
    for (TerminalRecord &terminal : stored)
        terminal.bankId.clear();
    if (stored != wanted)
        saveTerminals(store, wanted);
}

// Each non-blank line, trimmed, becomes one key in the form truthKey builds. An empty record is
// valid: every attempt without an answer is then settled as not done.
TerminalTruth readTruth(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(QStringLiteral("the terminals' record %1 cannot be read").arg(path));
    TerminalTruth truth;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            truth.charged.insert(QString::fromUtf8(line.trimmed()));
    return truth;
}

void announceOpenAttempts(ApplicationRoot &root)
{
    QStringList ids;
    for (const TerminalAttempt &attempt : root.checkout()->openAttempts().attempts())
        ids.append(attempt.id);
    // The line is printed even when nothing is open, with an empty list after the word.
    say(QStringLiteral("attempts ") + ids.join(QLatin1Char(',')));
}

// Without a truth, it only records known results and rechecks Kaspi attempts, and the rest may
// stay open. With one, every attempt has to be closed by the end of its turn, or the run fails.
// Sales stored on the way are announced by the watch, refunds by comparing snapshots.
void settleOpenAttempts(ApplicationRoot &root, const TerminalTruth *truth)
{
    OpenAttemptsModel &model = root.checkout()->openAttempts();
    LocalStore &store = *root.store();
    SaleWatch watch(*root.sale());
    // A copy, since the model drops attempts while the loop runs. Its entries are therefore old,
    // and later steps read the result from the model again.
    QList<TerminalAttempt> attempts = model.attempts();
    for (const TerminalAttempt &attempt : attempts) {
        const QHash<QString, int> refundsBefore = refundNumbers(store);
        if (rowOf(model, attempt.id) < 0)
            continue;
        if (attempt.hasResult()) {
            model.record(rowOf(model, attempt.id));
        } else if (attempt.provider == QLatin1String("kaspi") && !attempt.processId.isEmpty()) {
            // Only a Kaspi attempt with a process id is asked again. Others without a result go
            // straight to the truth, or stay open if there is none.
            model.recheck(rowOf(model, attempt.id));
            waitFor([&] { return !busy(model, attempt.id); }, "the attempt's recheck did not end", 20000, 5);
        }
        // The row test has to come before at(), because the recheck may already have closed the
        // attempt and left no valid row.
        if (truth && rowOf(model, attempt.id) >= 0 && !model.attempts().at(rowOf(model, attempt.id)).hasResult()) {
            if (truth->charged.contains(truthKey(attempt.provider, attempt.kind, attempt.amount))) {
                QString refused;
                const auto connection = QObject::connect(
                    &model, &OpenAttemptsModel::pinChecked, [&](const QString &message) { refused = message; });
                model.confirm(rowOf(model, attempt.id), QStringLiteral("1111"));
                // Two ways out: the attempt leaves the model, or a non-empty message arrives. An
                // empty message alone does not end the wait.
                waitFor([&] { return rowOf(model, attempt.id) < 0 || !refused.isEmpty(); },
                    "the administrator's confirmation did not end", 20000, 5);
                // The slot writes to the local variable refused, so the connection must not
                // outlive this block.
                QObject::disconnect(connection);
                if (!refused.isEmpty())
                    fail(QStringLiteral("the administrator was refused: ") + refused);
            } else {
                model.notDone(rowOf(model, attempt.id));
            }
        }
        // What the terminal answered is stored, now that the model recorded it.
        if (truth && rowOf(model, attempt.id) >= 0 && model.attempts().at(rowOf(model, attempt.id)).hasResult())
            model.record(rowOf(model, attempt.id));
        announceNewRefunds(store, refundsBefore);
        if (truth && rowOf(model, attempt.id) >= 0)
            fail(QStringLiteral("the attempt %1 stayed open").arg(attempt.id));
    }
}

// One matching payment is enough, but it has to meet all three conditions itself: paid by card,
// not marked manual, and with a transaction id.
bool paidOnTerminal(const Receipt &receipt)
{
    return std::any_of(receipt.payments.begin(), receipt.payments.end(), [](const Payment &payment) {
        const QJsonObject terminal = payment.terminal.toObject();
        return payment.method == QLatin1String("card") && !terminal.value(QLatin1String("manual")).toBool()
            && !terminal.value(QLatin1String("txId")).toString().isEmpty();
    });
}

// Ends with a stored sale in either case, by card or, after a decline, in cash. An outcome that
// stays open goes to idleUntilKilled instead.
void sellByCard(ApplicationRoot &root, int row, const PauseWindow &window)
{
    SaleScreenModel &sale = *root.sale();
    CheckoutController &checkout = *root.checkout();
    // Whole tenge, and never an amount an earlier sale had: the terminals' records name the sale by it.
    const qint64 price = 1000 + (QDateTime::currentMSecsSinceEpoch() / 4) % 9'000'000;
    sale.addUniversal(QStringLiteral("Товар"), double(price), 1);
    SaleWatch watch(sale);
    sale.pay();
    sale.payment().setMethod(QStringLiteral("card"));
    checkout.choice().choose(row);
    if (!checkout.terminalChosen())
        fail(QStringLiteral("no terminal was chosen"));
    window(true);
    const bool confirmed = sale.payment().confirm();
    // Closed before the result is examined, so the window spans exactly the confirm() call whether
    // it succeeds or not.
    window(false);
    if (!confirmed)
        fail(QStringLiteral("the card payment was not confirmed"));
    const QPointer<TerminalFlow> flow = checkout.payment();
    const auto done = [&] { return watch.stored; };
    awaitOutcome(flow, done);
    recheckOrIdle(flow, done, "card sale open");
    if (watch.stored)
        return;
    // Only a clear decline may go on to cash. Any other end, or a flow that vanished without a
    // stored sale, stops the run, because the card might have been charged.
    if (!flow || flow->state() != QLatin1String("fail"))
        fail(QStringLiteral("the card sale ended as ") + (flow ? flow->state() : QStringLiteral("nothing")));
    // Declined: the customer pays in cash.
    flow->goBack();
    waitFor([&] { return sale.dialog() == SaleDialog::Pay; }, "the payment dialog did not come back");
    sale.payment().setMethod(QStringLiteral("cash"));
    sale.payment().touchField(QStringLiteral("tendered"));
    sale.payment().keypadChange(QString::number(price));
    // The sale must be stored by the time confirm() returns: watch.stored is read at once, with no
    // wait in between.
    if (!sale.payment().confirm() || !watch.stored)
        fail(QStringLiteral("the declined card sale was not paid in cash"));
}

// False means the refund was never started, because no dialog opened or it could not be confirmed.
// True covers both a stored refund and a decline that left the receipt alone.
bool refundToCard(ApplicationRoot &root, const Receipt &receipt, const PauseWindow &window)
{
    SaleScreenModel &sale = *root.sale();
    CheckoutController &checkout = *root.checkout();
    LocalStore &store = *root.store();
    sale.openRefund(receipt, {});
    RefundDialogModel *dialog = sale.refundDialog();
    if (!dialog) {
        sale.closeDialog();
        return false;
    }
    dialog->whole();
    dialog->setMethod(QStringLiteral("card"));
    if (!dialog->canConfirm()) {
        sale.closeDialog();
        return false;
    }
    // Taken before confirm(), so that a refund stored during the call still counts as new.
    const QHash<QString, int> before = refundNumbers(store);
    const auto done = [&] { return sale.dialog() == SaleDialog::None; };
    window(true);
    sale.refunds().confirm();
    window(false);
    const QPointer<TerminalFlow> flow = checkout.refund();
    // A missing flow is accepted only when the dialog has already closed, which done() treats as a
    // completed refund.
    if (!flow && !done())
        fail(QStringLiteral("the card refund did not reach a terminal"));
    awaitOutcome(flow, done);
    recheckOrIdle(flow, done, "card refund open");
    if (done()) {
        announceNewRefunds(store, before);
        return true;
    }
    // Unlike a sale, a refund may also end in "manual", which is backed out of in the same way as
    // a decline.
    if (!flow || (flow->state() != QLatin1String("fail") && flow->state() != QLatin1String("manual")))
        fail(QStringLiteral("the card refund ended as ") + (flow ? flow->state() : QStringLiteral("nothing")));
    // Declined: nothing went back; the receipt stays as it was.
    flow->goBack();
    waitFor([&] { return !checkout.refund() || sale.refundDialog(); }, "the refund dialog did not come back");
    sale.closeDialog();
    waitFor(done, "the refund dialog did not close");
    // Comparing the counts proves that backing out stored nothing.
    if (refundNumbers(store).size() != before.size())
        fail(QStringLiteral("a declined card refund was stored"));
    return true;
}

} // namespace kassa::crash
