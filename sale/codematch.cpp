/*
 * Tries a code as it was entered and, if nothing has it, once more as the digits it stands for
 * under the Kazakh layout.
 */
#include "sale/codematch.h"

#include "catalog/kazakhlayout.h"
#include "sale/cardstate.h"

#include <algorithm>

namespace kassa {

namespace {

std::optional<CodeMatch> matchOnce(
    const BarcodeIndex &index, const QString &code, const QSet<QString> &scalePrefixes, const CardState &cards)
{
    if (ItemList found = findByBarcode(index, code); !found.empty())
        return CodeMatch { std::move(found), 1, nullptr };
    if (const Card *card = cards.findByCode(code))
        return CodeMatch { {}, 1, card };
    // Comes last, so a code registered to an item or a card is never read as a weight; the decoded
    // weight becomes the quantity.
    if (const auto weight = decodeWeightBarcode(index, code, scalePrefixes))
        return CodeMatch { { weight->item }, weight->qty, nullptr };
    return std::nullopt;
}

} // namespace

std::optional<CodeMatch> matchCode(
    const BarcodeIndex &index, const QString &code, const QSet<QString> &scalePrefixes, const CardState &cards)
{
    if (auto match = matchOnce(index, code, scalePrefixes, cards))
        return match;
    if (const auto digits = digitsFromKazakhLayout(code))
        return matchOnce(index, *digits, scalePrefixes, cards);
    return std::nullopt;
}

bool looksLikeName(const QString &text)
{
    // One letter is enough, unless the whole text converts to digits; text without letters is not
    // a name.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }) && !digitsFromKazakhLayout(text);
}

} // namespace kassa
