/*
 * Holds the till's session state and moves it between the local store, the server and the screens.
 * start() opens the store and fills memory from its cached entries, then setDevice() makes a
 * backend for the device link. Changes of link or cashier end in changed(), which brings the sale
 * screen in line, announces the new state and starts or stops the timed server calls. Those calls
 * are coroutines that check after waiting whether this object still exists. When a cached value
 * cannot be written, work goes on with the copy in memory.
 */
#include "applicationroot.h"

#include "card.h"
#include "log/log.h"
#include "money/uuid.h"
#include "pricetiers.h"
#include "receipt.h"
#include "receiptcards.h"
#include "salescreenmodel.h"
#include "sessionevent.h"
#include "settings/config.h"
#include "settings/modeflag.h"
#include "store/localstore.h"
#include "time/clock.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace kassa {

namespace {

// In milliseconds: an outbox pass every 15 seconds, a reference data refresh every 5 minutes and a
// check of the cashier's rights every minute. updateSchedules() adds a first run when a schedule
// starts.
constexpr qint64 kSyncPeriodMs = 15'000;
constexpr qint64 kRefreshPeriodMs = 300'000;
constexpr qint64 kRecheckPeriodMs = 60'000;
// The demo link's token: nothing checks it, it only has to be the same on every demo start.
const QString kDemoDeviceToken = QStringLiteral("demo-device");

// Ids may come as a JSON number or as text; both become text, so 7 and "7" compare equal. A record
// without an id gives an empty text.
QString idOf(const QJsonValue &record)
{
    const QJsonValue id = record.toObject().value(QStringLiteral("id"));
    return id.isDouble() ? QString::number(id.toDouble()) : id.toString();
}

} // namespace

// Picks the database by the mode flag but does not open it; start() does that, so a store failure
// can be shown on the boot screen.
ApplicationRoot::ApplicationRoot(Dependencies deps, QObject *parent)
    : QObject(parent)
    , m_clock(deps.clock)
    , m_secrets(deps.secrets)
    , m_modeFlag(deps.modeFlag)
    , m_makeBackend(std::move(deps.makeBackend))
{
    const bool demoMode = m_modeFlag.isDemoMode();
    m_opener = std::make_unique<StoreOpener>(deps.dataDir, ModeFlag::databaseFor(demoMode), m_clock, m_secrets);
    m_language.setCurrent(m_settings.lang);
}

ApplicationRoot::~ApplicationRoot()
{
    // Sale screens (also one waiting for deleteLater) go while the store and language they use live.
    qDeleteAll(findChildren<SaleScreenModel *>(Qt::FindDirectChildrenOnly));
}

// The order of the checks is the priority: a revoked till shows "setup" even while a cashier is
// still set, and a missing bootstrap or backend hides the login screen.
QString ApplicationRoot::screen() const
{
    if (m_loading)
        return QStringLiteral("boot");
    if (!m_device || m_revoked)
        return QStringLiteral("setup");
    if (!m_boot || !m_api)
        return QStringLiteral("noServer");
    if (!m_cashier)
        return QStringLiteral("login");
    return QStringLiteral("sale");
}

QString ApplicationRoot::cashierName() const
{
    return m_cashier ? m_cashier->value(QStringLiteral("name")).toString() : QString();
}

QString ApplicationRoot::shopName() const
{
    return m_boot ? m_boot->value(QStringLiteral("shop")).toObject().value(QStringLiteral("name")).toString()
                  : QString();
}

// A device "Till 1" at the point "Market" gives "Till 1 · Market"; without a point name the
// separator is left out too.
QString ApplicationRoot::tillLine() const
{
    if (!m_boot)
        return {};
    QString line = m_boot->value(QStringLiteral("device")).toObject().value(QStringLiteral("name")).toString();
    const QString pos
        = m_boot->value(QStringLiteral("pointOfSale")).toObject().value(QStringLiteral("name")).toString();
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
    // Anchored at the end: a server URL ending in "/api" or "/api/" loses that part, while one
    // ending in "/api/v2" stays whole.
    static const QRegularExpression apiSuffix(QStringLiteral("/api/?$"));
    QString base = m_device->serverUrl;
    return base.remove(apiSuffix);
}

// Set the members first, then call this. updateSchedules() comes last because it may start server
// calls, and these can lead back into changed() before it returns.
void ApplicationRoot::changed()
{
    // The sale screen's model exists before the screen shows and goes only after it has gone.
    if (m_cashier)
        updateSaleScreen();
    Q_EMIT stateChanged();
    if (!m_cashier)
        updateSaleScreen();
    updateSchedules();
}

QObject *ApplicationRoot::saleObject() const
{
    return m_sale;
}

// Passes the catalog's tiers first and the shop's second; before a bootstrap is known the second
// list is empty.
std::vector<PriceTier> ApplicationRoot::tiers() const
{
    const QJsonObject shop = m_boot ? m_boot->value(QStringLiteral("shop")).toObject() : QJsonObject();
    return sessionTiers(
        priceTiersFromJson(m_priceTiers), priceTiersFromJson(shop.value(QStringLiteral("priceTiers")).toArray()));
}

// Runs on every changed(), so an existing model gets only what differs from what it already holds.
// A new catalog does not pass through here: rebuildIndex() hands it over once the index is ready.
void ApplicationRoot::updateSaleScreen()
{
    if (!m_cashier) {
        if (m_sale) {
            // The model may still be in use further up the call stack, so it is deleted from the
            // event loop. m_sale is cleared before the signal, so a listener that asks
            // saleObject() gets null.
            m_sale->deleteLater();
            m_sale = nullptr;
            Q_EMIT saleChanged();
        }
        return;
    }
    const auto cards = [this] {
        std::vector<Card> list;
        list.reserve(static_cast<std::size_t>(m_cards.size()));
        for (const QJsonValue &card : m_cards)
            list.push_back(Card::fromJson(card.toObject()));
        return list;
    };
    if (!m_sale) {
        SaleSession session;
        session.cashier = *m_cashier;
        session.boot = m_boot.value_or(QJsonObject());
        // The index may still be in the making at this point; rebuildIndex() then supplies it
        // through setCatalog().
        session.index = m_index;
        session.tiers = tiers();
        session.quickSections = m_quickSections;
        session.cards = cards();
        session.clients = m_clients;
        session.demo = demo();
        session.touch = m_settings.touch;
        session.store = m_store;
        // A StoreError from onReceipt() passes through this callback, so the sale screen learns
        // that the receipt was not stored.
        session.storeReceipt = [this](const Receipt &receipt) { onReceipt(receipt); };
        m_cardsSeen = m_cards;
        m_sale = new SaleScreenModel(std::move(session), m_clock, m_language, this);
        m_sale->setTonePlayer(m_tones);
        Q_EMIT saleChanged();
        return;
    }
    if (m_sale->session().cashier != *m_cashier)
        m_sale->setCashier(*m_cashier);
    if (m_sale->session().clients != m_clients)
        m_sale->setClients(m_clients);
    // The session holds cards already converted to Card, so the raw JSON last handed over is kept
    // in m_cardsSeen for the comparison.
    if (m_cardsSeen != m_cards) {
        m_cardsSeen = m_cards;
        m_sale->setCards(cards());
    }
}

namespace {
BarcodeIndex indexFromJson(const QJsonArray &items)
{
    return buildBarcodeIndex(std::make_shared<const std::vector<CatalogItem>>(catalogItemsFromJson(items)));
}
} // namespace

QCoro::Task<void> ApplicationRoot::rebuildIndex()
{
    QPointer<ApplicationRoot> self(this);
    // Numbers this run. If a catalog from the cache starts run 1 and a server refresh starts run 2
    // before it ends, the result of run 1 is dropped below, whichever finishes first.
    const int generation = ++m_indexGeneration;
    // Mapping and indexing thousands of items takes longer than a frame: never on the event thread.
    // (The future is a named variable: g++ 12 mishandles temporaries inside a co_await expression.)
    QFuture<BarcodeIndex> job = QtConcurrent::run(indexFromJson, m_items);
    BarcodeIndex index = co_await job;
    if (!self || generation != m_indexGeneration)
        co_return;
    m_index = std::move(index);
    // Without a sale screen the index just waits in m_index for the next session.
    if (m_sale)
        m_sale->setCatalog(m_index, tiers(), m_quickSections);
    Q_EMIT indexReady();
}

// Needs an open store, since m_store is used without a check. An absent key and a damaged entry
// may look alike to the caller, so callers also test the type of what they get.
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

// A failed write is only logged: the caller's copy in memory stays in use, and the next start
// reads whatever the store held before.
void ApplicationRoot::storeKV(const QString &key, const QJsonValue &value)
{
    if (!m_store)
        return;
    try {
        m_store->setKV(key, value);
    } catch (const StoreError &error) {
        qCWarning(lcRoot) << "could not store" << key << ":" << error.message;
    }
}

void ApplicationRoot::recordSessionEvent(const QString &kind, const QJsonObject &cashier)
{
    if (!m_store)
        return;
    try {
        m_store->addSessionEvent(SessionEvent::make(kind, idOf(cashier), m_clock).toJson());
    } catch (const StoreError &error) {
        // The shift goes on; only its record on the server is missing.
        qCWarning(lcRoot) << "could not record the session event" << kind << ":" << error.message;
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

// Order matters: the store opens first, the cached entries fill the members next, and the device
// link comes last because setDevice() starts server calls. If opening fails, m_loading stays true
// and screen() keeps answering "boot".
void ApplicationRoot::start()
{
    const bool demoMode = m_modeFlag.isDemoMode();
    qCInfo(lcRoot) << "starting in" << (demoMode ? "demo" : "normal") << "mode";
    try {
        m_store = m_opener->open();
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

    readSyncErrors();
    const auto device = readCached(QStringLiteral("device"));
    const auto bootstrap = readCached(QStringLiteral("bootstrap"));
    const auto catalog = readCached(QStringLiteral("catalog"));
    const auto clients = readCached(QStringLiteral("clients"));
    const auto settings = readCached(QStringLiteral("settings"));
    const auto cashierList = readCached(QStringLiteral("cashierList"));
    const auto cards = readCached(QStringLiteral("cards"));

    if (cards && cards->isArray())
        m_cards = cards->toArray();
    if (cashierList && cashierList->isArray())
        m_cashierList = cashierList->toArray();

    std::optional<DeviceLink> link;
    if (device) {
        link = DeviceLink::fromStored(*device);
        // createDemoLink() stores the demo link without its token, so the constant is put back
        // here.
        if (link && link->isDemo())
            link->deviceToken = kDemoDeviceToken;
    }
    if (bootstrap && bootstrap->isObject())
        m_boot = bootstrap->toObject();
    if (catalog && catalog->isObject())
        applyCatalog(catalog->toObject(), catalog->toObject().value(QStringLiteral("at")).toString());
    if (clients && clients->isArray())
        m_clients = clients->toArray();
    if (settings && settings->isObject()) {
        m_settings = AppSettings::fromStored(settings->toObject());
        m_language.setCurrent(m_settings.lang);
        Q_EMIT settingsChanged();
    }

    // Has to precede setDevice(): the state it announces would otherwise still read as "boot".
    m_loading = false;
    if (!link && demoMode) {
        createDemoLink();
        return;
    }
    setDevice(link);
}

// Runs when demo mode starts without a stored link. Once the link is stored, later starts find it
// and skip this, so the opening cash count is not added again. If storing fails, the link still
// serves this session.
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

// Takes over the lists at once but leaves the index to a background run, so until indexReady the
// old index stays in use with the new items.
void ApplicationRoot::applyCatalog(const QJsonObject &catalog, const QString &at)
{
    m_items = catalog.value(QStringLiteral("items")).toArray();
    m_priceTiers = catalog.value(QStringLiteral("priceTiers")).toArray();
    m_quickSections = catalog.value(QStringLiteral("quickSections")).toArray();
    m_catalogUpdatedAt = at;
    rebuildIndex();
}

// Replaces the backend along with the link. Coroutines still waiting on the old backend hold their
// own reference to it, so dropping it here does not pull it from under them.
void ApplicationRoot::setDevice(std::optional<DeviceLink> device)
{
    m_device = std::move(device);
    m_api.reset();
    if (m_device && m_makeBackend)
        m_api = m_makeBackend(*m_device);
    qCInfo(lcRoot) << "device link:" << (m_device ? (m_device->isDemo() ? "demo" : "linked") : "none")
                   << "server object:" << (m_api ? "yes" : "none");
    // Raised even when no backend was made, so updateSchedules() sees the change and stops the
    // sync timer of the old one.
    ++m_apiGeneration;
    changed();
}

QCoro::Task<void> ApplicationRoot::askBootstrap()
{
    // The shared pointer keeps the backend alive during the wait. Afterwards this object may be
    // gone or linked elsewhere, and an answer from a former backend must not become the bootstrap
    // of the new link.
    QPointer<ApplicationRoot> self(this);
    std::shared_ptr<Backend> api = m_api;
    try {
        QJsonObject boot = co_await api->bootstrap();
        if (!self || api != m_api)
            co_return;
        m_boot = boot;
        m_online = true;
        storeKV(QStringLiteral("bootstrap"), boot);
        changed();
    } catch (const ApiError &error) {
        if (self && api == m_api)
            noteApiError(error);
    }
}

// A server that answers with an error still counts as online; only an unreachable one turns
// m_online off. A revoked device stays revoked, whatever later calls return, until onDone() links
// the till again.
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

// The cached cashiers are dropped with the old link: their keys contain its device token, so a new
// token could not find them. m_revoked is cleared before setDevice() announces the state.
void ApplicationRoot::onDone(const DeviceLink &link)
{
    storeKV(QStringLiteral("device"), link.toJson());
    deleteKV(QStringLiteral("bootstrap"));
    deleteKV(QStringLiteral("cashiers"));
    m_revoked = false;
    setDevice(link);
}

// Cashier and bootstrap are cleared before setDevice(), whose changed() then takes the sale screen
// down and ends the schedules.
void ApplicationRoot::onUnlink()
{
    deleteKV(QStringLiteral("device"));
    deleteKV(QStringLiteral("bootstrap"));
    deleteKV(QStringLiteral("cashiers"));
    m_cashier.reset();
    m_boot.reset();
    setDevice(std::nullopt);
}

void ApplicationRoot::onSaveSettings(const AppSettings &settings)
{
    m_settings = settings;
    m_language.setCurrent(settings.lang);
    storeKV(QStringLiteral("settings"), settings.toJson());
    Q_EMIT settingsChanged();
}

void ApplicationRoot::setLang(const QString &lang)
{
    AppSettings next = m_settings;
    next.lang = lang;
    onSaveSettings(next);
}

void ApplicationRoot::setCashier(const QJsonObject &cashier)
{
    m_cashier = cashier;
    qCInfo(lcRoot) << "cashier logged in:" << idOf(cashier);
    changed();
}

// The record is copied before the reset because the event and the signal still need it. The
// "close" event is stored before onSync(), so that pass can already find it, and the sale model
// still exists while cashierLoggedOut is handled.
void ApplicationRoot::onLogout()
{
    if (!m_cashier)
        return;
    const QJsonObject cashier = *m_cashier;
    m_cashier.reset();
    qCInfo(lcRoot) << "cashier logged out:" << idOf(cashier);
    recordSessionEvent(QStringLiteral("close"), cashier);
    Q_EMIT cashierLoggedOut(cashier);
    changed();
    onSync();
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
        storeKV(QStringLiteral("cashierList"), list);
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

// One pass at a time: a call during a running pass returns at once and its records wait for a
// later run. A StoreError leaves the report empty, so the counters stay as they were, but the busy
// mark is still cleared.
QCoro::Task<void> ApplicationRoot::onSync()
{
    if (m_syncBusy || !m_api || !m_store || !m_syncPass)
        co_return;
    QPointer<ApplicationRoot> self(this);
    std::shared_ptr<Backend> api = m_api;
    std::shared_ptr<LocalStore> store = m_store;
    m_syncBusy = true;
    std::optional<SyncReport> report;
    try {
        report = co_await m_syncPass(*api, *store);
    } catch (const StoreError &error) {
        qCWarning(lcRoot) << "sync pass stopped:" << error.message;
    }
    if (!self)
        co_return;
    m_syncBusy = false;
    if (!report)
        co_return;
    // Taken in order, so the last event that says anything about the connection decides: a success
    // followed by an unreachable server ends offline. An empty event stands for a call that
    // succeeded.
    for (const auto &event : report->events) {
        if (event)
            noteApiError(*event);
        else
            m_online = true;
    }
    // Replaces the running count that onReceipt() raises by one per sale.
    m_pendingCount = report->pendingCount;
    readSyncErrors();
    changed();
    if (report->hadPendingReceipts && api == m_api)
        refreshClientsAndCards();
}

void ApplicationRoot::readSyncErrors()
{
    try {
        const OutboxErrors errors = m_store->outboxErrors();
        m_syncErrorCount = errors.count;
        m_syncErrorMessage = errors.lastMessage;
    } catch (const StoreError &error) {
        qCWarning(lcRoot) << "refused records could not be counted:" << error.message;
    }
}

// Returns how many records were queued, not how many were sent: onSync() goes on by itself after
// this returns. A store failure gives 0.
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

// The receipt must be stored before anything else happens. Both the missing store and a failing
// putReceipt() throw to the caller, and then neither the pending count nor the cards have changed.
void ApplicationRoot::onReceipt(const Receipt &receipt)
{
    if (!m_store)
        throw StoreError { QStringLiteral("the local store is not open") };
    m_store->putReceipt(receipt.toJson());
    qCInfo(lcRoot) << "receipt" << receipt.receiptNo << "stored";
    ++m_pendingCount;
    if (receipt.card) {
        // The card list is brought up to date locally, without waiting for the server;
        // refreshClientsAndCards() replaces it with the server's list after the receipts have been
        // sent.
        m_cards = cardsAfterReceipt(m_cards, receipt);
        storeKV(QStringLiteral("cards"), m_cards);
    }
    changed();
    onSync();
}

void ApplicationRoot::refreshClientsAndCards()
{
    // Balances and debts changed by the sales just sent; failures are not worth a word.
    [](QPointer<ApplicationRoot> root, std::shared_ptr<Backend> api) -> QCoro::Task<void> {
        try {
            QJsonArray clients = co_await api->clients();
            if (!root)
                co_return;
            root->m_clients = clients;
            root->storeKV(QStringLiteral("clients"), clients);
        } catch (const ApiError &) {
        }
        try {
            QJsonArray cards = co_await api->cards();
            if (!root)
                co_return;
            root->m_cards = cards;
            root->storeKV(QStringLiteral("cards"), cards);
        } catch (const ApiError &) {
        }
        if (root)
            root->changed();
    }(this, m_api);
}

// Catalog and clients are taken over together or not at all. The bootstrap and the cards are
// extras whose failure changes nothing else. The first failure of the main pair is noted and then
// thrown to the caller.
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
                root->m_boot = boot;
                root->storeKV(QStringLiteral("bootstrap"), boot);
                root->changed();
            }
        } catch (const ApiError &) {
        }
    }(self, api);

    // QCoro tasks start when they are created, so both requests run side by side. Each is awaited
    // in its own try block, so a failed catalog does not leave the clients call unawaited.
    QCoro::Task<QJsonObject> catalogCall = api->catalog();
    QCoro::Task<QJsonArray> clientsCall = api->clients();
    QJsonObject catalog;
    QJsonArray clients;
    std::optional<ApiError> failure;
    try {
        catalog = co_await std::move(catalogCall);
    } catch (const ApiError &error) {
        failure = error;
    }
    try {
        clients = co_await std::move(clientsCall);
    } catch (const ApiError &error) {
        if (!failure)
            failure = error;
    }
    if (!self)
        co_return;
    if (failure) {
        noteApiError(*failure);
        // Lets onRefreshCatalog() pass the failure on; refreshQuietly() swallows it.
        throw *failure;
    }

    const QString at = m_clock.nowIso();
    applyCatalog(catalog, at);
    m_clients = clients;
    m_online = true;
    QJsonObject stored = catalog;
    // The time is stored inside the catalog object, where start() reads it back as the catalog's
    // date.
    stored.insert(QStringLiteral("at"), at);
    storeKV(QStringLiteral("catalog"), stored);
    storeKV(QStringLiteral("clients"), clients);
    qCInfo(lcRoot) << "reference data refreshed:" << m_items.size() << "items";
    changed();

    try {
        QJsonArray cards = co_await api->cards();
        if (self) {
            m_cards = cards;
            storeKV(QStringLiteral("cards"), cards);
            changed();
        }
    } catch (const ApiError &) {
    }
}

// Asks the server for the current cashier again. A good answer renews the rights both in memory
// and in the offline login cache; a clear refusal removes the cashier from both. Other errors,
// such as a lost connection, leave the cashier logged in.
QCoro::Task<void> ApplicationRoot::recheckCashier()
{
    QPointer<ApplicationRoot> self(this);
    std::shared_ptr<Backend> api = m_api;
    if (!api || !m_device || !m_cashier)
        co_return;
    // Remembered before the wait, because another cashier may have logged in by the time the
    // answer arrives.
    const QString id = idOf(*m_cashier);
    try {
        QJsonObject answer = co_await api->cashier(id);
        if (!self)
            co_return;
        m_online = true;
        if (m_cashier && idOf(*m_cashier) == idOf(answer))
            m_cashier = answer; // rights take effect at once
        if (auto cache = readCached(QStringLiteral("cashiers")); cache && cache->isObject()) {
            QJsonObject pins = cache->toObject();
            // The cache is keyed by hashes, so entries are matched by the id inside the record;
            // one cashier can have several.
            for (auto it = pins.begin(); it != pins.end(); ++it) {
                if (idOf(it.value()) == idOf(answer))
                    it.value() = answer;
            }
            storeKV(QStringLiteral("cashiers"), pins);
        }
        changed();
    } catch (const ApiError &error) {
        if (!self)
            co_return;
        noteApiError(error);
        static const QRegularExpression notFound(
            QStringLiteral("cashier not found"), QRegularExpression::CaseInsensitiveOption);
        // A 404 alone is not enough, since it may concern something other than the cashier; the
        // message has to say so. A 500 or a 404 with another text ends here without a logout.
        const bool gone = error.status == 403 || (error.status == 404 && notFound.match(error.message).hasMatch());
        if (!gone)
            co_return;
        if (auto cache = readCached(QStringLiteral("cashiers")); cache && cache->isObject()) {
            QJsonObject pins = cache->toObject();
            // erase() already returns the next entry, so the loop header has no step of its own.
            for (auto it = pins.begin(); it != pins.end();)
                it = idOf(it.value()) == id ? pins.erase(it) : std::next(it);
            storeKV(QStringLiteral("cashiers"), pins);
        }
        qCWarning(lcRoot) << "cashier" << id << "lost access to the till; back to the login screen";
        if (m_cashier && idOf(*m_cashier) == id)
            m_cashier.reset();
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("cashierChanged"));
        changed();
    }
}

QCoro::Task<void> ApplicationRoot::onRefreshCatalog()
{
    QPointer<ApplicationRoot> self(this);
    // A failed refresh throws from here, so the cashier check does not follow it.
    co_await refreshReferenceData();
    if (self)
        co_await recheckCashier();
}

namespace {
// Runs a refresh whose failure the schedule does not care about (it was already noted).
QCoro::Task<void> refreshQuietly(QPointer<ApplicationRoot> root)
{
    // refreshReferenceData() has passed the error to noteApiError() before throwing, so the online
    // state is already right when it is dropped here.
    try {
        if (root)
            co_await root->refreshReferenceData();
    } catch (const ApiError &) {
    }
}
} // namespace

// The hash covers "token:cashierId:pin", so a cached login is found only with the same till link,
// cashier and PIN. Changing this layout makes existing cache entries unreachable.
QString ApplicationRoot::pinKey(const QString &deviceToken, const QString &cashierId, const QString &pin)
{
    const QByteArray text = (deviceToken + QLatin1Char(':') + cashierId + QLatin1Char(':') + pin).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

namespace {
QString t(const Language &language, const char *key)
{
    return Translator::t(language.lang(), QString::fromLatin1(key));
}

// Missing fields read as false, so a record without permissions gets no access.
bool mayUseDrawer(const QJsonObject &cashier)
{
    return cashier.value(QStringLiteral("isOwner")).toBool()
        || cashier.value(QStringLiteral("permissions")).toObject().value(QStringLiteral("posCashDrawer")).toBool();
}
} // namespace

// Returns an empty text on success and a message for the login screen otherwise. The server is
// asked first; the cache decides only when it cannot be reached. Other refusals are reported even
// if the PIN is cached.
QCoro::Task<QString> ApplicationRoot::onPin(QString cashierId, QString pin)
{
    QPointer<ApplicationRoot> self(this);
    std::shared_ptr<Backend> api = m_api;
    if (!api || !m_device)
        co_return t(m_language, "notConfigured");
    // Made before the wait, since the device link can change while the server is answering.
    const QString key = pinKey(m_device->deviceToken, cashierId, pin);
    QJsonObject cache;
    if (auto stored = readCached(QStringLiteral("cashiers")); stored && stored->isObject())
        cache = stored->toObject();
    try {
        QJsonObject cashier = co_await api->login(cashierId, pin);
        if (!self)
            co_return QString();
        m_online = true;
        cache.insert(key, cashier);
        storeKV(QStringLiteral("cashiers"), cache);
        // setCashier() builds the sale screen, so it exists when cashierLoggedIn is emitted. The
        // "open" event is stored before onSync() so that the pass can include it.
        setCashier(cashier);
        recordSessionEvent(QStringLiteral("open"), cashier);
        Q_EMIT cashierLoggedIn(cashier);
        onSync();
        co_return QString();
    } catch (const ApiError &error) {
        if (!self)
            co_return QString();
        noteApiError(error);
        if (error.unreachable()) {
            // Offline, a PIN works only if an earlier online login with it was cached on this
            // till.
            if (!cache.contains(key))
                co_return t(m_language, "offlinePinUnknown");
            const QJsonObject cashier = cache.value(key).toObject();
            setCashier(cashier);
            recordSessionEvent(QStringLiteral("open"), cashier);
            Q_EMIT cashierLoggedIn(cashier);
            Q_EMIT toast(QStringLiteral("info"), QStringLiteral("offlineMode"));
            co_return QString();
        }
        if (error.status == 403)
            co_return t(m_language, "noPosAccess");
        if (error.status == 401) {
            // This PIN no longer works: it must not work offline either.
            if (cache.contains(key)) {
                cache.remove(key);
                storeKV(QStringLiteral("cashiers"), cache);
            }
            co_return t(m_language, "wrongPin");
        }
        co_return error.message;
    }
}

// Checks a PIN for drawer access without changing who is logged in. Gives the cashier record if
// the rights suffice and a message otherwise. Successful logins are cached even when the drawer is
// refused, so the same answer can be given offline.
QCoro::Task<std::variant<QJsonObject, QString>> ApplicationRoot::verifyAdmin(QString pin)
{
    QPointer<ApplicationRoot> self(this);
    std::shared_ptr<Backend> api = m_api;
    if (!api || !m_device)
        co_return t(m_language, "notConfigured");
    const QString token = m_device->deviceToken;
    QJsonObject cache;
    if (auto stored = readCached(QStringLiteral("cashiers")); stored && stored->isObject())
        cache = stored->toObject();
    try {
        QJsonObject cashier = co_await api->login(QString(), pin);
        if (!self)
            co_return QString();
        m_online = true;
        // The request carried no cashier id, so the key is built from the id in the answer.
        cache.insert(pinKey(token, idOf(cashier), pin), cashier);
        storeKV(QStringLiteral("cashiers"), cache);
        changed();
        if (mayUseDrawer(cashier))
            co_return cashier;
        co_return t(m_language, "drawerNoAccess");
    } catch (const ApiError &error) {
        if (!self)
            co_return QString();
        noteApiError(error);
        if (error.unreachable()) {
            // Offline there is only a PIN, so each cached cashier's id is tried with it. With A
            // and B cached and B's PIN typed, the key for A is not found, while the key for B
            // leads to B's record.
            for (auto it = cache.begin(); it != cache.end(); ++it) {
                const QString id = idOf(it.value());
                const auto match = cache.constFind(pinKey(token, id, pin));
                if (match != cache.constEnd() && idOf(match.value()) == id) {
                    const QJsonObject cashier = match.value().toObject();
                    if (mayUseDrawer(cashier))
                        co_return cashier;
                    co_return t(m_language, "drawerNoAccess");
                }
            }
            co_return t(m_language, "offlinePinUnknown");
        }
        if (error.status == 403)
            co_return t(m_language, "drawerNoAccess");
        if (error.status == 401)
            co_return t(m_language, "wrongPin");
        co_return error.message;
    }
}

// Sends the setup form and links the till on success. m_linkBusy ignores a second submit while the
// first is waiting. A failure leaves the current link alone and only sets m_linkError.
QCoro::Task<void> ApplicationRoot::linkDevice(QString login, QString password, QString tillName)
{
    if (m_linkBusy)
        co_return;
    // Login and till name are trimmed, but the password is taken as typed, since spaces can be
    // part of it.
    if (login.trimmed().isEmpty() || password.isEmpty() || tillName.trimmed().isEmpty()) {
        m_linkError = t(m_language, "fillAllFields");
        Q_EMIT stateChanged();
        co_return;
    }
    if (!m_deviceLinking)
        co_return;
    QPointer<ApplicationRoot> self(this);
    m_linkBusy = true;
    m_linkError.clear();
    Q_EMIT stateChanged();
    std::optional<DeviceLink> link;
    QString failure;
    try {
        link = co_await m_deviceLinking(login.trimmed(), password, tillName.trimmed());
    } catch (const ApiError &error) {
        failure = error.status == 401 ? t(m_language, "wrongLogin")
            : error.status == 403     ? t(m_language, "linkForbidden")
                                      : error.message;
    }
    if (!self)
        co_return;
    m_linkBusy = false;
    m_linkError = failure;
    if (link) {
        qCInfo(lcRoot) << "the till is linked to" << QUrl(link->serverUrl).host();
        // onDone() announces the state through changed(); the failure branch has to emit it
        // itself.
        onDone(*link);
    } else {
        qCWarning(lcRoot) << "linking failed:" << failure;
        Q_EMIT stateChanged();
    }
}

void ApplicationRoot::submitLink(const QString &login, const QString &password, const QString &tillName)
{
    linkDevice(login, password, tillName);
}

void ApplicationRoot::submitPin(const QString &cashierId, const QString &pin)
{
    // Starts the check without blocking the caller; the outcome arrives as pinChecked, with an
    // empty text for success. The arguments are parameters so that they outlive the lambda.
    [](QPointer<ApplicationRoot> root, QString id, QString pin) -> QCoro::Task<void> {
        const QString message = co_await root->onPin(id, pin);
        if (root)
            Q_EMIT root->pinChecked(message);
    }(this, cashierId, pin);
}

// Compares the present state with what the last call saw. On a login with the same backend, the
// refresh and recheck timers start and run once while the sync timer goes on. On logout both stop
// and the cashier list is fetched again.
void ApplicationRoot::updateSchedules()
{
    // Each schedule starts with one immediate run and stops when its condition ends. State is settled
    // before any call, since a call may come straight back here.
    const bool apiChanged = m_apiGeneration != m_scheduledGeneration;
    m_scheduledGeneration = m_apiGeneration;
    const bool withoutCashier = !m_cashier;
    // True just for the call that first sees the cashier gone. The new value is saved right away,
    // so a nested call does not fetch the list a second time.
    const bool cashierLeft = withoutCashier && !m_wasWithoutCashier;
    m_wasWithoutCashier = withoutCashier;
    const bool loggedIn = !withoutCashier && m_api;
    const bool startLoggedIn = loggedIn && !m_refreshTimer;

    // A new backend gets a fresh sync timer. The other two timers may stay, because their
    // callbacks read m_api anew on each run.
    if (apiChanged)
        m_syncTimer.reset();
    const bool startSync = m_api && !m_syncTimer;
    if (startSync)
        m_syncTimer = m_clock.start(kSyncPeriodMs, true, [this] { onSync(); });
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

// Gives 0 when the count is not available, so a store that cannot be read does not stop the window
// from closing.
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

// With two held sales the first attempt sets the warning to 2 and refuses; after quitApplication()
// the next attempt passes without counting again.
bool ApplicationRoot::allowClose()
{
    if (m_exitConfirmed)
        return true;
    const int held = countHeld();
    if (held == 0)
        return true;
    m_closeWarning = held;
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
    // Set before the signal, since handling quitRequested may close the window and so ask
    // allowClose().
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

// The database is chosen in the constructor, so a new mode takes effect only with the restart
// requested here, and the flag is written first.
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
