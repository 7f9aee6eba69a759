#pragma once

// A cashier's rights: named booleans under `permissions`; an absent right, or a record without the
// map, means no right.

#include <QJsonObject>
#include <QString>

namespace kassa {

[[nodiscard]] inline bool hasRight(const QJsonObject &cashier, const QString &right)
{
    return cashier.value(QLatin1String("permissions")).toObject().value(right).toBool();
}

[[nodiscard]] inline bool isOwner(const QJsonObject &cashier)
{
    return cashier.value(QLatin1String("isOwner")).toBool();
}

} // namespace kassa
