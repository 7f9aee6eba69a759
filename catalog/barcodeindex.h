#pragma once

// The catalog as the sale screen asks it: which items carry a scanned code, which item and weight a
// scale label stands for, and which items match what the cashier is typing. Built once per catalog
// change; every question after that is a few table look-ups, never a pass that normalises names again.

#include "catalog/catalogitems.h"

#include <QJsonArray>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kassa {

// Items are handed out as values made from the index's compact rows; a copy of the index is cheap and
// shares the rows.
using ItemList = std::vector<CatalogItem>;

class BarcodeIndex {
public:
    struct Data;

    // An index of no items.
    BarcodeIndex();

    [[nodiscard]] const CatalogItems &items() const;
    // The row of the first item with this `_id`.
    [[nodiscard]] std::optional<uint32_t> rowOfId(QStringView id) const;
    [[nodiscard]] std::optional<CatalogItem> itemById(QStringView id) const;

    // Bytes of the index's own tables, the items not counted (benchmarks report it).
    [[nodiscard]] size_t tableBytes() const;

    [[nodiscard]] const Data &data() const { return *m_data; }

private:
    friend BarcodeIndex buildBarcodeIndex(std::shared_ptr<const CatalogItems> items);
    friend void releaseInBackground(BarcodeIndex index);
    explicit BarcodeIndex(std::shared_ptr<const Data> data);

    std::shared_ptr<const Data> m_data;
};

struct WeightBarcode {
    CatalogItem item;
    double qty = 0; // in the item's unit, three decimals
    int plu = 0;
};

// Lets go of an index. When it was the last copy, its items and tables are handed back on a worker
// thread: for a million items that takes longer than a frame.
void releaseInBackground(BarcodeIndex index);

// A null items pointer gives an empty index.
[[nodiscard]] BarcodeIndex buildBarcodeIndex(std::shared_ptr<const CatalogItems> items);
[[nodiscard]] BarcodeIndex buildBarcodeIndex(CatalogItems items);

// The items carrying the (trimmed) code, in catalog order. A 12-digit code also finds the 13-digit form
// stored with a leading "0", a 13-digit code beginning with "0" the 12-digit form; an exact match wins.
[[nodiscard]] ItemList findByBarcode(const BarcodeIndex &index, QStringView code);

// The two-character prefixes of scale labels from the shop setting; no setting means "20-29".
[[nodiscard]] QSet<QString> parseScalePrefixes(const std::optional<QString> &setting);

// A scale label: 13 digits, a known prefix, a valid check digit, a PLU some item has and a weight above 0.
[[nodiscard]] std::optional<WeightBarcode> decodeWeightBarcode(
    const BarcodeIndex &index, QStringView code, const QSet<QString> &prefixes);

// EAN-13 check digit of 12 ASCII digits.
[[nodiscard]] int ean13CheckDigit(QStringView twelveDigits);

// Names that begin with the query's first word come first, then the other matches, each group in
// catalog order; at most limit items. A query of 3 or more digits also matches inside barcodes.
[[nodiscard]] ItemList searchItems(const BarcodeIndex &index, const QString &query, int limit = 40);
// The same as rows of index.items().
[[nodiscard]] std::vector<uint32_t> searchRows(const BarcodeIndex &index, const QString &query, int limit = 40);
// The search that forgives, for what a cashier types: the exact answer first; while fewer than limit,
// the query's other forms (the other keyboard layout, Latin transliterated), then names within one
// edit per word of four letters or more. Each tier keeps the exact order within it. Rows of
// index.items(); the first `exact` of them are the exact answer. A query without letters is exact.
struct ForgivingAnswer {
    std::vector<uint32_t> rows;
    size_t exact = 0;
};
[[nodiscard]] ForgivingAnswer searchForgiving(const BarcodeIndex &index, const QString &query, int limit = 40);

// "кг", "г", "л", "мл", "м", "kg", "g", "l", "m" in any case, trimmed, with an optional final ".".
[[nodiscard]] bool isWeightUnit(QStringView unit);

// The items of a catalog record's `items`; entries that are not objects are skipped.
[[nodiscard]] CatalogItems catalogItemsFromJson(const QJsonArray &items);

} // namespace kassa
