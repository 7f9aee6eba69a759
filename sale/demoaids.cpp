/*
 * Supplies the demo cards and clients as lists of maps and fills the cart with random goods.
 * Filling reads the cart to learn which items to leave out, draws from the rest and passes each
 * pick to the add callback, so pricing and merging stay outside this class. Both lists share the
 * changed() signal, so replacing one makes bindings read both again.
 */
#include "sale/demoaids.h"

#include "catalog/barcodeindex.h"
#include "catalog/catalogitem.h"
#include "core/money/money.h"
#include "sale/cartmodel.h"

#include <algorithm>

namespace kassa {

namespace {

// Up to 50 priced items not yet in the cart, each with a plausible quantity (a weight for weighed
// goods).
std::vector<std::pair<CatalogItem, double>> demoPicks(
    const CatalogItems &items, const QSet<QString> &inCart, std::mt19937 &random)
{
    std::vector<uint32_t> eligible;
    for (uint32_t row = 0; row < items.size(); ++row) {
        if (items.priced(row) && !inCart.contains(items.id(row)))
            eligible.push_back(row);
    }
    const std::size_t wanted = std::min<std::size_t>(50, eligible.size());
    // With nothing eligible, size() - 1 would wrap round to a huge number, so the upper bound
    // becomes 0; the loop below then does not run.
    std::uniform_int_distribution<std::size_t> pick(0, eligible.empty() ? 0 : eligible.size() - 1);
    std::uniform_real_distribution<double> weight(0, 2.5);
    std::uniform_int_distribution<int> pieces(0, 4);
    QSet<uint32_t> drawn;
    std::vector<std::pair<CatalogItem, double>> picks;
    // Repeated draws are skipped. The loop ends because wanted is never above the number of
    // eligible rows.
    while (picks.size() < wanted) {
        const uint32_t row = eligible[pick(random)];
        if (drawn.contains(row))
            continue;
        drawn.insert(row);
        CatalogItem item = items.at(row);
        // Weighed goods get 0.2 to 2.7, rounded by roundMoney(); others get 1 to 5 whole units.
        const double qty = isWeightUnit(item.unit) ? roundMoney(0.2 + weight(random)) : 1 + pieces(random);
        picks.emplace_back(std::move(item), qty);
    }
    return picks;
}

} // namespace

DemoAids::DemoAids(bool demo, CartModel &cart, AddItem add, QObject *parent)
    : QObject(parent)
    , m_demo(demo)
    , m_cart(cart)
    , m_add(std::move(add))
{
}

void DemoAids::setCards(std::vector<Card> cards)
{
    m_cards = std::move(cards);
    Q_EMIT changed();
}

void DemoAids::setClients(QJsonArray clients)
{
    m_clients = std::move(clients);
    Q_EMIT changed();
}

QVariantList DemoAids::cards() const
{
    QVariantList out;
    // The cards are stored in either mode but shown only in demo mode.
    if (!m_demo)
        return out;
    for (const Card &card : m_cards) {
        out.append(QVariantMap { { QStringLiteral("code"), card.code }, { QStringLiteral("kind"), card.kind },
            { QStringLiteral("percent"), card.percentValue() }, { QStringLiteral("holder"), card.holder } });
    }
    return out;
}

QVariantList DemoAids::clients() const
{
    QVariantList out;
    if (!m_demo)
        return out;
    for (const QJsonValue &client : m_clients) {
        // A missing or non-text field becomes an empty string.
        out.append(QVariantMap { { QStringLiteral("name"), client[QLatin1String("name")].toString() },
            { QStringLiteral("phone"), client[QLatin1String("phone")].toString() } });
    }
    return out;
}

void DemoAids::fill()
{
    if (!m_items)
        return;
    // The ids are gathered and the picks drawn before the first m_add() call, so the cart's lines
    // are not being walked while they change. Without setItems() there is nothing to draw from.
    QSet<QString> inCart;
    for (const CartLine &line : m_cart.lines())
        inCart.insert(line.itemId);
    for (const auto &[item, qty] : demoPicks(*m_items, inCart, m_random))
        m_add(item, qty);
}

void DemoAids::clear()
{
    m_cart.clear();
}

} // namespace kassa
