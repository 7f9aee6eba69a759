#include "catalog/universalitem.h"

#include <cmath>
#include <optional>

namespace kassa {

namespace {

std::optional<double> readNumber(const QString &text)
{
    QString plain = text.trimmed();
    plain.replace(u',', u'.');
    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

UniversalItemCheck checkUniversalItem(const QString &name, const QString &priceText, const QString &qtyText)
{
    UniversalItemCheck check;
    check.item.name = name.trimmed();
    if (check.item.name.isEmpty()) {
        check.error = QStringLiteral("needName");
        return check;
    }
    const std::optional<double> price = readNumber(priceText);
    if (!price || *price <= 0) {
        check.error = QStringLiteral("needPrice");
        return check;
    }
    check.item.price = *price;
    const std::optional<double> qty = qtyText.trimmed().isEmpty() ? 0.0 : readNumber(qtyText);
    if (!qty || *qty <= 0) {
        check.error = QStringLiteral("qtyPositive");
        return check;
    }
    check.item.qty = *qty;
    return check;
}

} // namespace kassa
