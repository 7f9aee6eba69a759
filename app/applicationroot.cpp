// The root's own state: start-up, the screen choice, the settings, linking and logging out, and the
// mode.

#include "app/applicationroot.h"

#include "app/cachedkv.h"
#include "app/closingguard.h"
#include "app/customerdisplay.h"
#include "app/devicelinker.h"
#include "app/referencedata.h"
#include "app/saleprinting.h"
#include "app/salescreens.h"
#include "app/serialcommands.h"
#include "app/sessioncontroller.h"
#include "app/tillrecords.h"
#include "core/log/log.h"
#include "core/settings/modeflag.h"
#include "core/store/localstore.h"
#include "core/time/clock.h"
#include "printing/devicecommands.h"
#include "printing/printcommands.h"
#include "sale/salescreenmodel.h"
#include "terminals/terminalops.h"

namespace kassa {

// Builds the controllers in the order of their dependencies. The lambdas look up m_screens, m_link
// and m_store through this when they are called, so they may be created before those members are
// set, but must not run until then.
ApplicationRoot::ApplicationRoot(Dependencies deps, QObject *parent)
    : QObject(parent)
    , m_clock(deps.clock)
    , m_secrets(deps.secrets)
    , m_modeFlag(deps.modeFlag)
    , m_devices(deps.devices)
{
    // Without a given command table the root fills and owns one with the print and serial
    // commands. A given table is used as it is and stays the caller's, so it must outlive the
    // root.
    if (!m_devices) {
        m_ownDevices = std::make_unique<DeviceCommands>();
        addPrintCommands(*m_ownDevices);
        addSerialCommands(*m_ownDevices, std::make_shared<SerialService>());
        m_devices = m_ownDevices.get();
    }
    m_printing = new SalePrinting(*this, *m_devices);
    m_reference = new ReferenceData(m_clock, this);
    m_sync = new SyncStatus(this);
    SessionController::Hooks sessionHooks;
    // True only if the cart had lines and holding it succeeded; an empty cart is never passed to
    // holdOpenCart().
    sessionHooks.holdCart = [this] { return m_screens->cartHasLines() && m_screens->holdOpenCart(); };
    sessionHooks.syncNow = [this] { m_link->sync(); };
    m_session = new SessionController(m_clock, m_language, *m_sync, std::move(sessionHooks), this);
    // Takes the sync status, the reference data and the session by dereferencing their pointers,
    // so all three must exist by now.
    m_link = new ServerLink({ m_clock, *m_sync, *m_reference, *m_session, std::move(deps.makeBackend) }, this);
    connect(m_link, &ServerLink::changed, this, &ApplicationRoot::changed);
    connect(m_session, &SessionController::changed, this, &ApplicationRoot::changed);
    connect(m_session, &SessionController::toast, this, &ApplicationRoot::toast);
    m_records = new TillRecords(m_clock, *m_sync, *m_session, *m_reference, *m_printing, this);
    connect(m_records, &TillRecords::receiptStored, this, &ApplicationRoot::changed);
    connect(m_records, &TillRecords::recorded, this, [this] { m_link->sync(); });
    connect(m_records, &TillRecords::toast, this, &ApplicationRoot::toast);
    m_linker = new DeviceLinker(
        m_language, { [this] { return m_store != nullptr; }, [this](const DeviceLink &link) { onDone(link); } }, this);
    connect(m_reference, &ReferenceData::indexReady, this, [this] {
        // A new catalog index reaches the sale screen.
        m_screens->catalogChanged();
        Q_EMIT indexReady();
        changed();
    });
    connect(m_reference, &ReferenceData::changed, this, &ApplicationRoot::changed);
    connect(m_printing, &SalePrinting::toast, this, &ApplicationRoot::toast);
    m_display = new CustomerDisplay(m_clock, m_language, serialWriteVia(*m_devices), this);
    // These are the default settings; the stored ones arrive through settingsChanged when start()
    // has read them.
    m_display->setSettings(m_settings.vfd);
    connect(this, &ApplicationRoot::settingsChanged, this, [this] { m_display->setSettings(m_settings.vfd); });
    m_closing = new ClosingGuard(
        { [this] { return m_screens->terminalOperationRunning(); }, [this] { return m_screens->cartHasLines(); },
            [this] { return m_screens->holdOpenCart(); },
            [this] {
                // Without an open store, or when the count fails, the guard gets 0 instead of a
                // StoreError.
                try {
                    return m_store ? m_store->countHeld() : 0;
                } catch (const StoreError &error) {
                    qCWarning(lcRoot) << "held sales could not be counted:" << error.message;
                    return 0;
                }
            } },
        this);
    connect(m_closing, &ClosingGuard::toast, this, &ApplicationRoot::toast);
    m_screens
        = new SaleScreens({ m_clock, m_language, *m_reference, *m_session, *m_records, *m_printing, *m_display,
                              [this] {
                                  // Built afresh on each call, so a new sale screen gets the
                                  // store, bootstrap and settings of that moment. At construction
                                  // m_store is still null, and a missing bootstrap is replaced by
                                  // an empty one.
                                  return SaleScreens::Till { m_store, m_link->boot().value_or(Bootstrap()), demo(),
                                      m_settings.touch, m_settings.hasPrinter(), m_settings.forgivingSearch };
                              },
                              [this]() -> QCoro::Task<void> { return m_link->sync(); } },
            this);
    connect(m_screens, &SaleScreens::saleChanged, this, &ApplicationRoot::saleChanged);
    // An open sale screen gets only the forgiving search from here; the touch and printer flags
    // are handed over in the Till.
    connect(this, &ApplicationRoot::settingsChanged, this, [this] {
        if (SaleScreenModel *screen = sale())
            screen->setForgivingSearch(m_settings.forgivingSearch);
    });
    // The database is picked once from the mode, which is why changing the mode asks for a restart
    // instead of switching this root over.
    const bool demoMode = m_modeFlag.isDemoMode();
    m_opener = std::make_unique<StoreOpener>(deps.dataDir, ModeFlag::databaseFor(demoMode), m_clock, m_secrets);
    m_language.setCurrent(m_settings.lang);
}

// Left to QObject, the children would be deleted only after m_store, m_language and the other
// members had been destroyed.
ApplicationRoot::~ApplicationRoot()
{
    // The sale screens (also one waiting for deleteLater) go while the store and language they use live.
    delete m_screens;
}

SaleScreenModel *ApplicationRoot::sale() const
{
    return m_screens->sale();
}

CheckoutController *ApplicationRoot::checkout() const
{
    return m_screens->checkout();
}

// The first obstacle found decides, so the order matters: with neither a device link nor a cashier
// the answer is "setup", not "login".
QString ApplicationRoot::screen() const
{
    if (m_loading)
        return QStringLiteral("boot");
    // A revoked link counts like a missing one, even with a bootstrap loaded and a cashier logged
    // in.
    if (!m_link->device() || m_sync->revoked())
        return QStringLiteral("setup");
    if (!m_link->boot() || !m_link->api())
        return QStringLiteral("noServer");
    if (!m_session->cashier())
        return QStringLiteral("login");
    return QStringLiteral("sale");
}

QString ApplicationRoot::shopName() const
{
    const auto &boot = m_link->boot();
    return boot ? boot->shop.name : QString();
}

QString ApplicationRoot::tillLine() const
{
    const auto &boot = m_link->boot();
    if (!boot)
        return {};
    // A till "Till 1" at the point of sale "Hall" gives "Till 1 · Hall"; a missing or empty point
    // of sale leaves just "Till 1".
    QString line = boot->deviceName;
    const QString pos = boot->pointOfSale ? boot->pointOfSale->name : QString();
    if (!pos.isEmpty())
        line += QStringLiteral(" · ") + pos;
    return line;
}

// Runs on every change reported by the link, the session or the reference data and on each stored
// receipt, so update() and updateSchedules() must bear repeated calls with nothing new.
void ApplicationRoot::changed()
{
    // The sale screen's model exists before the screen shows and goes only after it has gone.
    if (m_session->cashier())
        m_screens->update();
    Q_EMIT stateChanged();
    if (!m_session->cashier())
        m_screens->update();
    m_link->updateSchedules();
}

// Reads the cached data while m_loading is still true, so no screen other than "boot" shows before
// the settings, cashier list and reference data are in place.
void ApplicationRoot::start()
{
    const bool demoMode = m_modeFlag.isDemoMode();
    qCInfo(lcRoot) << "starting in" << (demoMode ? "demo" : "normal") << "mode";
    try {
        m_store = m_opener->open();
        m_records->setStore(m_store);
        m_link->setStore(m_store);
    } catch (const StoreError &error) {
        // When open() throws, m_store stays null and onSaveSettings() refuses with a StoreError.
        m_startError = error.message;
        qCCritical(lcRoot) << "the local store cannot be used:" << error.message;
        Q_EMIT stateChanged(); // stays on the boot screen, which shows the message
        return;
    }
    try {
        m_store->purge();
    } catch (const StoreError &error) {
        // Old receipts staying a day longer never stops a sale.
        qCWarning(lcRoot) << "old receipts were not purged:" << error.message;
    }

    // Only read here; the link takes effect with setDevice() at the end, after the other cached
    // data.
    const std::optional<DeviceLink> link = m_link->loadCached();
    m_sync->readBacklog(*m_store);
    // A value that is missing or of the wrong JSON type is skipped below, which leaves the default
    // settings or the cashier list as they were.
    const auto settings = readCachedKV(*m_store, QStringLiteral("settings"));
    const auto cashierList = readCachedKV(*m_store, QStringLiteral("cashierList"));
    if (cashierList && cashierList->isArray())
        m_session->setCashierList(cashierList->toArray());
    m_reference->loadCached(m_store);
    if (settings && settings->isObject()) {
        m_settings = AppSettings::fromStored(settings->toObject());
        m_language.setCurrent(m_settings.lang);
        Q_EMIT settingsChanged();
    }

    // Must come before the link is set: the changes this causes ask screen(), which would still
    // answer "boot".
    m_loading = false;
    // Demo mode makes its own link when none is stored. Otherwise setDevice() is called even with
    // an empty link.
    if (!link && demoMode)
        m_link->linkDemo();
    else
        m_link->setDevice(link);
}

void ApplicationRoot::onSaveSettings(const AppSettings &settings)
{
    // Stored first: settings that would be gone at the next start must not look saved now.
    if (!m_store)
        throw StoreError { QStringLiteral("the local store is not open") };
    m_store->setKV(QStringLiteral("settings"), settings.toJson());
    // Assigned before settingsChanged, since its slots read m_settings and get no parameter.
    m_settings = settings;
    m_language.setCurrent(settings.lang);
    Q_EMIT settingsChanged();
}

// Stores the whole settings with only the language replaced. It works on a copy, so a failure
// leaves the current language in use, and the error becomes a toast instead of an exception
// reaching QML.
void ApplicationRoot::setLang(const QString &lang)
{
    AppSettings next = m_settings;
    next.lang = lang;
    try {
        onSaveSettings(next);
    } catch (const StoreError &error) {
        qCWarning(lcRoot) << "the language could not be stored:" << error.message;
        Q_EMIT toast(
            QStringLiteral("error"), QStringLiteral("storeFailed"), { { QStringLiteral("msg"), error.message } });
    }
}

void ApplicationRoot::retry()
{
    Q_EMIT restartRequested();
}

void ApplicationRoot::enterDemo()
{
    if (!m_modeFlag.setDemo(true))
        qCWarning(lcRoot) << "the mode flag could not be written";
    qCInfo(lcRoot) << "entering demo mode";
    // Nothing is switched over in this root; the next run reads the flag and opens the database
    // for its mode.
    Q_EMIT restartRequested();
}

void ApplicationRoot::leaveDemo()
{
    if (!m_modeFlag.setDemo(false))
        qCWarning(lcRoot) << "the mode flag could not be written";
    qCInfo(lcRoot) << "leaving demo mode";
    Q_EMIT restartRequested();
}

void ApplicationRoot::onDemo()
{
    if (m_modeFlag.isDemoMode())
        leaveDemo();
    else
        enterDemo();
}

void ApplicationRoot::onDone(const DeviceLink &link)
{
    m_link->storeLink(link);
    // A new link starts without a cashier: whoever sold before logs in again (and opens a new shift).
    if (m_session->cashier()) {
        // The cart must be held while the cashier is still known: once there is none, changed()
        // lets the sale screens update, and the open cart would go with the sale screen.
        m_screens->holdOpenCart();
        m_session->forgetCashier();
    }
    m_link->setDevice(link);
}

void ApplicationRoot::onUnlink()
{
    m_link->forgetCached();
    m_session->forgetCashier();
    m_link->unlink();
}

void ApplicationRoot::onLogout()
{
    if (!m_session->cashier())
        return;
    // The shift report goes to the printer in the background when the settings ask for it.
    if (m_screens->sale() && m_settings.printSessionReport && m_settings.hasPrinter())
        m_records->printShiftReport(m_screens->sale()->openedAt());
    // Comes after the report, whose opening time is read from the sale screen that goes away with
    // the cashier.
    m_session->logout();
    m_link->sync();
}

// Has the session check the logged-in cashier again when the window gets the focus; with nobody
// logged in it does nothing.
void ApplicationRoot::windowFocused()
{
    if (m_session->cashier())
        m_session->recheckCashier();
}

} // namespace kassa
