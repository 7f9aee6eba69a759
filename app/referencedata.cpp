#include "app/referencedata.h"

#include "app/cachedkv.h"
#include "app/catalogloader.h"
#include "catalog/catalogitem.h"
#include "core/log/log.h"
#include "core/records/receipt.h"
#include "core/server/backend.h"
#include "core/store/localstore.h"
#include "core/time/clock.h"
#include "sale/receiptcards.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>
#include <qcoro/qcorofuture.h>

namespace kassa {

namespace {

BarcodeIndex indexFromJson(const QJsonArray &items)
{
    return buildBarcodeIndex(std::make_shared<const std::vector<CatalogItem>>(catalogItemsFromJson(items)));
}

} // namespace

ReferenceData::ReferenceData(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

void ReferenceData::loadCached(std::shared_ptr<LocalStore> store)
{
    m_store = std::move(store);
    const auto read = [this](const QString &key) -> QJsonArray {
        try {
            const std::optional<QJsonValue> value = m_store->getKV(key);
            return value && value->isArray() ? value->toArray() : QJsonArray();
        } catch (const StoreError &error) {
            // One damaged entry must not keep the till from starting: it reads as absent.
            qCWarning(lcRoot) << "cached" << key << "is unreadable and treated as absent:" << error.message;
            return {};
        }
    };
    m_cards = read(QStringLiteral("cards"));
    m_clients = read(QStringLiteral("clients"));
    loadCachedCatalog();
}

std::vector<Card> ReferenceData::cardList() const
{
    std::vector<Card> list;
    list.reserve(static_cast<std::size_t>(m_cards.size()));
    for (const QJsonValue &card : m_cards)
        list.push_back(Card::fromJson(card.toObject()));
    return list;
}

std::vector<PriceTier> ReferenceData::tiers(const QJsonArray &shopPriceTiers) const
{
    return sessionTiers(priceTiersFromJson(m_priceTiers), priceTiersFromJson(shopPriceTiers));
}

QCoro::Task<void> ReferenceData::refresh(std::shared_ptr<Backend> api)
{
    QPointer<ReferenceData> self(this);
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
    if (failure)
        throw *failure;

    const QString at = m_clock.nowIso();
    applyCatalog(catalog, at);
    m_clients = clients;
    cacheKV(m_store.get(), QStringLiteral("clients"), clients);
    qCInfo(lcRoot) << "reference data refreshed:" << m_itemCount << "items";
    Q_EMIT changed();
}

QCoro::Task<void> ReferenceData::refreshCards(std::shared_ptr<Backend> api)
{
    QPointer<ReferenceData> self(this);
    try {
        QJsonArray cards = co_await api->cards();
        if (self) {
            m_cards = cards;
            cacheKV(m_store.get(), QStringLiteral("cards"), cards);
            Q_EMIT changed();
        }
    } catch (const ApiError &) {
    }
}

QCoro::Task<void> ReferenceData::refreshClientsAndCards(std::shared_ptr<Backend> api)
{
    QPointer<ReferenceData> self(this);
    try {
        QJsonArray clients = co_await api->clients();
        if (!self)
            co_return;
        m_clients = clients;
        cacheKV(m_store.get(), QStringLiteral("clients"), clients);
    } catch (const ApiError &) {
    }
    try {
        QJsonArray cards = co_await api->cards();
        if (!self)
            co_return;
        m_cards = cards;
        cacheKV(m_store.get(), QStringLiteral("cards"), cards);
    } catch (const ApiError &) {
    }
    if (self)
        Q_EMIT changed();
}

void ReferenceData::applyCatalog(const QJsonObject &catalog, const QString &at)
{
    // The items live once, as the index's records; the JSON list only feeds the rebuild.
    const QJsonArray items = catalog.value(QStringLiteral("items")).toArray();
    m_itemCount = static_cast<int>(items.size());
    m_priceTiers = catalog.value(QStringLiteral("priceTiers")).toArray();
    m_quickSections = catalog.value(QStringLiteral("quickSections")).toArray();
    m_catalogUpdatedAt = at;
    QJsonObject stored = catalog;
    stored.insert(QStringLiteral("at"), at);
    cacheKV(m_store.get(), QStringLiteral("catalog"), stored);
    rebuildIndex(items);
}

void ReferenceData::noteReceipt(const Receipt &receipt)
{
    if (!receipt.card)
        return;
    m_cards = cardsAfterReceipt(m_cards, receipt);
    cacheKV(m_store.get(), QStringLiteral("cards"), m_cards);
    Q_EMIT changed();
}

QCoro::Task<void> ReferenceData::rebuildIndex(QJsonArray items)
{
    QPointer<ReferenceData> self(this);
    const int generation = ++m_indexGeneration;
    // Mapping and indexing thousands of items takes longer than a frame: never on the event thread.
    // (The future is a named variable: g++ 12 mishandles temporaries inside a co_await expression.)
    QFuture<BarcodeIndex> job = QtConcurrent::run(indexFromJson, std::move(items));
    BarcodeIndex index = co_await job;
    if (!self || generation != m_indexGeneration)
        co_return;
    m_index = std::move(index);
    Q_EMIT indexReady();
}

QCoro::Task<void> ReferenceData::loadCachedCatalog()
{
    QPointer<ReferenceData> self(this);
    const int generation = ++m_indexGeneration;
    // (A named future: g++ 12 mishandles temporaries inside a co_await expression.)
    QFuture<std::optional<LoadedCatalog>> job = QtConcurrent::run(kassa::loadCachedCatalog, m_store->path());
    std::optional<LoadedCatalog> loaded = co_await job;
    if (!self || generation != m_indexGeneration || !loaded)
        co_return;
    m_itemCount = loaded->itemCount;
    m_priceTiers = std::move(loaded->priceTiers);
    m_quickSections = std::move(loaded->quickSections);
    m_catalogUpdatedAt = std::move(loaded->at);
    m_index = std::move(loaded->index);
    Q_EMIT indexReady();
}

} // namespace kassa
