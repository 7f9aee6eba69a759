#pragma once

// The cached catalog at start: read from the store file, parsed and indexed on a worker thread, so the
// login screen never waits for it; the catalog arrives in the root when it is ready.

#include "catalog/barcodeindex.h"

#include <QJsonArray>
#include <QString>
#include <optional>

namespace kassa {

struct LoadedCatalog {
    BarcodeIndex index;
    int itemCount = 0; // entries of the stored item list
    QJsonArray priceTiers;
    QJsonArray quickSections;
    QString at;
};

// The catalog cached in the store file at storePath; none when there is none, or when it cannot be
// read or does not parse (logged: a damaged entry reads as absent). Any thread.
[[nodiscard]] std::optional<LoadedCatalog> loadCachedCatalog(const QString &storePath);

} // namespace kassa
