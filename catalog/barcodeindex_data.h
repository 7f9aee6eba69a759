#pragma once

// The tables of a BarcodeIndex, shared by the files that build it (barcodeindex.cpp), look codes up in
// it (barcodeindex_codes.cpp) and search its names (barcodeindex_search.cpp). Nothing outside the
// catalog's index reads them.

#include "catalog/barcodeindex.h"
#include "catalog/postings.h"

#include <QByteArrayView>
#include <QHash>
#include <algorithm>

namespace kassa {

namespace barcodeindex {

// Names are indexed over a small alphabet: every UTF-16 unit seen in a normalised name gets a code in
// order of first appearance; units beyond the 254th share the last code, whose lists are then wider
// than the truth (every candidate is verified against the name anyway). Code 0: never seen.
constexpr int kAlphabet = 256;
constexpr uint8_t kSharedCode = 255;
// Three adjacent units are hashed into this many lists; a collision only widens a list.
constexpr int kTripleBits = 16;

inline size_t tripleKey(uint8_t a, uint8_t b, uint8_t c)
{
    const uint32_t packed = (uint32_t(a) << 16) | (uint32_t(b) << 8) | c;
    return (packed * 2654435761u) >> (32 - kTripleBits);
}

inline bool isAsciiDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

inline size_t codeHash(std::string_view code)
{
    return qHash(QByteArrayView(code.data(), qsizetype(code.size())), 0);
}

// The part of a hash a table slot keeps beside the code's index.
inline uint32_t hashTag(size_t hash)
{
    return uint32_t(uint64_t(hash) >> 32);
}

} // namespace barcodeindex

struct BarcodeIndex::Data {
    std::shared_ptr<const CatalogItems> items;

    // byBarcode: an open-addressing table of the items' codes (UTF-8, trimmed). A slot holds the
    // code's index + 1 (0 when free) in its low half and the high half of the code's hash above it,
    // so a probe past another code rarely has to read that code.
    struct Code {
        uint32_t text = 0; // the code's index in items
        uint32_t first = 0; // the first item carrying it
        int32_t more = -1; // index into shared when more items carry it
    };
    std::vector<Code> codes;
    std::vector<uint64_t> table; // size a power of two
    std::vector<std::vector<uint32_t>> shared;

    QHash<int, uint32_t> byPlu;
    // byId: open addressing of item rows + 1 by the hash of their id; the first of two items sharing an
    // id holds the slot.
    std::vector<uint32_t> byId;

    // The names folded for search, each unit as its code in the small alphabet below, back to back:
    // name i is folded[nameStart[i], nameStart[i + 1]). A name holding a unit of the shared code is
    // folded again from the item when a match must be sure.
    std::vector<uint8_t> folded;
    std::vector<uint32_t> nameStart;
    std::vector<uint8_t> charCode; // 65536 entries
    size_t alphabet = 1; // codes in use, 0 included: pairs are keyed code * alphabet + code
    postings::Postings byChar; // names containing a unit
    postings::Postings byPair; // names containing two adjacent units
    postings::Postings byTriple; // names containing three adjacent units (hashed)
    postings::Postings byFirstChar; // names beginning with a unit
    postings::Postings byFirstPair; // names beginning with two units
    postings::Postings byDigits; // items with a barcode containing three given digits (key 0..999)

    // The words of the folded names (runs between spaces), each kept once, for the search's edit tier:
    // a typed word is compared with the few thousand words a catalog is written in, not with every
    // name. Word w is vocab[vocabStart[w], vocabStart[w + 1]); name i's words, in order, are
    // nameWords[nameWordStart[i], nameWordStart[i + 1]).
    std::vector<uint8_t> vocab;
    std::vector<uint32_t> vocabStart;
    std::vector<uint32_t> nameWords;
    std::vector<uint32_t> nameWordStart;
    postings::Postings byWord; // names holding a word
    postings::Postings wordsByPair; // words holding two adjacent units
    postings::Postings wordsByTriple; // words holding three adjacent units (hashed)

    [[nodiscard]] std::basic_string_view<uint8_t> word(uint32_t w) const
    {
        return { vocab.data() + vocabStart[w], vocabStart[w + 1] - vocabStart[w] };
    }

    [[nodiscard]] std::string_view code(uint32_t c) const { return items->code(c); }

    [[nodiscard]] std::basic_string_view<uint8_t> name(uint32_t i) const
    {
        return { folded.data() + nameStart[i], nameStart[i + 1] - nameStart[i] };
    }

    [[nodiscard]] const Code *findCode(std::string_view code) const
    {
        if (table.empty())
            return nullptr;
        const size_t hash = barcodeindex::codeHash(code);
        const size_t mask = table.size() - 1;
        for (size_t s = hash & mask;; s = (s + 1) & mask) {
            const uint64_t slot = table[s];
            if (slot == 0)
                return nullptr;
            const Code &c = codes[uint32_t(slot) - 1];
            if (slot >> 32 == barcodeindex::hashTag(hash) && items->code(c.text) == code)
                return &c;
        }
    }

    [[nodiscard]] std::vector<uint32_t> rowsFor(std::string_view code) const
    {
        const Code *c = findCode(code);
        if (!c)
            return {};
        if (c->more < 0)
            return { c->first };
        return shared[c->more];
    }
};

} // namespace kassa
