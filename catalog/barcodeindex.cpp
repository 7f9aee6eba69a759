// The index's building (codes gathered and hashed, names folded and listed by letters) and the
// BarcodeIndex object itself. Code look-up and name search live in barcodeindex_codes.cpp and
// barcodeindex_search.cpp.

#include "catalog/barcodeindex.h"

#include "catalog/barcodeindex_data.h"
#include "catalog/normalize.h"

#include <QJsonObject>
#include <QThreadPool>
#include <cstring>

namespace kassa {

using namespace barcodeindex;
using postings::Postings;

namespace {

void indexCodes(BarcodeIndex::Data &d)
{
    const CatalogItems &items = *d.items;
    const size_t total = items.codeCount();
    // A power of two at least twice the number of codes, so `& mask` can stand for a modulo and a
    // free slot always ends a probe: 100 codes give 256 slots.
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
        hashes[n] = codeHash(items.code(n));
    constexpr uint32_t kProbeAhead = 16;
    for (uint32_t i = 0; i < items.size(); ++i) {
        for (uint32_t n = items.codeBegin(i); n < items.codeEnd(i); ++n) {
            if (n + kProbeAhead < total)
                __builtin_prefetch(&d.table[hashes[n + kProbeAhead] & mask]);
            const std::string_view code = items.code(n);
            const uint64_t tag = uint64_t(hashTag(hashes[n])) << 32;
            size_t s = hashes[n] & mask;
            // Walks on past slots taken by other codes. The tag is compared first, so a code's
            // text is read only when the tags agree.
            while (d.table[s] != 0
                && ((d.table[s] & ~uint64_t(UINT32_MAX)) != tag
                    || items.code(d.codes[uint32_t(d.table[s]) - 1].text) != code))
                s = (s + 1) & mask;
            if (d.table[s] == 0) {
                // A code seen for the first time: its text number, its first row, and -1 for "no
                // shared list". Pushed before the slot is written, so that codes.size() is already
                // the position plus one and never 0.
                d.codes.push_back({ n, i, -1 });
                d.table[s] = tag | d.codes.size();
                continue;
            }
            BarcodeIndex::Data::Code &c = d.codes[uint32_t(d.table[s]) - 1];
            if (c.more < 0) {
                if (c.first == i)
                    continue; // the same code twice on one item
                // The second item with this code starts a shared list; from here on `more` is that
                // list's number in d.shared and the list holds the first row too.
                c.more = int32_t(d.shared.size());
                d.shared.push_back({ c.first, i });
            } else if (d.shared[c.more].back() != i) {
                // Rows arrive in rising order, so comparing with the last one is enough to keep a
                // row from being listed twice, and the list stays in catalog order.
                d.shared[c.more].push_back(i);
            }
        }
    }
}

// Fills d.byId, which rowOfId probes with the same hash and step. A slot holds the row plus one,
// because row 0 must differ from a free slot.
void indexIds(BarcodeIndex::Data &d)
{
    const CatalogItems &items = *d.items;
    size_t size = 16;
    while (size < size_t(items.size()) * 2)
        size *= 2;
    d.byId.assign(size, 0);
    const size_t mask = size - 1;
    for (uint32_t i = 0; i < items.size(); ++i) {
        const std::string_view id = items.idUtf8(i);
        size_t s = codeHash(id) & mask;
        while (d.byId[s] != 0 && items.idUtf8(d.byId[s] - 1) != id)
            s = (s + 1) & mask;
        // An id already in the table keeps its first row; later items with the same id are not
        // entered.
        if (d.byId[s] == 0)
            d.byId[s] = i + 1;
    }
}

// Folds each name to one byte per unit, then builds the lists that lead from a unit, pair, triple
// or name beginning to the names having it, and from three digits to the items with such a code.
// indexWords reads the folded names, so this must run before it.
void indexNames(BarcodeIndex::Data &d)
{
    const CatalogItems &items = *d.items;
    const uint32_t count = items.size();
    d.folded.reserve(items.nameBytes()); // a folded unit takes one byte, a UTF-8 letter one or two
    d.nameStart.reserve(count + 1);
    // Name i occupies d.folded from nameStart[i] up to nameStart[i + 1]; the leading 0 and one
    // more entry than names make that hold for the first and last name too.
    d.nameStart.push_back(0);
    d.charCode.assign(65536, 0);
    int next = 1;
    uint8_t *codeOf = d.charCode.data();
    QString name;
    QString folded;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string_view raw = items.nameUtf8(i);
        name = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
        // appendNormalized adds to what is there, so the buffer is emptied for each name.
        folded.resize(0);
        appendNormalized(folded, name);
        for (QChar c : std::as_const(folded)) {
            uint8_t &code = codeOf[c.unicode()];
            // Codes are given from 1 in order of first appearance; 0 means "not seen in any name".
            // Once they run out, all further characters share kSharedCode, so equal codes there do
            // not prove equal characters.
            if (code == 0)
                code = next < kSharedCode ? uint8_t(next++) : kSharedCode;
            d.folded.push_back(code);
        }
        d.nameStart.push_back(uint32_t(d.folded.size()));
    }
    d.folded.shrink_to_fit();
    // One more than the highest code in use, so the pair tables are no larger than the names need:
    // 40 different characters give 41, and 41 * 41 = 1681 pair keys.
    d.alphabet = next < kSharedCode ? size_t(next) : size_t(kAlphabet);
    const size_t k = d.alphabet;
    const uint8_t *units = d.folded.data();
    d.byChar = Postings::build(k, count, [&](uint32_t i, auto add) {
        for (uint32_t p = d.nameStart[i]; p < d.nameStart[i + 1]; ++p)
            add(units[p]);
    });
    // A pair's key is first * k + second: with k = 41, codes 3 and 7 give 130. Starting at the
    // second unit leaves out names shorter than two.
    d.byPair = Postings::build(k * k, count, [&](uint32_t i, auto add) {
        for (uint32_t p = d.nameStart[i] + 1; p < d.nameStart[i + 1]; ++p)
            add(size_t(units[p - 1]) * k + units[p]);
    });
    d.byTriple = Postings::build(size_t(1) << kTripleBits, count, [&](uint32_t i, auto add) {
        for (uint32_t p = d.nameStart[i] + 2; p < d.nameStart[i + 1]; ++p)
            add(tripleKey(units[p - 2], units[p - 1], units[p]));
    });
    d.byFirstChar = Postings::build(k, count, [&](uint32_t i, auto add) {
        if (d.nameStart[i + 1] > d.nameStart[i])
            add(units[d.nameStart[i]]);
    });
    d.byFirstPair = Postings::build(k * k, count, [&](uint32_t i, auto add) {
        const uint32_t p = d.nameStart[i];
        if (d.nameStart[i + 1] - p >= 2)
            add(size_t(units[p]) * k + units[p + 1]);
    });
    // Lists items by each run of three digits inside their codes: "48701" is found under 487, 870
    // and 701.
    d.byDigits = Postings::build(1000, count, [&](uint32_t i, auto add) {
        for (uint32_t n = items.codeBegin(i); n < items.codeEnd(i); ++n) {
            int run = 0;
            int key = 0;
            for (char c : items.code(n)) {
                // Characters below '0' wrap round to large numbers, so the one test below catches
                // every non-digit.
                const unsigned digit = unsigned(uint8_t(c)) - '0';
                if (digit > 9) {
                    // The key need not be cleared: three new digits push the old ones out before
                    // it is used again.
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

// The names' words, each once (an open-addressing table of their hashes while building), and the lists
// that find names by word and words by their units.
void indexWords(BarcodeIndex::Data &d)
{
    // When no name has a space this is 0, a code no unit carries, and each name counts as a single
    // word.
    const uint8_t space = d.charCode[u' '];
    const auto count = uint32_t(d.nameStart.size() - 1);
    d.vocabStart.push_back(0);
    d.nameWordStart.reserve(count + 1);
    d.nameWordStart.push_back(0);
    // A slot holds the word's number plus one, 0 when free. The table serves only this build.
    std::vector<uint32_t> wordSlots(1024, 0);
    // Most words fit eight bytes: those are hashed as one number.
    auto hashOf = [](const uint8_t *p, size_t n) {
        uint64_t h = n * 0x9E3779B97F4A7C15ull;
        for (size_t i = 0; i < n; i += 8) {
            uint64_t chunk = 0;
            // Copies only the bytes the word still has; the rest of the chunk stays zero, and
            // nothing past the word is read.
            std::memcpy(&chunk, p + i, std::min<size_t>(8, n - i));
            h = (h ^ chunk) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        }
        return h;
    };
    // Doubles the table and enters all words again, since their slots depend on its size. The
    // words are all different, so a free slot is enough and no texts are compared.
    auto grow = [&] {
        std::vector<uint32_t> bigger(wordSlots.size() * 2, 0);
        const size_t mask = bigger.size() - 1;
        for (uint32_t w = 0; w + 1 < d.vocabStart.size(); ++w) {
            const auto word = d.word(w);
            size_t s = hashOf(word.data(), word.size()) & mask;
            while (bigger[s] != 0)
                s = (s + 1) & mask;
            bigger[s] = w + 1;
        }
        wordSlots = std::move(bigger);
    };
    const uint8_t *units = d.folded.data();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t p = d.nameStart[i];
        const uint32_t end = d.nameStart[i + 1];
        while (p < end) {
            while (p < end && units[p] == space)
                ++p;
            const uint32_t from = p;
            while (p < end && units[p] != space)
                ++p;
            // Nothing but spaces was left of the name.
            if (p == from)
                break;
            // The view points into d.folded, which no longer changes, so growing d.vocab below
            // cannot invalidate it.
            const std::basic_string_view<uint8_t> word(units + from, p - from);
            const size_t mask = wordSlots.size() - 1;
            size_t s = hashOf(word.data(), word.size()) & mask;
            while (wordSlots[s] != 0 && d.word(wordSlots[s] - 1) != word)
                s = (s + 1) & mask;
            if (wordSlots[s] == 0) {
                d.vocab.insert(d.vocab.end(), word.begin(), word.end());
                d.vocabStart.push_back(uint32_t(d.vocab.size()));
                // With the new end pushed, size() - 1 is the word's number plus one: the first
                // word gets 1.
                wordSlots[s] = uint32_t(d.vocabStart.size() - 1);
                d.nameWords.push_back(wordSlots[s] - 1);
                // Keeps the table at most about half full: with 1024 slots, the 512th word makes
                // it grow. The slot has been read above, as grow() moves the words.
                if (d.vocabStart.size() * 2 > wordSlots.size())
                    grow();
            } else {
                d.nameWords.push_back(wordSlots[s] - 1);
            }
        }
        d.nameWordStart.push_back(uint32_t(d.nameWords.size()));
    }
    const auto words = uint32_t(d.vocabStart.size() - 1);
    const size_t k = d.alphabet;
    // Leaves at least one key even when the names hold no words.
    d.byWord = Postings::build(std::max<size_t>(words, 1), count, [&](uint32_t i, auto add) {
        for (uint32_t n = d.nameWordStart[i]; n < d.nameWordStart[i + 1]; ++n)
            add(d.nameWords[n]);
    });
    // Same keys as byPair, but the lists hold word numbers instead of rows; byWord leads from
    // those to the names.
    d.wordsByPair = Postings::build(k * k, words, [&](uint32_t w, auto add) {
        const auto word = d.word(w);
        for (size_t p = 1; p < word.size(); ++p)
            add(size_t(word[p - 1]) * k + word[p]);
    });
    d.wordsByTriple = Postings::build(size_t(1) << kTripleBits, words, [&](uint32_t w, auto add) {
        const auto word = d.word(w);
        for (size_t p = 2; p < word.size(); ++p)
            add(tripleKey(word[p - 2], word[p - 1], word[p]));
    });
}

} // namespace

BarcodeIndex::BarcodeIndex()
{
    // Built once and shared, so a default index costs a pointer copy. buildBarcodeIndex uses the
    // other constructor, so this does not call itself.
    static const std::shared_ptr<const Data> empty = buildBarcodeIndex(nullptr).m_data;
    m_data = empty;
}

// `data` must not be null: the accessors dereference it unchecked.
BarcodeIndex::BarcodeIndex(std::shared_ptr<const Data> data)
    : m_data(std::move(data))
{
}

const CatalogItems &BarcodeIndex::items() const
{
    return *m_data->items;
}

// Counts capacity, not size, so spare room is included. The share of byPlu is an estimate from its
// keys and values.
size_t BarcodeIndex::tableBytes() const
{
    const Data &d = *m_data;
    auto bytes = [](const auto &v) { return v.capacity() * sizeof(v[0]); };
    size_t total = bytes(d.codes) + bytes(d.table) + bytes(d.byId) + bytes(d.folded) + bytes(d.nameStart)
        + bytes(d.vocab) + bytes(d.vocabStart) + bytes(d.nameWords) + bytes(d.nameWordStart) + bytes(d.charCode)
        + size_t(d.byPlu.capacity()) * (sizeof(int) + sizeof(uint32_t));
    for (const std::vector<uint32_t> &list : d.shared)
        total += bytes(list);
    for (const Postings *p : { &d.byChar, &d.byPair, &d.byTriple, &d.byFirstChar, &d.byFirstPair, &d.byDigits,
             &d.byWord, &d.wordsByPair, &d.wordsByTriple })
        total += bytes(p->starts) + bytes(p->lows);
    return total;
}

std::optional<uint32_t> BarcodeIndex::rowOfId(QStringView id) const
{
    const Data &d = *m_data;
    // An empty index has no id table; the mask below would then wrap round and the probe read
    // outside it.
    if (d.byId.empty())
        return std::nullopt;
    const QByteArray key = id.toUtf8();
    const std::string_view wanted(key.constData(), size_t(key.size()));
    const size_t mask = d.byId.size() - 1;
    for (size_t s = codeHash(wanted) & mask; d.byId[s] != 0; s = (s + 1) & mask) {
        if (d.items->idUtf8(d.byId[s] - 1) == wanted)
            return d.byId[s] - 1;
    }
    return std::nullopt;
}

std::optional<CatalogItem> BarcodeIndex::itemById(QStringView id) const
{
    const std::optional<uint32_t> row = rowOfId(id);
    return row ? std::optional(items().at(*row)) : std::nullopt;
}

// Codes and PLUs are entered even for an empty catalog, which leaves a code table of 16 free
// slots.
BarcodeIndex buildBarcodeIndex(std::shared_ptr<const CatalogItems> items)
{
    auto d = std::make_shared<BarcodeIndex::Data>();
    d->items = items ? std::move(items) : std::make_shared<const CatalogItems>();
    indexCodes(*d);
    for (uint32_t i = 0; i < d->items->size(); ++i) {
        // 0 stands for "no PLU" and is never entered.
        const int plu = d->items->weightPlu(i);
        if (plu != 0)
            d->byPlu.insert(plu, i); // a later item with the same PLU replaces the earlier one
    }
    // An empty index (every till has one before its catalog arrives) needs no name tables: searches
    // end before reading them, and their empty rows would cost a start a few milliseconds.
    if (!d->items->empty()) {
        indexIds(*d);
        indexNames(*d);
        indexWords(*d);
    }
    return BarcodeIndex(std::move(d));
}

void releaseInBackground(BarcodeIndex index)
{
    // The index comes by value, so a caller must move its copy in; a copy it keeps counts here and
    // ends the call.
    if (index.m_data.use_count() > 1)
        return; // another copy keeps it; this one goes at no cost
    // The assignment drops the last reference while the task runs, so the freeing happens on the
    // pool's thread.
    QThreadPool::globalInstance()->start([last = std::move(index)]() mutable { last = BarcodeIndex(); });
}

BarcodeIndex buildBarcodeIndex(CatalogItems items)
{
    return buildBarcodeIndex(std::make_shared<const CatalogItems>(std::move(items)));
}

// Rows number the accepted objects, so after a skipped entry they no longer equal positions in the
// JSON array.
CatalogItems catalogItemsFromJson(const QJsonArray &items)
{
    CatalogItems::Builder out;
    for (const QJsonValue &value : items) {
        if (value.isObject())
            out.append(CatalogItem::fromJson(value.toObject()));
    }
    return out.finish();
}

} // namespace kassa
