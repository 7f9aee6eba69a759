/*
 * Holds the till's clients, cards, price tiers and catalog index, filled first from the local
 * store and later from the server. Fetched clients and cards are written back to the store's
 * cache, while the catalog is prepared on a worker and put in place by apply(). Each catalog job
 * takes a new m_indexGeneration, and a result whose number is no longer current is dropped. The
 * coroutines check a QPointer after waiting, because this object may be gone by then.
 */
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

ReferenceData::ReferenceData(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

// Needs a non-null store, since both the reads here and the catalog job use it unchecked.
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
    // Not waited for: cards and clients are ready on return, the catalog only when indexReady is
    // sent. It also raises the generation, so a catalog job still running for the previous store
    // is discarded.
    loadCachedCatalog();
}

std::vector<Card> ReferenceData::cardList() const
{
    std::vector<Card> list;
    list.reserve(static_cast<std::size_t>(m_cards.size()));
    // An element that is not an object is not skipped; it is read as an empty object, so the list
    // keeps the array's length.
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
    // Both calls start before either is awaited, so the two requests overlap.
    QCoro::Task<QByteArray> catalogCall = api->catalogText();
    QCoro::Task<QJsonArray> clientsCall = api->clients();
    QByteArray catalog;
    QJsonArray clients;
    std::optional<ApiError> failure;
    try {
        catalog = co_await std::move(catalogCall);
    } catch (const ApiError &error) {
        failure = error;
    }
    // Awaited even when the catalog failed, but the first error wins: with 500 for the catalog and
    // 401 for the clients, the 500 is thrown.
    try {
        clients = co_await std::move(clientsCall);
    } catch (const ApiError &error) {
        if (!failure)
            failure = error;
    }
    if (!self)
        co_return;
    // Thrown before any member is touched, so the earlier data stays in use.
    if (failure)
        throw *failure;

    // Reading, storing and indexing a large catalog takes seconds: all of it on a worker.
    // (A named future: g++ 12 mishandles temporaries inside a co_await expression.)
    const int generation = ++m_indexGeneration;
    // The worker gets only values: the text, the time and the store's path, which is empty without
    // a store. It never touches this object's members.
    QFuture<std::optional<LoadedCatalog>> job = QtConcurrent::run(
        prepareRefreshedCatalog, std::move(catalog), m_clock.nowIso(), m_store ? m_store->path() : QString());
    std::optional<LoadedCatalog> loaded = co_await job;
    // For example, this refresh took 2 and loadCached() then took 3: 2 no longer matches, so
    // neither its catalog nor its clients are applied.
    if (!self || generation != m_indexGeneration)
        co_return; // another store or catalog came meanwhile: this answer is not for it
    // The request itself succeeded but its text gave no catalog, hence an error with status 200.
    // The clients fetched with it are not taken either.
    if (!loaded)
        throw unexpectedAnswer(200);
    apply(std::move(*loaded));
    m_clients = clients;
    cacheKV(m_store.get(), QStringLiteral("clients"), clients);
    qCInfo(lcRoot) << "reference data refreshed:" << m_itemCount << "items";
    Q_EMIT changed();
}

QCoro::Task<void> ReferenceData::refreshCards(std::shared_ptr<Backend> api)
{
    QPointer<ReferenceData> self(this);
    try {
        // On an ApiError the old cards stay and changed() is not sent.
        QJsonArray cards = co_await api->cards();
        if (self) {
            m_cards = cards;
            cacheKV(m_store.get(), QStringLiteral("cards"), cards);
            Q_EMIT changed();
        }
    } catch (const ApiError &) {
    }
}

// Unlike refresh(), this asks one after the other and swallows each ApiError, so failing clients
// do not stop the cards from being fetched.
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
    // Sent even when one or both requests failed.
    if (self)
        Q_EMIT changed();
}

void ReferenceData::noteReceipt(const Receipt &receipt)
{
    if (!receipt.card)
        return;
    // Brings the cards up to date from the receipt without asking the server; the next successful
    // fetch replaces the whole list.
    m_cards = cardsAfterReceipt(m_cards, receipt);
    cacheKV(m_store.get(), QStringLiteral("cards"), m_cards);
    Q_EMIT changed();
}

// The worker runs the free function of the same name, which needs the kassa:: prefix because this
// member hides it.
QCoro::Task<void> ReferenceData::loadCachedCatalog()
{
    QPointer<ReferenceData> self(this);
    const int generation = ++m_indexGeneration;
    // (A named future: g++ 12 mishandles temporaries inside a co_await expression.)
    QFuture<std::optional<LoadedCatalog>> job = QtConcurrent::run(kassa::loadCachedCatalog, m_store->path());
    std::optional<LoadedCatalog> loaded = co_await job;
    // With no usable cached catalog the current index stays and indexReady is not sent.
    if (!self || generation != m_indexGeneration || !loaded)
        co_return;
    apply(std::move(*loaded));
}

void ReferenceData::apply(LoadedCatalog catalog)
{
    m_itemCount = catalog.itemCount;
    m_priceTiers = std::move(catalog.priceTiers);
    m_quickSections = std::move(catalog.quickSections);
    m_catalogUpdatedAt = std::move(catalog.at);
    // The exchange puts the new index in place and hands over the old one in a single step.
    releaseInBackground(std::exchange(m_index, std::move(catalog.index)));
    // Sent last, so that listeners find the tiers, quick sections and index of the same catalog.
    Q_EMIT indexReady();
}

} // namespace kassa
