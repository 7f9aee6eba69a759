#pragma once

#include <QString>

namespace kassa {

// Lower case with the Kazakh letters (and ё) folded to their Russian look-alikes, so a cashier on a
// Russian keyboard finds Kazakh names: "Қант" and "кант" normalise alike. Used for item names,
// search queries and client search.
[[nodiscard]] QString normalizeSearch(const QString &text);
// normalizeSearch(text) appended to out, without a string of its own on the way (the index folds every
// name of a catalog into one text).
void appendNormalized(QString &out, const QString &text);

} // namespace kassa
