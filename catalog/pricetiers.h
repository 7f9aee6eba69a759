#pragma once

// The price tiers of a session: which list applies, the default tier, a tier's shown name and the
// colour that tints the sale screen while a non-default tier is active.

#include "catalog/catalogitem.h"

#include <QJsonArray>
#include <QString>
#include <optional>
#include <vector>

namespace kassa {

struct TierColour {
    QString fill; // background of the tinted areas
    QString light; // text colour on the light theme
    QString dark; // text colour on the dark theme
};

[[nodiscard]] std::vector<PriceTier> priceTiersFromJson(const QJsonArray &tiers);

// The first tier marked default, else the first tier, else "retail".
[[nodiscard]] QString defaultTierCode(const std::vector<PriceTier> &tiers);

// The catalog's tiers unless that list is empty, then the shop's from the bootstrap record.
[[nodiscard]] std::vector<PriceTier> sessionTiers(
    const std::vector<PriceTier> &catalogTiers, const std::vector<PriceTier> &bootstrapTiers);

// Nothing for the default tier; otherwise the colour of the code's place among the other tiers (a code
// not in the list counts as the first), the table repeating after six.
[[nodiscard]] std::optional<TierColour> tierColour(const std::vector<PriceTier> &tiers, const QString &code);

// The tier's name, or the code itself when the list does not have it.
[[nodiscard]] QString tierName(const std::vector<PriceTier> &tiers, const QString &code);

} // namespace kassa
