/*
 * Converts a sale line to and from its stored form. Missing fields read as empty text, 0 or false,
 * which is what lets toJson leave some of them out.
 */
#include "core/records/cartline.h"

namespace kassa {

CartLine CartLine::fromJson(const QJsonObject &json)
{
    CartLine line;
    line.key = json.value(QLatin1String("key")).toString();
    line.itemId = json.value(QLatin1String("itemId")).toString();
    line.name = json.value(QLatin1String("name")).toString();
    line.unit = json.value(QLatin1String("unit")).toString();
    line.price = json.value(QLatin1String("price")).toDouble();
    line.qty = json.value(QLatin1String("qty")).toDouble();
    line.priceManual = json.value(QLatin1String("priceManual")).toBool();
    return line;
}

QJsonObject CartLine::toJson() const
{
    QJsonObject json { { QLatin1String("key"), key }, { QLatin1String("name"), name }, { QLatin1String("unit"), unit },
        { QLatin1String("price"), price }, { QLatin1String("qty"), qty } };
    // A universal line is stored without itemId; reading it back gives an empty id, so isUniversal
    // still holds.
    if (!itemId.isEmpty())
        json.insert(QLatin1String("itemId"), itemId);
    if (priceManual)
        json.insert(QLatin1String("priceManual"), true);
    return json;
}

} // namespace kassa
