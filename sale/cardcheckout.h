#pragma once

// The card side of a sale and a refund as the sale screen sees it: the payment dialog's choice of a
// terminal, the view that charges or refunds the card, and the operations whose outcome is still
// open. The application hands the screen one bound to the bank terminals; a screen without one takes
// a card part as the cashier entered it. The screen keeps the sale: it makes the receipt the card
// pays for and stores it when paymentDone comes, then says so with paymentRecorded.

#include "core/records/receipt.h"
#include "sale/refundrules.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantMap>

namespace kassa {

class CardCheckout : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The payment or refund view is shown (the screens take the views from the implementation).
    [[nodiscard]] virtual bool paymentShown() const = 0;
    [[nodiscard]] virtual bool refundShown() const = 0;

    // The payment dialog opened or closed, and the card part it asks for now.
    virtual void openChoice() = 0;
    virtual void closeChoice() = 0;
    virtual void setCardAmount(double amount) = 0;
    // A terminal was chosen for the card part (otherwise it is taken as entered).
    [[nodiscard]] virtual bool terminalChosen() const = 0;

    // Charges `card` of `draft` (the receipt as it will be stored, without its number) on the chosen
    // terminal; paymentDone or paymentBack follows.
    virtual void startPayment(const Receipt &draft, double card, const QString &cashierName) = 0;
    // The sale of paymentDone was stored: its attempt is closed.
    virtual void paymentRecorded() = 0;
    // The payment view goes. An answer coming after this stays among the open outcomes.
    virtual void dropPayment() = 0;

    // Returns the card part of `request` on the terminal that took `cardTerminal` (the refunded card
    // payment's result); refundDone or refundBack follows.
    virtual void startRefund(const Receipt &refunded, const RefundRequest &request, const QJsonObject &approver,
        const QJsonObject &cardTerminal, const QString &cashierName)
        = 0;
    // The journal entry of the running refund, for the refund record.
    [[nodiscard]] virtual QString refundAttemptId() const = 0;
    virtual void refundRecorded() = 0;
    virtual void dropRefund() = 0;

    // A terminal waits for the customer: leaving now would abandon the operation.
    [[nodiscard]] virtual bool waiting() const = 0;
    // An operation of this sale (by its uuid) or on this receipt (by the receipt's uuid) is open.
    [[nodiscard]] virtual bool purchaseOpen(const QString &saleUuid) const = 0;
    [[nodiscard]] virtual bool refundOpen(const QString &receiptUuid) const = 0;
    // The open outcomes are read again (at login and whenever a dialog closes).
    virtual void reloadOpenAttempts() = 0;

Q_SIGNALS:
    // The terminal's result as JSON: the screen stores the sale or refund, then says it recorded it.
    void paymentDone(const QJsonObject &result);
    void paymentBack();
    void paymentChanged();
    void refundDone(const QJsonObject &result);
    void refundBack();
    void refundChanged();
    // An open outcome was stored as the sale it charged: sold as any sale.
    void saleRecorded(const kassa::Receipt &receipt);
    // As SaleScreenModel::toast.
    void toast(const QString &kind, const QString &key, const QVariantMap &params);
};

} // namespace kassa
