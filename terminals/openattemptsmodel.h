#pragma once

// The terminal operations whose outcome is still open (the program stopped, or the cashier walked
// away from an open outcome), listed at start until each is settled: asked again (Kaspi with a
// process id), recorded (the money moved: the sale or refund is stored from the attempt's snapshot),
// or closed as not done. A purchase is confirmed only by an administrator's PIN.

#include "terminals/terminalhooks.h"
#include "terminals/terminaljournal.h"

#include <QAbstractListModel>
#include <QSet>
#include <functional>
#include <qcoro/qcorotask.h>

namespace kassa {

// Stores the sale (purchase) or refund (refund) of an attempt whose money moved, from attempt.sale
// with the terminal's result; throws StoreError when it cannot (the attempt then stays open).
using RecordAttempt = std::function<void(const TerminalAttempt &attempt, const TerminalResult &result)>;

class OpenAttemptsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY changed)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        KindRole, // "purchase" or "refund"
        TerminalNameRole,
        AmountTextRole,
        StartedTextRole, // local date and time
        CashierNameRole,
        ReceiptNoRole, // refund: the refunded receipt's number (0 otherwise)
        // The terminal (or administrator) answered; only the record is missing: "record" stores it.
        HasResultRole,
        // Kaspi with a process id and no result yet: "recheck" asks the terminal.
        CanRecheckRole,
        // Confirming needs the administrator's PIN (purchases).
        NeedsPinRole,
        BusyRole, // a recheck runs
    };

    OpenAttemptsModel(TerminalOps ops, RecordAttempt record, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return static_cast<int>(m_attempts.size()); }
    [[nodiscard]] const QList<TerminalAttempt> &attempts() const { return m_attempts; }

    // Reads the journal again (at start, and after the app stored a sale or refund).
    Q_INVOKABLE void reload();
    // Kaspi: asks the terminal about the process. Charged: recorded and settled; refused: settled;
    // still open: stays (toast "termUnknown").
    Q_INVOKABLE void recheck(int row);
    // The terminal's answer is known: records it and settles.
    Q_INVOKABLE void record(int row);
    // The cashier saw it did not go through ("termNotPaid" / "trNotDone"): settles.
    Q_INVOKABLE void notDone(int row);
    // The money moved by what the terminal or the bank's app shows: a purchase needs the
    // administrator's PIN (answers with pinChecked, empty when approved), a refund does not (pin
    // ignored). Recorded with a manual result, then settled.
    Q_INVOKABLE void confirm(int row, const QString &pin);

Q_SIGNALS:
    void changed();
    void pinChecked(const QString &message);
    // As TerminalSettingsModel::toast.
    void toast(const QString &kind, const QString &key, const QVariantMap &params);

private:
    QCoro::Task<void> runRecheck(TerminalAttempt attempt);
    QCoro::Task<void> runConfirm(TerminalAttempt attempt, QString pin);
    void recordAndSettle(const TerminalAttempt &attempt, const TerminalResult &result);
    void settle(const QString &id);
    void busyChanged();
    [[nodiscard]] std::optional<TerminalRecord> terminalOf(const TerminalAttempt &attempt) const;
    [[nodiscard]] TerminalResult manualResult(const TerminalAttempt &attempt) const;

    TerminalOps m_ops;
    RecordAttempt m_record;
    QList<TerminalAttempt> m_attempts;
    QSet<QString> m_busy;
};

} // namespace kassa
