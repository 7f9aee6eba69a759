#pragma once

// The administrator screen of the sale screen: locked until an administrator PIN is accepted, then
// the cash drawer (its expected cash recomputed every 3 s, the opening count, deposits, withdrawals,
// the manual drawer kick, the moves of the period, refunds with the administrator as approver) and
// the terminals tab. The approval lives exactly as long as this model: closing the screen forgets it.

#include "shift/cashdrawer.h"
#include "terminals/terminalhooks.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <variant>

namespace kassa {

class Clock;
class ClockTimer;
class LocalStore;
class SaleScreenModel;
class TerminalSettingsModel;

// What the sale screen hands the administrator screen (from the root).
struct AdminHooks {
    std::shared_ptr<LocalStore> store;
    // The administrator check: the approved record, or the message to show.
    std::function<QCoro::Task<std::variant<QJsonObject, QString>>(QString pin)> verifyAdmin;
    // Stores a cash move and starts a sync pass; throws StoreError.
    std::function<void(const QString &kind, double amount, const QJsonObject &admin)> cashMove;
    std::function<void()> kickDrawer;
    bool canKick = false;
    // The terminals tab's operations; without `load` the tab lists nothing.
    TerminalOps terminals;
};

// The terminals model is complete where the meta-object is generated.
Q_MOC_INCLUDE("terminals/terminalsettingsmodel.h")

class AdminPanelModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool approved READ approved NOTIFY approvalChanged)
    Q_PROPERTY(QString adminName READ adminName NOTIFY approvalChanged)
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(bool canKick READ canKick CONSTANT)
    // The overview: without an opening count only hasOpening (false) matters.
    Q_PROPERTY(bool hasOpening READ hasOpening NOTIFY stateChanged)
    Q_PROPERTY(QString expectedText READ expectedText NOTIFY stateChanged)
    Q_PROPERTY(QString sinceText READ sinceText NOTIFY stateChanged)
    Q_PROPERTY(QString openingText READ openingText NOTIFY stateChanged)
    Q_PROPERTY(QString cashSalesText READ cashSalesText NOTIFY stateChanged)
    Q_PROPERTY(QString cashInText READ cashInText NOTIFY stateChanged)
    Q_PROPERTY(QString cashOutText READ cashOutText NOTIFY stateChanged)
    Q_PROPERTY(QString cashRefundsText READ cashRefundsText NOTIFY stateChanged)
    Q_PROPERTY(bool showRefunds READ showRefunds NOTIFY stateChanged)
    // One map per move of the period, newest first: labelKey, when, user, unsent, amountText.
    Q_PROPERTY(QVariantList moves READ moves NOTIFY stateChanged)
    Q_PROPERTY(QString stateError READ stateError NOTIFY stateChanged)
    // The amount entry: its kind ("set", "in", "out"; empty while closed), the typed text, the error.
    Q_PROPERTY(QString entryKind READ entryKind NOTIFY entryChanged)
    Q_PROPERTY(QString entryText READ entryText WRITE setEntryText NOTIFY entryChanged)
    Q_PROPERTY(QString entryAmountText READ entryAmountText NOTIFY entryChanged)
    // The refusal as a dictionary key with its parameters (sum); empty without one.
    Q_PROPERTY(QString entryErrorKey READ entryErrorKey NOTIFY entryChanged)
    Q_PROPERTY(QVariantMap entryErrorParams READ entryErrorParams NOTIFY entryChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY entryChanged)
    // The terminals tab's model while that tab is open after the PIN; null otherwise.
    Q_PROPERTY(kassa::TerminalSettingsModel *terminals READ terminalSettings NOTIFY terminalsChanged)

public:
    static constexpr qint64 kRefreshMs = 3000;

    AdminPanelModel(AdminHooks hooks, Clock &clock, QObject *parent = nullptr);
    ~AdminPanelModel() override;

    [[nodiscard]] bool approved() const { return !m_admin.isEmpty(); }
    [[nodiscard]] QJsonObject admin() const { return m_admin; }
    [[nodiscard]] QString adminName() const;
    [[nodiscard]] QString tab() const { return m_tab; }
    void setTab(const QString &tab);
    [[nodiscard]] bool canKick() const { return m_hooks.canKick; }
    [[nodiscard]] const DrawerState &state() const { return m_state; }
    [[nodiscard]] bool hasOpening() const { return m_state.since.has_value(); }
    [[nodiscard]] QString expectedText() const;
    [[nodiscard]] QString sinceText() const;
    [[nodiscard]] QString openingText() const;
    [[nodiscard]] QString cashSalesText() const;
    [[nodiscard]] QString cashInText() const;
    [[nodiscard]] QString cashOutText() const;
    [[nodiscard]] QString cashRefundsText() const;
    [[nodiscard]] bool showRefunds() const { return m_state.cashRefunds > 0; }
    [[nodiscard]] QVariantList moves() const;
    [[nodiscard]] QString stateError() const { return m_stateError; }
    [[nodiscard]] QString entryKind() const { return m_entryKind; }
    [[nodiscard]] QString entryText() const { return m_entryText; }
    void setEntryText(const QString &text);
    [[nodiscard]] QString entryAmountText() const;
    [[nodiscard]] QString entryErrorKey() const { return m_entryErrorKey; }
    [[nodiscard]] QVariantMap entryErrorParams() const { return m_entryErrorParams; }
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] TerminalSettingsModel *terminalSettings() const { return m_terminals; }

    // The PIN panel's submission; answers with pinChecked (empty when approved).
    Q_INVOKABLE void checkPin(const QString &pin);
    // Reads the drawer state again (also every 3 s while approved).
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openEntry(const QString &kind);
    Q_INVOKABLE void closeEntry();
    // The entry's OK: checks the amount and stores the move; the entry stays open on any refusal.
    Q_INVOKABLE void save();
    Q_INVOKABLE void kick();
    Q_INVOKABLE void refund();

Q_SIGNALS:
    void approvalChanged();
    void tabChanged();
    void stateChanged();
    void entryChanged();
    void pinChecked(const QString &message);
    void refundRequested(const QJsonObject &admin);
    void storeFailed(const QString &message, bool diskFull);
    void terminalsChanged();
    // The terminals tab's toasts, as TerminalSettingsModel::toast.
    void toast(const QString &kind, const QString &key, const QVariantMap &params);

private:
    QCoro::Task<void> runCheck(QString pin);
    // The terminals tab's model follows the tab: made (and every terminal tested) when it opens,
    // dropped when it closes.
    void followTab();

    AdminHooks m_hooks;
    Clock &m_clock;
    QJsonObject m_admin;
    QString m_tab = QStringLiteral("drawer");
    DrawerState m_state;
    QString m_stateError;
    QString m_entryKind;
    QString m_entryText;
    QString m_entryErrorKey;
    QVariantMap m_entryErrorParams;
    bool m_saving = false;
    bool m_checking = false;
    std::unique_ptr<ClockTimer> m_timer;
    TerminalSettingsModel *m_terminals = nullptr;
};

// The administrator screen of the sale screen's "admin" dialog: a child of the screen, which shows its
// toasts and store failures; its refund opens the receipts with the administrator as approver.
[[nodiscard]] AdminPanelModel *openAdminPanel(SaleScreenModel &screen, AdminHooks hooks, Clock &clock);

} // namespace kassa
