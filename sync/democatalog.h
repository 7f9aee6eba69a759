#pragma once

// The demo catalog built into the program: parsed and mapped to the catalog the screens use, off the
// event thread, once per run.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

namespace kassa {

// The three demo price tiers, in the order of the prices in the document.
[[nodiscard]] QJsonArray demoPriceTiers();

// Maps the compact document to { items, priceTiers, quickSections }; throws nothing: a document that
// does not parse gives an object without items.
[[nodiscard]] QJsonObject mapDemoCatalog(const QByteArray &document);

// The embedded document's bytes.
[[nodiscard]] QByteArray embeddedDemoCatalog();

} // namespace kassa
