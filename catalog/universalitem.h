#pragma once

// The free line of the universal item dialog: a typed name, price and quantity, checked before the
// cart turns them into a line without an item reference.

#include <QString>

namespace kassa {

struct UniversalItem {
    QString name; // trimmed
    double price = 0; // as typed, not rounded
    double qty = 0;
};

struct UniversalItemCheck {
    UniversalItem item;
    QString error; // dictionary key of the first failed check, empty when the item is good

    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

// Name not blank (needName), price a finite number above 0 (needPrice), quantity a finite number above
// 0 with an empty field counting as 0 (qtyPositive), checked in that order. Numbers take "." or ",".
[[nodiscard]] UniversalItemCheck checkUniversalItem(
    const QString &name, const QString &priceText, const QString &qtyText);

} // namespace kassa
