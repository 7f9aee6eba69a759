// The name search over the index: the query folded and cut into words, candidates from the lists of
// letters, pairs and triples (and of digits for a code typed in part), each checked against the name.

#include "catalog/barcodeindex.h"
#include "catalog/barcodeindex_data.h"
#include "catalog/normalize.h"

namespace kassa {

using namespace barcodeindex;
using postings::Candidates;
using postings::List;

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

} // namespace kassa
