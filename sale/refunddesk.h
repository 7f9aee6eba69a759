#pragma once

// The sale screen's receipts history and refund dialog: their models while open, who approves the
// refund, and recording it, the card part through the card side first.

#include "core/records/receipt.h"
#include "core/records/refund.h"
#include "sale/refundrules.h"

#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <variant>

namespace kassa {

class CardCheckout;
class Clock;
class LocalStore;
class ReceiptHistoryModel;
class RefundDialogModel;

// The property types are complete where the meta-object is generated.
Q_MOC_INCLUDE("sale/receipthistorymodel.h")
Q_MOC_INCLUDE("sale/refunddialogmodel.h")

// What the desk needs of the till (the sale session's hooks).
struct RefundDeskHooks {
    std::shared_ptr<LocalStore> store;
    // Records a refund; throws StoreError. approver: `id` and `name`, or empty.
    std::function<void(const Receipt &, const RefundRequest &, const QJsonObject &approver)> storeRefund;
    std::function<QCoro::Task<void>()> syncNow;
    std::function<void(const Receipt &receipt)> printCopy;
    std::function<QImage(const std::variant<Receipt, Refund> &record)> receiptPaper;
};

class RefundDesk : public QObject {
    Q_OBJECT
    // While their dialog is open; null otherwise.
    Q_PROPERTY(kassa::ReceiptHistoryModel *history READ history NOTIFY modelsChanged)
    Q_PROPERTY(kassa::RefundDialogModel *refund READ refund NOTIFY modelsChanged)

public:
    RefundDesk(RefundDeskHooks hooks, Clock &clock, QObject *parent = nullptr);

    // The card side on the terminals, when the till has one.
    void setCheckout(CardCheckout *checkout) { m_checkout = checkout; }

    [[nodiscard]] ReceiptHistoryModel *history() const { return m_history; }
    [[nodiscard]] RefundDialogModel *refund() const { return m_refund; }
    // A refund is being recorded, or its card part runs on a terminal: the dialog cannot be left.
    [[nodiscard]] bool refundBusy() const;

    // approver (`id`, `name`): the administrator who opened the history approves its refunds; without
    // one, the cashier's right decides.
    void openHistory(bool unsentFirst, const QJsonObject &approver, bool cashierMayRefund);
    // False when the receipt cannot be refunded now (said with a toast).
    bool openRefund(const Receipt &receipt, const QJsonObject &approver);
    // The dialog closed: the models go (deleteLater: QML may still hold them), a refund view with them.
    void drop();
    // After a refund asked from the history: the refund dialog goes and the history shows again on the
    // refunded receipt, with its approver. False (nothing changed) without a history behind it.
    bool backToHistory();

    // The refund dialog's confirm: records the refund (done follows); a store failure keeps the
    // dialog open with the store's message. A press while a refund is being recorded does nothing.
    Q_INVOKABLE void confirm();
    // The history's print button: a copy of the selected receipt.
    Q_INVOKABLE void reprintSelected();
    // The history's send button: one sync pass, awaited, then everything is read again.
    Q_INVOKABLE void sendPending();

    // The card side's answers on the running refund.
    void terminalDone(const QJsonObject &result);
    void terminalBack();

    void setCashierName(const QString &name) { m_cashierName = name; }

Q_SIGNALS:
    void modelsChanged();
    // The history's refund button: the screen opens the refund dialog.
    void refundAsked(const kassa::Receipt &receipt, const QJsonObject &approver);
    // The refund was recorded (or its money moved and the record failed): the dialog ends.
    void done();
    void toast(const QString &kind, const QString &key, const QVariantMap &params);

private:
    bool record(const RefundRequest &request);
    // The refund dialog's model and its terminal view go (the history stays).
    void dropRefund();
    void startTerminal();
    void storeFailed(const QString &message);

    RefundDeskHooks m_hooks;
    Clock &m_clock;
    CardCheckout *m_checkout = nullptr;
    QString m_cashierName;
    // Children, dropped with deleteLater when their dialog closes.
    ReceiptHistoryModel *m_history = nullptr;
    RefundDialogModel *m_refund = nullptr;
    QJsonObject m_historyApprover;
    QJsonObject m_refundApprover;
};

} // namespace kassa
