// Who may use the till: linking it to a shop, cashier login by PIN (online, or from the PIN cache while
// the server is away), the administrator check, the periodic re-check of the logged-in cashier, logout.

#include "app/adminpinguard.h"
#include "app/applicationroot.h"
#include "app/pincache.h"
#include "core/log/log.h"
#include "core/records/sessionevent.h"
#include "core/store/localstore.h"
#include "core/time/clock.h"
#include "sale/salescreenmodel.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

namespace kassa {

namespace {

QString t(const Language &language, const char *key)
{
    return Translator::t(language.lang(), QString::fromLatin1(key));
}

bool mayUseDrawer(const QJsonObject &cashier)
{
    return cashier.value(QStringLiteral("isOwner")).toBool()
        || cashier.value(QStringLiteral("permissions")).toObject().value(QStringLiteral("posCashDrawer")).toBool();
}

} // namespace

QString ApplicationRoot::pinKey(const QString &deviceToken, const QString &cashierId, const QString &pin)
{
    return PinCache::key(deviceToken, cashierId, pin);
}

void ApplicationRoot::onDone(const DeviceLink &link)
{
    // The link must survive a restart; a till linked in memory only would ask to be linked again and
    // the owner would register a second device.
    m_store->setKV(QStringLiteral("device"), link.toJson());
    deleteKV(QStringLiteral("bootstrap"));
    deleteKV(QStringLiteral("cashiers"));
    m_sync->clearRevoked();
    // A new link starts without a cashier: whoever sold before logs in again (and opens a new shift).
    if (m_cashier) {
        holdOpenCart();
        m_cashier.reset();
    }
    setDevice(link);
}

void ApplicationRoot::onUnlink()
{
    deleteKV(QStringLiteral("device"));
    deleteKV(QStringLiteral("bootstrap"));
    deleteKV(QStringLiteral("cashiers"));
    m_cashier.reset();
    m_boot.reset();
    setDevice(std::nullopt);
}

QCoro::Task<void> ApplicationRoot::linkDevice(QString login, QString password, QString tillName)
{
    if (m_linkBusy)
        co_return;
    if (login.trimmed().isEmpty() || password.isEmpty() || tillName.trimmed().isEmpty()) {
        m_linkError = t(m_language, "fillAllFields");
        Q_EMIT stateChanged();
        co_return;
    }
    if (!m_deviceLinking || !m_store)
        co_return;
    QPointer<ApplicationRoot> self(this);
    m_linkBusy = true;
    m_linkError.clear();
    Q_EMIT stateChanged();
    std::optional<DeviceLink> link;
    QString failure;
    try {
        link = co_await m_deviceLinking(login.trimmed(), password, tillName.trimmed());
    } catch (const ApiError &error) {
        failure = error.status == 401 ? t(m_language, "wrongLogin")
            : error.status == 403     ? t(m_language, "linkForbidden")
                                      : error.message;
    }
    if (!self)
        co_return;
    m_linkBusy = false;
    if (link) {
        try {
            onDone(*link);
            qCInfo(lcRoot) << "the till is linked to" << QUrl(link->serverUrl).host();
            m_linkError.clear();
            Q_EMIT stateChanged();
            co_return;
        } catch (const StoreError &error) {
            failure = error.message;
        }
    }
    m_linkError = failure;
    qCWarning(lcRoot) << "linking failed:" << failure;
    Q_EMIT stateChanged();
}

void ApplicationRoot::submitLink(const QString &login, const QString &password, const QString &tillName)
{
    linkDevice(login, password, tillName);
}

void ApplicationRoot::setCashier(const QJsonObject &cashier)
{
    m_cashier = cashier;
    qCInfo(lcRoot) << "cashier logged in:" << PinCache::idOf(cashier);
    changed();
}

void ApplicationRoot::recordSessionEvent(const QString &kind, const QJsonObject &cashier)
{
    if (!m_store)
        return;
    try {
        m_store->addSessionEvent(SessionEvent::make(kind, PinCache::idOf(cashier), m_clock).toJson());
    } catch (const StoreError &error) {
        // The shift goes on; only its record on the server is missing.
        qCWarning(lcRoot) << "could not record the session event" << kind << ":" << error.message;
    }
}

void ApplicationRoot::onLogout()
{
    if (!m_cashier)
        return;
    printShiftReport();
    const QJsonObject cashier = *m_cashier;
    m_cashier.reset();
    qCInfo(lcRoot) << "cashier logged out:" << PinCache::idOf(cashier);
    recordSessionEvent(QStringLiteral("close"), cashier);
    Q_EMIT cashierLoggedOut(cashier);
    changed();
    onSync();
}

QCoro::Task<QString> ApplicationRoot::onPin(QString cashierId, QString pin)
{
    QPointer<ApplicationRoot> self(this);
    std::shared_ptr<Backend> api = m_api;
    if (!api || !m_device)
        co_return t(m_language, "notConfigured");
    const QString key = pinKey(m_device->deviceToken, cashierId, pin);
    try {
        QJsonObject cashier = co_await api->login(cashierId, pin);
        if (!self)
            co_return QString();
        m_sync->noteReached();
        PinCache(m_store.get()).remember(key, cashier);
        setCashier(cashier);
        recordSessionEvent(QStringLiteral("open"), cashier);
        Q_EMIT cashierLoggedIn(cashier);
        onSync();
        co_return QString();
    } catch (const ApiError &error) {
        if (!self)
            co_return QString();
        noteApiError(error);
        // The cache is read now, after the wait: a re-check may have changed it meanwhile.
        PinCache cache(m_store.get());
        if (error.noVerdict()) {
            const std::optional<QJsonObject> cashier = cache.find(key);
            if (!cashier)
                co_return t(m_language, "offlinePinUnknown");
            setCashier(*cashier);
            recordSessionEvent(QStringLiteral("open"), *cashier);
            Q_EMIT cashierLoggedIn(*cashier);
            Q_EMIT toast(QStringLiteral("info"), QStringLiteral("offlineMode"));
            co_return QString();
        }
        if (error.status == 403)
            co_return t(m_language, "noPosAccess");
        if (error.status == 401) {
            // This PIN no longer works: it must not work offline either.
            cache.forget(key);
            co_return t(m_language, "wrongPin");
        }
        co_return error.message;
    }
}

void ApplicationRoot::submitPin(const QString &cashierId, const QString &pin)
{
    [](QPointer<ApplicationRoot> root, QString id, QString pin) -> QCoro::Task<void> {
        const QString message = co_await root->onPin(id, pin);
        if (root)
            Q_EMIT root->pinChecked(message);
    }(this, cashierId, pin);
}

QCoro::Task<std::variant<QJsonObject, QString>> ApplicationRoot::verifyAdmin(QString pin)
{
    // A PIN cannot be guessed at the till: after repeated refusals the check waits before it asks.
    if (const qint64 wait = m_adminGuard->waitMs(); wait > 0) {
        co_return Translator::t(
            m_language.lang(), QStringLiteral("adminPinWait"), { { "s", QString::number((wait + 999) / 1000) } });
    }
    QPointer<ApplicationRoot> self(this);
    bool refusedPin = false;
    QCoro::Task<std::variant<QJsonObject, QString>> checking = checkAdmin(pin, refusedPin);
    std::variant<QJsonObject, QString> result = co_await std::move(checking);
    if (!self)
        co_return result;
    if (std::holds_alternative<QJsonObject>(result)) {
        m_adminGuard->accepted();
    } else if (refusedPin) {
        m_adminGuard->refused();
        if (m_adminGuard->failures() >= AdminPinGuard::kFreeFailures)
            qCWarning(lcRoot) << m_adminGuard->failures() << "administrator PINs refused in a row";
    }
    co_return result;
}

QCoro::Task<std::variant<QJsonObject, QString>> ApplicationRoot::checkAdmin(QString pin, bool &refusedPin)
{
    QPointer<ApplicationRoot> self(this);
    std::shared_ptr<Backend> api = m_api;
    if (!api || !m_device)
        co_return t(m_language, "notConfigured");
    const QString token = m_device->deviceToken;
    try {
        QJsonObject cashier = co_await api->login(QString(), pin);
        if (!self)
            co_return QString();
        m_sync->noteReached();
        PinCache(m_store.get()).remember(pinKey(token, PinCache::idOf(cashier), pin), cashier);
        changed();
        if (mayUseDrawer(cashier))
            co_return cashier;
        refusedPin = true;
        co_return t(m_language, "drawerNoAccess");
    } catch (const ApiError &error) {
        if (!self)
            co_return QString();
        noteApiError(error);
        if (error.noVerdict()) {
            const std::optional<QJsonObject> cashier = PinCache(m_store.get()).findByPin(token, pin);
            refusedPin = !cashier || !mayUseDrawer(*cashier);
            if (!cashier)
                co_return t(m_language, "offlinePinUnknown");
            if (mayUseDrawer(*cashier))
                co_return *cashier;
            co_return t(m_language, "drawerNoAccess");
        }
        refusedPin = error.status == 403 || error.status == 401;
        if (error.status == 403)
            co_return t(m_language, "drawerNoAccess");
        if (error.status == 401)
            co_return t(m_language, "wrongPin");
        co_return error.message;
    }
}

QCoro::Task<void> ApplicationRoot::recheckCashier()
{
    QPointer<ApplicationRoot> self(this);
    std::shared_ptr<Backend> api = m_api;
    if (!api || !m_device || !m_cashier)
        co_return;
    const QString id = PinCache::idOf(*m_cashier);
    try {
        QJsonObject answer = co_await api->cashier(id);
        if (!self)
            co_return;
        m_sync->noteReached();
        if (m_cashier && PinCache::idOf(*m_cashier) == PinCache::idOf(answer))
            m_cashier = answer; // rights take effect at once
        PinCache(m_store.get()).replaceCashier(answer);
        changed();
    } catch (const ApiError &error) {
        if (!self)
            co_return;
        noteApiError(error);
        static const QRegularExpression notFound(
            QStringLiteral("cashier not found"), QRegularExpression::CaseInsensitiveOption);
        const bool gone = error.status == 403 || (error.status == 404 && notFound.match(error.message).hasMatch());
        if (!gone)
            co_return;
        PinCache(m_store.get()).dropCashier(id);
        qCWarning(lcRoot) << "cashier" << id << "lost access to the till; back to the login screen";
        bool held = false;
        if (m_cashier && PinCache::idOf(*m_cashier) == id) {
            // The customer at the counter keeps the goods: the open cart waits as a held sale.
            held = m_sale && m_sale->cart().count() > 0 && holdOpenCart();
            m_cashier.reset();
        }
        Q_EMIT toast(
            QStringLiteral("error"), held ? QStringLiteral("cashierChangedHeld") : QStringLiteral("cashierChanged"));
        changed();
    }
}

} // namespace kassa
