#pragma once

// Demo mode's "fill the cart": up to 50 priced items not yet in the cart, each with a plausible
// quantity (a weight for weighed goods).

#include <QSet>
#include <QString>
#include <random>
#include <utility>
#include <vector>

namespace kassa {

struct CatalogItem;

[[nodiscard]] std::vector<std::pair<const CatalogItem *, double>> demoPicks(
    const std::vector<CatalogItem> &items, const QSet<QString> &inCart, std::mt19937 &random);

} // namespace kassa
