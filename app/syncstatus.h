#pragma once

// What the till knows of its server: reachable or not, whether it revoked this till, and what is not
// yet there (unsent and refused records by kind). It runs the outbox passes one at a time; every
// server failure the till sees passes through noteApiError.

#include "core/server/backend.h"

#include <QObject>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

namespace kassa {

class LocalStore;

// One outbox pass against the server; provided by the synchroniser.
using SyncPass = std::function<QCoro::Task<SyncReport>(Backend &, LocalStore &)>;

class SyncStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(bool revoked READ revoked NOTIFY changed)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY changed)
    // Outbox records the server refused for good, and the newest refusal's message.
    Q_PROPERTY(int errorCount READ errorCount NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    // What is not yet on the server, by kind (receipts, refunds, cashMoves, sessionEvents): one map
    // each with unsent, oldestText (date and time of the oldest) and refused (what, atText, message).
    Q_PROPERTY(QVariantList backlog READ backlog NOTIFY changed)
    Q_PROPERTY(int unsentTotal READ unsentTotal NOTIFY changed)

public:
    using QObject::QObject;

    [[nodiscard]] bool online() const { return m_online; }
    [[nodiscard]] bool revoked() const { return m_revoked; }
    [[nodiscard]] int pendingCount() const { return m_pendingCount; }
    [[nodiscard]] int errorCount() const { return m_errorCount; }
    [[nodiscard]] QString errorMessage() const { return m_errorMessage; }
    [[nodiscard]] QVariantList backlog() const { return m_backlog; }
    [[nodiscard]] int unsentTotal() const { return m_unsentTotal; }
    [[nodiscard]] bool busy() const { return m_busy; }

    void setPass(SyncPass pass) { m_pass = std::move(pass); }
    // Keeps the online indicator and notices a revoked device.
    void noteApiError(const ApiError &error);
    // The server answered.
    void noteReached();
    // A new link: the server has not refused it.
    void clearRevoked();
    // A record was stored for the server.
    void noteStored();
    // The refused and unsent records, read again from the store.
    void readBacklog(LocalStore &store);
    // Queues the refused records again under their own clientUuid; how many.
    int resendErrors(LocalStore &store);

    // One outbox pass, unless one runs (or there is no pass): its report, or none when it did not run
    // or stopped.
    QCoro::Task<std::optional<SyncReport>> pass(std::shared_ptr<Backend> api, std::shared_ptr<LocalStore> store);

Q_SIGNALS:
    void changed();

private:
    SyncPass m_pass;
    bool m_online = true;
    bool m_revoked = false;
    bool m_busy = false;
    int m_pendingCount = 0;
    int m_errorCount = 0;
    QString m_errorMessage;
    QVariantList m_backlog;
    int m_unsentTotal = 0;
};

} // namespace kassa
