#include "catalog/catalogtext.h"

#include "catalog/barcodeindex.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>
#include <simdjson.h>

namespace kassa {

namespace {

using simdjson::dom::element;

QString stringOf(const element &value)
{
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS)
        return {};
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString stringField(const simdjson::dom::object &object, std::string_view key)
{
    element value;
    return object.at_key(key).get(value) == simdjson::SUCCESS ? stringOf(value) : QString();
}

// Numbers as QJsonValue::toDouble() reads them: anything else is 0.
std::optional<double> numberOf(const simdjson::dom::object &object, std::string_view key)
{
    element value;
    double number = 0;
    if (object.at_key(key).get(value) != simdjson::SUCCESS || value.get_double().get(number) != simdjson::SUCCESS)
        return std::nullopt;
    return number;
}

std::string_view viewField(const simdjson::dom::object &object, std::string_view key)
{
    std::string_view text;
    if (object.at_key(key).get_string().get(text) != simdjson::SUCCESS)
        return {};
    return text;
}

void appendItem(CatalogItems::Builder &items, const simdjson::dom::object &object)
{
    items.beginItem(viewField(object, "_id"), viewField(object, "name"), viewField(object, "unit"));
    simdjson::dom::array list;
    if (object.at_key("barcodes").get_array().get(list) == simdjson::SUCCESS) {
        for (element code : list) {
            std::string_view text;
            if (code.get_string().get(text) == simdjson::SUCCESS)
                items.addCode(text);
        }
    }
    if (object.at_key("sellPrice").get_array().get(list) == simdjson::SUCCESS) {
        for (element entry : list) {
            simdjson::dom::object price;
            if (entry.get_object().get(price) != simdjson::SUCCESS) {
                items.addPrice({}, 0); // as an empty object reads
                continue;
            }
            items.addPrice(viewField(price, "tierCode"), numberOf(price, "value").value_or(0));
        }
    }
    // A whole number within int's range, as QJsonValue::toInt() takes it; anything else is not set.
    const double plu = numberOf(object, "weightPlu").value_or(0);
    const bool whole
        = std::trunc(plu) == plu && plu >= std::numeric_limits<int>::min() && plu <= std::numeric_limits<int>::max();
    items.endItem(numberOf(object, "packQuantity").value_or(0), numberOf(object, "boxQuantity").value_or(0),
        whole ? int(plu) : 0);
}

// A small part of the record (a few tiers, the quick sections) through QJson: an array or nothing.
QJsonArray arrayField(const simdjson::dom::object &object, std::string_view key)
{
    simdjson::dom::array list;
    if (object.at_key(key).get_array().get(list) != simdjson::SUCCESS)
        return {};
    const std::string text = simdjson::minify(list);
    return QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), qsizetype(text.size()))).array();
}

// The whole record through QJson, for the rare text simdjson refuses although QJson reads it.
std::optional<CatalogText> readThroughQJson(QByteArrayView json)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size()));
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonArray items = root.value(QLatin1String("items")).toArray();
    CatalogText out;
    out.items = catalogItemsFromJson(items);
    out.listed = items.size();
    out.priceTiers = root.value(QLatin1String("priceTiers")).toArray();
    out.quickSections = root.value(QLatin1String("quickSections")).toArray();
    out.at = root.value(QLatin1String("at")).toString();
    return out;
}

} // namespace

std::optional<CatalogText> readCatalogText(QByteArrayView json)
{
    // Nothing to read is no catalog; the parser would copy from a null pointer.
    if (json.isEmpty())
        return std::nullopt;
    // A parser of its own: kept for the thread, its buffers (twice the text of a large catalog) would
    // stay allocated long after the catalog was read.
    simdjson::dom::parser parser;
    element document;
    simdjson::dom::object root;
    const simdjson::error_code parsed = parser.parse(json.data(), std::size_t(json.size())).get(document);
    // The cached text is QJsonDocument's, and simdjson refuses some of what it writes: a whole number
    // beyond 64 bits (1e20 in an answer) as plain digits, a lone surrogate (a name cut inside an emoji)
    // as its escape. The cached catalog must not be lost at the next start for that.
    if (parsed != simdjson::SUCCESS)
        return readThroughQJson(json);
    if (document.get_object().get(root) != simdjson::SUCCESS)
        return std::nullopt;
    CatalogText out;
    out.priceTiers = arrayField(root, "priceTiers");
    out.quickSections = arrayField(root, "quickSections");
    out.at = stringField(root, "at");
    simdjson::dom::array list;
    if (root.at_key("items").get_array().get(list) != simdjson::SUCCESS)
        return out;
    out.listed = qsizetype(list.size());
    CatalogItems::Builder items;
    // The names, ids and codes take about a third of the text.
    items.reserve(list.size(), size_t(json.size()) / 3);
    for (element entry : list) {
        simdjson::dom::object object;
        if (entry.get_object().get(object) == simdjson::SUCCESS)
            appendItem(items, object);
    }
    out.items = items.finish();
    return out;
}

std::optional<CatalogItems> catalogItemsFromText(QByteArrayView json)
{
    std::optional<CatalogText> catalog = readCatalogText(json);
    if (!catalog)
        return std::nullopt;
    return std::move(catalog->items);
}

} // namespace kassa
