#pragma once

// What a code entered in the search field (a scan, or typed and Enter) is: an item, several items
// sharing the code, a customer card, or a scale label's item and weight.

#include "catalog/barcodeindex.h"

#include <QSet>
#include <QString>
#include <optional>

namespace kassa {

class CardState;
struct Card;

struct CodeMatch {
    ItemList items; // one, or several to choose from
    double qty = 1; // a scale label's weight
    const Card *card = nullptr; // a card instead of items
};

// Items first, then cards, then scale labels; a code typed under the Kazakh layout (its digit row
// arrives as letters) is tried again as digits. None: nothing has this code.
[[nodiscard]] std::optional<CodeMatch> matchCode(
    const BarcodeIndex &index, const QString &code, const QSet<QString> &scalePrefixes, const CardState &cards);

// Letters that no scanner sends: not digits, nor the Kazakh layout's digit row.
[[nodiscard]] bool looksLikeName(const QString &text);

} // namespace kassa
