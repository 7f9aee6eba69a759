/*
 * Draws distinct random items and returns pointers into the caller's vector, which must stay alive
 * and unchanged while the picks are used.
 */
#include "sale/demofill.h"

#include "catalog/barcodeindex.h"
#include "catalog/catalogitem.h"
#include "core/money/money.h"

#include <algorithm>

namespace kassa {

std::vector<std::pair<const CatalogItem *, double>> demoPicks(
    const std::vector<CatalogItem> &items, const QSet<QString> &inCart, std::mt19937 &random)
{
    std::vector<const CatalogItem *> eligible;
    for (const CatalogItem &item : items) {
        // One tier with a price above 0 is enough, whichever tier is active.
        const bool priced = std::any_of(
            item.sellPrice.begin(), item.sellPrice.end(), [](const TierPrice &price) { return price.value > 0; });
        if (priced && !inCart.contains(item.id))
            eligible.push_back(&item);
    }
    const std::size_t wanted = std::min<std::size_t>(50, eligible.size());
    // The bound of 0 for an empty list avoids the unsigned wrap of size() - 1; wanted is then 0
    // and nothing is drawn.
    std::uniform_int_distribution<std::size_t> pick(0, eligible.empty() ? 0 : eligible.size() - 1);
    std::uniform_real_distribution<double> weight(0, 2.5);
    std::uniform_int_distribution<int> pieces(0, 4);
    // Compares addresses, so two entries with the same id count as two items.
    QSet<const CatalogItem *> drawn;
    std::vector<std::pair<const CatalogItem *, double>> picks;
    while (picks.size() < wanted) {
        const CatalogItem *item = eligible[pick(random)];
        if (drawn.contains(item))
            continue;
        drawn.insert(item);
        const double qty = isWeightUnit(item->unit) ? roundMoney(0.2 + weight(random)) : 1 + pieces(random);
        picks.emplace_back(item, qty);
    }
    return picks;
}

} // namespace kassa
