#pragma once

// A catalog record's JSON text read straight into the compact item store: no JSON object or string
// per item on the way, which costs far more than the parse itself for a catalog of thousands of goods.
// Run off the event thread like every catalog rebuild.

#include "catalog/catalogitems.h"

#include <QByteArrayView>
#include <QJsonArray>
#include <optional>
#include <vector>

namespace kassa {

// The items of `{"items": [...], ...}`, with the rules of CatalogItem::fromJson (fields of a wrong
// type read as not set, entries that are not objects skipped). nullopt when the text is not JSON or
// not an object; an object without an item list gives no items.
[[nodiscard]] std::optional<CatalogItems> catalogItemsFromText(QByteArrayView json);

// A whole catalog record as the till caches it: the items as above, and the small parts beside them
// read as QJsonObject::value(...).toArray() / .toString() would read them.
struct CatalogText {
    CatalogItems items;
    qsizetype listed = 0; // entries of the item list, objects or not
    QJsonArray priceTiers;
    QJsonArray quickSections;
    QString at;
};

// nullopt when the text is not JSON or not an object.
[[nodiscard]] std::optional<CatalogText> readCatalogText(QByteArrayView json);

} // namespace kassa
