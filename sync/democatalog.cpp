/*
 * Turns the compact demo document, with its one-letter keys, into the catalog object with items,
 * price tiers and quick sections. embeddedDemoCatalog() supplies the bytes and mapDemoCatalog()
 * converts them, taking the tier codes from demoPriceTiers(). The functions share no mutable
 * state, so the work can run on a worker thread.
 */
#include "sync/democatalog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace kassa {

// The order matters: mapDemoCatalog() matches prices to tiers by index, so moving an entry would
// give its prices to another tier.
QJsonArray demoPriceTiers()
{
    return { QJsonObject { { "code", "retail" }, { "name", "Розница" }, { "isDefault", true } },
        QJsonObject { { "code", "wholesale" }, { "name", "Опт" } },
        QJsonObject { { "code", "dealer" }, { "name", "Дилер" } } };
}

QJsonObject mapDemoCatalog(const QByteArray &document)
{
    // A document that does not parse becomes an empty object, so both loops below are skipped and
    // items stays an empty array, while the tiers are still returned.
    const QJsonObject doc = QJsonDocument::fromJson(document).object();
    const QJsonArray tiers = demoPriceTiers();
    QJsonArray items;
    for (const QJsonValue &value : doc.value(QStringLiteral("items")).toArray()) {
        const QJsonObject row = value.toObject();
        QJsonArray sellPrice;
        const QJsonArray prices = row.value(QStringLiteral("p")).toArray();
        // Stops at the shorter list: prices [100, 90] give retail 100 and wholesale 90, with no
        // dealer entry.
        for (qsizetype t = 0; t < tiers.size() && t < prices.size(); ++t)
            sellPrice.append(QJsonObject {
                { "tierCode", tiers[t].toObject().value(QStringLiteral("code")) }, { "value", prices[t] } });
        QJsonObject item { { "_id", row.value(QStringLiteral("i")) }, { "name", row.value(QStringLiteral("n")) },
            { "barcodes", row.value(QStringLiteral("b")) }, { "unit", row.value(QStringLiteral("u")) },
            { "tags", QJsonArray { row.value(QStringLiteral("c")) } }, { "sellPrice", sellPrice } };
        // The pack and box quantities are optional, and their keys are left out rather than stored
        // as null.
        if (row.contains(QStringLiteral("k")))
            item.insert(QStringLiteral("packQuantity"), row.value(QStringLiteral("k")));
        if (row.contains(QStringLiteral("x")))
            item.insert(QStringLiteral("boxQuantity"), row.value(QStringLiteral("x")));
        items.append(item);
    }
    QJsonArray sections;
    const QJsonArray rawSections = doc.value(QStringLiteral("sections")).toArray();
    for (qsizetype i = 0; i < rawSections.size(); ++i) {
        const QJsonObject section = rawSections[i].toObject();
        // The id is built from the position, starting at "demo-s0", so reordering the sections
        // changes their ids.
        sections.append(QJsonObject { { "_id", QStringLiteral("demo-s%1").arg(i) },
            { "name", section.value(QStringLiteral("n")) }, { "itemIds", section.value(QStringLiteral("ids")) } });
    }
    return { { "items", items }, { "priceTiers", tiers }, { "quickSections", sections } };
}

QByteArray embeddedDemoCatalog()
{
    QFile file(QStringLiteral(":/demo/democatalog.json"));
    // A resource that cannot be opened gives empty bytes, which mapDemoCatalog() treats like an
    // unreadable document.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace kassa
