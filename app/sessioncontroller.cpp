/*
 * Decides who works at the till by asking the server about a PIN and, only when that gives no
 * verdict, the PIN cache. onPin() opens a session through begin(), while verifyAdmin() wraps
 * checkAdmin() in a delay and leaves the current session alone. Successful logins and re-checks
 * are written back to the cache, so later offline answers follow the server. Each request holds
 * its own reference to the server object and a guarded pointer to the controller, because either
 * may be replaced or destroyed during the wait. Until setServer() has given a server and a device
 * token, PIN checks answer "notConfigured".
 */
#include "app/sessioncontroller.h"

#include "app/pincache.h"
#include "app/syncstatus.h"
#include "core/i18n/translator.h"
#include "core/log/log.h"
#include "core/records/sessionevent.h"
#include "core/server/backend.h"
#include "core/store/localstore.h"
#include "core/time/clock.h"

#include <QPointer>
#include <QRegularExpression>

namespace kassa {

namespace {

// An owner passes even without the permission. A missing field reads as false, so an incomplete
// record opens nothing.
bool mayUseDrawer(const QJsonObject &cashier)
{
    return cashier.value(QStringLiteral("isOwner")).toBool()
        || cashier.value(QStringLiteral("permissions")).toObject().value(QStringLiteral("posCashDrawer")).toBool();
}

} // namespace

SessionController::SessionController(Clock &clock, Language &language, SyncStatus &sync, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_language(language)
    , m_sync(sync)
    , m_hooks(std::move(hooks))
    , m_adminGuard(clock)
{
}

QString SessionController::t(const char *key) const
{
    return Translator::t(m_language.lang(), QString::fromLatin1(key));
}

void SessionController::setServer(
    std::shared_ptr<Backend> api, std::optional<QString> deviceToken, std::shared_ptr<LocalStore> store)
{
    // Requests already waiting hold their own shared pointer, so the old server object lives until
    // the last of them ends.
    m_api = std::move(api);
    m_deviceToken = std::move(deviceToken);
    m_store = std::move(store);
}

void SessionController::noteFailure(const ApiError &error)
{
    m_sync.noteApiError(error);
    Q_EMIT changed();
}

// Empty while nobody is logged in.
QString SessionController::cashierName() const
{
    return m_cashier ? m_cashier->value(QStringLiteral("name")).toString() : QString();
}

QString SessionController::pinKey(const QString &deviceToken, const QString &cashierId, const QString &pin)
{
    return PinCache::key(deviceToken, cashierId, pin);
}

void SessionController::setCashier(const QJsonObject &cashier)
{
    m_cashier = cashier;
    qCInfo(lcRoot) << "cashier logged in:" << PinCache::idOf(cashier);
    Q_EMIT changed();
}

// Emits nothing, unlike logout(), so telling the screen is left to the caller.
void SessionController::forgetCashier()
{
    m_cashier.reset();
}

// Common end of the online and the offline login. The event is recorded between the two signals,
// so a cashierLoggedIn handler finds both the cashier and the record in place.
void SessionController::begin(const QJsonObject &cashier)
{
    setCashier(cashier);
    recordSessionEvent(QStringLiteral("open"), cashier);
    Q_EMIT cashierLoggedIn(cashier);
}

void SessionController::logout()
{
    if (!m_cashier)
        return;
    // The copy outlives the reset: the event and the signal still need the record, while their
    // handlers must already see an empty till.
    const QJsonObject cashier = *m_cashier;
    m_cashier.reset();
    qCInfo(lcRoot) << "cashier logged out:" << PinCache::idOf(cashier);
    recordSessionEvent(QStringLiteral("close"), cashier);
    Q_EMIT cashierLoggedOut(cashier);
    Q_EMIT changed();
}

void SessionController::recordSessionEvent(const QString &kind, const QJsonObject &cashier)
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

QCoro::Task<QString> SessionController::onPin(QString cashierId, QString pin)
{
    // The controller may be destroyed while the server is asked. After the wait this pointer is
    // checked before any member is touched.
    QPointer<SessionController> self(this);
    std::shared_ptr<Backend> api = m_api;
    if (!api || !m_deviceToken)
        co_return t("notConfigured");
    // Built before the wait, from the token the request belongs to; m_deviceToken may be another
    // one by the time the answer comes.
    const QString key = pinKey(*m_deviceToken, cashierId, pin);
    try {
        QJsonObject cashier = co_await api->login(cashierId, pin);
        if (!self)
            co_return QString();
        m_sync.noteReached();
        PinCache(m_store.get()).remember(key, cashier);
        begin(cashier);
        // Comes after begin(), so the pass starts with the session's opening already recorded.
        if (m_hooks.syncNow)
            m_hooks.syncNow();
        co_return QString();
    } catch (const ApiError &error) {
        if (!self)
            co_return QString();
        noteFailure(error);
        // The cache is read now, after the wait: a re-check may have changed it meanwhile.
        PinCache cache(m_store.get());
        // Only an error without a verdict on the PIN lets the cache decide. A refusal by the
        // server is final, whatever the cache holds.
        if (error.noVerdict()) {
            const std::optional<QJsonObject> cashier = cache.find(key);
            if (!cashier)
                co_return t("offlinePinUnknown");
            begin(*cashier);
            Q_EMIT toast(QStringLiteral("info"), QStringLiteral("offlineMode"));
            co_return QString();
        }
        if (error.status == 403)
            co_return t("noPosAccess");
        if (error.status == 401) {
            // This PIN no longer works: it must not work offline either.
            cache.forget(key);
            co_return t("wrongPin");
        }
        co_return error.message;
    }
}

void SessionController::submitPin(const QString &cashierId, const QString &pin)
{
    // The lambda captures nothing on purpose. A coroutine's captures die with the temporary lambda
    // at its first suspension, whereas its parameters are copied into the coroutine and last until
    // the end.
    [](QPointer<SessionController> session, QString id, QString pin) -> QCoro::Task<void> {
        const QString message = co_await session->onPin(id, pin);
        if (session)
            Q_EMIT session->pinChecked(message);
    }(this, cashierId, pin);
}

QCoro::Task<std::variant<QJsonObject, QString>> SessionController::verifyAdmin(QString pin)
{
    // A PIN cannot be guessed at the till: after repeated refusals the check waits before it asks.
    if (const qint64 wait = m_adminGuard.waitMs(); wait > 0) {
        // Rounds up to whole seconds, so the message never shows 0 while there is still a wait: 1
        // ms gives 1, 1500 ms gives 2.
        co_return Translator::t(
            m_language.lang(), QStringLiteral("adminPinWait"), { { "s", QString::number((wait + 999) / 1000) } });
    }
    QPointer<SessionController> self(this);
    // checkAdmin() writes to this by reference, so it has to live until that coroutine ends;
    // awaiting it here guarantees that.
    bool refusedPin = false;
    QCoro::Task<std::variant<QJsonObject, QString>> checking = checkAdmin(pin, refusedPin);
    std::variant<QJsonObject, QString> result = co_await std::move(checking);
    if (!self)
        co_return result;
    // Three outcomes: approval, a refused PIN, and a check that failed for another reason. The
    // last one, such as a till without a server, does not count towards the delay.
    if (std::holds_alternative<QJsonObject>(result)) {
        m_adminGuard.accepted();
    } else if (refusedPin) {
        m_adminGuard.refused();
        if (m_adminGuard.failures() >= AdminPinGuard::kFreeFailures)
            qCWarning(lcRoot) << m_adminGuard.failures() << "administrator PINs refused in a row";
    }
    co_return result;
}

QCoro::Task<std::variant<QJsonObject, QString>> SessionController::checkAdmin(QString pin, bool &refusedPin)
{
    QPointer<SessionController> self(this);
    std::shared_ptr<Backend> api = m_api;
    if (!api || !m_deviceToken)
        co_return t("notConfigured");
    const QString token = *m_deviceToken;
    try {
        // No cashier is named, only the PIN. The answer tells whose it is, and its id then goes
        // into the cache key.
        QJsonObject cashier = co_await api->login(QString(), pin);
        if (!self)
            co_return QString();
        m_sync.noteReached();
        // Remembered before the drawer right is checked, so a valid PIN without that right is
        // cached too.
        PinCache(m_store.get()).remember(pinKey(token, PinCache::idOf(cashier), pin), cashier);
        Q_EMIT changed();
        if (mayUseDrawer(cashier))
            co_return cashier;
        refusedPin = true;
        co_return t("drawerNoAccess");
    } catch (const ApiError &error) {
        if (!self)
            co_return QString();
        noteFailure(error);
        if (error.noVerdict()) {
            const std::optional<QJsonObject> cashier = PinCache(m_store.get()).findByPin(token, pin);
            // Offline, a PIN the cache does not know counts as refused just like one without the
            // drawer right; otherwise guessing offline would never meet the delay.
            refusedPin = !cashier || !mayUseDrawer(*cashier);
            if (!cashier)
                co_return t("offlinePinUnknown");
            if (mayUseDrawer(*cashier))
                co_return *cashier;
            co_return t("drawerNoAccess");
        }
        // Only 401 and 403 speak about the PIN. With any other status the flag stays false and the
        // server's message is shown.
        refusedPin = error.status == 403 || error.status == 401;
        if (error.status == 403)
            co_return t("drawerNoAccess");
        if (error.status == 401)
            co_return t("wrongPin");
        co_return error.message;
    }
}

QCoro::Task<void> SessionController::recheckCashier()
{
    QPointer<SessionController> self(this);
    std::shared_ptr<Backend> api = m_api;
    if (!api || !m_deviceToken || !m_cashier)
        co_return;
    // Kept for the error path, where m_cashier may already be someone else or empty.
    const QString id = PinCache::idOf(*m_cashier);
    try {
        QJsonObject answer = co_await api->cashier(id);
        if (!self)
            co_return;
        m_sync.noteReached();
        // Another cashier may have logged in during the wait, and a late answer must not replace
        // that session's record. The cache is updated in either case.
        if (m_cashier && PinCache::idOf(*m_cashier) == PinCache::idOf(answer))
            m_cashier = answer; // rights take effect at once
        PinCache(m_store.get()).replaceCashier(answer);
        Q_EMIT changed();
    } catch (const ApiError &error) {
        if (!self)
            co_return;
        noteFailure(error);
        static const QRegularExpression notFound(
            QStringLiteral("cashier not found"), QRegularExpression::CaseInsensitiveOption);
        // A 404 counts only when its text says "cashier not found", in any letter case. Another
        // 404 says nothing about the cashier and must not end the session.
        const bool gone = error.status == 403 || (error.status == 404 && notFound.match(error.message).hasMatch());
        if (!gone)
            co_return;
        // Without this the cashier could log in again from the cache as soon as the server is
        // away.
        PinCache(m_store.get()).dropCashier(id);
        qCWarning(lcRoot) << "cashier" << id << "lost access to the till; back to the login screen";
        bool held = false;
        // The cart is held and the session ended only if the refused cashier is still the one
        // logged in.
        if (m_cashier && PinCache::idOf(*m_cashier) == id) {
            // The customer at the counter keeps the goods: the open cart waits as a held sale.
            held = m_hooks.holdCart && m_hooks.holdCart();
            m_cashier.reset();
        }
        Q_EMIT toast(
            QStringLiteral("error"), held ? QStringLiteral("cashierChangedHeld") : QStringLiteral("cashierChanged"));
        Q_EMIT changed();
    }
}

QCoro::Task<void> SessionController::refreshCashierList()
{
    QPointer<SessionController> self(this);
    std::shared_ptr<Backend> api = m_api;
    if (!api)
        co_return;
    try {
        QJsonArray list = co_await api->cashiers();
        if (!self)
            co_return;
        // Taken into memory first, so a failed write costs only the copy for the next start. When
        // the request itself fails, the previous list stays on offer.
        m_cashierList = list;
        m_sync.noteReached();
        if (m_store) {
            try {
                m_store->setKV(QStringLiteral("cashierList"), list);
            } catch (const StoreError &error) {
                qCWarning(lcRoot) << "could not store cashierList :" << error.message;
            }
        }
        Q_EMIT changed();
    } catch (const ApiError &error) {
        if (!self)
            co_return;
        noteFailure(error);
    }
}

} // namespace kassa
