#pragma once

// The catalog's items as the till keeps them in memory: every item's id, name and codes as UTF-8 in
// a few shared arrays, units and tier codes kept once each, prices as numbers per tier, and the rare
// pack, box and PLU figures beside them. No string or object per item: a catalog of a million goods
// took nearly two gigabytes as QString and QJsonObject records. A CatalogItem is made from a row only
// when someone asks for it (a scanned code, a search result shown).

#include "catalog/catalogitem.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kassa {

class CatalogItems {
public:
    // Bytes held, by part (the benchmarks report them).
    struct Bytes {
        size_t names = 0; // names and ids
        size_t codes = 0;
        size_t prices = 0;
        size_t rest = 0; // units, extras, row tables
    };

    // Items appended one by one: beginItem, its codes and prices, then endItem. Texts are UTF-8.
    class Builder;

    CatalogItems();
    [[nodiscard]] static CatalogItems of(const std::vector<CatalogItem> &items);

    [[nodiscard]] uint32_t size() const { return uint32_t(m_nameStart.size()); }
    [[nodiscard]] bool empty() const { return m_nameStart.empty(); }

    // The whole item, made afresh.
    [[nodiscard]] CatalogItem at(uint32_t row) const;

    [[nodiscard]] std::string_view idUtf8(uint32_t row) const { return text(m_itemStart[row], m_nameStart[row]); }
    [[nodiscard]] std::string_view nameUtf8(uint32_t row) const { return text(m_nameStart[row], m_itemStart[row + 1]); }
    [[nodiscard]] QString id(uint32_t row) const;
    [[nodiscard]] QString name(uint32_t row) const;
    [[nodiscard]] int weightPlu(uint32_t row) const;
    // Whether some tier sells the item for more than nothing.
    [[nodiscard]] bool priced(uint32_t row) const;

    // Codes of every item back to back, trimmed: the codes of item r are codeBegin(r) .. codeEnd(r).
    [[nodiscard]] uint32_t codeCount() const { return uint32_t(m_codeStart.size() - 1); }
    [[nodiscard]] uint32_t codeBegin(uint32_t row) const { return m_itemCode[row]; }
    [[nodiscard]] uint32_t codeEnd(uint32_t row) const { return m_itemCode[row + 1]; }
    [[nodiscard]] std::string_view code(uint32_t c) const
    {
        return std::string_view(m_codeText).substr(m_codeStart[c], m_codeStart[c + 1] - m_codeStart[c]);
    }
    [[nodiscard]] size_t nameBytes() const { return m_text.size(); }

    [[nodiscard]] Bytes bytes() const;

private:
    struct Extra {
        double packQuantity = 0;
        double boxQuantity = 0;
        int weightPlu = 0;
    };

    [[nodiscard]] std::string_view text(uint32_t from, uint32_t to) const
    {
        return std::string_view(m_text).substr(from, to - from);
    }

    std::string m_text; // ids and names: item r's id, then its name
    std::vector<uint32_t> m_itemStart; // size() + 1
    std::vector<uint32_t> m_nameStart; // size()
    std::string m_codeText;
    std::vector<uint32_t> m_codeStart; // codeCount() + 1
    std::vector<uint32_t> m_itemCode; // size() + 1
    std::vector<uint32_t> m_unit; // into m_units
    std::vector<std::string> m_units; // m_units[0] is "" (pieces)
    std::vector<uint32_t> m_priceStart; // size() + 1
    std::vector<uint32_t> m_priceTier; // into m_tiers
    std::vector<double> m_priceValue;
    std::vector<std::string> m_tiers;
    static constexpr uint32_t kNoExtra = UINT32_MAX;
    std::vector<uint32_t> m_extra; // into m_extras, or kNoExtra
    std::vector<Extra> m_extras;
};

class CatalogItems::Builder {
public:
    Builder();
    void reserve(size_t items, size_t textBytes);
    void beginItem(std::string_view id, std::string_view name, std::string_view unit);
    // Spaces around a code are dropped; an empty code is no code.
    void addCode(std::string_view code);
    void addPrice(std::string_view tierCode, double value);
    void endItem(double packQuantity, double boxQuantity, int weightPlu);
    void append(const CatalogItem &item);
    [[nodiscard]] CatalogItems finish();

private:
    uint32_t intern(
        std::vector<std::string> &names, std::unordered_map<std::string, uint32_t> &seen, std::string_view text);

    CatalogItems m_items;
    std::unordered_map<std::string, uint32_t> m_unitSeen;
    std::unordered_map<std::string, uint32_t> m_tierSeen;
};

} // namespace kassa
