#pragma once

// One picture for the customer display: two text lines already laid out to the display's width, the
// amount a numeric display shows and the lamp it lights.

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace kassa {

struct DisplayFrame {
    QString l1;
    QString l2;
    double amount = 0;
    QString lamp; // "off", "price", "total", "collect" or "change"

    bool operator==(const DisplayFrame &) const = default;
    [[nodiscard]] QVariantMap toVariantMap() const;
    [[nodiscard]] QJsonObject toJson() const;
};

} // namespace kassa
