#pragma once

// A catalog item as the till uses it. The catalog record keeps the server's whole answer in the
// store; in memory only the fields the till reads are held, so a large catalog stays small.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace kassa {

struct TierPrice {
    QString tierCode;
    double value = 0;
};

struct CatalogItem {
    QString id; // `_id`; cart lines refer to it as itemId
    QString name;
    QStringList barcodes; // as delivered, possibly with spaces around them
    QString unit; // empty means pieces
    std::vector<TierPrice> sellPrice;
    double packQuantity = 0; // 0 when not set
    double boxQuantity = 0;
    int weightPlu = 0; // 0 when not set

    // Fields of a wrong type read as not set.
    [[nodiscard]] static CatalogItem fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

struct PriceTier {
    QString code;
    QString name;
    bool isDefault = false;

    [[nodiscard]] static PriceTier fromJson(const QJsonObject &json);
};

// The item's price for a tier: that tier's entry, else the default tier's, else the first entry, else 0.
[[nodiscard]] double priceFor(const CatalogItem &item, const QString &tierCode, const QString &defaultTierCode);

} // namespace kassa
