// The catalog record's text into item records, by both readers: the simdjson one that reads the cached
// text and the QJson one that maps the server's answer. Any text goes through the simdjson reader; the
// text the till caches (the answer written back compactly) must give the same records by both.

#include "catalog/barcodeindex.h"
#include "catalog/catalogtext.h"
#include "fuzz/fuzzsupport.h"

#include <QJsonArray>

using namespace kassa;

namespace {

[[noreturn]] void differ(const char *what)
{
    fuzz::fail(QByteArray("the two catalog readers disagree on ") + what);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = fuzz::bytes(data, size);
    (void)readCatalogText(text);

    const QJsonDocument answer = QJsonDocument::fromJson(text);
    if (!answer.isObject())
        return 0;
    const QJsonObject catalog = answer.object();
    const QByteArray cached = QJsonDocument(catalog).toJson(QJsonDocument::Compact);
    const std::optional<CatalogText> read = readCatalogText(cached);
    if (!read)
        differ("whether the text is a catalog");
    const QJsonArray items = catalog.value(QLatin1String("items")).toArray();
    const CatalogItems mapped = catalogItemsFromJson(items);
    if (read->listed != items.size())
        differ("the length of the item list");
    if (read->items.size() != mapped.size())
        differ("the number of items");
    for (uint32_t i = 0; i < mapped.size(); ++i) {
        if (read->items.at(i).toJson() != mapped.at(i).toJson())
            differ("an item");
    }
    if (read->priceTiers != catalog.value(QLatin1String("priceTiers")).toArray())
        differ("the price tiers");
    if (read->quickSections != catalog.value(QLatin1String("quickSections")).toArray())
        differ("the quick sections");
    if (read->at != catalog.value(QLatin1String("at")).toString())
        differ("the catalog's time");
    return 0;
}
