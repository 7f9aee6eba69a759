/*
 * Reads the catalog text from the store file, parses it and builds the barcode index, giving up
 * with no result at the first step that fails. It works from a path and returns everything by
 * value, sharing no state with the caller.
 */
#include "app/catalogloader.h"

#include "catalog/catalogtext.h"
#include "core/log/log.h"
#include "core/store/localstore.h"

namespace kassa {

std::optional<LoadedCatalog> loadCachedCatalog(const QString &storePath)
{
    std::optional<QByteArray> text;
    try {
        text = LocalStore::readKVText(storePath, QStringLiteral("catalog"));
    } catch (const StoreError &error) {
        qCWarning(lcRoot) << "cached catalog is unreadable and treated as absent:" << error.message;
        return std::nullopt;
    }
    if (!text)
        return std::nullopt;
    std::optional<CatalogText> catalog = readCatalogText(*text);
    text.reset(); // the records hold what the till needs; the text goes before the index is built
    if (!catalog) {
        qCWarning(lcRoot) << "cached catalog does not parse and is treated as absent";
        return std::nullopt;
    }
    LoadedCatalog loaded;
    // The count comes from the parser's own tally, not from the size of the items vector.
    loaded.itemCount = int(catalog->listed);
    loaded.priceTiers = std::move(catalog->priceTiers);
    loaded.quickSections = std::move(catalog->quickSections);
    loaded.at = std::move(catalog->at);
    // The items are moved into a shared read-only vector, so the records are not copied for the
    // index.
    loaded.index = buildBarcodeIndex(std::make_shared<const std::vector<CatalogItem>>(std::move(catalog->items)));
    return loaded;
}

} // namespace kassa
