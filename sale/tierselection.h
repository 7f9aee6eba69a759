#pragma once

// The sale's price tier: the catalog's tiers, the one the cart is priced at, and the tint the screen
// takes from it. A cashier without the right to change it sees it locked.

#include "catalog/pricetiers.h"

#include <QObject>
#include <QVariantList>
#include <optional>
#include <vector>

namespace kassa {

struct CatalogItem;

class TierSelection : public QObject {
    Q_OBJECT
    // {code, name} of every tier, in the catalog's order.
    Q_PROPERTY(QVariantList list READ list NOTIFY tiersChanged)
    Q_PROPERTY(QString active READ active NOTIFY changed)
    Q_PROPERTY(QString activeName READ activeName NOTIFY changed)
    Q_PROPERTY(bool locked READ locked NOTIFY lockedChanged)
    Q_PROPERTY(bool tinted READ tinted NOTIFY changed)
    Q_PROPERTY(QString tintFill READ tintFill NOTIFY changed)
    Q_PROPERTY(QString tintLight READ tintLight NOTIFY changed)
    Q_PROPERTY(QString tintDark READ tintDark NOTIFY changed)

public:
    using QObject::QObject;

    // A new catalog's tiers: the chosen tier stays (a tier that went prices at the default).
    void setTiers(std::vector<PriceTier> tiers);
    void setLocked(bool locked);
    // Back to the default tier, after a sale.
    void reset();
    // The tier of a held sale brought back (its lines keep their prices).
    void restore(const QString &code) { setActive(code); }

    [[nodiscard]] const std::vector<PriceTier> &tiers() const { return m_tiers; }
    [[nodiscard]] QVariantList list() const;
    [[nodiscard]] const QString &active() const { return m_active; }
    [[nodiscard]] const QString &defaultTier() const { return m_default; }
    [[nodiscard]] QString activeName() const { return tierName(m_tiers, m_active); }
    [[nodiscard]] bool locked() const { return m_locked; }
    [[nodiscard]] bool tinted() const { return m_tint.has_value(); }
    [[nodiscard]] QString tintFill() const { return m_tint ? m_tint->fill : QString(); }
    [[nodiscard]] QString tintLight() const { return m_tint ? m_tint->light : QString(); }
    [[nodiscard]] QString tintDark() const { return m_tint ? m_tint->dark : QString(); }
    // An item's price at the active tier.
    [[nodiscard]] double price(const CatalogItem &item) const { return priceFor(item, m_active, m_default); }

    // The cashier's choice; refused (denied) while locked.
    Q_INVOKABLE void choose(const QString &code);
    Q_INVOKABLE void deny();

Q_SIGNALS:
    void changed();
    void tiersChanged();
    void lockedChanged();
    // The cashier chose another tier: the cart and the results are priced again.
    void chosen();
    void denied();

private:
    void setActive(const QString &code);

    std::vector<PriceTier> m_tiers;
    QString m_default;
    QString m_active;
    bool m_locked = false;
    std::optional<TierColour> m_tint;
};

} // namespace kassa
