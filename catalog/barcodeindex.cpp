#include "catalog/barcodeindex.h"

#include "catalog/normalize.h"

#include <QHash>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sys/mman.h>

namespace kassa {

namespace {

// Names are indexed over a small alphabet: every UTF-16 unit seen in a normalised name gets a code in
// order of first appearance; units beyond the 254th share the last code, whose lists are then wider
// than the truth (every candidate is verified against the name anyway). Code 0: never seen.
constexpr int kAlphabet = 256;
constexpr uint8_t kSharedCode = 255;
// Three adjacent units are hashed into this many lists; a collision only widens a list.
constexpr int kTripleBits = 16;

size_t tripleKey(uint8_t a, uint8_t b, uint8_t c)
{
    const uint32_t packed = (uint32_t(a) << 16) | (uint32_t(b) << 8) | c;
    return (packed * 2654435761u) >> (32 - kTripleBits);
}

// Leaves new elements uninitialised: the postings arrays are filled completely by the second pass,
// and zeroing them first (hundreds of megabytes for a million items) cost as much as the fill. Large
// arrays are asked for in huge pages: a million items' postings took tens of thousands of page faults.
template <typename T> struct Uninitialised : std::allocator<T> {
    static constexpr size_t kHuge = size_t(2) << 20;

    template <typename U> struct rebind {
        using other = Uninitialised<U>;
    };
    template <typename U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
    template <typename U, typename... Args> void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
    T *allocate(size_t n)
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < kHuge)
            return std::allocator<T>::allocate(n);
        const size_t rounded = (bytes + kHuge - 1) & ~(kHuge - 1);
        void *p = std::aligned_alloc(kHuge, rounded);
        if (!p)
            throw std::bad_alloc();
        madvise(p, rounded, MADV_HUGEPAGE); // advice only: without it the pages are small
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t n)
    {
        if (n * sizeof(T) < kHuge)
            std::allocator<T>::deallocate(p, n);
        else
            std::free(p);
    }
};

// One key's item positions, ascending (catalog order), block by block: positions are cut into blocks
// of 65536, and a block keeps only the low 16 bits of each, so an entry takes two bytes.
struct List {
    const uint16_t *lows = nullptr;
    const uint32_t *starts = nullptr; // block b is lows[starts[b * stride], starts[b * stride + 1])
    size_t stride = 0;
    uint32_t blocks = 0;

    [[nodiscard]] uint32_t begin(uint32_t block) const { return starts[block * stride]; }
    [[nodiscard]] uint32_t end(uint32_t block) const { return starts[block * stride + 1]; }

    [[nodiscard]] size_t size() const
    {
        size_t n = 0;
        for (uint32_t b = 0; b < blocks; ++b)
            n += end(b) - begin(b);
        return n;
    }

    // f(position) in ascending order until f answers false.
    template <typename F> void each(F f) const
    {
        for (uint32_t b = 0; b < blocks; ++b) {
            for (uint32_t p = begin(b), e = end(b); p < e; ++p) {
                if (!f((b << 16) | lows[p]))
                    return;
            }
        }
    }
};

// Every key's list in one array, with one table of where each (block, key) begins, built in two
// passes (count, then fill) without a container per key. The table is block-major: while the items
// of one block are counted and filled, only that block's row of the table is touched, and it stays
// in the cache (key-major rows for a million items missed it on nearly every entry).
struct Postings {
    uint32_t blocks = 1;
    size_t keys = 0;
    std::vector<uint32_t> starts; // blocks * keys + 1
    std::vector<uint16_t, Uninitialised<uint16_t>> lows;

    [[nodiscard]] List list(size_t key) const { return { lows.data(), starts.data() + key, keys, blocks }; }

    // forEachKey(item, add) calls add(key) for every key of the item, repeats allowed.
    template <typename ForEachKey> static Postings build(size_t keys, uint32_t itemCount, ForEachKey forEachKey)
    {
        Postings p;
        p.keys = keys;
        p.blocks = std::max<uint32_t>(1, uint32_t((uint64_t(itemCount) + 0xFFFF) >> 16));
        const size_t groups = keys * p.blocks;
        p.starts.assign(groups + 1, 0);
        std::vector<uint32_t> lastSeen(keys, UINT32_MAX);
        for (uint32_t i = 0; i < itemCount; ++i) {
            uint32_t *count = p.starts.data() + 1 + (i >> 16) * keys;
            forEachKey(i, [&](size_t key) {
                if (lastSeen[key] != i) {
                    lastSeen[key] = i;
                    ++count[key];
                }
            });
        }
        for (size_t g = 0; g < groups; ++g)
            p.starts[g + 1] += p.starts[g];
        p.lows.resize(p.starts[groups]);
        std::vector<uint32_t> fill(p.starts.begin(), p.starts.end() - 1);
        std::fill(lastSeen.begin(), lastSeen.end(), UINT32_MAX);
        for (uint32_t i = 0; i < itemCount; ++i) {
            uint32_t *next = fill.data() + (i >> 16) * keys;
            forEachKey(i, [&](size_t key) {
                if (lastSeen[key] != i) {
                    lastSeen[key] = i;
                    p.lows[next[key]++] = uint16_t(i);
                }
            });
        }
        return p;
    }
};

bool isAsciiDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

size_t codeHash(QStringView code)
{
    return qHash(code, 0);
}

// The part of a hash a table slot keeps beside the code's index.
uint32_t hashTag(size_t hash)
{
    return uint32_t(uint64_t(hash) >> 32);
}

} // namespace

struct BarcodeIndex::Data {
    std::shared_ptr<const std::vector<CatalogItem>> items;

    // Every item's trimmed codes back to back, read in one walk over the items: code c is
    // codeText[codeStart[c], codeStart[c + 1]), the codes of item i are itemCode[i] .. itemCode[i + 1].
    QString codeText;
    std::vector<uint32_t> codeStart;
    std::vector<uint32_t> itemCode;

    // byBarcode: an open-addressing table of trimmed codes (views into codeText). A slot holds the
    // code's index + 1 (0 when free) in its low half and the high half of the code's hash above it,
    // so a probe past another code rarely has to read that code.
    struct Code {
        QStringView text;
        uint32_t first = 0; // the first item carrying it
        int32_t more = -1; // index into shared when more items carry it
    };
    std::vector<Code> codes;
    std::vector<uint64_t> table; // size a power of two
    std::vector<std::vector<uint32_t>> shared;

    QHash<int, uint32_t> byPlu;

    // entries: the normalised names back to back; name i is text[nameStart[i], nameStart[i + 1]).
    QString text;
    std::vector<uint32_t> nameStart;
    std::vector<uint8_t> charCode; // 65536 entries
    size_t alphabet = 1; // codes in use, 0 included: pairs are keyed code * alphabet + code
    Postings byChar; // names containing a unit
    Postings byPair; // names containing two adjacent units
    Postings byTriple; // names containing three adjacent units (hashed)
    Postings byFirstChar; // names beginning with a unit
    Postings byFirstPair; // names beginning with two units
    Postings byDigits; // items with a barcode containing three given digits (key 0..999)

    [[nodiscard]] QStringView code(uint32_t c) const
    {
        return QStringView(codeText).mid(codeStart[c], codeStart[c + 1] - codeStart[c]);
    }

    [[nodiscard]] QStringView name(uint32_t i) const
    {
        return QStringView(text).mid(nameStart[i], nameStart[i + 1] - nameStart[i]);
    }

    [[nodiscard]] const Code *findCode(QStringView code) const
    {
        if (table.empty())
            return nullptr;
        const size_t hash = codeHash(code);
        const size_t mask = table.size() - 1;
        for (size_t s = hash & mask;; s = (s + 1) & mask) {
            const uint64_t slot = table[s];
            if (slot == 0)
                return nullptr;
            const Code &c = codes[uint32_t(slot) - 1];
            if (slot >> 32 == hashTag(hash) && c.text == code)
                return &c;
        }
    }

    [[nodiscard]] ItemList itemsFor(QStringView code) const
    {
        ItemList out;
        const Code *c = findCode(code);
        if (!c)
            return out;
        if (c->more < 0) {
            out.push_back(&(*items)[c->first]);
        } else {
            for (uint32_t i : shared[c->more])
                out.push_back(&(*items)[i]);
        }
        return out;
    }
};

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

// Ascending item positions of a list, tested for membership with ascending arguments.
class Cursor {
public:
    explicit Cursor(List list)
        : m_list(list)
    {
        enter(0);
    }
    // Gallops from the last position: the ids asked for are close together more often than not.
    bool contains(uint32_t id)
    {
        const uint32_t block = id >> 16;
        if (block >= m_list.blocks)
            return false;
        if (block != m_block)
            enter(block);
        const uint16_t low = uint16_t(id);
        const uint16_t *lows = m_list.lows;
        uint32_t from = m_pos;
        uint32_t step = 1;
        while (from + step < m_end && lows[from + step] < low) {
            from += step;
            step *= 2;
        }
        m_pos = uint32_t(std::lower_bound(lows + from, lows + std::min(from + step + 1, m_end), low) - lows);
        return m_pos != m_end && lows[m_pos] == low;
    }

private:
    void enter(uint32_t block)
    {
        m_block = block;
        m_pos = m_list.begin(block);
        m_end = m_list.end(block);
    }

    List m_list;
    uint32_t m_block = 0;
    uint32_t m_pos = 0;
    uint32_t m_end = 0;
};

// Candidates of one stream: the smallest list, narrowed by a few other lists that every match is in.
class Candidates {
public:
    Candidates() = default;
    explicit Candidates(std::vector<List> lists)
    {
        std::sort(lists.begin(), lists.end(), [](const List &a, const List &b) { return a.size() < b.size(); });
        m_driver = lists.front();
        m_pos = m_driver.begin(0);
        for (size_t i = 1; i < lists.size() && i < 4; ++i)
            m_filters.emplace_back(lists[i]);
    }
    // The next candidate, or UINT32_MAX.
    uint32_t next()
    {
        while (m_block < m_driver.blocks) {
            if (m_pos == m_driver.end(m_block)) {
                if (++m_block < m_driver.blocks)
                    m_pos = m_driver.begin(m_block);
                continue;
            }
            const uint32_t id = (m_block << 16) | m_driver.lows[m_pos++];
            if (std::all_of(m_filters.begin(), m_filters.end(), [id](Cursor &c) { return c.contains(id); }))
                return id;
        }
        return UINT32_MAX;
    }

private:
    List m_driver;
    uint32_t m_block = 0;
    uint32_t m_pos = 0;
    std::vector<Cursor> m_filters;
};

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

ItemList findByBarcode(const BarcodeIndex &index, QStringView code)
{
    const BarcodeIndex::Data &d = index.data();
    code = code.trimmed();
    if (code.isEmpty())
        return {};
    if (ItemList exact = d.itemsFor(code); !exact.empty())
        return exact;
    if (!isAsciiDigits(code))
        return {};
    if (code.size() == 12)
        return d.itemsFor(QString(u'0' + code.toString()));
    if (code.size() == 13 && code.front() == u'0')
        return d.itemsFor(code.mid(1));
    return {};
}

QSet<QString> parseScalePrefixes(const std::optional<QString> &setting)
{
    // Only two-character prefixes can match a label, so a range is not walked past 99: a mistyped
    // setting such as "20-2999999" must not stall the till.
    constexpr int kLastUseful = 99;
    auto readNumber = [](QStringView piece) {
        piece = piece.trimmed();
        if (piece.isEmpty())
            return 0.0;
        bool ok = false;
        const double value = piece.toDouble(&ok);
        return ok ? value : std::nan("");
    };
    auto isWhole = [](double v) { return std::isfinite(v) && std::floor(v) == v; };

    QSet<QString> prefixes;
    const QString text = setting.value_or(QStringLiteral("20-29"));
    for (QStringView part : QStringView(text).split(u',')) {
        const QList<QStringView> pieces = part.trimmed().split(u'-');
        const double first = readNumber(pieces.value(0));
        if (!isWhole(first))
            continue;
        const double second = pieces.size() > 1 ? readNumber(pieces.at(1)) : std::nan("");
        const double last = isWhole(second) ? second : first;
        for (double n = first; n <= last && n <= kLastUseful; ++n)
            prefixes.insert(QStringLiteral("%1").arg(qint64(n), 2, 10, QLatin1Char('0')));
    }
    return prefixes;
}

int ean13CheckDigit(QStringView twelveDigits)
{
    int sum = 0;
    for (qsizetype i = 0; i < 12 && i < twelveDigits.size(); ++i)
        sum += (twelveDigits[i].unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10;
}

std::optional<WeightBarcode> decodeWeightBarcode(
    const BarcodeIndex &index, QStringView code, const QSet<QString> &prefixes)
{
    if (code.size() != 13 || !isAsciiDigits(code) || !prefixes.contains(code.left(2).toString()))
        return std::nullopt;
    if (code[12].unicode() - u'0' != ean13CheckDigit(code.left(12)))
        return std::nullopt;
    const int plu = code.mid(2, 5).toInt();
    const int weight = code.mid(7, 5).toInt();
    const auto found = index.data().byPlu.constFind(plu);
    if (found == index.data().byPlu.cend() || weight == 0)
        return std::nullopt;
    return WeightBarcode { &index.items()[*found], weight / 1000.0, plu };
}

ItemList searchItems(const BarcodeIndex &index, const QString &query, int limit)
{
    const BarcodeIndex::Data &d = index.data();
    if (limit <= 0 || d.items->empty())
        return {};
    const QString q = normalizeSearch(query.trimmed());
    if (q.isEmpty())
        return {};

    std::vector<QStringView> tokens;
    for (qsizetype i = 0; i < q.size();) {
        while (i < q.size() && q[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < q.size() && !q[i].isSpace())
            ++i;
        if (i > start)
            tokens.push_back(QStringView(q).mid(start, i - start));
    }
    const QStringView first = tokens.front();
    const bool digitQuery = q.size() >= 3 && isAsciiDigits(q);
    const uint8_t *codeOf = d.charCode.data();
    const size_t k = d.alphabet;
    auto pairKey = [codeOf, k](QChar a, QChar b) { return size_t(codeOf[a.unicode()]) * k + codeOf[b.unicode()]; };

    bool namesPossible = true;
    std::vector<List> nameLists;
    for (QStringView token : tokens) {
        for (QChar c : token)
            namesPossible = namesPossible && codeOf[c.unicode()] != 0;
        if (token.size() == 1)
            nameLists.push_back(d.byChar.list(codeOf[token[0].unicode()]));
        else if (token.size() == 2)
            nameLists.push_back(d.byPair.list(pairKey(token[0], token[1])));
        for (qsizetype i = 2; i < token.size(); ++i)
            nameLists.push_back(d.byTriple.list(
                tripleKey(codeOf[token[i - 2].unicode()], codeOf[token[i - 1].unicode()], codeOf[token[i].unicode()])));
    }
    auto nameMatches = [&](uint32_t i) {
        const QStringView name = d.name(i);
        return std::all_of(tokens.begin(), tokens.end(), [name](QStringView t) { return name.contains(t); });
    };
    // Digits only: a code holds them as delivered or trimmed alike.
    auto barcodeMatches = [&](uint32_t i) {
        for (uint32_t n = d.itemCode[i]; n < d.itemCode[i + 1]; ++n) {
            if (d.code(n).contains(q))
                return true;
        }
        return false;
    };

    // First group: names beginning with the first word, found through the lists of name beginnings.
    ItemList out;
    if (namesPossible) {
        const List starts = first.size() == 1 ? d.byFirstChar.list(codeOf[first[0].unicode()])
                                              : d.byFirstPair.list(pairKey(first[0], first[1]));
        starts.each([&](uint32_t i) {
            if (d.name(i).startsWith(first) && nameMatches(i))
                out.push_back(&(*d.items)[i]);
            return int(out.size()) < limit;
        });
        if (int(out.size()) == limit)
            return out;
    }

    // Second group, in catalog order: every other match, until the result is full.
    Candidates byName = namesPossible ? Candidates(nameLists) : Candidates();
    Candidates byCode;
    if (digitQuery) {
        std::vector<List> lists;
        for (qsizetype i = 2; i < q.size(); ++i)
            lists.push_back(d.byDigits.list(size_t(q.mid(i - 2, 3).toInt())));
        byCode = Candidates(std::move(lists));
    }
    uint32_t a = byName.next();
    uint32_t b = byCode.next();
    while (a != UINT32_MAX || b != UINT32_MAX) {
        const uint32_t i = std::min(a, b);
        const bool fromName = a == i;
        const bool fromCode = b == i;
        if (fromName)
            a = byName.next();
        if (fromCode)
            b = byCode.next();
        if (d.name(i).startsWith(first))
            continue; // first group
        if ((fromName && nameMatches(i)) || (fromCode && barcodeMatches(i))) {
            out.push_back(&(*d.items)[i]);
            if (int(out.size()) == limit)
                break;
        }
    }
    return out;
}

bool isWeightUnit(QStringView unit)
{
    unit = unit.trimmed();
    if (unit.endsWith(u'.'))
        unit.chop(1);
    static const QStringList kUnits { QStringLiteral("кг"), QStringLiteral("г"), QStringLiteral("л"),
        QStringLiteral("мл"), QStringLiteral("м"), QStringLiteral("kg"), QStringLiteral("g"), QStringLiteral("l"),
        QStringLiteral("m") };
    return std::any_of(
        kUnits.begin(), kUnits.end(), [unit](const QString &u) { return unit.compare(u, Qt::CaseInsensitive) == 0; });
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
