#pragma once

// The sale screen's card side on the bank terminals: the payment dialog's choice, the payment and
// refund views, and the list of operations whose outcome is still open. An open outcome whose money
// moved is stored here as the sale or refund its attempt kept; the screen hears of such a sale so
// that it can clear the cart it charged.

#include "core/records/receipt.h"
#include "sale/cardcheckout.h"
#include "terminals/terminalhooks.h"

#include <functional>
#include <memory>

namespace kassa {

class Clock;
class LocalStore;
class OpenAttemptsModel;
class TerminalChoiceModel;
class TerminalPaymentFlow;
class TerminalRefundFlow;
struct TerminalAttempt;

// What recording an open outcome needs from the till.
struct CheckoutHooks {
    TerminalOps terminals;
    std::shared_ptr<LocalStore> store; // receipt numbers
    // The root's onReceipt and onRefund; both throw StoreError.
    std::function<void(const Receipt &)> storeReceipt;
    std::function<void(const Receipt &, const RefundRequest &, const QJsonObject &approver)> storeRefund;
};

// The property types are complete where the meta-object is generated.
Q_MOC_INCLUDE("terminals/openattemptsmodel.h")
Q_MOC_INCLUDE("terminals/terminalchoicemodel.h")
Q_MOC_INCLUDE("terminals/terminalflows.h")

class CheckoutController : public kassa::CardCheckout {
    Q_OBJECT
    // The payment dialog's terminal choice (empty without stored terminals).
    Q_PROPERTY(kassa::TerminalChoiceModel *choice READ choiceModel CONSTANT)
    // The terminal operations whose outcome is still open (the top bar's notice and its dialog).
    Q_PROPERTY(kassa::OpenAttemptsModel *openAttempts READ openAttemptsModel CONSTANT)
    // The card part of a sale on a terminal, and of a refund inside the refund dialog; null otherwise.
    Q_PROPERTY(kassa::TerminalPaymentFlow *payment READ payment NOTIFY paymentChanged)
    Q_PROPERTY(kassa::TerminalRefundFlow *refund READ refund NOTIFY refundChanged)

public:
    CheckoutController(CheckoutHooks hooks, Clock &clock, QObject *parent = nullptr);
    ~CheckoutController() override;

    [[nodiscard]] bool paymentShown() const override { return m_payment != nullptr; }
    [[nodiscard]] bool refundShown() const override { return m_refund != nullptr; }
    [[nodiscard]] TerminalChoiceModel &choice() { return *m_choice; }
    [[nodiscard]] TerminalChoiceModel *choiceModel() const { return m_choice.get(); }
    [[nodiscard]] OpenAttemptsModel &openAttempts() { return *m_openAttempts; }
    [[nodiscard]] OpenAttemptsModel *openAttemptsModel() const { return m_openAttempts.get(); }
    [[nodiscard]] TerminalPaymentFlow *payment() const { return m_payment; }
    [[nodiscard]] TerminalRefundFlow *refund() const { return m_refund; }
    [[nodiscard]] const TerminalOps &terminals() const { return m_hooks.terminals; }

    void openChoice() override;
    void closeChoice() override;
    void setCardAmount(double amount) override;
    [[nodiscard]] bool terminalChosen() const override;

    void startPayment(const Receipt &draft, double card, const QString &cashierName) override;
    void paymentRecorded() override;
    void dropPayment() override;

    void startRefund(const Receipt &refunded, const RefundRequest &request, const QJsonObject &approver,
        const QJsonObject &cardTerminal, const QString &cashierName) override;
    [[nodiscard]] QString refundAttemptId() const override;
    void refundRecorded() override;
    void dropRefund() override;

    [[nodiscard]] bool waiting() const override;
    [[nodiscard]] bool purchaseOpen(const QString &saleUuid) const override;
    [[nodiscard]] bool refundOpen(const QString &receiptUuid) const override;
    void reloadOpenAttempts() override;

private:
    // Stores the sale or refund of an open attempt whose money moved; throws StoreError.
    void recordAttempt(const TerminalAttempt &attempt, const TerminalResult &result);

    CheckoutHooks m_hooks;
    Clock &m_clock;
    std::unique_ptr<TerminalChoiceModel> m_choice;
    std::unique_ptr<OpenAttemptsModel> m_openAttempts;
    TerminalPaymentFlow *m_payment = nullptr; // a child
    TerminalRefundFlow *m_refund = nullptr; // a child
};

} // namespace kassa
