#pragma once

// The customer card side of the sale being rung up: the applied card, the seller set by an employee
// card, the switch that spends the card's bonus, the amounts of the sale and the card bar's figures.

#include "core/records/card.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace kassa {

class CartModel;
class Clock;

// The amounts of a sale, each step rounded on its own.
struct SaleAmounts {
    double subtotal = 0;
    double discount = 0;
    double afterDiscount = 0; // the receipt's total and the customer display's amount
    double bonusSpent = 0;
    double toPay = 0;
    double bonusAccrued = 0;

    // card: the applied card or null; useBonus: the switch.
    [[nodiscard]] static SaleAmounts compute(double subtotal, const Card *card, bool useBonus);
};

// What scanning a card did: the sound to play ("ok" or "notFound") and the toast to show.
struct CardOutcome {
    bool accepted = false;
    QString sound;
    QString toastKind; // "ok" or "error"
    QString toastKey;
    QVariantMap toastParams;

    [[nodiscard]] QVariantMap toVariantMap() const;
};

struct Seller {
    QString id;
    QString name;

    [[nodiscard]] QJsonObject toJson() const; // { _id, name }
};

class CardState : public QObject {
    Q_OBJECT
    // The card bar is shown while either is set.
    Q_PROPERTY(bool barVisible READ barVisible NOTIFY changed)
    Q_PROPERTY(bool hasCard READ hasCard NOTIFY changed)
    Q_PROPERTY(bool cardIsCashback READ cardIsCashback NOTIFY changed)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    Q_PROPERTY(QString holder READ holder NOTIFY changed)
    Q_PROPERTY(QString discountText READ discountText NOTIFY changed) // empty when there is no discount
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY changed)
    Q_PROPERTY(bool bonusOffered READ bonusOffered NOTIFY changed)
    Q_PROPERTY(QString bonusOfferText READ bonusOfferText NOTIFY changed)
    Q_PROPERTY(bool useBonus READ useBonus WRITE setUseBonus NOTIFY changed)
    Q_PROPERTY(bool hasSeller READ hasSeller NOTIFY changed)
    Q_PROPERTY(QString sellerName READ sellerName NOTIFY changed)
    Q_PROPERTY(double subtotal READ subtotal NOTIFY changed)
    Q_PROPERTY(double discount READ discount NOTIFY changed)
    Q_PROPERTY(double afterDiscount READ afterDiscount NOTIFY changed)
    Q_PROPERTY(double bonusSpent READ bonusSpent NOTIFY changed)
    Q_PROPERTY(double toPay READ toPay NOTIFY changed)
    Q_PROPERTY(QString toPayText READ toPayText NOTIFY changed)
    Q_PROPERTY(double bonusAccrued READ bonusAccrued NOTIFY changed)

public:
    explicit CardState(const Clock &clock, QObject *parent = nullptr);

    // The subtotal and whether the cart has lines follow this cart from now on.
    void setCart(const CartModel *cart);
    void setCartTotals(double subtotal, bool hasLines);

    // The cached card list; the applied card takes its latest version from it (same `_id`).
    void setCards(std::vector<Card> cards);
    [[nodiscard]] const std::vector<Card> &cards() const { return m_cards; }
    // The card with this code, else with "0" and this code; null when neither.
    [[nodiscard]] const Card *findByCode(const QString &code) const;

    CardOutcome applyCard(const Card &card);
    Q_INVOKABLE void removeCard();
    Q_INVOKABLE void removeSeller();
    // Drops card, seller and switch: the sale was completed or held.
    Q_INVOKABLE void clear();
    void setUseBonus(bool on);

    [[nodiscard]] const std::optional<Card> &appliedCard() const { return m_card; }
    [[nodiscard]] const std::optional<Seller> &seller() const { return m_seller; }
    [[nodiscard]] const SaleAmounts &amounts() const { return m_amounts; }

    [[nodiscard]] bool barVisible() const { return m_card || m_seller; }
    [[nodiscard]] bool hasCard() const { return m_card.has_value(); }
    [[nodiscard]] bool cardIsCashback() const { return m_card && m_card->isCashback(); }
    [[nodiscard]] QString percentText() const;
    [[nodiscard]] QString holder() const { return m_card ? m_card->holder : QString(); }
    [[nodiscard]] QString discountText() const;
    [[nodiscard]] QString balanceText() const;
    [[nodiscard]] bool bonusOffered() const;
    [[nodiscard]] double bonusOfferSum() const;
    [[nodiscard]] QString bonusOfferText() const;
    [[nodiscard]] bool useBonus() const { return m_useBonus; }
    [[nodiscard]] bool hasSeller() const { return m_seller.has_value(); }
    [[nodiscard]] QString sellerName() const { return m_seller ? m_seller->name : QString(); }
    [[nodiscard]] double subtotal() const { return m_amounts.subtotal; }
    [[nodiscard]] double discount() const { return m_amounts.discount; }
    [[nodiscard]] double afterDiscount() const { return m_amounts.afterDiscount; }
    [[nodiscard]] double bonusSpent() const { return m_amounts.bonusSpent; }
    [[nodiscard]] double toPay() const { return m_amounts.toPay; }
    [[nodiscard]] QString toPayText() const;
    [[nodiscard]] double bonusAccrued() const { return m_amounts.bonusAccrued; }

Q_SIGNALS:
    void changed();

private:
    void update();

    const Clock &m_clock;
    const CartModel *m_cart = nullptr;
    std::vector<Card> m_cards;
    QHash<QString, size_t> m_byCode;
    std::optional<Card> m_card;
    std::optional<Seller> m_seller;
    bool m_useBonus = false;
    double m_subtotal = 0;
    bool m_hasLines = false;
    SaleAmounts m_amounts;
};

} // namespace kassa
