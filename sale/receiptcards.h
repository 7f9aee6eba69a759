#pragma once

// The local update of the cached card list after a sale, so the bonus balance and the validity of a
// card are right for the next customer before the server's next card list arrives.

#include "core/records/receipt.h"

#include <QJsonArray>

namespace kassa {

// The card list with the receipt's card (same `_id`) updated: balance less the bonus spent plus the
// bonus accrued; activatedAt set on first use; expiresAt set from validDays on first use. The list is
// returned unchanged when the receipt has no card or the card is not in it.
[[nodiscard]] QJsonArray cardsAfterReceipt(QJsonArray cards, const Receipt &receipt);

} // namespace kassa
