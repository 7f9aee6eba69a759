#pragma once

// What the till records for the server beside its sales' screen: finished sales, refunds and cash
// moves, each stored as unsent and followed by a sync pass; with them the printer's part (the refund
// receipt, the drawer, the shift report at logout).

#include "core/records/cashmove.h"
#include "core/records/receipt.h"
#include "core/records/refund.h"
#include "sale/refundrules.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantMap>
#include <memory>

namespace kassa {

class Clock;
class LocalStore;
class ReferenceData;
class SalePrinting;
class SessionController;
class SyncStatus;

class TillRecords : public QObject {
    Q_OBJECT

public:
    // The session gives the cashier who records.
    TillRecords(Clock &clock, SyncStatus &sync, const SessionController &session, ReferenceData &reference,
        SalePrinting &printing, QObject *parent = nullptr);

    void setStore(std::shared_ptr<LocalStore> store) { m_store = std::move(store); }

    // A finished sale: stores the receipt (a receipt with the same uuid is replaced), counts it as
    // unsent and brings its card's balance and dates up to date in the cached cards. Throws StoreError
    // when the receipt could not be stored; nothing else has changed then.
    void onReceipt(const Receipt &receipt);
    // A refund confirmed in the refund dialog: takes the next refund number, stores the
    // record (pending), shows "refundOk", then opens the drawer for cash and prints the refund
    // receipt in the background. approver: `id` and `name` of the approving administrator, or empty.
    // Throws StoreError when the refund could not be stored; nothing was recorded then (a refund
    // number may have been used up).
    Refund onRefund(const Receipt &receipt, const RefundRequest &request, const QJsonObject &approver = {});
    // A cash move by an approved administrator (`id`, `name`), stored as pending. Throws StoreError
    // when it could not be stored; nothing was recorded then.
    CashMove onCashMove(const QString &kind, double amount, const QJsonObject &admin);
    // The shift report of the cashier's session since `openedAt` goes to the printer in the background;
    // never holds the logout up (a store failure is said with a toast).
    void printShiftReport(const QString &openedAt);

Q_SIGNALS:
    // A record was stored: a sync pass may send it (after a receipt, receiptStored first).
    void receiptStored();
    void recorded();
    void toast(const QString &kind, const QString &key, const QVariantMap &params = {});

private:
    Clock &m_clock;
    SyncStatus &m_sync;
    const SessionController &m_session;
    ReferenceData &m_reference;
    SalePrinting &m_printing;
    std::shared_ptr<LocalStore> m_store;
};

} // namespace kassa
