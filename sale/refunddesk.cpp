#include "sale/refunddesk.h"

#include "core/records/jsonfields.h"
#include "core/store/localstore.h"
#include "sale/cardcheckout.h"
#include "sale/receipthistorymodel.h"
#include "sale/refunddialogmodel.h"

#include <QPointer>

namespace kassa {

RefundDesk::RefundDesk(RefundDeskHooks hooks, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
    , m_clock(clock)
{
}

bool RefundDesk::refundBusy() const
{
    return (m_refund && m_refund->busy()) || (m_checkout && m_checkout->refundShown());
}

void RefundDesk::storeFailed(const QString &message)
{
    Q_EMIT toast(QStringLiteral("error"), QStringLiteral("storeFailed"), { { QStringLiteral("msg"), message } });
}

void RefundDesk::openHistory(bool unsentFirst, const QJsonObject &approver, bool cashierMayRefund)
{
    drop();
    m_historyApprover = approver;
    m_history = new ReceiptHistoryModel(
        m_hooks.store, m_clock, unsentFirst, !m_historyApprover.isEmpty() || cashierMayRefund, this);
    m_history->setPaperSource(m_hooks.receiptPaper);
    connect(m_history, &ReceiptHistoryModel::toast, this, &RefundDesk::toast);
    connect(m_history, &ReceiptHistoryModel::storeFailed, this, &RefundDesk::storeFailed);
    connect(m_history, &ReceiptHistoryModel::refundRequested, this, [this](const Receipt &receipt) {
        // Queued: the history model that asks goes when the refund dialog replaces it.
        QMetaObject::invokeMethod(
            this, [this, receipt] { Q_EMIT refundAsked(receipt, m_historyApprover); }, Qt::QueuedConnection);
    });
    m_history->load();
    Q_EMIT modelsChanged();
}

bool RefundDesk::openRefund(const Receipt &receipt, const QJsonObject &approver)
{
    QList<Refund> refunds;
    try {
        // A card refund of this receipt whose outcome is open may have returned goods and money
        // already: it is settled first.
        if (m_checkout && m_checkout->refundOpen(receipt.uuid)) {
            Q_EMIT toast(QStringLiteral("error"), QStringLiteral("refundAttemptOpen"), {});
            return false;
        }
        // Loaded afresh for every dialog: a second refund of a receipt sees the first.
        refunds = refundsFromJson(m_hooks.store->loadRefunds());
    } catch (const StoreError &error) {
        storeFailed(error.message);
        return false;
    }
    // The history that asked stays behind the refund dialog: the next refund starts where this one did.
    dropRefund();
    m_refundApprover = approver;
    m_refund = new RefundDialogModel(receipt, refunds, fieldText(m_refundApprover, "name"), this);
    Q_EMIT modelsChanged();
    return true;
}

void RefundDesk::dropRefund()
{
    if (m_checkout)
        m_checkout->dropRefund();
    if (m_refund) {
        m_refund->deleteLater();
        m_refund = nullptr;
    }
}

void RefundDesk::drop()
{
    const bool had = m_history || m_refund;
    dropRefund();
    if (m_history) {
        m_history->deleteLater();
        m_history = nullptr;
    }
    if (had)
        Q_EMIT modelsChanged();
}

void RefundDesk::confirm()
{
    if (!m_refund || (m_checkout && m_checkout->refundShown()))
        return;
    const std::optional<RefundRequest> request = m_refund->confirm();
    if (!request) {
        if (m_refund->stage() == QLatin1String("terminal"))
            startTerminal();
        return;
    }
    if (record(*request))
        Q_EMIT done();
}

bool RefundDesk::record(const RefundRequest &request)
{
    try {
        if (!m_hooks.storeRefund)
            throw StoreError { QStringLiteral("refunds cannot be recorded here") };
        m_hooks.storeRefund(m_refund->receipt(), request, m_refundApprover);
        m_refund->finished();
        return true;
    } catch (const StoreError &error) {
        m_refund->failed(error.message);
        storeFailed(error.message);
        return false;
    }
}

void RefundDesk::startTerminal()
{
    if (!m_refund || !m_checkout)
        return;
    const RefundRequest request { refundLines(m_refund->receipt(), m_refund->qtys()), m_refund->method(),
        m_refund->total(), {}, {} };
    m_checkout->startRefund(m_refund->receipt(), request, m_refundApprover, m_refund->cardTerminal(), m_cashierName);
}

void RefundDesk::terminalDone(const QJsonObject &result)
{
    if (!m_refund || !(m_checkout && m_checkout->refundShown()))
        return;
    std::optional<RefundRequest> request = m_refund->confirmWith(result);
    if (!request)
        return;
    request->attemptId = m_checkout->refundAttemptId();
    // A refused record leaves the terminal's result in the journal, whose open operations offer it
    // until it is recorded: the dialog closes either way rather than invite a second return of the
    // same money.
    if (record(*request))
        m_checkout->refundRecorded();
    m_checkout->dropRefund();
    Q_EMIT done();
}

bool RefundDesk::backToHistory()
{
    if (!m_history || !m_refund)
        return false;
    const QString uuid = m_refund->receipt().uuid;
    dropRefund();
    m_history->load(); // the refund just recorded shows
    m_history->select(uuid);
    Q_EMIT modelsChanged();
    return true;
}

void RefundDesk::terminalBack()
{
    if (m_checkout)
        m_checkout->dropRefund();
    if (m_refund)
        m_refund->back();
}

void RefundDesk::reprintSelected()
{
    if (!m_history || !m_history->selectedReceipt() || !m_hooks.printCopy)
        return;
    m_hooks.printCopy(*m_history->selectedReceipt());
}

void RefundDesk::sendPending()
{
    if (!m_history || m_history->sending() || !m_hooks.syncNow)
        return;
    [](QPointer<RefundDesk> self, QPointer<ReceiptHistoryModel> history) -> QCoro::Task<void> {
        history->setSending(true);
        QCoro::Task<void> pass = self->m_hooks.syncNow();
        co_await std::move(pass);
        if (history) {
            history->setSending(false);
            history->load();
        }
    }(this, m_history);
}

} // namespace kassa
