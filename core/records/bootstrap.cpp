/*
 * Reads the server's answer into typed fields and keeps the answer itself beside them for storing.
 * Missing sections read as empty objects, so their texts come out empty instead of failing.
 */
#include "core/records/bootstrap.h"

#include "core/records/jsonfields.h"

namespace kassa {

Place Place::fromJson(const QJsonObject &json)
{
    return { fieldText(json, "name"), fieldText(json, "address") };
}

Bootstrap Bootstrap::fromJson(const QJsonObject &json)
{
    Bootstrap boot;
    boot.original = json;
    boot.deviceName = fieldText(json.value(QLatin1String("device")).toObject(), "name");
    const QJsonObject shop = json.value(QLatin1String("shop")).toObject();
    boot.shop = Place::fromJson(shop);
    boot.shopPriceTiers = shop.value(QLatin1String("priceTiers")).toArray();
    // Set only for an object, so that callers can tell no point of sale from one with empty texts.
    if (const QJsonValue pos = json.value(QLatin1String("pointOfSale")); pos.isObject())
        boot.pointOfSale = Place::fromJson(pos.toObject());
    const QJsonObject settings = json.value(QLatin1String("settings")).toObject();
    boot.receiptHeader = settings.value(QLatin1String("receiptHeader")).toString();
    boot.receiptFooter = settings.value(QLatin1String("receiptFooter")).toString();
    // An empty text still counts as set; a missing or non-text value leaves the optional empty.
    if (const QJsonValue prefixes = settings.value(QLatin1String("scalePrefixes")); prefixes.isString())
        boot.scalePrefixes = prefixes.toString();
    return boot;
}

std::optional<Place> Bootstrap::pointOfSaleFor(const QJsonObject &cashier) const
{
    // An empty object counts as no point of sale and falls back to the till's.
    if (const QJsonObject own = cashier.value(QLatin1String("pointOfSale")).toObject(); !own.isEmpty())
        return Place::fromJson(own);
    return pointOfSale;
}

} // namespace kassa
