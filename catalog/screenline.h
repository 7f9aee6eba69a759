#pragma once

#include <QString>

namespace kassa {

// A name from the catalog (or typed by a cashier) as one line on screen: line breaks, tabs and other
// control characters become one space, direction marks and embeddings are dropped, the ends are
// trimmed. One damaged catalog entry then cannot spill into the next row or turn a row's text around.
// Receipts are drawn from the stored name and need none of this.
[[nodiscard]] QString screenLine(const QString &text);

// The first letters of a name's first two words, in capitals: a cashier's avatar.
[[nodiscard]] QString initialsOf(const QString &name);

} // namespace kassa
