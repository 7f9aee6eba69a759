#pragma once

// The composition root of one run of the user interface: it opens the store, reads the mode and the
// cached data, builds the controllers (server link, sync status, session, linking, records, customer
// display, reference data, leaving the program; the sale screen and its card side per login) and
// decides which of the five screens is shown. Its own state is the settings and the mode.

#include "app/serverlink.h"
#include "app/syncstatus.h"
#include "core/i18n/translator.h"
#include "core/settings/appsettings.h"

#include <QObject>
#include <QVariantMap>
#include <memory>

namespace kassa {

class Clock;
class DeviceLinker;
class SessionController;
class TillRecords;
class DeviceCommands;
class CustomerDisplay;
class SalePrinting;
class LocalStore;
class ModeFlag;
class SecretStore;
class StoreOpener;
class SaleScreenModel;
class SaleScreens;
class CheckoutController;
class ClosingGuard;
class ReferenceData;

// The property types are complete where the meta-object is generated.
Q_MOC_INCLUDE("app/checkoutcontroller.h")
Q_MOC_INCLUDE("app/closingguard.h")
Q_MOC_INCLUDE("app/customerdisplay.h")
Q_MOC_INCLUDE("app/devicelinker.h")
Q_MOC_INCLUDE("app/sessioncontroller.h")
Q_MOC_INCLUDE("sale/salescreenmodel.h")

class ApplicationRoot : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString screen READ screen NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool demo READ demo NOTIFY stateChanged)
    // The server: reachable, revoked, what is not yet sent.
    Q_PROPERTY(kassa::SyncStatus *sync READ sync CONSTANT)
    // Leaving the program: the close warning, quitting, minimising.
    Q_PROPERTY(kassa::ClosingGuard *closing READ closing CONSTANT)
    Q_PROPERTY(QString startError READ startError NOTIFY stateChanged)
    // The cashier at the till: login, the administrator check, logout.
    Q_PROPERTY(kassa::SessionController *session READ session CONSTANT)
    Q_PROPERTY(QString shopName READ shopName NOTIFY stateChanged)
    // The till's name, and " · " with the point of sale when the bootstrap names one.
    Q_PROPERTY(QString tillLine READ tillLine NOTIFY stateChanged)
    Q_PROPERTY(QString theme READ theme NOTIFY settingsChanged)
    Q_PROPERTY(bool touch READ touch NOTIFY settingsChanged)
    Q_PROPERTY(bool fastMode READ fastMode NOTIFY settingsChanged)
    Q_PROPERTY(kassa::Language *language READ language CONSTANT)
    // The setup screen's linking to a shop.
    Q_PROPERTY(kassa::DeviceLinker *linking READ linking CONSTANT)
    // The sale screen of the logged-in cashier; null without one.
    Q_PROPERTY(kassa::SaleScreenModel *sale READ sale NOTIFY saleChanged)
    // The sale screen's card side on the terminals; null without a sale screen.
    Q_PROPERTY(kassa::CheckoutController *checkout READ checkout NOTIFY saleChanged)
    // The customer display: the pole's queue and the second monitor's frame.
    Q_PROPERTY(kassa::CustomerDisplay *display READ display CONSTANT)

public:
    struct Dependencies {
        QString dataDir;
        Clock &clock;
        SecretStore &secrets;
        ModeFlag &modeFlag;
        BackendFactory makeBackend;
        // The process's device command table (printers); the root makes its own when none is given.
        DeviceCommands *devices = nullptr;
    };

    explicit ApplicationRoot(Dependencies deps, QObject *parent = nullptr);
    ~ApplicationRoot() override;

    // Runs the start-up sequence; the screen leaves "boot" when it has finished.
    void start();

    [[nodiscard]] QString screen() const;
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool demo() const { return m_link->demo(); }
    [[nodiscard]] SyncStatus *sync() const { return m_sync; }
    [[nodiscard]] ClosingGuard *closing() const { return m_closing; }
    [[nodiscard]] QString startError() const { return m_startError; }
    [[nodiscard]] SessionController *session() const { return m_session; }
    [[nodiscard]] QString shopName() const;
    [[nodiscard]] QString tillLine() const;
    [[nodiscard]] QString theme() const { return m_settings.theme; }
    [[nodiscard]] bool touch() const { return m_settings.touch; }
    [[nodiscard]] bool fastMode() const { return m_settings.fastMode; }
    [[nodiscard]] Language *language() { return &m_language; }
    [[nodiscard]] CustomerDisplay *display() const { return m_display; }

    [[nodiscard]] const AppSettings &settings() const { return m_settings; }
    // The device link, the bootstrap and the work done with the server.
    [[nodiscard]] ServerLink &link() const { return *m_link; }
    // The catalog, clients and cards as cached and refreshed.
    [[nodiscard]] ReferenceData &reference() const { return *m_reference; }
    // The sale screen per login, and its card side on the terminals (null while nobody is logged in).
    [[nodiscard]] SaleScreens *screens() const { return m_screens; }
    [[nodiscard]] SaleScreenModel *sale() const;
    [[nodiscard]] CheckoutController *checkout() const;
    [[nodiscard]] std::shared_ptr<LocalStore> store() const { return m_store; }
    [[nodiscard]] DeviceCommands &devices() const { return *m_devices; }
    [[nodiscard]] Clock &clock() const { return m_clock; }
    [[nodiscard]] DeviceLinker *linking() const { return m_linker; }

    void onDone(const DeviceLink &link);
    void onUnlink();
    // Applies and stores the settings; throws StoreError (and changes nothing) when they cannot be stored.
    void onSaveSettings(const AppSettings &settings);

    // Sales, refunds and cash moves as they are recorded; each starts a sync pass.
    [[nodiscard]] TillRecords &records() const { return *m_records; }

    Q_INVOKABLE void setLang(const QString &lang);
    Q_INVOKABLE void retry();
    Q_INVOKABLE int resendErrors() { return m_link->resendErrors(); }
    Q_INVOKABLE void enterDemo();
    Q_INVOKABLE void leaveDemo();
    Q_INVOKABLE void onDemo();
    Q_INVOKABLE void onLogout();
    Q_INVOKABLE void windowFocused();

Q_SIGNALS:
    void stateChanged();
    void settingsChanged();
    // kind: "info", "ok" or "error"; key: a dictionary key with its parameters.
    void toast(const QString &kind, const QString &key, const QVariantMap &params = {});
    // The whole user interface must start again (mode change, retry).
    void restartRequested();
    void saleChanged();
    // The catalog index was rebuilt (tests and benchmarks wait for it).
    void indexReady();

private:
    void changed();

    Clock &m_clock;
    SecretStore &m_secrets;
    ModeFlag &m_modeFlag;
    std::unique_ptr<StoreOpener> m_opener;
    std::shared_ptr<LocalStore> m_store;
    std::unique_ptr<DeviceCommands> m_ownDevices;
    DeviceCommands *m_devices = nullptr;
    SalePrinting *m_printing = nullptr; // a child
    CustomerDisplay *m_display = nullptr; // a child
    Language m_language;

    bool m_loading = true;
    QString m_startError;
    ReferenceData *m_reference = nullptr; // a child
    ServerLink *m_link = nullptr; // a child
    SyncStatus *m_sync = nullptr; // a child
    SessionController *m_session = nullptr; // a child
    TillRecords *m_records = nullptr; // a child
    DeviceLinker *m_linker = nullptr; // a child
    ClosingGuard *m_closing = nullptr; // a child
    SaleScreens *m_screens = nullptr; // a child, deleted first
    AppSettings m_settings;
};

} // namespace kassa
