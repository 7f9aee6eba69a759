/*
 * Runs the card part of sales and refunds on a bank terminal, and stores operations whose answer
 * came late. startPayment and startRefund each pack a TerminalAttempt, hand it to a new flow and
 * forward that flow's done and back signals. The flow then stays in m_payment or m_refund until
 * the matching drop call, which the next start also makes first. Apart from this, the open
 * attempts model calls back into recordAttempt, which stores through the hooks and reports failure
 * by throwing StoreError.
 */
#include "app/checkoutcontroller.h"

#include "app/attemptrecord.h"
#include "core/log/log.h"
#include "core/store/localstore.h"
#include "sale/receiptmaking.h"
#include "terminals/openattemptsmodel.h"
#include "terminals/terminalchoicemodel.h"
#include "terminals/terminalflows.h"
#include "terminals/terminaljournal.h"

namespace kassa {

// The choice model is built from m_hooks because the hooks parameter has already been moved from.
// This relies on m_hooks being declared before m_choice.
CheckoutController::CheckoutController(CheckoutHooks hooks, Clock &clock, QObject *parent)
    : CardCheckout(parent)
    , m_hooks(std::move(hooks))
    , m_clock(clock)
    , m_choice(std::make_unique<TerminalChoiceModel>(m_hooks.terminals))
{
    m_openAttempts = std::make_unique<OpenAttemptsModel>(m_hooks.terminals,
        [this](const TerminalAttempt &attempt, const TerminalResult &result) { recordAttempt(attempt, result); });
    connect(m_openAttempts.get(), &OpenAttemptsModel::toast, this, &CardCheckout::toast);
}

// Defaulted here, not in the header, because the unique_ptr members need the complete model types
// to delete them.
CheckoutController::~CheckoutController() = default;

void CheckoutController::openChoice()
{
    if (m_hooks.terminals.load)
        m_choice->open();
}

void CheckoutController::closeChoice()
{
    m_choice->close();
}

void CheckoutController::setCardAmount(double amount)
{
    m_choice->setCardAmount(amount);
}

bool CheckoutController::terminalChosen() const
{
    return m_choice->usesTerminal() && m_choice->selectedTerminal();
}

void CheckoutController::startPayment(const Receipt &draft, double card, const QString &cashierName)
{
    const std::optional<TerminalRecord> terminal = m_choice->selectedTerminal();
    // Without a chosen terminal nothing changes: a payment already shown stays and no signal is
    // sent.
    if (!terminal)
        return;
    // What the journal needs to store the sale should the answer come only after a restart: the
    // receipt without its number (given when it is stored) and without the terminal's result.
    TerminalAttempt context;
    context.saleUuid = draft.uuid;
    context.cashierName = cashierName;
    context.sale = purchaseSnapshot(draft);
    // Must come before m_payment is overwritten, or the old flow would live on as a child with its
    // signals still connected. When a payment was shown, listeners get paymentChanged twice: first
    // with null, then with the new flow.
    dropPayment();
    m_payment = new TerminalPaymentFlow(m_hooks.terminals, *terminal, card, std::move(context), this);
    connect(m_payment, &TerminalFlow::done, this, &CardCheckout::paymentDone);
    connect(m_payment, &TerminalFlow::back, this, &CardCheckout::paymentBack);
    Q_EMIT paymentChanged();
    // Started last, so that a done or back sent during start() already has its connection and the
    // view already knows the flow.
    m_payment->start();
}

void CheckoutController::paymentRecorded()
{
    if (m_payment)
        m_payment->recorded();
}

void CheckoutController::dropPayment()
{
    if (!m_payment)
        return;
    // Leaving fires the cancel; an answer coming after that stays in the journal.
    m_payment->leave();
    // Deletion is deferred because this can be reached from a handler of the flow's own done or
    // back signal; deleting at once would destroy the sender while it is still emitting.
    m_payment->deleteLater();
    // Cleared before the signal, so that handlers asking payment() or paymentShown() already see
    // no payment.
    m_payment = nullptr;
    Q_EMIT paymentChanged();
}

// Unlike a payment, a refund ignores the dialog's choice: the flow gets the terminal result parsed
// from cardTerminal, and the amount is request.total.
void CheckoutController::startRefund(const Receipt &refunded, const RefundRequest &request, const QJsonObject &approver,
    const QJsonObject &cardTerminal, const QString &cashierName)
{
    // The journal's picture of the refund: enough to record it from the list of open outcomes.
    TerminalAttempt context;
    context.receiptNo = refunded.receiptNo;
    context.cashierName = cashierName;
    context.sale = refundSnapshot(refunded, request, approver);
    dropRefund();
    m_refund = new TerminalRefundFlow(
        m_hooks.terminals, TerminalResult::fromJson(cardTerminal), request.total, std::move(context), this);
    connect(m_refund, &TerminalFlow::done, this, &CardCheckout::refundDone);
    connect(m_refund, &TerminalFlow::back, this, &CardCheckout::refundBack);
    Q_EMIT refundChanged();
    m_refund->start();
}

// Empty once the refund is dropped, so the id has to be read before dropRefund().
QString CheckoutController::refundAttemptId() const
{
    return m_refund ? m_refund->attemptId() : QString();
}

void CheckoutController::refundRecorded()
{
    if (m_refund)
        m_refund->recorded();
}

void CheckoutController::dropRefund()
{
    if (!m_refund)
        return;
    m_refund->leave();
    m_refund->deleteLater();
    m_refund = nullptr;
    Q_EMIT refundChanged();
}

bool CheckoutController::waiting() const
{
    // A flow counts only while it is unfinished and in state "wait". One that has finished but is
    // still shown does not, and a dropped one stops counting at once because its pointer is null.
    const auto waits
        = [](const TerminalFlow *flow) { return flow && !flow->finished() && flow->state() == QLatin1String("wait"); };
    return waits(m_payment) || waits(m_refund);
}

bool CheckoutController::purchaseOpen(const QString &saleUuid) const
{
    // Without a journal the answer is false, the same as for a sale with no open purchase.
    return m_hooks.terminals.journal && m_hooks.terminals.journal->hasOpenPurchase(saleUuid);
}

bool CheckoutController::refundOpen(const QString &receiptUuid) const
{
    return m_hooks.terminals.journal && m_hooks.terminals.journal->hasOpenRefund(receiptUuid);
}

void CheckoutController::reloadOpenAttempts()
{
    m_openAttempts->reload();
}

void CheckoutController::recordAttempt(const TerminalAttempt &attempt, const TerminalResult &result)
{
    // Only the kind "refund" takes this branch; any other kind is recorded as a sale.
    if (attempt.kind == QLatin1String("refund")) {
        // A missing hook throws instead of returning, so that the caller cannot take the refund
        // for recorded.
        if (!m_hooks.storeRefund)
            throw StoreError { QStringLiteral("refunds cannot be recorded here") };
        RefundSnapshot refund = refundOfAttempt(attempt, result);
        // Ties the stored refund to the terminal attempt it came from.
        refund.request.attemptId = attempt.id;
        m_hooks.storeRefund(refund.receipt, refund.request, refund.approver);
        qCInfo(lcStore).noquote() << "refund of open terminal attempt" << attempt.id << "recorded";
        return;
    }
    if (!m_hooks.storeReceipt || !m_hooks.store)
        throw StoreError { QStringLiteral("sales cannot be recorded here") };
    // Checked before a number is taken: a sale that cannot be built uses none.
    Receipt receipt = receiptOfAttempt(attempt, result, 0, m_clock);
    // Replaces the 0 the receipt was built with. If the store gives 42, the receipt is stored,
    // logged and announced as 42.
    receipt.receiptNo = takeNextReceiptNo(*m_hooks.store);
    m_hooks.storeReceipt(receipt);
    qCInfo(lcStore).noquote() << "sale of open terminal attempt" << attempt.id << "recorded as receipt"
                              << receipt.receiptNo;
    // Reached only when storeReceipt did not throw, so neither the toast nor saleRecorded
    // announces a sale that was not stored.
    Q_EMIT toast(QStringLiteral("ok"), QStringLiteral("receiptNo"), { { QStringLiteral("no"), receipt.receiptNo } });
    Q_EMIT saleRecorded(receipt);
}

} // namespace kassa
