#pragma once

// Amounts, quantities and their texts: every figure of the till passes through these helpers so a
// sale shows the same numbers on screen, on paper and on the customer display.

#include <QString>

namespace kassa {

using Tenge = double;

// Rounds to 2 places in binary floating point, ties towards +infinity: 1.005 gives 1, 0.125 gives 0.13.
[[nodiscard]] double roundMoney(double value);
// The same rule at 3 places.
[[nodiscard]] double roundQty(double value);
[[nodiscard]] double lineSum(double price, double qty);

// Russian number convention whatever the interface language: no-break space between thousands,
// decimal comma, trailing zeros dropped.
[[nodiscard]] QString formatAmount(double amount);
[[nodiscard]] QString formatMoney(double amount);
[[nodiscard]] QString formatQty(double qty);
[[nodiscard]] QString formatCount(qint64 count);

} // namespace kassa
