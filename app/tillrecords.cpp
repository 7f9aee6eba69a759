/*
 * Writes receipts, refunds and cash moves to the local store and then tells the rest of the till
 * about them. Each recording method stores first and signals afterwards, so a failed write throws
 * before anything is announced. While no store is set, these methods throw StoreError, whereas
 * printing the shift report just does nothing. The report is computed from the stored records, so
 * it covers only what was written before.
 */
#include "app/tillrecords.h"

#include "app/referencedata.h"
#include "app/saleprinting.h"
#include "app/sessioncontroller.h"
#include "app/syncstatus.h"
#include "core/log/log.h"
#include "core/money/money.h"
#include "core/store/localstore.h"
#include "core/time/clock.h"
#include "shift/shiftreport.h"

namespace kassa {

TillRecords::TillRecords(Clock &clock, SyncStatus &sync, const SessionController &session, ReferenceData &reference,
    SalePrinting &printing, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_sync(sync)
    , m_session(session)
    , m_reference(reference)
    , m_printing(printing)
{
}

// The sync status and the reference data hear of the receipt only once it is stored, so neither
// counts a sale that was lost.
void TillRecords::onReceipt(const Receipt &receipt)
{
    if (!m_store)
        throw StoreError { QStringLiteral("the local store is not open") };
    m_store->putReceipt(receipt.toJson());
    qCInfo(lcRoot) << "receipt" << receipt.receiptNo << "stored";
    m_sync.noteStored();
    m_reference.noteReceipt(receipt);
    Q_EMIT receiptStored();
    Q_EMIT recorded();
}

Refund TillRecords::onRefund(const Receipt &receipt, const RefundRequest &request, const QJsonObject &approver)
{
    if (!m_store)
        throw StoreError { QStringLiteral("the local store is not open") };
    const QJsonObject cashier = m_session.cashier().value_or(QJsonObject());
    // The number is taken before the refund is made because it becomes part of the record.
    const int refundNo = takeNextRefundNo(*m_store);
    const Refund refund = makeRefund(receipt, request, refundNo, cashier, approver, m_clock);
    m_store->addRefund(refund.toJson());
    qCInfo(lcRoot) << "refund" << refund.refundNo << "of receipt" << receipt.receiptNo << "stored";
    Q_EMIT toast(
        QStringLiteral("ok"), QStringLiteral("refundOk"), { { QStringLiteral("sum"), formatMoney(refund.total) } });
    Q_EMIT recorded();
    // Printing comes last, when the refund is already stored and announced.
    m_printing.afterRefund(refund, cashier);
    return refund;
}

CashMove TillRecords::onCashMove(const QString &kind, double amount, const QJsonObject &admin)
{
    if (!m_store)
        throw StoreError { QStringLiteral("the local store is not open") };
    const CashMove move = CashMove::make(kind, amount, admin, m_clock);
    m_store->addCashMove(move.toJson());
    qCInfo(lcRoot) << "cash move" << kind << move.amount << "by" << move.userId << "stored";
    Q_EMIT recorded();
    return move;
}

void TillRecords::printShiftReport(const QString &openedAt)
{
    // Without a cashier there is nobody to report on, so this has to run before the session is
    // cleared.
    const std::optional<QJsonObject> &cashier = m_session.cashier();
    if (!m_store || !cashier)
        return;
    try {
        const ShiftReport report = computeShiftReport(*m_store, *cashier, openedAt, m_clock.nowIso());
        m_printing.sessionReport(report, *cashier);
    } catch (const StoreError &error) {
        // The logout goes on; the cashier sees why no report came out.
        qCWarning(lcRoot) << "the shift report could not be read:" << error.message;
        Q_EMIT toast(
            QStringLiteral("error"), QStringLiteral("printFailed"), { { QStringLiteral("msg"), error.message } });
    }
}

} // namespace kassa
