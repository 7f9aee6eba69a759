#include "catalog/pricetiers.h"

#include <QJsonObject>
#include <array>

namespace kassa {

std::vector<PriceTier> priceTiersFromJson(const QJsonArray &tiers)
{
    std::vector<PriceTier> out;
    out.reserve(tiers.size());
    for (const QJsonValue &value : tiers) {
        if (value.isObject())
            out.push_back(PriceTier::fromJson(value.toObject()));
    }
    return out;
}

QString defaultTierCode(const std::vector<PriceTier> &tiers)
{
    for (const PriceTier &tier : tiers) {
        if (tier.isDefault)
            return tier.code;
    }
    return tiers.empty() ? QStringLiteral("retail") : tiers.front().code;
}

std::vector<PriceTier> sessionTiers(
    const std::vector<PriceTier> &catalogTiers, const std::vector<PriceTier> &bootstrapTiers)
{
    return catalogTiers.empty() ? bootstrapTiers : catalogTiers;
}

std::optional<TierColour> tierColour(const std::vector<PriceTier> &tiers, const QString &code)
{
    static const std::array<TierColour, 6> kTable { {
        { QStringLiteral("#7c3aed"), QStringLiteral("#6d28d9"), QStringLiteral("#c4b5fd") },
        { QStringLiteral("#0f766e"), QStringLiteral("#0f766e"), QStringLiteral("#5eead4") },
        { QStringLiteral("#be185d"), QStringLiteral("#be185d"), QStringLiteral("#f9a8d4") },
        { QStringLiteral("#1d4ed8"), QStringLiteral("#1d4ed8"), QStringLiteral("#93c5fd") },
        { QStringLiteral("#92400e"), QStringLiteral("#92400e"), QStringLiteral("#fcd34d") },
        { QStringLiteral("#475569"), QStringLiteral("#475569"), QStringLiteral("#cbd5e1") },
    } };
    const QString defaultCode = defaultTierCode(tiers);
    if (code == defaultCode)
        return std::nullopt;
    size_t position = 0;
    size_t others = 0;
    for (const PriceTier &tier : tiers) {
        if (tier.code == defaultCode)
            continue;
        if (tier.code == code) {
            position = others;
            break;
        }
        ++others;
    }
    return kTable[position % kTable.size()];
}

QString tierName(const std::vector<PriceTier> &tiers, const QString &code)
{
    for (const PriceTier &tier : tiers) {
        if (tier.code == code)
            return tier.name;
    }
    return code;
}

} // namespace kassa
