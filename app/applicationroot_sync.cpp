// The root's periodic work: the schedules, sync passes, the bootstrap and the reference refresh, the
// cashier list, and the one handler every server failure passes through.

#include "app/applicationroot.h"
#include "app/referencedata.h"
#include "app/sessioncontroller.h"
#include "core/log/log.h"
#include "core/store/localstore.h"
#include "core/time/clock.h"
#include "core/time/timestamps.h"
#include "sale/salescreenmodel.h"

#include <QPointer>
#include <QScopeGuard>

namespace kassa {

namespace {

// Milliseconds: a sync tick every 15 seconds, a reference refresh every 5 minutes and a cashier
// recheck every minute.
constexpr qint64 kSyncPeriodMs = 15'000;
constexpr qint64 kRefreshPeriodMs = 300'000;
constexpr qint64 kRecheckPeriodMs = 60'000;

// Runs a refresh whose failure the schedule does not care about (it was already noted).
QCoro::Task<void> refreshQuietly(QPointer<ApplicationRoot> root)
{
    // refreshReferenceData() notes a failure itself and then rethrows it; the catch here ends that
    // exception, which a timer callback has no use for.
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
    const bool withoutCashier = !m_session->cashier();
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
        m_recheckTimer = m_clock.start(kRecheckPeriodMs, true, [this] { m_session->recheckCashier(); });
    } else if (!loggedIn) {
        m_refreshTimer.reset();
        m_recheckTimer.reset();
    }

    if (apiChanged && m_api)
        askBootstrap();
    if (startSync)
        onSync();
    if (m_api && withoutCashier && (apiChanged || cashierLeft))
        m_session->refreshCashierList();
    if (startLoggedIn) {
        refreshQuietly(this);
        m_session->recheckCashier();
    }
}

void ApplicationRoot::windowFocused()
{
    if (m_session->cashier())
        m_session->recheckCashier();
}

void ApplicationRoot::noteApiError(const ApiError &error)
{
    m_sync->noteApiError(error);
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
        m_sync->noteReached();
        cacheKV(QStringLiteral("bootstrap"), boot);
        changed();
    } catch (const ApiError &error) {
        if (self && api == m_api)
            noteApiError(error);
    }
}

QCoro::Task<void> ApplicationRoot::onSync()
{
    QPointer<ApplicationRoot> self(this);
    std::shared_ptr<Backend> api = m_api;
    const std::optional<SyncReport> report = co_await m_sync->pass(api, m_store);
    if (!self || !report)
        co_return;
    changed();
    // Balances and debts changed by the sales just sent.
    if (report->hadPendingReceipts && api == m_api)
        m_reference->refreshClientsAndCards(api);
}

int ApplicationRoot::resendErrors()
{
    if (!m_store)
        return 0;
    const int count = m_sync->resendErrors(*m_store);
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
    m_sync->noteReached();
    changed();
    co_await m_reference->refreshCards(api);
}

QCoro::Task<void> ApplicationRoot::onRefreshCatalog()
{
    QPointer<ApplicationRoot> self(this);
    co_await refreshReferenceData();
    if (self)
        co_await m_session->recheckCashier();
}

} // namespace kassa
