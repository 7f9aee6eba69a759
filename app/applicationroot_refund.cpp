// Refunds: recording one against a stored receipt, and what follows it (sync, drawer, refund receipt).

#include "app/applicationroot.h"
#include "app/saleprinting.h"
#include "app/sessioncontroller.h"
#include "core/log/log.h"
#include "core/money/money.h"
#include "core/store/localstore.h"
#include "sale/refundrules.h"

namespace kassa {

Refund ApplicationRoot::onRefund(const Receipt &receipt, const RefundRequest &request, const QJsonObject &approver)
{
    // Checked first because the number and the record below both dereference the store; the throw
    // leaves no number taken and nothing printed.
    if (!m_store)
        throw StoreError { QStringLiteral("the local store is not open") };
    const QJsonObject cashier = m_session->cashier().value_or(QJsonObject());
    const int refundNo = takeNextRefundNo(*m_store);
    const Refund refund = makeRefund(receipt, request, refundNo, cashier, approver, m_clock);
    // Storing comes before the toast, the sync and the printing, so a StoreError thrown here
    // leaves no refund announced or printed that was never recorded.
    m_store->addRefund(refund.toJson());
    qCInfo(lcRoot) << "refund" << refund.refundNo << "of receipt" << receipt.receiptNo << "stored";
    Q_EMIT toast(
        QStringLiteral("ok"), QStringLiteral("refundOk"), { { QStringLiteral("sum"), formatMoney(refund.total) } });
    // Not awaited: the refund receipt does not wait for the server's answer.
    onSync();
    m_printing->afterRefund(refund, cashier);
    return refund;
}

} // namespace kassa
