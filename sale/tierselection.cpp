#include "sale/tierselection.h"

namespace kassa {

void TierSelection::setTiers(std::vector<PriceTier> tiers)
{
    m_tiers = std::move(tiers);
    m_default = defaultTierCode(m_tiers);
    Q_EMIT tiersChanged();
    setActive(m_active.isEmpty() ? m_default : m_active);
}

void TierSelection::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    Q_EMIT lockedChanged();
}

void TierSelection::reset()
{
    if (m_active != m_default)
        setActive(m_default);
}

QVariantList TierSelection::list() const
{
    QVariantList list;
    for (const PriceTier &tier : m_tiers)
        list.append(QVariantMap { { QStringLiteral("code"), tier.code }, { QStringLiteral("name"), tier.name } });
    return list;
}

void TierSelection::choose(const QString &code)
{
    if (m_locked) {
        deny();
        return;
    }
    if (code == m_active)
        return;
    m_active = code;
    Q_EMIT chosen();
    setActive(code);
}

void TierSelection::deny()
{
    Q_EMIT denied();
}

void TierSelection::setActive(const QString &code)
{
    m_active = code;
    m_tint = tierColour(m_tiers, m_active);
    Q_EMIT changed();
}

} // namespace kassa
