// The sale screen's list of terminal operations whose outcome is still open: read at login and
// whenever a dialog closes (a payment or refund view may have been left open), and recorded as the
// sale or refund its attempt kept once the money turns out to have moved.

#include "core/log/log.h"
#include "core/store/localstore.h"
#include "sale/attemptrecord.h"
#include "sale/receiptmaking.h"
#include "sale/salescreenmodel.h"
#include "terminals/openattemptsmodel.h"

namespace kassa {

void SaleScreenModel::setUpOpenAttempts()
{
    m_openAttempts = std::make_unique<OpenAttemptsModel>(m_session.terminals,
        [this](const TerminalAttempt &attempt, const TerminalResult &result) { recordAttempt(attempt, result); });
    connect(m_openAttempts.get(), &OpenAttemptsModel::toast, this, &SaleScreenModel::toast);
    connect(this, &SaleScreenModel::dialogChanged, this, [this] {
        if (m_dialog.isEmpty())
            m_openAttempts->reload();
    });
}

QObject *SaleScreenModel::openAttemptsObject() const
{
    return m_openAttempts.get();
}

void SaleScreenModel::recordAttempt(const TerminalAttempt &attempt, const TerminalResult &result)
{
    if (attempt.kind == QLatin1String("refund")) {
        if (!m_session.storeRefund)
            throw StoreError { QStringLiteral("refunds cannot be recorded here") };
        RefundSnapshot refund = refundOfAttempt(attempt, result);
        refund.request.attemptId = attempt.id;
        m_session.storeRefund(refund.receipt, refund.request, refund.approver);
        qCInfo(lcStore).noquote() << "refund of open terminal attempt" << attempt.id << "recorded";
        return;
    }
    if (!m_session.storeReceipt || !m_session.store)
        throw StoreError { QStringLiteral("sales cannot be recorded here") };
    // Checked before a number is taken: a sale that cannot be built uses none.
    Receipt receipt = receiptOfAttempt(attempt, result, 0, m_clock);
    receipt.receiptNo = takeNextReceiptNo(*m_session.store);
    m_session.storeReceipt(receipt);
    qCInfo(lcStore).noquote() << "sale of open terminal attempt" << attempt.id << "recorded as receipt"
                              << receipt.receiptNo;
    Q_EMIT toast(QStringLiteral("ok"), QStringLiteral("receiptNo"), { { QStringLiteral("no"), receipt.receiptNo } });
    // The cart still on screen is the sale this attempt charged (its store failed at the time): it is
    // sold now, and its id is spent, so the next sale cannot land on this receipt.
    if (m_terminalDraft && m_terminalDraft->uuid == receipt.uuid) {
        if (m_dialog != QLatin1String("attempts"))
            endDialog();
        resetSale();
    }
    // Printed, the drawer opened for a cash part, as after any sale.
    announceSale(receipt);
}

} // namespace kassa
