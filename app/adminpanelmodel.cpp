/*
 * Keeps the administrator record returned by the PIN check and lets its presence unlock the drawer
 * entries, the kick, the refund and the terminals tab. A successful runCheck() reads the drawer,
 * starts the periodic refresh and then follows the chosen tab. A refresh that succeeds replaces
 * m_state, from which the text getters format their values on demand. An entry goes from
 * openEntry() through setEntryText() to save(), which hands the move to the cashMove hook and
 * reads the drawer again. openAdminPanel() ties the model's signals to the sale screen that owns
 * it.
 */
#include "app/adminpanelmodel.h"

#include "core/log/log.h"
#include "core/money/money.h"
#include "core/store/localstore.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"
#include "sale/salescreenmodel.h"
#include "terminals/terminalsettingsmodel.h"

#include <QPointer>

namespace kassa {

AdminPanelModel::AdminPanelModel(AdminHooks hooks, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
    , m_clock(clock)
{
}

AdminPanelModel::~AdminPanelModel()
{
    // The terminals model is a child, deleted by QObject's destructor after this body; close()
    // runs here while the hooks and the other members still exist.
    if (m_terminals)
        m_terminals->close();
}

QString AdminPanelModel::adminName() const
{
    return m_admin.value(QLatin1String("name")).toString();
}

void AdminPanelModel::setTab(const QString &tab)
{
    // Unknown names are ignored without a signal, so m_tab only holds "drawer" or "terminals".
    if (tab == m_tab || (tab != QLatin1String("drawer") && tab != QLatin1String("terminals")))
        return;
    m_tab = tab;
    // Runs before tabChanged, so a slot of that signal already finds terminalSettings() matching
    // the tab.
    followTab();
    Q_EMIT tabChanged();
}

void AdminPanelModel::followTab()
{
    // A tab chosen before the PIN creates nothing yet; runCheck() calls this again after the
    // approval. When the model already matches, the call neither reopens it nor signals.
    const bool wanted = approved() && m_tab == QLatin1String("terminals");
    if (wanted == (m_terminals != nullptr))
        return;
    if (m_terminals) {
        m_terminals->close();
        // QML may still hold it until the tab's items are gone.
        m_terminals->deleteLater();
        // Cleared at once, so terminalSettings() is null in terminalsChanged although the object
        // lives until the event loop deletes it.
        m_terminals = nullptr;
    } else {
        m_terminals = new TerminalSettingsModel(m_hooks.terminals, this);
        // Connected before open(), so a toast sent while opening is not lost.
        connect(m_terminals, &TerminalSettingsModel::toast, this, &AdminPanelModel::toast);
        m_terminals->open();
    }
    Q_EMIT terminalsChanged();
}

QString AdminPanelModel::expectedText() const
{
    return formatMoney(m_state.expected);
}

QString AdminPanelModel::sinceText() const
{
    return m_state.since ? formatDateTime(*m_state.since) : QString();
}

QString AdminPanelModel::openingText() const
{
    return formatMoney(m_state.opening);
}

QString AdminPanelModel::cashSalesText() const
{
    return formatMoney(m_state.cashSales);
}

QString AdminPanelModel::cashInText() const
{
    return formatMoney(m_state.cashIn);
}

QString AdminPanelModel::cashOutText() const
{
    return formatMoney(m_state.cashOut);
}

QString AdminPanelModel::cashRefundsText() const
{
    return formatMoney(m_state.cashRefunds);
}

QVariantList AdminPanelModel::moves() const
{
    QVariantList rows;
    for (const CashMove &move : m_state.moves) {
        // The sign comes from the kind, not from the amount. A kind other than "in" and "out" is
        // labelled as the opening count and gets no sign.
        const bool in = move.kind == QLatin1String("in");
        const bool out = move.kind == QLatin1String("out");
        const QString sign = in ? QStringLiteral("+") : out ? QStringLiteral("−") : QString();
        rows.append(QVariantMap { { QStringLiteral("uuid"), move.uuid }, { QStringLiteral("kind"), move.kind },
            { QStringLiteral("labelKey"),
                in        ? QStringLiteral("drawerIn")
                    : out ? QStringLiteral("drawerOut")
                          : QStringLiteral("drawerOpening") },
            { QStringLiteral("when"), formatDateTime(move.at) }, { QStringLiteral("user"), move.userName },
            { QStringLiteral("unsent"), move.status != QLatin1String("synced") },
            { QStringLiteral("amountText"), sign + formatMoney(move.amount) } });
    }
    return rows;
}

void AdminPanelModel::setEntryText(const QString &text)
{
    // The same text again leaves a refusal standing; a real edit drops it, since it was about the
    // previous text.
    if (text == m_entryText)
        return;
    m_entryText = text;
    m_entryErrorKey.clear();
    m_entryErrorParams.clear();
    Q_EMIT entryChanged();
}

QString AdminPanelModel::entryAmountText() const
{
    bool number = false;
    const double value = QString(m_entryText).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&number);
    return formatMoney(number ? value : 0);
}

void AdminPanelModel::checkPin(const QString &pin)
{
    // A PIN sent while another is being checked is dropped without a pinChecked.
    if (m_checking || approved() || !m_hooks.verifyAdmin)
        return;
    // The returned task is dropped: a QCoro coroutine starts at once and goes on without it.
    runCheck(pin);
}

// The PIN is taken by value because a reference could be dangling when the coroutine resumes.
QCoro::Task<void> AdminPanelModel::runCheck(QString pin)
{
    // The model may be deleted while the check is awaited; after that no member may be touched.
    QPointer<AdminPanelModel> self(this);
    m_checking = true;
    QCoro::Task<std::variant<QJsonObject, QString>> checking = m_hooks.verifyAdmin(pin);
    const std::variant<QJsonObject, QString> result = co_await std::move(checking);
    if (!self)
        co_return;
    m_checking = false;
    if (const QString *message = std::get_if<QString>(&result)) {
        // Listeners take an empty message as approval, so a refusal without text is sent as an
        // ellipsis.
        Q_EMIT pinChecked(message->isEmpty() ? QStringLiteral("…") : *message);
        co_return;
    }
    // Must come before refresh() and followTab(), which do nothing until the record makes
    // approved() true.
    m_admin = std::get<QJsonObject>(result);
    qCInfo(lcRoot) << "administrator screen opened by" << m_admin.value(QLatin1String("id")).toVariant().toString();
    refresh();
    m_timer = m_clock.start(kRefreshMs, true, [this] { refresh(); });
    Q_EMIT approvalChanged();
    followTab();
    Q_EMIT pinChecked(QString());
}

void AdminPanelModel::refresh()
{
    if (!approved() || !m_hooks.store)
        return;
    try {
        m_state = computeDrawerState(*m_hooks.store);
        m_stateError.clear();
    } catch (const StoreError &error) {
        // The last good figures stay; the next refresh tries again.
        m_stateError = error.message;
    }
    // Sent after a failure too, because stateError is announced by the same signal.
    Q_EMIT stateChanged();
}

void AdminPanelModel::openEntry(const QString &kind)
{
    if (!approved())
        return;
    const bool set = kind == QLatin1String("set");
    // Deposits and withdrawals belong to a period: they wait for an opening count.
    if (!set && (!hasOpening() || (kind != QLatin1String("in") && kind != QLatin1String("out"))))
        return;
    m_entryKind = kind;
    m_entryText.clear();
    m_entryErrorKey.clear();
    m_entryErrorParams.clear();
    Q_EMIT entryChanged();
}

void AdminPanelModel::closeEntry()
{
    m_entryKind.clear();
    m_entryText.clear();
    m_entryErrorKey.clear();
    m_entryErrorParams.clear();
    Q_EMIT entryChanged();
}

void AdminPanelModel::save()
{
    if (m_entryKind.isEmpty() || m_saving || !approved())
        return;
    // The check runs on fresh figures: a sale since the last refresh changes what may be withdrawn.
    refresh();
    const AmountCheck check = checkCashMoveAmount(m_entryKind, m_entryText, m_state);
    if (!check.errorKey.isEmpty()) {
        m_entryErrorKey = check.errorKey;
        m_entryErrorParams = { { QStringLiteral("sum"), formatMoney(m_state.expected) } };
        Q_EMIT entryChanged();
        return;
    }
    // Set before entryChanged and the hook run, so a save() called again from either returns at
    // once instead of storing the move twice.
    m_saving = true;
    Q_EMIT entryChanged();
    try {
        m_hooks.cashMove(m_entryKind, check.amount, m_admin);
    } catch (const StoreError &error) {
        // Not stored, not shown as made: the entry stays open with what was typed.
        m_saving = false;
        Q_EMIT entryChanged();
        Q_EMIT storeFailed(error.message, error.reason == StoreError::Reason::DiskFull);
        return;
    }
    // Cleared before closeEntry(), whose entryChanged announces both; the refresh then shows the
    // new move without waiting for the timer.
    m_saving = false;
    closeEntry();
    refresh();
}

void AdminPanelModel::kick()
{
    // Calling an empty std::function throws, hence the test of the hook itself besides canKick.
    if (approved() && m_hooks.canKick && m_hooks.kickDrawer)
        m_hooks.kickDrawer();
}

void AdminPanelModel::refund()
{
    if (approved())
        Q_EMIT refundRequested(m_admin);
}

AdminPanelModel *openAdminPanel(SaleScreenModel &screen, AdminHooks hooks, Clock &clock)
{
    auto *panel = new AdminPanelModel(std::move(hooks), clock, &screen);
    // The signal carries only the text and whether the disk is full; any other reason reaches the
    // screen as Other.
    QObject::connect(panel, &AdminPanelModel::storeFailed, &screen, [&screen](const QString &message, bool diskFull) {
        screen.toastStoreFailure(
            StoreError { message, diskFull ? StoreError::Reason::DiskFull : StoreError::Reason::Other });
    });
    QObject::connect(panel, &AdminPanelModel::toast, &screen, &SaleScreenModel::toast);
    QObject::connect(panel, &AdminPanelModel::refundRequested, &screen, [&screen](const QJsonObject &admin) {
        const QJsonObject approver { { QStringLiteral("id"), admin.value(QLatin1String("id")) },
            { QStringLiteral("name"), admin.value(QLatin1String("name")).toString() } };
        // Queued, so openReceipts() runs after refund() has returned and cannot disturb this model
        // in the middle of its own signal. The approver is captured by value for that later call.
        QMetaObject::invokeMethod(
            &screen, [&screen, approver] { screen.openReceipts(false, approver); }, Qt::QueuedConnection);
    });
    return panel;
}

} // namespace kassa
