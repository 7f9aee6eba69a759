#pragma once

// The shop's reference data as the till holds it between refreshes: the catalog with its index, its
// price tiers and quick sections, the clients and the customer cards. Each is cached in the store: read
// back at start (the catalog parsed and indexed on a worker, so the login screen never waits), replaced
// by a refresh, and every change announced.

#include "app/catalogloader.h"
#include "catalog/barcodeindex.h"
#include "catalog/pricetiers.h"
#include "core/records/card.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace kassa {

class Backend;
class Clock;
class LocalStore;
struct Receipt;

class ReferenceData : public QObject {
    Q_OBJECT

public:
    explicit ReferenceData(Clock &clock, QObject *parent = nullptr);

    // A store was opened: its cached clients and cards now, its catalog once indexed (indexReady).
    void loadCached(std::shared_ptr<LocalStore> store);

    // Downloads the catalog and the clients: both or neither is applied, the catalog read, stored and
    // indexed on a worker; throws the server's ApiError (unexpectedAnswer when the catalog is no object).
    QCoro::Task<void> refresh(std::shared_ptr<Backend> api);
    // The cards alone; a failure is not worth a word.
    QCoro::Task<void> refreshCards(std::shared_ptr<Backend> api);
    // Balances and debts changed by sales just sent; failures are ignored.
    QCoro::Task<void> refreshClientsAndCards(std::shared_ptr<Backend> api);
    // A stored receipt with a card: its balance and dates follow at once, before the server's word.
    void noteReceipt(const Receipt &receipt);

    [[nodiscard]] int itemCount() const { return m_itemCount; }
    [[nodiscard]] const QJsonArray &priceTiers() const { return m_priceTiers; }
    [[nodiscard]] const QJsonArray &quickSections() const { return m_quickSections; }
    [[nodiscard]] QString catalogUpdatedAt() const { return m_catalogUpdatedAt; }
    // The index of the current catalog; built on a worker thread after every catalog change.
    [[nodiscard]] const BarcodeIndex &index() const { return m_index; }
    [[nodiscard]] const QJsonArray &clients() const { return m_clients; }
    [[nodiscard]] const QJsonArray &cards() const { return m_cards; }
    [[nodiscard]] std::vector<Card> cardList() const;
    // The catalog's tiers with the shop's own (from the bootstrap) as the session uses them.
    [[nodiscard]] std::vector<PriceTier> tiers(const QJsonArray &shopPriceTiers) const;

Q_SIGNALS:
    // The catalog index was rebuilt.
    void indexReady();
    // The clients or the cards were replaced.
    void changed();

private:
    QCoro::Task<void> loadCachedCatalog();
    void apply(LoadedCatalog catalog);

    Clock &m_clock;
    std::shared_ptr<LocalStore> m_store;
    int m_itemCount = 0;
    QJsonArray m_priceTiers;
    QJsonArray m_quickSections;
    QString m_catalogUpdatedAt;
    BarcodeIndex m_index;
    int m_indexGeneration = 0;
    QJsonArray m_clients;
    QJsonArray m_cards;
};

} // namespace kassa
