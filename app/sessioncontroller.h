#pragma once

// Who works at the till: the cashiers offered at login, a cashier's login by PIN (online, or from the
// PIN cache while the server is away), the administrator check, the periodic re-check of the logged-in
// cashier's rights, and the end of a session. Each session's opening and closing is recorded for the
// server.

#include "app/adminpinguard.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>

namespace kassa {

class Backend;
struct ApiError;
class Clock;
class Language;
class LocalStore;
class SyncStatus;

class SessionController : public QObject {
    Q_OBJECT
    // {id, name} of the cashiers offered at login.
    Q_PROPERTY(QVariantList cashierList READ cashierList NOTIFY changed)
    Q_PROPERTY(QString cashierName READ cashierName NOTIFY changed)

public:
    struct Hooks {
        // The open cart becomes a held sale before a cashier who lost access leaves; true when there
        // was one and it was kept.
        std::function<bool()> holdCart;
        // A sync pass, after an online login.
        std::function<void()> syncNow;
    };

    SessionController(Clock &clock, Language &language, SyncStatus &sync, Hooks hooks, QObject *parent = nullptr);

    // The server, the device token and the store the session works with (none while unlinked).
    void setServer(std::shared_ptr<Backend> api, std::optional<QString> deviceToken, std::shared_ptr<LocalStore> store);
    // The list cached from an earlier run.
    void setCashierList(QJsonArray list) { m_cashierList = std::move(list); }

    [[nodiscard]] const std::optional<QJsonObject> &cashier() const { return m_cashier; }
    [[nodiscard]] QVariantList cashierList() const { return m_cashierList.toVariantList(); }
    [[nodiscard]] QString cashierName() const;

    // The PIN cache key: hex SHA-256 of "token:cashierId:pin".
    [[nodiscard]] static QString pinKey(const QString &deviceToken, const QString &cashierId, const QString &pin);

    // A cashier's session begins (without its session event: tests and the crash driver).
    void setCashier(const QJsonObject &cashier);
    // A new link or unlinking: nobody is logged in, and no event is recorded.
    void forgetCashier();
    // The logged-in cashier leaves: the session's end is recorded; cashierLoggedOut follows.
    void logout();

    // Cashier login: an empty text on success, else the message to show.
    QCoro::Task<QString> onPin(QString cashierId, QString pin);
    // The administrator check: the approved cashier record, or the message to show. After five
    // refused PINs in a row it answers "adminPinWait" without asking until the delay has passed.
    QCoro::Task<std::variant<QJsonObject, QString>> verifyAdmin(QString pin);
    // The logged-in cashier's record asked again: new rights take effect at once; a cashier the
    // server no longer lets in goes back to the login screen.
    QCoro::Task<void> recheckCashier();
    // The cashiers offered at login, asked again.
    QCoro::Task<void> refreshCashierList();

    // For the login screen: runs onPin and answers with pinChecked(message).
    Q_INVOKABLE void submitPin(const QString &cashierId, const QString &pin);
    Q_INVOKABLE void refresh() { refreshCashierList(); }

Q_SIGNALS:
    void changed();
    // A cashier's session began (online or from the PIN cache) or ended by a logout; its session
    // event is already recorded.
    void cashierLoggedIn(const QJsonObject &cashier);
    void cashierLoggedOut(const QJsonObject &cashier);
    void pinChecked(const QString &message);
    // kind: "info", "ok" or "error"; key: a dictionary key.
    void toast(const QString &kind, const QString &key, const QVariantMap &params = {});

private:
    void recordSessionEvent(const QString &kind, const QJsonObject &cashier);
    // A server failure: the sync status hears of it, and the screen may change (a revoked till).
    void noteFailure(const ApiError &error);
    void begin(const QJsonObject &cashier);
    // verifyAdmin without the delay; refusedPin tells a PIN that does not open the drawer apart from
    // a failure of the check itself.
    QCoro::Task<std::variant<QJsonObject, QString>> checkAdmin(QString pin, bool &refusedPin);
    [[nodiscard]] QString t(const char *key) const;

    Clock &m_clock;
    Language &m_language;
    SyncStatus &m_sync;
    Hooks m_hooks;
    AdminPinGuard m_adminGuard;
    std::shared_ptr<Backend> m_api;
    std::optional<QString> m_deviceToken;
    std::shared_ptr<LocalStore> m_store;
    std::optional<QJsonObject> m_cashier;
    QJsonArray m_cashierList;
};

} // namespace kassa
