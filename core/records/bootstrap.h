#pragma once

// What the server tells a linked till about itself: the till's name, its shop (with the shop's price
// tiers), its point of sale and the shop settings the till reads. The whole answer is kept, so the
// cached copy loses nothing the till does not read.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace kassa {

// The shop or a point of sale as the server names it.
struct Place {
    QString name;
    QString address;

    [[nodiscard]] static Place fromJson(const QJsonObject &json);
    bool operator==(const Place &) const = default;
};

struct Bootstrap {
    QString deviceName;
    Place shop;
    QJsonArray shopPriceTiers; // the shop's own tiers, in the server's shape
    std::optional<Place> pointOfSale; // none when the answer names none
    QString receiptHeader; // lines separated by line feeds
    QString receiptFooter;
    std::optional<QString> scalePrefixes; // only when set as text
    QJsonObject original; // the answer as received

    // Fields of a wrong type read as not set.
    [[nodiscard]] static Bootstrap fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const { return original; }
    // The cashier's own point of sale when their record names one (it wins), else the till's.
    [[nodiscard]] std::optional<Place> pointOfSaleFor(const QJsonObject &cashier) const;
};

} // namespace kassa
