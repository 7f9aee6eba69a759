#pragma once

// Demo mode's aids on the sale screen: the demo cards and clients to try, and filling or emptying
// the cart with a press. Empty outside demo mode.

#include "core/records/card.h"

#include <QJsonArray>
#include <QObject>
#include <QVariantList>
#include <functional>
#include <random>
#include <vector>

namespace kassa {

class CartModel;
struct CatalogItem;
class CatalogItems;

class DemoAids : public QObject {
    Q_OBJECT
    // {code, kind, percent, holder} of each demo card, {name, phone} of each demo client.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(QVariantList clients READ clients NOTIFY changed)

public:
    // add puts an item into the cart at the active tier's price.
    using AddItem = std::function<void(const CatalogItem &item, double qty)>;

    DemoAids(bool demo, CartModel &cart, AddItem add, QObject *parent = nullptr);

    // The items to fill from (they outlive the next fill or setItems).
    void setItems(const CatalogItems *items) { m_items = items; }
    void setCards(std::vector<Card> cards);
    void setClients(QJsonArray clients);
    // Fill draws from this generator; tests seed it.
    void seed(unsigned seed) { m_random.seed(seed); }

    [[nodiscard]] QVariantList cards() const;
    [[nodiscard]] QVariantList clients() const;

    // Up to 50 priced items not yet in the cart, each with a plausible quantity.
    Q_INVOKABLE void fill();
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void changed();

private:
    bool m_demo;
    CartModel &m_cart;
    AddItem m_add;
    const CatalogItems *m_items = nullptr;
    std::vector<Card> m_cards;
    QJsonArray m_clients;
    std::mt19937 m_random { std::random_device {}() };
};

} // namespace kassa
