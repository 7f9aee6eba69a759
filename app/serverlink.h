#pragma once

// The till's link to its shop's server: the device link and the server object made for it, the
// bootstrap, sync passes, the reference refresh, and the schedules that run them while the link and
// the cashier allow.

#include "core/records/bootstrap.h"
#include "core/server/backend.h"
#include "core/settings/appsettings.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace kassa {

class Clock;
class ClockTimer;
class LocalStore;
class ReferenceData;
class SessionController;
class SyncStatus;

using BackendFactory = std::function<std::unique_ptr<Backend>(const DeviceLink &)>;

class ServerLink : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        Clock &clock;
        SyncStatus &sync;
        ReferenceData &reference;
        SessionController &session;
        BackendFactory makeBackend;
    };

    ServerLink(Dependencies deps, QObject *parent);
    ~ServerLink() override;

    void setStore(std::shared_ptr<LocalStore> store) { m_store = std::move(store); }
    // Reads the cached bootstrap and device link (moving an old token to the credential store first).
    [[nodiscard]] std::optional<DeviceLink> loadCached();

    [[nodiscard]] const std::optional<DeviceLink> &device() const { return m_device; }
    [[nodiscard]] const std::optional<Bootstrap> &boot() const { return m_boot; }
    [[nodiscard]] Backend *api() const { return m_api.get(); }
    [[nodiscard]] bool demo() const { return m_device && m_device->isDemo(); }
    // Receipt links: the server address without its "/api", or the vendor's public address in demo mode.
    [[nodiscard]] QString publicBase() const;

    // Makes the server object for the link (none without one) and hands it to the session.
    void setDevice(std::optional<DeviceLink> device);
    // Stores a new link so that it survives a restart, and drops what the old one cached. Throws
    // StoreError, changing nothing, when the link cannot be stored.
    void storeLink(const DeviceLink &link);
    // The cached link, bootstrap and cashiers go; unlink() then leaves the link itself.
    void forgetCached();
    void unlink();
    // The demo link, with the opening cash count a demo shop starts from.
    void linkDemo();

    // Every server failure the root sees passes through here (the sync status, then the screen).
    void noteApiError(const ApiError &error);
    QCoro::Task<void> sync();
    // Queues the refused records again and starts a pass; how many.
    int resendErrors();
    QCoro::Task<void> refreshReferenceData();
    // Throws the server's ApiError when the catalog or clients could not be downloaded.
    QCoro::Task<void> refreshCatalog();
    // Starts and stops the sync, refresh and re-check schedules for the link and cashier now in place.
    void updateSchedules();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> askBootstrap();
    void takeBootstrap(const QJsonObject &boot);

    Clock &m_clock;
    SyncStatus &m_sync;
    ReferenceData &m_reference;
    SessionController &m_session;
    BackendFactory m_makeBackend;
    std::shared_ptr<LocalStore> m_store;
    std::optional<DeviceLink> m_device;
    std::optional<Bootstrap> m_boot;
    std::shared_ptr<Backend> m_api;
    bool m_bootstrapAsked = false;
    int m_apiGeneration = 0;
    int m_scheduledGeneration = 0;
    bool m_wasWithoutCashier = false;
    std::unique_ptr<ClockTimer> m_syncTimer;
    std::unique_ptr<ClockTimer> m_refreshTimer;
    std::unique_ptr<ClockTimer> m_recheckTimer;
};

} // namespace kassa
