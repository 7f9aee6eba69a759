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

CatalogItem itemOf(const simdjson::dom::object &object)
{
    CatalogItem item;
    item.id = stringField(object, "_id");
    item.name = stringField(object, "name");
    item.unit = stringField(object, "unit");
    simdjson::dom::array list;
    if (object.at_key("barcodes").get_array().get(list) == simdjson::SUCCESS) {
        item.barcodes.reserve(qsizetype(list.size()));
        for (element code : list) {
            if (code.is_string())
                item.barcodes.append(stringOf(code));
        }
    }
    if (object.at_key("sellPrice").get_array().get(list) == simdjson::SUCCESS) {
        item.sellPrice.reserve(list.size());
        for (element entry : list) {
            simdjson::dom::object price;
            if (entry.get_object().get(price) != simdjson::SUCCESS) {
                item.sellPrice.push_back({}); // as an empty object reads
                continue;
            }
            item.sellPrice.push_back({ stringField(price, "tierCode"), numberOf(price, "value").value_or(0) });
        }
    }
    item.packQuantity = numberOf(object, "packQuantity").value_or(0);
    item.boxQuantity = numberOf(object, "boxQuantity").value_or(0);
    // A whole number within int's range, as QJsonValue::toInt() takes it; anything else is not set.
    const double plu = numberOf(object, "weightPlu").value_or(0);
    const bool whole
        = std::trunc(plu) == plu && plu >= std::numeric_limits<int>::min() && plu <= std::numeric_limits<int>::max();
    item.weightPlu = whole ? int(plu) : 0;
    return item;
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
    // One parser per thread: its buffers are sized for the last catalog and reused by the next.
    thread_local simdjson::dom::parser parser;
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
    out.items.reserve(list.size());
    for (element entry : list) {
        simdjson::dom::object object;
        if (entry.get_object().get(object) == simdjson::SUCCESS)
            out.items.push_back(itemOf(object));
    }
    return out;
}

std::optional<std::vector<CatalogItem>> catalogItemsFromText(QByteArrayView json)
{
    std::optional<CatalogText> catalog = readCatalogText(json);
    if (!catalog)
        return std::nullopt;
    return std::move(catalog->items);
}

} // namespace kassa
