// The root's own state: start-up, the screen choice, the settings, leaving the program and the mode.

#include "app/applicationroot.h"

#include "app/customerdisplay.h"
#include "app/devicelinker.h"
#include "app/referencedata.h"
#include "app/saleprinting.h"
#include "app/salescreens.h"
#include "app/serialcommands.h"
#include "app/sessioncontroller.h"
#include "app/tillrecords.h"
#include "core/log/log.h"
#include "core/money/uuid.h"
#include "core/settings/config.h"
#include "core/settings/modeflag.h"
#include "core/store/localstore.h"
#include "core/time/clock.h"
#include "printing/devicecommands.h"
#include "printing/printcommands.h"
#include "sale/salescreenmodel.h"
#include "terminals/terminalops.h"

#include <QRegularExpression>

namespace kassa {

namespace {
// The demo link's token: nothing checks it, it only has to be the same on every demo start.
const QString kDemoDeviceToken = QStringLiteral("demo-device");
} // namespace

ApplicationRoot::ApplicationRoot(Dependencies deps, QObject *parent)
    : QObject(parent)
    , m_clock(deps.clock)
    , m_secrets(deps.secrets)
    , m_modeFlag(deps.modeFlag)
    , m_makeBackend(std::move(deps.makeBackend))
    , m_devices(deps.devices)
{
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
    sessionHooks.holdCart = [this] { return m_screens->cartHasLines() && m_screens->holdOpenCart(); };
    sessionHooks.syncNow = [this] { onSync(); };
    m_session = new SessionController(m_clock, m_language, *m_sync, std::move(sessionHooks), this);
    connect(m_session, &SessionController::changed, this, &ApplicationRoot::changed);
    connect(m_session, &SessionController::toast, this, &ApplicationRoot::toast);
    m_records = new TillRecords(m_clock, *m_sync, *m_session, *m_reference, *m_printing, this);
    connect(m_records, &TillRecords::receiptStored, this, &ApplicationRoot::changed);
    connect(m_records, &TillRecords::recorded, this, [this] { onSync(); });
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
    m_display->setSettings(m_settings.vfd);
    connect(this, &ApplicationRoot::settingsChanged, this, [this] { m_display->setSettings(m_settings.vfd); });
    m_screens = new SaleScreens({ m_clock, m_language, *m_reference, *m_session, *m_records, *m_printing, *m_display,
                                    [this] {
                                        return SaleScreens::Till { m_store, m_boot.value_or(Bootstrap()), demo(),
                                            m_settings.touch, hasPrinter() };
                                    },
                                    [this]() -> QCoro::Task<void> { return onSync(); } },
        this);
    connect(m_screens, &SaleScreens::saleChanged, this, &ApplicationRoot::saleChanged);
    const bool demoMode = m_modeFlag.isDemoMode();
    m_opener = std::make_unique<StoreOpener>(deps.dataDir, ModeFlag::databaseFor(demoMode), m_clock, m_secrets);
    m_language.setCurrent(m_settings.lang);
}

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

QString ApplicationRoot::screen() const
{
    if (m_loading)
        return QStringLiteral("boot");
    if (!m_device || m_sync->revoked())
        return QStringLiteral("setup");
    if (!m_boot || !m_api)
        return QStringLiteral("noServer");
    if (!m_session->cashier())
        return QStringLiteral("login");
    return QStringLiteral("sale");
}

QString ApplicationRoot::shopName() const
{
    return m_boot ? m_boot->shop.name : QString();
}

QString ApplicationRoot::tillLine() const
{
    if (!m_boot)
        return {};
    QString line = m_boot->deviceName;
    const QString pos = m_boot->pointOfSale ? m_boot->pointOfSale->name : QString();
    if (!pos.isEmpty())
        line += QStringLiteral(" · ") + pos;
    return line;
}

QString ApplicationRoot::publicBase() const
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

void ApplicationRoot::changed()
{
    // The sale screen's model exists before the screen shows and goes only after it has gone.
    if (m_session->cashier())
        m_screens->update();
    Q_EMIT stateChanged();
    if (!m_session->cashier())
        m_screens->update();
    updateSchedules();
}

std::optional<QJsonValue> ApplicationRoot::readCached(const QString &key)
{
    try {
        return m_store->getKV(key);
    } catch (const StoreError &error) {
        // One damaged entry must not keep the till from starting: it reads as absent.
        qCWarning(lcRoot) << "cached" << key << "is unreadable and treated as absent:" << error.message;
        return std::nullopt;
    }
}

void ApplicationRoot::cacheKV(const QString &key, const QJsonValue &value)
{
    if (!m_store)
        return;
    try {
        m_store->setKV(key, value);
    } catch (const StoreError &error) {
        qCWarning(lcRoot) << "could not store" << key << ":" << error.message;
    }
}

void ApplicationRoot::deleteKV(const QString &key)
{
    if (!m_store)
        return;
    try {
        m_store->delKV(key);
    } catch (const StoreError &error) {
        qCWarning(lcRoot) << "could not delete" << key << ":" << error.message;
    }
}

void ApplicationRoot::start()
{
    const bool demoMode = m_modeFlag.isDemoMode();
    qCInfo(lcRoot) << "starting in" << (demoMode ? "demo" : "normal") << "mode";
    try {
        m_store = m_opener->open();
        m_records->setStore(m_store);
    } catch (const StoreError &error) {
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

    migrateLegacyToken();
    m_sync->readBacklog(*m_store);
    const auto device = readCached(QStringLiteral("device"));
    const auto bootstrap = readCached(QStringLiteral("bootstrap"));
    const auto settings = readCached(QStringLiteral("settings"));
    const auto cashierList = readCached(QStringLiteral("cashierList"));

    if (cashierList && cashierList->isArray())
        m_session->setCashierList(cashierList->toArray());

    std::optional<DeviceLink> link;
    if (device) {
        link = DeviceLink::fromStored(*device);
        if (link && link->isDemo())
            link->deviceToken = kDemoDeviceToken;
    }
    if (bootstrap && bootstrap->isObject())
        m_boot = Bootstrap::fromJson(bootstrap->toObject());
    m_reference->loadCached(m_store);
    if (settings && settings->isObject()) {
        m_settings = AppSettings::fromStored(settings->toObject());
        m_language.setCurrent(m_settings.lang);
        Q_EMIT settingsChanged();
    }

    m_loading = false;
    if (!link && demoMode) {
        createDemoLink();
        return;
    }
    setDevice(link);
}

void ApplicationRoot::migrateLegacyToken()
{
    // Older versions kept the device token in the kv text. It moves only when the credential store
    // takes it; otherwise everything stays as it was and the next start tries again.
    try {
        if (m_store->moveLegacySecrets(QStringLiteral("device")))
            qCInfo(lcRoot) << "the device token moved from the database to the credential store";
    } catch (const StoreError &error) {
        qCWarning(lcRoot) << "the device token stays in the database for now:" << error.message;
    }
}

void ApplicationRoot::createDemoLink()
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

void ApplicationRoot::setDevice(std::optional<DeviceLink> device)
{
    m_device = std::move(device);
    m_api.reset();
    if (m_device && m_makeBackend)
        m_api = m_makeBackend(*m_device);
    m_session->setServer(m_api, m_device ? std::optional(m_device->deviceToken) : std::nullopt, m_store);
    qCInfo(lcRoot) << "device link:" << (m_device ? (m_device->isDemo() ? "demo" : "linked") : "none")
                   << "server object:" << (m_api ? "yes" : "none");
    ++m_apiGeneration;
    changed();
}

void ApplicationRoot::onSaveSettings(const AppSettings &settings)
{
    // Stored first: settings that would be gone at the next start must not look saved now.
    if (!m_store)
        throw StoreError { QStringLiteral("the local store is not open") };
    m_store->setKV(QStringLiteral("settings"), settings.toJson());
    m_settings = settings;
    m_language.setCurrent(settings.lang);
    Q_EMIT settingsChanged();
}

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

int ApplicationRoot::countHeld()
{
    if (!m_store)
        return 0;
    try {
        return m_store->countHeld();
    } catch (const StoreError &error) {
        qCWarning(lcRoot) << "held sales could not be counted:" << error.message;
        return 0;
    }
}

bool ApplicationRoot::terminalOperationRefusesLeaving()
{
    if (!m_screens->terminalOperationRunning())
        return false;
    Q_EMIT toast(QStringLiteral("error"), QStringLiteral("termOperationRunning"));
    return true;
}

bool ApplicationRoot::allowClose()
{
    // Closing while the terminal is charging would leave the customer's payment without a till.
    if (terminalOperationRefusesLeaving())
        return false;
    if (m_exitConfirmed)
        return true;
    // An unpaid cart counts as one more waiting customer: "close anyway" keeps it as a held sale.
    const int waiting = countHeld() + (m_screens->cartHasLines() ? 1 : 0);
    if (waiting == 0)
        return true;
    m_closeWarning = waiting;
    Q_EMIT stateChanged();
    return false;
}

void ApplicationRoot::dismissCloseWarning()
{
    m_closeWarning = 0;
    Q_EMIT stateChanged();
}

void ApplicationRoot::quitApplication()
{
    if (terminalOperationRefusesLeaving()) {
        m_closeWarning = 0;
        Q_EMIT stateChanged();
        return;
    }
    if (!m_screens->holdOpenCart()) {
        // The sale screen said why; the program stays open rather than lose the cart.
        m_closeWarning = 0;
        Q_EMIT stateChanged();
        return;
    }
    m_exitConfirmed = true;
    m_closeWarning = 0;
    qCInfo(lcRoot) << "quitting";
    Q_EMIT quitRequested();
}

void ApplicationRoot::minimiseWindow()
{
    Q_EMIT minimiseRequested();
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

} // namespace kassa
