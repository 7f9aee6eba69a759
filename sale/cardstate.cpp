/*
 * Works out what a customer pays from the cart's subtotal, the applied card and the bonus switch,
 * and tells the card bar when that changes. Cart totals, cards and the switch are kept as plain
 * state, and a change to them ends in update(), which recomputes the amounts and emits the one
 * changed() signal. The cart pushes its totals in through the connections made by setCart, while
 * scanned cards enter through applyCard.
 */
#include "sale/cardstate.h"

#include "core/money/money.h"
#include "core/time/clock.h"
#include "sale/cartmodel.h"

#include <algorithm>

namespace kassa {

// Each amount builds on the rounded one before it, so the order of steps matters. With a subtotal
// of 200, a 10 % cashback card holding 50 and the switch on, 50 is spent, 150 is to pay and 15 is
// earned.
SaleAmounts SaleAmounts::compute(double subtotal, const Card *card, bool useBonus)
{
    SaleAmounts amounts;
    amounts.subtotal = roundMoney(subtotal);
    // A mistyped card (150 %, −5 %) must not make the amount to pay negative or larger than the goods.
    const double percent = card ? std::clamp(card->percentValue(), 0.0, 100.0) : 0;
    if (card && card->isDiscount())
        amounts.discount = roundMoney(amounts.subtotal * percent / 100);
    amounts.afterDiscount = roundMoney(amounts.subtotal - amounts.discount);
    // A negative balance counts as 0, and the bonus is capped at the amount due, so a balance of
    // 300 against 200 spends 200 and leaves 0 to pay.
    if (card && card->isCashback() && useBonus)
        amounts.bonusSpent = roundMoney(std::min(std::max(card->balance, 0.0), amounts.afterDiscount));
    amounts.toPay = roundMoney(amounts.afterDiscount - amounts.bonusSpent);
    // No bonus is earned on the part paid with bonus.
    if (card && card->isCashback())
        amounts.bonusAccrued = roundMoney(amounts.toPay * percent / 100);
    return amounts;
}

QVariantMap CardOutcome::toVariantMap() const
{
    return { { QStringLiteral("accepted"), accepted }, { QStringLiteral("sound"), sound },
        { QStringLiteral("toastKind"), toastKind }, { QStringLiteral("toastKey"), toastKey },
        { QStringLiteral("toastParams"), toastParams } };
}

QJsonObject Seller::toJson() const
{
    return { { QLatin1String("_id"), id }, { QLatin1String("name"), name } };
}

CardState::CardState(const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

void CardState::setCart(const CartModel *cart)
{
    // The old cart must be cut off first, or its signals would go on triggering reads of the new
    // one.
    if (m_cart)
        disconnect(m_cart, nullptr, this, nullptr);
    m_cart = cart;
    if (!cart) {
        setCartTotals(0, false);
        return;
    }
    const auto follow = [this] { setCartTotals(m_cart->subtotal(), m_cart->count() > 0); };
    connect(cart, &CartModel::subtotalChanged, this, follow);
    connect(cart, &CartModel::countChanged, this, follow);
    // By the time destroyed() arrives the CartModel part is already gone, so the totals are set to
    // zero here rather than read from it.
    connect(cart, &QObject::destroyed, this, [this] {
        m_cart = nullptr;
        setCartTotals(0, false);
    });
    follow();
}

void CardState::setCartTotals(double subtotal, bool hasLines)
{
    // The cart can send countChanged and subtotalChanged for one edit; the call that brings
    // nothing new stops here without a signal.
    if (subtotal == m_subtotal && hasLines == m_hasLines)
        return;
    m_subtotal = subtotal;
    m_hasLines = hasLines;
    update();
}

// The index stores positions in m_cards, so both are replaced together. An applied card that is
// absent from the new list stays applied as it was.
void CardState::setCards(std::vector<Card> cards)
{
    m_cards = std::move(cards);
    m_byCode.clear();
    m_byCode.reserve(static_cast<qsizetype>(m_cards.size()));
    for (size_t i = 0; i < m_cards.size(); ++i) {
        // The first card with a code wins, as a scan of the list would find it.
        if (!m_cards[i].code.isEmpty() && !m_byCode.contains(m_cards[i].code))
            m_byCode.insert(m_cards[i].code, i);
    }
    if (m_card) {
        const auto latest
            = std::find_if(m_cards.begin(), m_cards.end(), [this](const Card &card) { return card.id == m_card->id; });
        if (latest != m_cards.end()) {
            m_card = *latest;
            update();
        }
    }
}

// The pointer leads into m_cards and is good only until the next setCards. An exact match is
// preferred to the one with a leading zero.
const Card *CardState::findByCode(const QString &code) const
{
    if (code.isEmpty())
        return nullptr;
    auto it = m_byCode.constFind(code);
    if (it == m_byCode.cend())
        it = m_byCode.constFind(QLatin1Char('0') + code);
    return it == m_byCode.cend() ? nullptr : &m_cards[it.value()];
}

CardOutcome CardState::applyCard(const Card &card)
{
    const auto refuse = [](const QString &key) {
        return CardOutcome { false, QStringLiteral("notFound"), QStringLiteral("error"), key, {} };
    };
    // Expiry is checked before the kind of card, so an expired employee card sets no seller. A
    // refused card leaves the state untouched.
    if (card.isExpiredAt(m_clock.nowMs()))
        return refuse(QStringLiteral("cardExpired"));
    if (card.isEmployee()) {
        if (card.userId.isEmpty())
            return refuse(QStringLiteral("cardNoEmployee"));
        // An employee card changes the seller only; the customer card and the bonus switch stay as
        // they are.
        m_seller = Seller { card.userId, card.holder };
        update();
        return { true, QStringLiteral("ok"), QStringLiteral("ok"), QStringLiteral("sellerSet"),
            { { QStringLiteral("name"), card.holder } } };
    }
    m_card = card;
    // The switch belongs to the card it was set for, so a newly applied card starts with it off.
    m_useBonus = false;
    update();
    return { true, QStringLiteral("ok"), QStringLiteral("ok"), QStringLiteral("cardApplied"), {} };
}

void CardState::removeCard()
{
    m_card.reset();
    m_useBonus = false;
    update();
}

void CardState::removeSeller()
{
    m_seller.reset();
    update();
}

void CardState::clear()
{
    m_card.reset();
    m_seller.reset();
    m_useBonus = false;
    update();
}

void CardState::setUseBonus(bool on)
{
    // Switching on without an offer is treated as switching off, which also clears a switch left
    // on from when there was one.
    if (on && !bonusOffered())
        on = false;
    if (on == m_useBonus)
        return;
    m_useBonus = on;
    update();
}

QString CardState::percentText() const
{
    return m_card ? formatAmount(m_card->percentValue()) : QString();
}

QString CardState::discountText() const
{
    return m_amounts.discount > 0 ? formatMoney(m_amounts.discount) : QString();
}

QString CardState::balanceText() const
{
    return cardIsCashback() ? formatMoney(m_card->balance) : QString();
}

bool CardState::bonusOffered() const
{
    return cardIsCashback() && m_card->balance > 0 && m_hasLines;
}

// Uses the same cap as SaleAmounts::compute, so the bar offers the sum that the switch would
// spend.
double CardState::bonusOfferSum() const
{
    return bonusOffered() ? roundMoney(std::min(m_card->balance, m_amounts.afterDiscount)) : 0;
}

QString CardState::bonusOfferText() const
{
    return bonusOffered() ? formatMoney(bonusOfferSum()) : QString();
}

QString CardState::toPayText() const
{
    return formatMoney(m_amounts.toPay);
}

// The amounts are replaced before the signal, so a slot that reads any property sees the new
// figures.
void CardState::update()
{
    m_amounts = SaleAmounts::compute(m_subtotal, m_card ? &*m_card : nullptr, m_useBonus);
    Q_EMIT changed();
}

} // namespace kassa
