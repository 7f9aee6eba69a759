#pragma once

// One line of the sale being rung up; receipts and held sales store the lines in this same form.

#include <QJsonObject>
#include <QString>

namespace kassa {

struct CartLine {
    QString key; // made when the line is created, never changed
    QString itemId; // empty on a universal line
    QString name;
    QString unit;
    double price = 0;
    double qty = 0;
    bool priceManual = false;

    [[nodiscard]] bool isUniversal() const { return itemId.isEmpty(); }

    [[nodiscard]] static CartLine fromJson(const QJsonObject &json);
    // `itemId` and `priceManual` are left out when they have no value.
    [[nodiscard]] QJsonObject toJson() const;
};

} // namespace kassa
