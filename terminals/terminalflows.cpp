/*
 * Takes one purchase or refund through a card terminal as a state machine that reports through
 * changed(), done() and back(). run() writes a journal entry before anything is sent, awaits the
 * operation its subclass supplies and sorts the outcome: a result is journaled and handed out, a
 * refusal settles the entry, and anything unclear leaves it open in the unknown state. From there
 * a recheck, the cashier's word or, for purchases, an administrator's PIN decides. The entry
 * outlives the flow, so an operation whose view was left still records its outcome, and recorded()
 * settles the entry after a result was handed out.
 */
#include "terminals/terminalflows.h"

#include "core/i18n/translator.h"
#include "core/log/log.h"
#include "core/money/money.h"
#include "core/store/localstore.h"

#include <QPointer>
#include <exception>

namespace kassa {

namespace {

// Values of m_state, which is empty until start(). In fail nothing moved or nothing was sent; in
// unknown the money may have moved, so the two allow different ways out. Only purchases enter
// admin, and only refunds enter manual.
const QString kWait = QStringLiteral("wait");
const QString kFail = QStringLiteral("fail");
const QString kUnknown = QStringLiteral("unknown");
const QString kAdmin = QStringLiteral("admin");
const QString kBlocked = QStringLiteral("blocked");
const QString kManual = QStringLiteral("manual");

// Journal writes after the request left: a failure must not hide the outcome from the cashier, so it
// is logged and the view goes on (the entry then stays as it was and is offered at the next start).
template <typename F> void journalWrite(const std::shared_ptr<TerminalJournal> &journal, const QString &id, F &&write)
{
    // Without a journal or an opened entry there is nothing to update. Only StoreError is
    // swallowed below; any other exception reaches the caller.
    if (!journal || id.isEmpty())
        return;
    try {
        write(*journal);
    } catch (const StoreError &error) {
        qCWarning(lcRoot).noquote() << "terminal attempt" << id << "not updated:" << error.message;
    }
}

// Carries the process id from the processStarted callback, which fills it while the operation
// runs, to run(), which reads it when the operation fails without naming one.
struct Learned {
    QString value;
};

} // namespace

TerminalFlow::TerminalFlow(TerminalOps ops, QString kind, std::optional<TerminalRecord> terminal, double amount,
    TerminalAttempt context, QObject *parent)
    : QObject(parent)
    , m_ops(std::move(ops))
    , m_kind(std::move(kind))
    , m_terminal(std::move(terminal))
    , m_amount(amount)
    , m_context(std::move(context))
{
    // message() translates when it is called, so a language change only has to announce changed().
    if (m_ops.language)
        connect(m_ops.language, &Language::langChanged, this, &TerminalFlow::changed);
}

// Ends a running wait through the cancel signal; run() holds its own copies of what it needs and
// completes the journal entry without the flow.
TerminalFlow::~TerminalFlow()
{
    leave();
}

QString TerminalFlow::amountText() const
{
    return formatMoney(m_amount);
}

QString TerminalFlow::message() const
{
    // Blocked sets neither m_error nor m_errorText, so it is answered first. m_errorText holds the
    // text of a journal failure, which has no typed error.
    if (m_state == kBlocked)
        return Translator::t(lang(), QStringLiteral("termAttemptOpen"));
    if (m_error)
        return terminalErrorText(*m_error, lang());
    return m_errorText;
}

void TerminalFlow::setState(const QString &state)
{
    m_state = state;
    Q_EMIT changed();
}

void TerminalFlow::start()
{
    if (m_state.isEmpty())
        run();
}

// Only asks for the end: the state stays wait until the cancelled operation comes back to run(),
// which still decides between a result, fail and unknown.
void TerminalFlow::stopWait()
{
    if (m_state != kWait || m_stopping || !m_cancel)
        return;
    // Set before fire(), since the operation may resume run() inside that call and clear the flag;
    // set afterwards, it would stay on.
    m_stopping = true;
    Q_EMIT changed();
    m_cancel->fire();
}

// Allowed from fail only, because in unknown a second request could move the money twice. The new
// run opens its own journal entry.
void TerminalFlow::retry()
{
    if (m_state == kFail && !m_finished)
        run();
}

// Refused in wait, unknown and admin, where the money may have moved and an outcome is needed
// first.
void TerminalFlow::goBack()
{
    if (m_finished || (m_state != kFail && m_state != kBlocked && m_state != kManual))
        return;
    m_finished = true;
    Q_EMIT changed();
    Q_EMIT back();
}

void TerminalFlow::recheck()
{
    if (canRecheck() && !m_rechecking && !m_finished && m_ops.recheck && m_terminal)
        runRecheck();
}

// True when nothing is left open: no journal, no entry, or the entry now settled. False means the
// entry stays in the journal although its result was handed out.
bool TerminalFlow::recorded()
{
    if (!m_ops.journal || m_attemptId.isEmpty())
        return true;
    try {
        m_ops.journal->settle(m_attemptId);
        return true;
    } catch (const StoreError &error) {
        qCWarning(lcRoot).noquote() << "terminal attempt" << m_attemptId << "not settled:" << error.message;
        return false;
    }
}

void TerminalFlow::leave()
{
    // Set before the signal fires, so a run() resumed by it already sees the view as left and
    // emits nothing.
    m_left = true;
    if (m_cancel)
        m_cancel->fire();
}

void TerminalFlow::fail(std::optional<TerminalError> error, const QString &text)
{
    m_error = std::move(error);
    m_errorText = text;
    m_stopping = false;
    setState(kFail);
}

void TerminalFlow::finishWith(const TerminalResult &result)
{
    // Set before the signals, so a slot that calls back into the flow finds it ended: retry(),
    // goBack() and recheck() then do nothing. m_state keeps its last value.
    m_finished = true;
    Q_EMIT changed();
    Q_EMIT done(result.toJson());
}

void TerminalFlow::settleAttempt()
{
    journalWrite(m_ops.journal, m_attemptId, [this](TerminalJournal &journal) { journal.settle(m_attemptId); });
}

// Goes back even when the journal write fails; the entry then stays open.
void TerminalFlow::settleAndGoBack()
{
    settleAttempt();
    m_finished = true;
    Q_EMIT changed();
    Q_EMIT back();
}

// Matches by id and takes over the whole stored record. If the terminal is gone from the list, the
// current copy stays in use.
void TerminalFlow::readTerminal()
{
    if (!m_terminal || !m_ops.load)
        return;
    try {
        for (const TerminalRecord &stored : m_ops.load()) {
            if (stored.id == m_terminal->id) {
                m_terminal = stored;
                return;
            }
        }
    } catch (const StoreError &error) {
        qCWarning(lcRoot).noquote() << "terminal list unreadable, the view's copy is used:" << error.message;
    }
}

QCoro::Task<void> TerminalFlow::run()
{
    // The flow may be destroyed while the operation is awaited. What is needed afterwards is
    // copied into this frame, and members are then reached only through self, once it is checked.
    QPointer<TerminalFlow> self(this);
    const QString kind = m_kind;
    m_error.reset();
    m_errorText.clear();
    m_processId.clear();
    m_stopping = false;
    // Cleared before the first way out, so that after a run that fails before open(), recorded()
    // does not settle the previous attempt.
    m_attemptId.clear();
    // A refresh made by an earlier operation of this view replaced the tokens this copy holds.
    readTerminal();
    setState(kWait);

    // A fraction never reaches the terminal, and needs no journal entry.
    try {
        (void)requireWholeTenge(m_amount);
    } catch (const TerminalError &error) {
        fail(error);
        co_return;
    }

    const std::shared_ptr<TerminalJournal> journal = m_ops.journal;
    QString id;
    if (journal) {
        try {
            if (blockedByOpenAttempt(*journal)) {
                setState(kBlocked);
                co_return;
            }
            // The context supplies the sale's data. Fields that belong to a single attempt are
            // emptied, so the entry starts without an id, process or result.
            TerminalAttempt attempt = m_context;
            attempt.id.clear();
            attempt.startedAt.clear();
            attempt.processId.clear();
            attempt.result = {};
            attempt.kind = m_kind;
            // m_terminal is set here: a purchase is constructed with one, and a refund without one
            // goes to manual in start().
            attempt.terminalRecordId = m_terminal->id;
            attempt.terminalName = m_terminal->name;
            attempt.provider = m_terminal->provider;
            attempt.amount = m_amount;
            attempt.payment = attemptPayment();
            id = journal->open(attempt);
        } catch (const StoreError &error) {
            // Not written down, so not sent: the money cannot have moved.
            fail(std::nullopt, error.message);
            co_return;
        }
    }
    m_attemptId = id;

    // One signal per run: a fired one stays fired, so reusing it would cancel a retry from the
    // start.
    const CancelPtr cancel = makeCancel();
    m_cancel = cancel;
    TerminalCall call;
    call.devavName = m_ops.devavName;
    call.cancel = cancel;
    // Shared with the callback: it may run after the view is gone.
    const auto learned = std::make_shared<Learned>();
    // Journals the process as soon as it is known, so the terminal can still be asked about it
    // after the program stopped. learned is filled first and keeps the id even when the write
    // fails.
    call.processStarted = [journal, id, learned](const QString &processId) {
        learned->value = processId;
        journalWrite(journal, id, [&](TerminalJournal &j) { j.setProcess(id, processId); });
    };
    // Kept in this frame: the operation may outlive the view.
    const std::function<QCoro::Task<TerminalResult>(TerminalCall)> operate = operation();

    std::optional<TerminalResult> result;
    std::optional<TerminalError> error;
    QString broken;
    try {
        result = co_await operate(std::move(call));
    } catch (const TerminalError &thrown) {
        error = thrown;
    } catch (const std::exception &thrown) {
        broken = QString::fromLocal8Bit(thrown.what());
    } catch (...) {
        broken = QStringLiteral("?");
    }

    if (result) {
        // Kept until the opener has stored it: a view left meanwhile loses nothing.
        journalWrite(journal, id, [&](TerminalJournal &j) { j.setResult(id, *result); });
        // A left view gets no done(). The entry keeps its result and stays open, so the sale or
        // refund can be recorded from the journal later.
        if (!self || self->m_left)
            co_return;
        self->m_stopping = false;
        self->finishWith(*result);
        co_return;
    }
    // Offline, Busy and Error all count as refusals. The entry is settled even when the view is
    // gone, otherwise it would be listed as open.
    if (error && error->kind != TerminalError::Kind::Unknown) {
        // A definitive refusal: nothing moved.
        journalWrite(journal, id, [&](TerminalJournal &j) { j.settle(id); });
        if (self && !self->m_left)
            self->fail(error);
        co_return;
    }
    // Unknown, or a failure the till cannot read after the request left: the money may have moved.
    if (!broken.isEmpty())
        qCWarning(lcRoot).noquote() << "terminal" << kind << "ended without a readable outcome:" << broken;
    // The process the terminal reported on the way counts when the failure names none.
    const QString processId = error && !error->processId.isEmpty() ? error->processId : learned->value;
    // If the callback reported "812" and the error names no process, "812" is written; if the
    // error names "813", that one replaces it. With neither, the entry is left without a process.
    if (!processId.isEmpty())
        journalWrite(journal, id, [&](TerminalJournal &j) { j.setProcess(id, processId); });
    if (!self || self->m_left)
        co_return;
    self->m_processId = processId;
    self->m_stopping = false;
    self->setState(kUnknown);
}

// Asks about the process already started and sends no new payment. It passes no cancel signal, so
// leaving the view does not end it, and its answer still reaches the journal.
QCoro::Task<void> TerminalFlow::runRecheck()
{
    QPointer<TerminalFlow> self(this);
    m_rechecking = true;
    readTerminal();
    Q_EMIT changed();
    const std::shared_ptr<TerminalJournal> journal = m_ops.journal;
    const QString id = m_attemptId;
    // Copied because m_ops goes with the flow, which may happen while the call is awaited.
    const auto recheckOp = m_ops.recheck;
    std::optional<TerminalResult> result;
    std::optional<TerminalError> error;
    try {
        result = co_await recheckOp(*m_terminal, m_processId, m_ops.devavName);
    } catch (const TerminalError &thrown) {
        error = thrown;
    } catch (...) {
        // An unreadable failure says nothing about the money, so it counts as still open and never
        // as a refusal.
        error = TerminalError::unknown();
    }
    if (result) {
        journalWrite(journal, id, [&](TerminalJournal &j) { j.setResult(id, *result); });
        if (!self || self->m_left)
            co_return;
        self->m_rechecking = false;
        self->finishWith(self->fromRecheck(*result));
        co_return;
    }
    // Without a result, one of the handlers above has set error, so it can be read unchecked.
    if (error->kind != TerminalError::Kind::Unknown) {
        journalWrite(journal, id, [&](TerminalJournal &j) { j.settle(id); });
        if (!self || self->m_left)
            co_return;
        self->m_rechecking = false;
        self->fail(error);
        co_return;
    }
    if (!self)
        co_return;
    // Still open: same process, same state, one more answer to show.
    self->m_rechecking = false;
    ++self->m_rechecks;
    Q_EMIT self->changed();
}

// ---- payment

TerminalPaymentFlow::TerminalPaymentFlow(
    TerminalOps ops, TerminalRecord terminal, double amount, TerminalAttempt context, QObject *parent)
    : TerminalFlow(std::move(ops), QStringLiteral("purchase"), std::move(terminal), amount, std::move(context), parent)
{
}

std::function<QCoro::Task<TerminalResult>(TerminalCall)> TerminalPaymentFlow::operation() const
{
    // Captures copies and not this. run() calls operation() after readTerminal(), so the copied
    // terminal carries the latest stored tokens.
    return [pay = m_ops.pay, terminal = *m_terminal, amount = m_amount](
               TerminalCall call) { return pay(terminal, amount, std::move(call)); };
}

bool TerminalPaymentFlow::blockedByOpenAttempt(TerminalJournal &journal) const
{
    // Keeps a sale from being charged again while an earlier purchase for it is open. Without a
    // saleUuid there is nothing to match, and the purchase goes ahead.
    return !m_context.saleUuid.isEmpty() && journal.hasOpenPurchase(m_context.saleUuid);
}

// Ignored during a recheck, which may still bring a result for the entry this would settle.
void TerminalPaymentFlow::notPaid()
{
    if (m_state == kUnknown && !m_rechecking && !m_finished)
        settleAndGoBack();
}

void TerminalPaymentFlow::adminConfirm()
{
    if (m_state == kUnknown && !m_rechecking && !m_finished)
        setState(kAdmin);
}

// Held back during a PIN check, whose approval would otherwise arrive after the state had returned
// to unknown.
void TerminalPaymentFlow::leaveAdmin()
{
    if (m_state == kAdmin && !m_checkingPin && !m_finished)
        setState(kUnknown);
}

void TerminalPaymentFlow::checkPin(const QString &pin)
{
    if (m_state != kAdmin || m_checkingPin || m_finished || !m_ops.verifyAdmin)
        return;
    runPinCheck(pin);
}

QCoro::Task<void> TerminalPaymentFlow::runPinCheck(QString pin)
{
    QPointer<TerminalPaymentFlow> self(this);
    m_checkingPin = true;
    Q_EMIT changed();
    const auto verify = m_ops.verifyAdmin;
    const std::variant<QJsonObject, QString> answer = co_await verify(std::move(pin));
    if (!self)
        co_return;
    m_checkingPin = false;
    if (const QString *refusal = std::get_if<QString>(&answer)) {
        Q_EMIT changed();
        // An empty pinChecked() means approval, so a refusal without text is sent as "…".
        Q_EMIT pinChecked(refusal->isEmpty() ? QStringLiteral("…") : *refusal);
        co_return;
    }
    const QJsonObject admin = std::get<QJsonObject>(answer);
    readTerminal();
    TerminalResult result;
    result.provider = m_terminal->provider;
    result.terminalName = m_terminal->name;
    result.terminalId = m_terminal->bankId;
    result.method = QStringLiteral("card");
    // canRefundOnTerminal() rejects manual results, so a later refund of this payment goes to the
    // manual state.
    result.manual = true;
    // The id may be a JSON number or a string. Through QVariant both 7 and "7" give "7", while
    // toString() on the JSON number would give an empty text.
    result.approvedById = admin.value(QLatin1String("id")).toVariant().toString();
    result.approvedByName = admin.value(QLatin1String("name")).toString();
    journalWrite(m_ops.journal, m_attemptId, [&](TerminalJournal &j) { j.setResult(m_attemptId, result); });
    qCInfo(lcRoot).noquote() << "terminal payment confirmed without the terminal by" << result.approvedById;
    Q_EMIT pinChecked(QString());
    // A slot on pinChecked() may have destroyed the flow.
    if (self)
        finishWith(result);
}

// ---- refund

TerminalRefundFlow::TerminalRefundFlow(
    TerminalOps ops, TerminalResult payment, double amount, TerminalAttempt context, QObject *parent)
    : TerminalFlow(std::move(ops), QStringLiteral("refund"), std::nullopt, amount, std::move(context), parent)
    , m_payment(std::move(payment))
{
    m_fallbackName = m_payment.terminalName;
    // Without a list to load, m_terminal stays empty and start() leads to the manual refund.
    if (!m_ops.load)
        return;
    try {
        m_terminal = findTerminalFor(m_payment, m_ops.load());
    } catch (const StoreError &error) {
        // Unreadable list: the money goes back by hand on the terminal, as without one.
        qCWarning(lcRoot).noquote() << "terminal list unreadable:" << error.message;
    }
}

void TerminalRefundFlow::start()
{
    if (!m_state.isEmpty())
        return;
    // A missing terminal comes first. After that the method picks the text: a QR payment reads
    // "trQrManual" even if what it lacks is a txId, and a card payment confirmed by PIN reads
    // "trNoTx".
    if (!m_terminal)
        m_reasonKey = QStringLiteral("trNoTerminal");
    else if (!canRefundOnTerminal(m_payment))
        m_reasonKey = m_payment.method == QLatin1String("qr") ? QStringLiteral("trQrManual") : QStringLiteral("trNoTx");
    // Nothing is sent, so no journal entry is opened, and recorded() later answers true.
    if (!m_reasonKey.isEmpty()) {
        setState(kManual);
        return;
    }
    TerminalFlow::start();
}

// With the name "T1", mask "**1234" and txId "5567" this gives "T1 · **1234 · RRN 5567"; a QR
// payment without a txId gives "T1 · QR", whatever its mask.
QString TerminalRefundFlow::headLine() const
{
    QString line = terminalName() + QStringLiteral(" · ");
    if (m_payment.method == QLatin1String("qr"))
        line += QStringLiteral("QR");
    else if (!m_payment.cardMask.isEmpty())
        line += m_payment.cardMask;
    else
        line += Translator::t(lang(), QStringLiteral("card"));
    if (!m_payment.txId.isEmpty())
        line += QStringLiteral(" · RRN ") + m_payment.txId;
    return line;
}

QString TerminalRefundFlow::minusAmountText() const
{
    // The sign is for display only: m_amount stays positive, as requireWholeTenge() demands.
    return QStringLiteral("−") + formatMoney(m_amount);
}

QString TerminalRefundFlow::reason() const
{
    if (m_reasonKey.isEmpty())
        return {};
    // The name comes from the payment, since the reason may be that no terminal was found.
    return Translator::t(lang(), m_reasonKey, { { QStringLiteral("name"), m_payment.terminalName } });
}

QString TerminalRefundFlow::manualHow() const
{
    return Translator::t(lang(), QStringLiteral("trManualHow"), { { QStringLiteral("sum"), formatMoney(m_amount) } });
}

// run() stores this with the attempt, so the refunded payment is known from the journal entry
// alone.
QJsonObject TerminalRefundFlow::attemptPayment() const
{
    return m_payment.toJson();
}

std::function<QCoro::Task<TerminalResult>(TerminalCall)> TerminalRefundFlow::operation() const
{
    return [refund = m_ops.refund, terminal = *m_terminal, amount = m_amount, payment = m_payment](
               TerminalCall call) { return refund(terminal, amount, payment, std::move(call)); };
}

// The recheck is given only the terminal and the process id, not the payment, so the method is
// taken from the payment and the card mask is left empty.
TerminalResult TerminalRefundFlow::fromRecheck(TerminalResult result) const
{
    result.provider = m_terminal->provider;
    result.terminalName = m_terminal->name;
    result.method = m_payment.method;
    result.cardMask.clear();
    return result;
}

void TerminalRefundFlow::notDone()
{
    if (m_state == kUnknown && !m_rechecking && !m_finished)
        settleAndGoBack();
}

// In fail and manual no attempt is open, so only unknown writes to the journal. The terminal
// fields come from the payment because m_terminal may be empty.
void TerminalRefundFlow::manualDone()
{
    if (m_finished || m_rechecking || (m_state != kUnknown && m_state != kFail && m_state != kManual))
        return;
    TerminalResult result;
    result.provider = m_payment.provider;
    result.terminalName = m_payment.terminalName;
    result.terminalId = m_payment.terminalId;
    result.method = m_payment.method;
    result.manual = true;
    // An open attempt (unknown) now has its outcome: the cashier saw the refund go through.
    if (m_state == kUnknown)
        journalWrite(m_ops.journal, m_attemptId, [&](TerminalJournal &j) { j.setResult(m_attemptId, result); });
    finishWith(result);
}

} // namespace kassa
