/*
 * Folds server errors, stored records and outbox pass results into a few flags and counts, and
 * emits one shared changed() signal when they may have moved. A pass feeds its report through the
 * same error handler that outside callers use, then rereads the backlog from the store. Store
 * failures are caught and logged here, so the last good figures stay in place.
 */
#include "app/syncstatus.h"

#include "core/log/log.h"
#include "core/store/localstore.h"
#include "core/time/timestamps.h"

#include <QPointer>
#include <QScopeGuard>
#include <exception>

namespace kassa {

// Any error other than an unreachable server counts as an answer, so a refusal turns the till
// online. Revocation is sticky: later errors never reset it, only clearRevoked does.
void SyncStatus::noteApiError(const ApiError &error)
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
    Q_EMIT changed();
}

void SyncStatus::noteReached()
{
    if (m_online)
        return;
    m_online = true;
    Q_EMIT changed();
}

void SyncStatus::clearRevoked()
{
    if (!m_revoked)
        return;
    m_revoked = false;
    Q_EMIT changed();
}

// Counts up without touching the store; the next finished pass overwrites the figure with its
// report's count.
void SyncStatus::noteStored()
{
    ++m_pendingCount;
    Q_EMIT changed();
}

void SyncStatus::readBacklog(LocalStore &store)
{
    try {
        // The refused records' count and newest message come from the backlog too: after every pass,
        // each outbox list is then parsed once here, not twice (they hold a month of refunds).
        int errorCount = 0;
        // Everything is gathered in locals first, so a StoreError midway leaves the previous
        // members untouched rather than half updated.
        QString newestAt, newestMessage;
        QVariantList backlog;
        int total = 0;
        for (const OutboxBacklog &kind : store.outboxBacklog()) {
            QVariantList refused;
            for (const OutboxBacklog::Refused &record : kind.refused) {
                // The first refused record is taken whatever its time; on equal times the later
                // one read wins.
                if (++errorCount == 1 || record.at >= newestAt) {
                    newestAt = record.at;
                    newestMessage = record.message;
                }
                refused.append(QVariantMap { { QStringLiteral("what"), record.what },
                    { QStringLiteral("atText"), formatDateTime(record.at) },
                    { QStringLiteral("message"), record.message } });
            }
            backlog.append(QVariantMap { { QStringLiteral("kind"), kind.kind },
                { QStringLiteral("unsent"), kind.unsent },
                { QStringLiteral("oldestText"), kind.oldestAt.isEmpty() ? QString() : formatDateTime(kind.oldestAt) },
                { QStringLiteral("refused"), refused } });
            total += kind.unsent;
        }
        m_errorCount = errorCount;
        m_errorMessage = newestMessage;
        m_backlog = backlog;
        m_unsentTotal = total;
    } catch (const StoreError &error) {
        qCWarning(lcRoot) << "refused records could not be counted:" << error.message;
    }
    Q_EMIT changed();
}

int SyncStatus::resendErrors(LocalStore &store)
{
    int count = 0;
    try {
        count = store.resendErrors();
    } catch (const StoreError &error) {
        qCWarning(lcRoot) << "refused records could not be queued again:" << error.message;
    }
    // Runs after a failed requeue too, where the returned count is 0.
    readBacklog(store);
    return count;
}

QCoro::Task<std::optional<SyncReport>> SyncStatus::pass(std::shared_ptr<Backend> api, std::shared_ptr<LocalStore> store)
{
    if (m_busy || !api || !store || !m_pass)
        co_return std::nullopt;
    // This object may be destroyed while the pass is suspended, so self is checked before members
    // are used again.
    QPointer<SyncStatus> self(this);
    m_busy = true;
    // However the pass ends, the next trigger may run one: a flag left set would stop syncing for good.
    const auto idle = qScopeGuard([self] {
        if (self)
            self->m_busy = false;
    });
    std::optional<SyncReport> report;
    try {
        report = co_await m_pass(*api, *store);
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
        co_return std::nullopt;
    // Order matters: an unreachable error followed by an empty entry ends online.
    for (const auto &event : report->events) {
        if (event)
            noteApiError(*event);
        else
            m_online = true;
    }
    m_pendingCount = report->pendingCount;
    // Also emits changed() for the values set just above; m_busy is still true then, so a pass
    // started from a slot returns nothing.
    readBacklog(*store);
    co_return report;
}

} // namespace kassa
