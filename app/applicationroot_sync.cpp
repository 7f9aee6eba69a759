// The root's periodic work: the schedules, sync passes, the bootstrap and the reference refresh, the
// cashier list, and the one handler every server failure passes through.

#include "app/applicationroot.h"
#include "app/referencedata.h"
#include "core/log/log.h"
#include "core/store/localstore.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"
#include "sale/salescreenmodel.h"

#include <QPointer>
#include <QScopeGuard>
#include <exception>

namespace kassa {

namespace {

constexpr qint64 kSyncPeriodMs = 15'000;
constexpr qint64 kRefreshPeriodMs = 300'000;
constexpr qint64 kRecheckPeriodMs = 60'000;

// Runs a refresh whose failure the schedule does not care about (it was already noted).
QCoro::Task<void> refreshQuietly(QPointer<ApplicationRoot> root)
{
    try {
        if (root)
            co_await root->refreshReferenceData();
    } catch (const ApiError &) {
    }
}

} // namespace

void ApplicationRoot::updateSchedules()
{
    // Each schedule starts with one immediate run and stops when its condition ends. State is settled
    // before any call, since a call may come straight back here.
    const bool apiChanged = m_apiGeneration != m_scheduledGeneration;
    m_scheduledGeneration = m_apiGeneration;
    const bool withoutCashier = !m_cashier;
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
            onSync();
        });
    }
    if (startLoggedIn) {
        m_refreshTimer = m_clock.start(kRefreshPeriodMs, true, [this] { refreshQuietly(this); });
        m_recheckTimer = m_clock.start(kRecheckPeriodMs, true, [this] { recheckCashier(); });
    } else if (!loggedIn) {
        m_refreshTimer.reset();
        m_recheckTimer.reset();
    }

    if (apiChanged && m_api)
        askBootstrap();
    if (startSync)
        onSync();
    if (m_api && withoutCashier && (apiChanged || cashierLeft))
        onRefresh();
    if (startLoggedIn) {
        refreshQuietly(this);
        recheckCashier();
    }
}

void ApplicationRoot::windowFocused()
{
    if (m_cashier)
        recheckCashier();
}

void ApplicationRoot::noteApiError(const ApiError &error)
{
    if (error.bodyLost)
        return; // not the server's verdict on anything
    qCInfo(lcRoot) << "server error" << error.status << error.message;
    m_online = !error.unreachable();
    if (error.deviceRevoked()) {
        if (!m_revoked)
            qCWarning(lcRoot) << "the server revoked this till's device token";
        m_revoked = true;
    }
    changed();
}

QCoro::Task<void> ApplicationRoot::askBootstrap()
{
    if (m_bootstrapAsked)
        co_return; // the tick's question is still on its way
    QPointer<ApplicationRoot> self(this);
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
        m_boot = Bootstrap::fromJson(boot);
        m_online = true;
        cacheKV(QStringLiteral("bootstrap"), boot);
        changed();
    } catch (const ApiError &error) {
        if (self && api == m_api)
            noteApiError(error);
    }
}

QCoro::Task<void> ApplicationRoot::onRefresh()
{
    QPointer<ApplicationRoot> self(this);
    std::shared_ptr<Backend> api = m_api;
    if (!api)
        co_return;
    try {
        QJsonArray list = co_await api->cashiers();
        if (!self)
            co_return;
        m_cashierList = list;
        m_online = true;
        cacheKV(QStringLiteral("cashierList"), list);
        changed();
    } catch (const ApiError &error) {
        if (self)
            noteApiError(error);
    }
}

void ApplicationRoot::refreshCashierList()
{
    onRefresh();
}

QCoro::Task<void> ApplicationRoot::onSync()
{
    if (m_syncBusy || !m_api || !m_store || !m_syncPass)
        co_return;
    QPointer<ApplicationRoot> self(this);
    std::shared_ptr<Backend> api = m_api;
    std::shared_ptr<LocalStore> store = m_store;
    m_syncBusy = true;
    // However the pass ends, the next trigger may run one: a flag left set would stop syncing for good.
    const auto idle = qScopeGuard([self] {
        if (self)
            self->m_syncBusy = false;
    });
    std::optional<SyncReport> report;
    try {
        report = co_await m_syncPass(*api, *store);
    } catch (const StoreError &error) {
        qCWarning(lcRoot) << "sync pass stopped:" << error.message;
    } catch (const ApiError &error) {
        qCWarning(lcRoot) << "sync pass stopped by the server:" << error.status << error.message;
    } catch (const std::exception &error) {
        qCCritical(lcRoot) << "sync pass failed:" << error.what();
    } catch (...) {
        qCCritical(lcRoot) << "sync pass failed with an unknown error";
    }
    if (!self || !report)
        co_return;
    for (const auto &event : report->events) {
        if (event)
            noteApiError(*event);
        else
            m_online = true;
    }
    m_pendingCount = report->pendingCount;
    readSyncErrors();
    changed();
    // Balances and debts changed by the sales just sent.
    if (report->hadPendingReceipts && api == m_api)
        m_reference->refreshClientsAndCards(api);
}

void ApplicationRoot::readSyncErrors()
{
    try {
        const OutboxErrors errors = m_store->outboxErrors();
        m_syncErrorCount = errors.count;
        m_syncErrorMessage = errors.lastMessage;
        QVariantList backlog;
        int total = 0;
        for (const OutboxBacklog &kind : m_store->outboxBacklog()) {
            QVariantList refused;
            for (const OutboxBacklog::Refused &record : kind.refused)
                refused.append(QVariantMap { { QStringLiteral("what"), record.what },
                    { QStringLiteral("atText"), formatDateTime(record.at) },
                    { QStringLiteral("message"), record.message } });
            backlog.append(QVariantMap { { QStringLiteral("kind"), kind.kind },
                { QStringLiteral("unsent"), kind.unsent },
                { QStringLiteral("oldestText"), kind.oldestAt.isEmpty() ? QString() : formatDateTime(kind.oldestAt) },
                { QStringLiteral("refused"), refused } });
            total += kind.unsent;
        }
        m_backlog = backlog;
        m_unsentTotal = total;
    } catch (const StoreError &error) {
        qCWarning(lcRoot) << "refused records could not be counted:" << error.message;
    }
}

int ApplicationRoot::resendErrors()
{
    if (!m_store)
        return 0;
    int count = 0;
    try {
        count = m_store->resendErrors();
    } catch (const StoreError &error) {
        qCWarning(lcRoot) << "refused records could not be queued again:" << error.message;
    }
    readSyncErrors();
    changed();
    onSync();
    return count;
}

QCoro::Task<void> ApplicationRoot::refreshReferenceData()
{
    QPointer<ApplicationRoot> self(this);
    std::shared_ptr<Backend> api = m_api;
    if (!api)
        co_return;

    // The bootstrap refreshes in the background; its failure is not worth a word.
    [](QPointer<ApplicationRoot> root, std::shared_ptr<Backend> api) -> QCoro::Task<void> {
        try {
            QJsonObject boot = co_await api->bootstrap();
            if (root && api == root->m_api) {
                root->m_boot = Bootstrap::fromJson(boot);
                root->cacheKV(QStringLiteral("bootstrap"), boot);
                root->changed();
            }
        } catch (const ApiError &) {
        }
    }(self, api);

    try {
        co_await m_reference->refresh(api);
    } catch (const ApiError &error) {
        if (self)
            noteApiError(error);
        throw;
    }
    if (!self)
        co_return;
    m_online = true;
    changed();
    co_await m_reference->refreshCards(api);
}

QCoro::Task<void> ApplicationRoot::onRefreshCatalog()
{
    QPointer<ApplicationRoot> self(this);
    co_await refreshReferenceData();
    if (self)
        co_await recheckCashier();
}

} // namespace kassa
