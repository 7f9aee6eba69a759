#include "catalog/catalogitem.h"

#include <QJsonArray>

namespace kassa {

namespace {

double positiveNumber(const QJsonValue &value)
{
    return value.isDouble() ? value.toDouble() : 0;
}

} // namespace

CatalogItem CatalogItem::fromJson(const QJsonObject &json)
{
    CatalogItem item;
    item.id = json.value(QLatin1String("_id")).toString();
    item.name = json.value(QLatin1String("name")).toString();
    item.unit = json.value(QLatin1String("unit")).toString();
    const QJsonArray codes = json.value(QLatin1String("barcodes")).toArray();
    item.barcodes.reserve(codes.size());
    for (const QJsonValue &code : codes) {
        if (code.isString())
            item.barcodes.append(code.toString());
    }
    const QJsonArray prices = json.value(QLatin1String("sellPrice")).toArray();
    item.sellPrice.reserve(prices.size());
    for (const QJsonValue &entry : prices) {
        const QJsonObject price = entry.toObject();
        item.sellPrice.push_back(
            { price.value(QLatin1String("tierCode")).toString(), price.value(QLatin1String("value")).toDouble() });
    }
    item.packQuantity = positiveNumber(json.value(QLatin1String("packQuantity")));
    item.boxQuantity = positiveNumber(json.value(QLatin1String("boxQuantity")));
    const QJsonValue plu = json.value(QLatin1String("weightPlu"));
    item.weightPlu = plu.isDouble() ? plu.toInt() : 0;
    return item;
}

QJsonObject CatalogItem::toJson() const
{
    QJsonObject json { { QLatin1String("_id"), id }, { QLatin1String("name"), name }, { QLatin1String("unit"), unit } };
    json.insert(QLatin1String("barcodes"), QJsonArray::fromStringList(barcodes));
    QJsonArray prices;
    for (const TierPrice &price : sellPrice)
        prices.append(
            QJsonObject { { QLatin1String("tierCode"), price.tierCode }, { QLatin1String("value"), price.value } });
    json.insert(QLatin1String("sellPrice"), prices);
    if (packQuantity != 0)
        json.insert(QLatin1String("packQuantity"), packQuantity);
    if (boxQuantity != 0)
        json.insert(QLatin1String("boxQuantity"), boxQuantity);
    if (weightPlu != 0)
        json.insert(QLatin1String("weightPlu"), weightPlu);
    return json;
}

PriceTier PriceTier::fromJson(const QJsonObject &json)
{
    return { json.value(QLatin1String("code")).toString(), json.value(QLatin1String("name")).toString(),
        json.value(QLatin1String("isDefault")).toBool() };
}

double priceFor(const CatalogItem &item, const QString &tierCode, const QString &defaultTierCode)
{
    for (const TierPrice &price : item.sellPrice) {
        if (price.tierCode == tierCode)
            return price.value;
    }
    for (const TierPrice &price : item.sellPrice) {
        if (price.tierCode == defaultTierCode)
            return price.value;
    }
    return item.sellPrice.empty() ? 0 : item.sellPrice.front().value;
}

} // namespace kassa
