#pragma once

// The models of the payment and refund views: one purchase or refund on one terminal, from the wait
// through a decline, an open outcome (asked again for Kaspi) or the cashier's and administrator's
// decisions. Every attempt is written to the journal before it leaves and settled when its outcome is
// known, so an outcome lost to a crash or an abandoned view is found again at the next start.
//
// Texts that depend on the outcome come translated in the current language (message, reason...);
// the fixed texts of each state are the dictionary keys the QML puts beside them.

#include "terminals/terminal.h"
#include "terminals/terminalhooks.h"
#include "terminals/terminaljournal.h"

#include <QJsonObject>
#include <QObject>
#include <optional>
#include <qcoro/qcorotask.h>

namespace kassa {

// What both views share: the wait with its stop, a definitive failure with retry, the open outcome
// with the Kaspi recheck, and the journal.
class TerminalFlow : public QObject {
    Q_OBJECT
    // "wait", "fail", "unknown"; the payment adds "admin" and "blocked", the refund "manual".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString terminalName READ terminalName NOTIFY changed)
    Q_PROPERTY(double amount READ amount CONSTANT)
    Q_PROPERTY(QString amountText READ amountText CONSTANT)
    // fail: why (a terminal's refusal, a store failure...); blocked: why nothing was sent.
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // unknown: the terminal can be asked again (a Kaspi process id is known).
    Q_PROPERTY(bool canRecheck READ canRecheck NOTIFY changed)
    // unknown: a recheck runs; the three buttons are disabled and recheck reads "termChecking".
    Q_PROPERTY(bool rechecking READ rechecking NOTIFY changed)
    // unknown: how many rechecks came back with the outcome still open (the view says when it asked).
    Q_PROPERTY(int rechecks READ rechecks NOTIFY changed)
    // wait: the cashier stopped waiting; the operation is ending (the stop button is disabled).
    Q_PROPERTY(bool stopping READ stopping NOTIFY changed)
    // done() or back() was emitted: every button is ignored from then on.
    Q_PROPERTY(bool finished READ finished NOTIFY changed)

public:
    ~TerminalFlow() override;

    [[nodiscard]] QString state() const { return m_state; }
    [[nodiscard]] QString terminalName() const { return m_terminal ? m_terminal->name : m_fallbackName; }
    [[nodiscard]] double amount() const { return m_amount; }
    [[nodiscard]] QString amountText() const;
    [[nodiscard]] QString message() const;
    [[nodiscard]] bool canRecheck() const { return m_state == QLatin1String("unknown") && !m_processId.isEmpty(); }
    [[nodiscard]] bool rechecking() const { return m_rechecking; }
    [[nodiscard]] int rechecks() const { return m_rechecks; }
    [[nodiscard]] bool stopping() const { return m_stopping; }
    [[nodiscard]] bool finished() const { return m_finished; }
    [[nodiscard]] QString processId() const { return m_processId; }
    // The journal entry of the running or last attempt (empty before one was opened).
    [[nodiscard]] QString attemptId() const { return m_attemptId; }

    // Opening the view: starts the operation (the refund first decides whether it can).
    Q_INVOKABLE virtual void start();
    // wait: fires the cancel; the operation then ends as its family decides (normally unknown).
    Q_INVOKABLE void stopWait();
    // fail: a new operation of the same amount.
    Q_INVOKABLE void retry();
    // fail (and the payment's blocked, the refund's manual): back to the dialog, nothing recorded.
    Q_INVOKABLE void goBack();
    // unknown: asks the terminal again with the process id.
    Q_INVOKABLE void recheck();
    // The opener stored the sale or refund of done(): the journal entry is closed. False when the
    // store refused (the entry stays open and is offered again at the next start).
    Q_INVOKABLE bool recorded();
    // The view is left by other means (the dialog was destroyed): fires the cancel. A result coming
    // after that is kept in the journal, not lost.
    Q_INVOKABLE void leave();

Q_SIGNALS:
    void changed();
    // The outcome (TerminalResult as JSON): the opener stores it, then calls recorded().
    void done(const QJsonObject &result);
    // Back to the dialog with everything as it was; nothing moved.
    void back();

protected:
    TerminalFlow(TerminalOps ops, QString kind, std::optional<TerminalRecord> terminal, double amount,
        TerminalAttempt context, QObject *parent);

    // The family's purchase or refund with everything but the call bound by value.
    [[nodiscard]] virtual std::function<QCoro::Task<TerminalResult>(TerminalCall)> operation() const = 0;
    // A recheck's result as the view reports it.
    [[nodiscard]] virtual TerminalResult fromRecheck(TerminalResult result) const { return result; }
    // What the journal keeps of the refunded payment (refunds).
    [[nodiscard]] virtual QJsonObject attemptPayment() const { return {}; }
    // A purchase refuses to start while the sale has an open one.
    [[nodiscard]] virtual bool blockedByOpenAttempt(TerminalJournal &) const { return false; }

    void setState(const QString &state);
    void finishWith(const TerminalResult &result);
    // Closes the attempt: nothing moved (the cashier's decision), then back().
    void settleAndGoBack();
    void settleAttempt();
    // The stored record of the view's terminal: a token refresh during an operation replaces it.
    void readTerminal();
    [[nodiscard]] QString lang() const { return terminalLang(m_ops); }

    TerminalOps m_ops;
    QString m_kind;
    std::optional<TerminalRecord> m_terminal;
    QString m_fallbackName;
    double m_amount = 0;
    TerminalAttempt m_context;
    QString m_state;
    QString m_processId;
    QString m_attemptId;
    std::optional<TerminalError> m_error;
    QString m_errorText;
    bool m_rechecking = false;
    int m_rechecks = 0;
    bool m_stopping = false;
    bool m_finished = false;
    bool m_left = false;
    CancelPtr m_cancel;

private:
    QCoro::Task<void> run();
    QCoro::Task<void> runRecheck();
    void fail(std::optional<TerminalError> error, const QString &text = {});
};

// `TerminalPaymentView`'s model: the card part of a sale on the chosen terminal.
// The base is named in full: the QML type registrar matches base classes by their qualified names.
class TerminalPaymentFlow : public kassa::TerminalFlow {
    Q_OBJECT
    // admin: the PIN is being checked.
    Q_PROPERTY(bool checkingPin READ checkingPin NOTIFY changed)

public:
    // context: saleUuid, cashierName and the sale snapshot of the attempt (see TerminalAttempt).
    TerminalPaymentFlow(
        TerminalOps ops, TerminalRecord terminal, double amount, TerminalAttempt context, QObject *parent = nullptr);

    [[nodiscard]] bool checkingPin() const { return m_checkingPin; }

    // unknown: "termNotPaid": the cashier saw it fail; the attempt is closed and the dialog returns.
    Q_INVOKABLE void notPaid();
    // unknown: "termAdminConfirm" opens the PIN entry; its back returns to unknown.
    Q_INVOKABLE void adminConfirm();
    Q_INVOKABLE void leaveAdmin();
    // admin: the PIN entry's submission; answers with pinChecked (empty when approved, done() follows).
    Q_INVOKABLE void checkPin(const QString &pin);

Q_SIGNALS:
    void pinChecked(const QString &message);

protected:
    [[nodiscard]] std::function<QCoro::Task<TerminalResult>(TerminalCall)> operation() const override;
    [[nodiscard]] bool blockedByOpenAttempt(TerminalJournal &journal) const override;

private:
    QCoro::Task<void> runPinCheck(QString pin);
    bool m_checkingPin = false;
};

// `TerminalRefundView`'s model: the card part of a refund, on the terminal that took the payment.
class TerminalRefundFlow : public kassa::TerminalFlow {
    Q_OBJECT
    // The head under the amount: terminal name · QR | card mask | "Карта" [· RRN txId].
    Q_PROPERTY(QString headLine READ headLine NOTIFY changed)
    // The amount with the minus sign, for the head.
    Q_PROPERTY(QString minusAmountText READ minusAmountText CONSTANT)
    // manual: why the terminal cannot do it, and how to do it by hand.
    Q_PROPERTY(QString reason READ reason NOTIFY changed)
    Q_PROPERTY(QString manualHow READ manualHow NOTIFY changed)

public:
    // payment: the refunded card payment's result. The terminal is looked up among ops.load().
    // context: receiptNo, cashierName and the refund snapshot of the attempt.
    TerminalRefundFlow(
        TerminalOps ops, TerminalResult payment, double amount, TerminalAttempt context, QObject *parent = nullptr);

    [[nodiscard]] QString headLine() const;
    [[nodiscard]] QString minusAmountText() const;
    [[nodiscard]] QString reason() const;
    [[nodiscard]] QString manualHow() const;
    // The dictionary key of the manual reason ("trNoTerminal", "trQrManual", "trNoTx"; empty otherwise).
    [[nodiscard]] QString reasonKey() const { return m_reasonKey; }

    void start() override;
    // unknown: "trNotDone": nothing was returned; the attempt is closed and the dialog returns.
    Q_INVOKABLE void notDone();
    // unknown "trDone", fail and manual "trManualDone": the money was returned on the terminal; done()
    // with a manual result.
    Q_INVOKABLE void manualDone();

protected:
    [[nodiscard]] std::function<QCoro::Task<TerminalResult>(TerminalCall)> operation() const override;
    [[nodiscard]] TerminalResult fromRecheck(TerminalResult result) const override;
    [[nodiscard]] QJsonObject attemptPayment() const override;

private:
    TerminalResult m_payment;
    QString m_reasonKey;
};

} // namespace kassa
