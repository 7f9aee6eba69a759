#include "catalog/catalogitems.h"

#include <algorithm>

namespace kassa {

namespace {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

template <typename T> size_t bytesOf(const std::vector<T> &v)
{
    return v.capacity() * sizeof(T);
}

} // namespace

CatalogItems::CatalogItems()
    : m_itemStart { 0 }
    , m_codeStart { 0 }
    , m_itemCode { 0 }
    , m_units { std::string() }
    , m_priceStart { 0 }
{
}

CatalogItems CatalogItems::of(const std::vector<CatalogItem> &items)
{
    Builder out;
    for (const CatalogItem &item : items)
        out.append(item);
    return out.finish();
}

CatalogItem CatalogItems::at(uint32_t row) const
{
    CatalogItem item;
    item.id = id(row);
    item.name = name(row);
    item.unit = fromUtf8(m_units[m_unit[row]]);
    item.barcodes.reserve(qsizetype(codeEnd(row) - codeBegin(row)));
    for (uint32_t c = codeBegin(row); c < codeEnd(row); ++c)
        item.barcodes.append(fromUtf8(code(c)));
    item.sellPrice.reserve(m_priceStart[row + 1] - m_priceStart[row]);
    for (uint32_t p = m_priceStart[row]; p < m_priceStart[row + 1]; ++p)
        item.sellPrice.push_back({ fromUtf8(m_tiers[m_priceTier[p]]), m_priceValue[p] });
    if (m_extra[row] != kNoExtra) {
        const Extra &extra = m_extras[m_extra[row]];
        item.packQuantity = extra.packQuantity;
        item.boxQuantity = extra.boxQuantity;
        item.weightPlu = extra.weightPlu;
    }
    return item;
}

QString CatalogItems::id(uint32_t row) const
{
    return fromUtf8(idUtf8(row));
}

QString CatalogItems::name(uint32_t row) const
{
    return fromUtf8(nameUtf8(row));
}

int CatalogItems::weightPlu(uint32_t row) const
{
    return m_extra[row] == kNoExtra ? 0 : m_extras[m_extra[row]].weightPlu;
}

bool CatalogItems::priced(uint32_t row) const
{
    return std::any_of(m_priceValue.begin() + m_priceStart[row], m_priceValue.begin() + m_priceStart[row + 1],
        [](double value) { return value > 0; });
}

CatalogItems::Bytes CatalogItems::bytes() const
{
    Bytes b;
    b.names = m_text.capacity() + bytesOf(m_itemStart) + bytesOf(m_nameStart);
    b.codes = m_codeText.capacity() + bytesOf(m_codeStart) + bytesOf(m_itemCode);
    b.prices = bytesOf(m_priceStart) + bytesOf(m_priceTier) + bytesOf(m_priceValue);
    b.rest = bytesOf(m_unit) + bytesOf(m_extra) + bytesOf(m_extras);
    for (const std::string &s : m_units)
        b.rest += sizeof(s) + s.capacity();
    for (const std::string &s : m_tiers)
        b.prices += sizeof(s) + s.capacity();
    return b;
}

CatalogItems::Builder::Builder() = default;

void CatalogItems::Builder::reserve(size_t items, size_t textBytes)
{
    m_items.m_text.reserve(textBytes);
    m_items.m_itemStart.reserve(items + 1);
    m_items.m_nameStart.reserve(items);
    m_items.m_itemCode.reserve(items + 1);
    m_items.m_codeStart.reserve(items + 1);
    m_items.m_unit.reserve(items);
    m_items.m_priceStart.reserve(items + 1);
    m_items.m_priceTier.reserve(items);
    m_items.m_priceValue.reserve(items);
    m_items.m_extra.reserve(items);
}

uint32_t CatalogItems::Builder::intern(
    std::vector<std::string> &names, std::unordered_map<std::string, uint32_t> &seen, std::string_view text)
{
    // Most items of a catalog share their unit and tier with the item before.
    for (size_t n = names.size(); n-- > 0 && names.size() - n <= 2;) {
        if (names[n] == text)
            return uint32_t(n);
    }
    const auto [found, added] = seen.try_emplace(std::string(text), uint32_t(names.size()));
    if (added)
        names.emplace_back(text);
    return found->second;
}

void CatalogItems::Builder::beginItem(std::string_view id, std::string_view name, std::string_view unit)
{
    CatalogItems &d = m_items;
    d.m_text += id;
    d.m_nameStart.push_back(uint32_t(d.m_text.size()));
    d.m_text += name;
    d.m_itemStart.push_back(uint32_t(d.m_text.size()));
    d.m_unit.push_back(unit.empty() ? 0 : intern(d.m_units, m_unitSeen, unit));
}

void CatalogItems::Builder::addCode(std::string_view code)
{
    CatalogItems &d = m_items;
    std::string trimmed;
    if (!code.empty()
        && (isAsciiSpace(code.front()) || isAsciiSpace(code.back()) || uint8_t(code.front()) >= 0x80
            || uint8_t(code.back()) >= 0x80)) {
        // Only a code beginning or ending outside ASCII needs Unicode's idea of a space.
        trimmed = fromUtf8(code).trimmed().toStdString();
        code = trimmed;
    }
    if (code.empty())
        return;
    d.m_codeText += code;
    d.m_codeStart.push_back(uint32_t(d.m_codeText.size()));
}

void CatalogItems::Builder::addPrice(std::string_view tierCode, double value)
{
    CatalogItems &d = m_items;
    d.m_priceTier.push_back(intern(d.m_tiers, m_tierSeen, tierCode));
    d.m_priceValue.push_back(value);
}

void CatalogItems::Builder::endItem(double packQuantity, double boxQuantity, int weightPlu)
{
    CatalogItems &d = m_items;
    d.m_itemCode.push_back(uint32_t(d.m_codeStart.size() - 1));
    d.m_priceStart.push_back(uint32_t(d.m_priceValue.size()));
    if (packQuantity == 0 && boxQuantity == 0 && weightPlu == 0) {
        d.m_extra.push_back(kNoExtra);
        return;
    }
    d.m_extra.push_back(uint32_t(d.m_extras.size()));
    d.m_extras.push_back({ packQuantity, boxQuantity, weightPlu });
}

void CatalogItems::Builder::append(const CatalogItem &item)
{
    beginItem(item.id.toStdString(), item.name.toStdString(), item.unit.toStdString());
    for (const QString &code : item.barcodes)
        addCode(code.toStdString());
    for (const TierPrice &price : item.sellPrice)
        addPrice(price.tierCode.toStdString(), price.value);
    endItem(item.packQuantity, item.boxQuantity, item.weightPlu);
}

CatalogItems CatalogItems::Builder::finish()
{
    CatalogItems done = std::move(m_items);
    m_items = CatalogItems();
    m_unitSeen.clear();
    m_tierSeen.clear();
    return done;
}

} // namespace kassa
