#pragma once

// The tables of a BarcodeIndex, shared by the files that build it (barcodeindex.cpp), look codes up in
// it (barcodeindex_codes.cpp) and search its names (barcodeindex_search.cpp). Nothing outside the
// catalog's index reads them.

#include "catalog/barcodeindex.h"
#include "catalog/postings.h"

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

inline size_t codeHash(QStringView code)
{
    return qHash(code, 0);
}

// The part of a hash a table slot keeps beside the code's index.
inline uint32_t hashTag(size_t hash)
{
    return uint32_t(uint64_t(hash) >> 32);
}

} // namespace barcodeindex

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
    postings::Postings byChar; // names containing a unit
    postings::Postings byPair; // names containing two adjacent units
    postings::Postings byTriple; // names containing three adjacent units (hashed)
    postings::Postings byFirstChar; // names beginning with a unit
    postings::Postings byFirstPair; // names beginning with two units
    postings::Postings byDigits; // items with a barcode containing three given digits (key 0..999)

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
        const size_t hash = barcodeindex::codeHash(code);
        const size_t mask = table.size() - 1;
        for (size_t s = hash & mask;; s = (s + 1) & mask) {
            const uint64_t slot = table[s];
            if (slot == 0)
                return nullptr;
            const Code &c = codes[uint32_t(slot) - 1];
            if (slot >> 32 == barcodeindex::hashTag(hash) && c.text == code)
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

} // namespace kassa
