#include "app/serverlink.h"

#include "app/cachedkv.h"
#include "app/referencedata.h"
#include "app/sessioncontroller.h"
#include "app/syncstatus.h"
#include "core/log/log.h"
#include "core/money/uuid.h"
#include "core/settings/config.h"
#include "core/store/localstore.h"
#include "core/time/clock.h"

#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>

namespace kassa {

namespace {

constexpr qint64 kSyncPeriodMs = 15'000;
constexpr qint64 kRefreshPeriodMs = 300'000;
constexpr qint64 kRecheckPeriodMs = 60'000;

// The demo link's token: nothing checks it, it only has to be the same on every demo start.
const QString kDemoDeviceToken = QStringLiteral("demo-device");

// Runs a refresh whose failure the schedule does not care about (it was already noted).
QCoro::Task<void> refreshQuietly(QPointer<ServerLink> link)
{
    try {
        if (link)
            co_await link->refreshReferenceData();
    } catch (const ApiError &) {
    }
}

} // namespace

ServerLink::ServerLink(Dependencies deps, QObject *parent)
    : QObject(parent)
    , m_clock(deps.clock)
    , m_sync(deps.sync)
    , m_reference(deps.reference)
    , m_session(deps.session)
    , m_makeBackend(std::move(deps.makeBackend))
{
}

ServerLink::~ServerLink() = default;

std::optional<DeviceLink> ServerLink::loadCached()
{
    // Older versions kept the device token in the kv text. It moves only when the credential store
    // takes it; otherwise everything stays as it was and the next start tries again.
    try {
        if (m_store->moveLegacySecrets(QStringLiteral("device")))
            qCInfo(lcRoot) << "the device token moved from the database to the credential store";
    } catch (const StoreError &error) {
        qCWarning(lcRoot) << "the device token stays in the database for now:" << error.message;
    }
    const auto bootstrap = readCachedKV(*m_store, QStringLiteral("bootstrap"));
    if (bootstrap && bootstrap->isObject())
        m_boot = Bootstrap::fromJson(bootstrap->toObject());
    const auto device = readCachedKV(*m_store, QStringLiteral("device"));
    if (!device)
        return std::nullopt;
    std::optional<DeviceLink> link = DeviceLink::fromStored(*device);
    if (link && link->isDemo())
        link->deviceToken = kDemoDeviceToken;
    return link;
}

QString ServerLink::publicBase() const
{
    if (!m_device)
        return {};
    if (m_device->isDemo())
        return demoPublicBase();
    // The same rule as the address normalisation, which accepts "/API" as the API's folder.
    static const QRegularExpression apiSuffix(QStringLiteral("/api/?$"), QRegularExpression::CaseInsensitiveOption);
    QString base = m_device->serverUrl;
    return base.remove(apiSuffix);
}

void ServerLink::setDevice(std::optional<DeviceLink> device)
{
    m_device = std::move(device);
    m_api.reset();
    if (m_device && m_makeBackend)
        m_api = m_makeBackend(*m_device);
    m_session.setServer(m_api, m_device ? std::optional(m_device->deviceToken) : std::nullopt, m_store);
    qCInfo(lcRoot) << "device link:" << (m_device ? (m_device->isDemo() ? "demo" : "linked") : "none")
                   << "server object:" << (m_api ? "yes" : "none");
    ++m_apiGeneration;
    Q_EMIT changed();
}

void ServerLink::storeLink(const DeviceLink &link)
{
    // A till linked in memory only would ask to be linked again and the owner would register a second
    // device.
    m_store->setKV(QStringLiteral("device"), link.toJson());
    deleteCachedKV(m_store.get(), QStringLiteral("bootstrap"));
    deleteCachedKV(m_store.get(), QStringLiteral("cashiers"));
    m_sync.clearRevoked();
}

void ServerLink::forgetCached()
{
    deleteCachedKV(m_store.get(), QStringLiteral("device"));
    deleteCachedKV(m_store.get(), QStringLiteral("bootstrap"));
    deleteCachedKV(m_store.get(), QStringLiteral("cashiers"));
}

void ServerLink::unlink()
{
    m_boot.reset();
    setDevice(std::nullopt);
}

void ServerLink::linkDemo()
{
    const DeviceLink link { QString::fromLatin1(kDemoServerUrl), kDemoDeviceToken };
    try {
        // The demo token is a placeholder, not a credential: it stays out of the credential store.
        m_store->setKV(QStringLiteral("device"), DeviceLink { link.serverUrl, {} }.toJson());
        m_store->addCashMove({ { QStringLiteral("uuid"), newUuid() }, { QStringLiteral("kind"), QStringLiteral("set") },
            { QStringLiteral("amount"), 50000 }, { QStringLiteral("userId"), QStringLiteral("demo-owner") },
            { QStringLiteral("userName"), QStringLiteral("Демо администратор") },
            { QStringLiteral("at"), m_clock.nowIso() }, { QStringLiteral("status"), QStringLiteral("synced") } });
        qCInfo(lcRoot) << "demo link created with the opening cash count";
    } catch (const StoreError &error) {
        qCWarning(lcRoot) << "could not store the demo link:" << error.message;
    }
    setDevice(link);
}

void ServerLink::updateSchedules()
{
    // Each schedule starts with one immediate run and stops when its condition ends. State is settled
    // before any call, since a call may come straight back here.
    const bool apiChanged = m_apiGeneration != m_scheduledGeneration;
    m_scheduledGeneration = m_apiGeneration;
    const bool withoutCashier = !m_session.cashier();
    const bool cashierLeft = withoutCashier && !m_wasWithoutCashier;
    m_wasWithoutCashier = withoutCashier;
    const bool loggedIn = !withoutCashier && m_api;
    const bool startLoggedIn = loggedIn && !m_refreshTimer;

    if (apiChanged)
        m_syncTimer.reset();
    const bool startSync = m_api && !m_syncTimer;
    if (startSync) {
        m_syncTimer = m_clock.start(kSyncPeriodMs, true, [this] {
            // A till that never got its bootstrap keeps asking on the same beat, so the no-connection
            // card goes by itself once the server is reachable.
            if (!m_boot)
                askBootstrap();
            sync();
        });
    }
    if (startLoggedIn) {
        m_refreshTimer = m_clock.start(kRefreshPeriodMs, true, [this] { refreshQuietly(this); });
        m_recheckTimer = m_clock.start(kRecheckPeriodMs, true, [this] { m_session.recheckCashier(); });
    } else if (!loggedIn) {
        m_refreshTimer.reset();
        m_recheckTimer.reset();
    }

    if (apiChanged && m_api)
        askBootstrap();
    if (startSync)
        sync();
    if (m_api && withoutCashier && (apiChanged || cashierLeft))
        m_session.refreshCashierList();
    if (startLoggedIn) {
        refreshQuietly(this);
        m_session.recheckCashier();
    }
}

void ServerLink::noteApiError(const ApiError &error)
{
    m_sync.noteApiError(error);
    Q_EMIT changed();
}

void ServerLink::takeBootstrap(const QJsonObject &boot)
{
    m_boot = Bootstrap::fromJson(boot);
    cacheKV(m_store.get(), QStringLiteral("bootstrap"), boot);
}

QCoro::Task<void> ServerLink::askBootstrap()
{
    if (m_bootstrapAsked)
        co_return; // the tick's question is still on its way
    QPointer<ServerLink> self(this);
    std::shared_ptr<Backend> api = m_api;
    m_bootstrapAsked = true;
    const auto done = qScopeGuard([self] {
        if (self)
            self->m_bootstrapAsked = false;
    });
    try {
        QJsonObject boot = co_await api->bootstrap();
        if (!self || api != m_api)
            co_return;
        takeBootstrap(boot);
        m_sync.noteReached();
        Q_EMIT changed();
    } catch (const ApiError &error) {
        if (self && api == m_api)
            noteApiError(error);
    }
}

QCoro::Task<void> ServerLink::sync()
{
    QPointer<ServerLink> self(this);
    std::shared_ptr<Backend> api = m_api;
    const std::optional<SyncReport> report = co_await m_sync.pass(api, m_store);
    if (!self || !report)
        co_return;
    Q_EMIT changed();
    // Balances and debts changed by the sales just sent.
    if (report->hadPendingReceipts && api == m_api)
        m_reference.refreshClientsAndCards(api);
}

int ServerLink::resendErrors()
{
    if (!m_store)
        return 0;
    const int count = m_sync.resendErrors(*m_store);
    Q_EMIT changed();
    sync();
    return count;
}

QCoro::Task<void> ServerLink::refreshReferenceData()
{
    QPointer<ServerLink> self(this);
    std::shared_ptr<Backend> api = m_api;
    if (!api)
        co_return;

    // The bootstrap refreshes in the background; its failure is not worth a word.
    [](QPointer<ServerLink> link, std::shared_ptr<Backend> api) -> QCoro::Task<void> {
        try {
            QJsonObject boot = co_await api->bootstrap();
            if (link && api == link->m_api) {
                link->takeBootstrap(boot);
                Q_EMIT link->changed();
            }
        } catch (const ApiError &) {
        }
    }(self, api);

    // The cards are asked for at once: a card scanned while a large catalog is being indexed is known.
    QCoro::Task<void> cards = m_reference.refreshCards(api);
    std::optional<ApiError> failure;
    try {
        co_await m_reference.refresh(api);
    } catch (const ApiError &error) {
        failure = error;
    }
    co_await std::move(cards);
    if (failure) {
        if (self)
            noteApiError(*failure);
        throw *failure;
    }
    if (!self)
        co_return;
    m_sync.noteReached();
    Q_EMIT changed();
}

QCoro::Task<void> ServerLink::refreshCatalog()
{
    QPointer<ServerLink> self(this);
    co_await refreshReferenceData();
    if (self)
        co_await m_session.recheckCashier();
}

} // namespace kassa
