#pragma once

// What the number prompt is given when a cart line's quantity or price is pressed, and the checks of
// its OK button. The dialog itself draws it (NumberPrompt.qml); errors come back as dictionary keys.

#include <QString>
#include <QVariantMap>
#include <optional>

namespace kassa {

struct CartLine;
struct CatalogItem;

struct LinePrompt {
    // A pack or box button beside the keypad: pressing it adds `add` to the number shown.
    struct Step {
        QString nameKey; // qtyPack or qtyBox
        double add = 0;
        QString amountText; // "10 шт": the step in the line's unit
    };

    QString titleKey; // qtyTitle or priceTitle, with {name}
    QString name;
    double initial = 0;
    QString suffix; // after the number: the line's unit, or "₸"
    bool allowDecimal = true; // false: the "00" key instead of the decimal key
    std::optional<Step> leftStep; // pack
    std::optional<Step> rightStep; // box

    // item is the line's catalog item, or null (universal line, or the item left the catalog).
    [[nodiscard]] static LinePrompt forQty(const CartLine &line, const CatalogItem *item);
    [[nodiscard]] static LinePrompt forPrice(const CartLine &line);

    // The dictionary key of what is wrong with a typed quantity, or empty when it may be stored.
    // No value (empty or not a number) gives enterNumber; mayDeleteLine is the right posDeleteLine.
    [[nodiscard]] static QString qtyError(std::optional<double> value, bool mayDeleteLine);
    [[nodiscard]] static QString priceError(std::optional<double> value);

    // The prompt's properties with the texts of lang: { title, initial, suffix, allowDecimal,
    // leftStep, rightStep }, each step { label, sub, add } or null.
    [[nodiscard]] QVariantMap toVariantMap(const QString &lang) const;
};

} // namespace kassa
