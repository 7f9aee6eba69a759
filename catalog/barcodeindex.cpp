// The index's building (codes gathered and hashed, names folded and listed by letters) and the
// BarcodeIndex object itself. Code look-up and name search live in barcodeindex_codes.cpp and
// barcodeindex_search.cpp.

#include "catalog/barcodeindex.h"

#include "catalog/barcodeindex_data.h"
#include "catalog/normalize.h"

#include <QJsonObject>

namespace kassa {

using namespace barcodeindex;
using postings::Postings;

namespace {

// Every item's strings live in their own allocations, so a walk over the items waits on memory at
// each one (most of the time of folding the names went there); asking for them a few items ahead
// overlaps those waits.
constexpr size_t kAhead = 8;

template <typename Address> void prefetchAhead(const std::vector<CatalogItem> &items, size_t i, Address address)
{
    if (i + kAhead < items.size())
        __builtin_prefetch(address(items[i + kAhead]));
}

void gatherCodes(BarcodeIndex::Data &d)
{
    const std::vector<CatalogItem> &items = *d.items;
    d.itemCode.reserve(items.size() + 1);
    d.itemCode.push_back(0);
    d.codeStart.push_back(0);
    for (size_t i = 0; i < items.size(); ++i) {
        prefetchAhead(items, i, [](const CatalogItem &item) { return item.barcodes.constData(); });
        if (i + kAhead / 2 < items.size() && !items[i + kAhead / 2].barcodes.isEmpty())
            __builtin_prefetch(items[i + kAhead / 2].barcodes.front().constData());
        const CatalogItem &item = items[i];
        for (const QString &raw : item.barcodes) {
            const QStringView code = QStringView(raw).trimmed();
            if (code.isEmpty())
                continue;
            d.codeText += code;
            d.codeStart.push_back(uint32_t(d.codeText.size()));
        }
        d.itemCode.push_back(uint32_t(d.codeStart.size() - 1));
    }
}

void indexCodes(BarcodeIndex::Data &d)
{
    const size_t total = d.codeStart.size() - 1;
    size_t size = 16;
    while (size < total * 2)
        size *= 2;
    d.table.assign(size, 0);
    d.codes.reserve(total);
    const size_t mask = size - 1;
    // Hashed first, so each code's slot can be asked for from memory a few codes ahead of its probe:
    // for a large catalog the table is far bigger than the cache, and nearly every probe missed it.
    std::vector<size_t> hashes(total);
    for (uint32_t n = 0; n < total; ++n)
        hashes[n] = codeHash(d.code(n));
    constexpr uint32_t kProbeAhead = 16;
    for (uint32_t i = 0; i + 1 < d.itemCode.size(); ++i) {
        for (uint32_t n = d.itemCode[i]; n < d.itemCode[i + 1]; ++n) {
            if (n + kProbeAhead < total)
                __builtin_prefetch(&d.table[hashes[n + kProbeAhead] & mask]);
            const QStringView code = d.code(n);
            const uint64_t tag = uint64_t(hashTag(hashes[n])) << 32;
            size_t s = hashes[n] & mask;
            while (d.table[s] != 0
                && ((d.table[s] & ~uint64_t(UINT32_MAX)) != tag || d.codes[uint32_t(d.table[s]) - 1].text != code))
                s = (s + 1) & mask;
            if (d.table[s] == 0) {
                d.codes.push_back({ code, i, -1 });
                d.table[s] = tag | d.codes.size();
                continue;
            }
            BarcodeIndex::Data::Code &c = d.codes[uint32_t(d.table[s]) - 1];
            if (c.more < 0) {
                if (c.first == i)
                    continue; // the same code twice on one item
                c.more = int32_t(d.shared.size());
                d.shared.push_back({ c.first, i });
            } else if (d.shared[c.more].back() != i) {
                d.shared[c.more].push_back(i);
            }
        }
    }
}

void indexNames(BarcodeIndex::Data &d)
{
    const std::vector<CatalogItem> &items = *d.items;
    const auto count = uint32_t(items.size());
    qsizetype letters = 0;
    for (const CatalogItem &item : items)
        letters += item.name.size();
    d.text.reserve(letters); // folding keeps about the length: one allocation instead of many copies
    d.nameStart.reserve(count + 1);
    d.nameStart.push_back(0);
    for (size_t i = 0; i < items.size(); ++i) {
        // The raw pointer: through constData() g++ 12 dropped the prefetch altogether.
        prefetchAhead(items, i, [](const CatalogItem &item) { return item.name.data_ptr().data(); });
        appendNormalized(d.text, items[i].name);
        d.nameStart.push_back(uint32_t(d.text.size()));
    }
    d.charCode.assign(65536, 0);
    int next = 1;
    for (QChar c : std::as_const(d.text)) {
        uint8_t &code = d.charCode[c.unicode()];
        if (code == 0)
            code = next < kSharedCode ? uint8_t(next++) : kSharedCode;
    }
    d.alphabet = next < kSharedCode ? size_t(next) : size_t(kAlphabet);
    const size_t k = d.alphabet;
    const char16_t *units = reinterpret_cast<const char16_t *>(d.text.constData());
    const uint8_t *codeOf = d.charCode.data();
    d.byChar = Postings::build(k, count, [&](uint32_t i, auto add) {
        for (uint32_t p = d.nameStart[i]; p < d.nameStart[i + 1]; ++p)
            add(codeOf[units[p]]);
    });
    d.byPair = Postings::build(k * k, count, [&](uint32_t i, auto add) {
        for (uint32_t p = d.nameStart[i] + 1; p < d.nameStart[i + 1]; ++p)
            add(size_t(codeOf[units[p - 1]]) * k + codeOf[units[p]]);
    });
    d.byTriple = Postings::build(size_t(1) << kTripleBits, count, [&](uint32_t i, auto add) {
        for (uint32_t p = d.nameStart[i] + 2; p < d.nameStart[i + 1]; ++p)
            add(tripleKey(codeOf[units[p - 2]], codeOf[units[p - 1]], codeOf[units[p]]));
    });
    d.byFirstChar = Postings::build(k, count, [&](uint32_t i, auto add) {
        if (d.nameStart[i + 1] > d.nameStart[i])
            add(codeOf[units[d.nameStart[i]]]);
    });
    d.byFirstPair = Postings::build(k * k, count, [&](uint32_t i, auto add) {
        const uint32_t p = d.nameStart[i];
        if (d.nameStart[i + 1] - p >= 2)
            add(size_t(codeOf[units[p]]) * k + codeOf[units[p + 1]]);
    });
    const char16_t *digits = reinterpret_cast<const char16_t *>(d.codeText.constData());
    d.byDigits = Postings::build(1000, count, [&](uint32_t i, auto add) {
        for (uint32_t n = d.itemCode[i]; n < d.itemCode[i + 1]; ++n) {
            int run = 0;
            int key = 0;
            for (uint32_t p = d.codeStart[n]; p < d.codeStart[n + 1]; ++p) {
                const unsigned digit = unsigned(digits[p]) - u'0';
                if (digit > 9) {
                    run = 0;
                    continue;
                }
                key = (key % 100) * 10 + int(digit); // the last three digits
                if (++run >= 3)
                    add(size_t(key));
            }
        }
    });
}

} // namespace

BarcodeIndex::BarcodeIndex()
{
    static const std::shared_ptr<const Data> empty = buildBarcodeIndex(nullptr).m_data;
    m_data = empty;
}

BarcodeIndex::BarcodeIndex(std::shared_ptr<const Data> data)
    : m_data(std::move(data))
{
}

const std::vector<CatalogItem> &BarcodeIndex::items() const
{
    return *m_data->items;
}

size_t BarcodeIndex::tableBytes() const
{
    const Data &d = *m_data;
    auto bytes = [](const auto &v) { return v.capacity() * sizeof(v[0]); };
    size_t total = size_t(d.codeText.capacity() + d.text.capacity()) * sizeof(QChar) + bytes(d.codeStart)
        + bytes(d.itemCode) + bytes(d.codes) + bytes(d.table) + bytes(d.nameStart) + bytes(d.charCode)
        + size_t(d.byPlu.capacity()) * (sizeof(int) + sizeof(uint32_t));
    for (const std::vector<uint32_t> &list : d.shared)
        total += bytes(list);
    for (const Postings *p : { &d.byChar, &d.byPair, &d.byTriple, &d.byFirstChar, &d.byFirstPair, &d.byDigits })
        total += bytes(p->starts) + bytes(p->lows);
    return total;
}

std::shared_ptr<const std::vector<CatalogItem>> BarcodeIndex::sharedItems() const
{
    return m_data->items;
}

qsizetype BarcodeIndex::indexOf(const CatalogItem *item) const
{
    const std::vector<CatalogItem> &all = items();
    if (all.empty() || item < all.data() || item >= all.data() + all.size())
        return -1;
    return item - all.data();
}

BarcodeIndex buildBarcodeIndex(std::shared_ptr<const std::vector<CatalogItem>> items)
{
    auto d = std::make_shared<BarcodeIndex::Data>();
    d->items = items ? std::move(items) : std::make_shared<const std::vector<CatalogItem>>();
    gatherCodes(*d);
    indexCodes(*d);
    for (uint32_t i = 0; i < d->items->size(); ++i) {
        const int plu = (*d->items)[i].weightPlu;
        if (plu != 0)
            d->byPlu.insert(plu, i); // a later item with the same PLU replaces the earlier one
    }
    // An empty index (every till has one before its catalog arrives) needs no name tables: searches
    // end before reading them, and their empty rows would cost a start a few milliseconds.
    if (!d->items->empty())
        indexNames(*d);
    return BarcodeIndex(std::move(d));
}

std::vector<CatalogItem> catalogItemsFromJson(const QJsonArray &items)
{
    std::vector<CatalogItem> out;
    out.reserve(items.size());
    for (const QJsonValue &value : items) {
        if (value.isObject())
            out.push_back(CatalogItem::fromJson(value.toObject()));
    }
    return out;
}

} // namespace kassa
