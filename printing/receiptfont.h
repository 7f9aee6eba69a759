#pragma once

// The one font receipts are drawn and measured with: DejaVu Sans, embedded in the program. It carries
// Cyrillic, the Kazakh letters, "№" and "₸", and does not depend on what the machine has installed.

#include <QFont>

namespace kassa {

// Loads the embedded font files on first use (needs a QGuiApplication). Size in dots.
[[nodiscard]] QFont receiptFont(int size, bool bold);
[[nodiscard]] QString receiptFontFamily();

} // namespace kassa
