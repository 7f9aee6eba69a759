#pragma once

// The catalog made ready on a worker thread, so the event thread never waits for it: the cached one
// at start (read from the store file), and a refreshed one (the server's text read, stored and
// indexed). The result arrives in the reference data when it is ready.

#include "catalog/barcodeindex.h"

#include <QByteArray>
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

// Where the catalog of the store file at storePath is cached: a file of its own beside it ("x.db" has
// "x.catalog.json"), so writing a large catalog on a worker never holds the lock a sale waits for.
[[nodiscard]] QString catalogCachePath(const QString &storePath);

// The catalog cached for the store file at storePath (older versions kept it in the store itself); none when there is
// none, or when it cannot be read or does not parse (logged: a damaged entry reads as absent). Any thread.
[[nodiscard]] std::optional<LoadedCatalog> loadCachedCatalog(const QString &storePath);

// A catalog answer received at `at`: read, cached for the store file at storePath (none: not cached;
// a failure to store is logged, the catalog still used) and indexed. None when the text is not a
// catalog object. Any thread.
[[nodiscard]] std::optional<LoadedCatalog> prepareRefreshedCatalog(
    QByteArray text, const QString &at, const QString &storePath);

} // namespace kassa
