#include "sale/demoaids.h"

#include "sale/cartmodel.h"
#include "sale/demofill.h"

namespace kassa {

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
        out.append(QVariantMap { { QStringLiteral("name"), client[QLatin1String("name")].toString() },
            { QStringLiteral("phone"), client[QLatin1String("phone")].toString() } });
    }
    return out;
}

void DemoAids::fill()
{
    if (!m_items)
        return;
    QSet<QString> inCart;
    for (const CartLine &line : m_cart.lines())
        inCart.insert(line.itemId);
    for (const auto &[item, qty] : demoPicks(*m_items, inCart, m_random))
        m_add(*item, qty);
}

void DemoAids::clear()
{
    m_cart.clear();
}

} // namespace kassa
