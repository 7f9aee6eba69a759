// The name search over the index: the query folded and cut into words, candidates from the lists of
// letters, pairs and triples (and of digits for a code typed in part), each checked against the name.

#include "catalog/barcodeindex.h"
#include "catalog/barcodeindex_data.h"
#include "catalog/normalize.h"
#include "catalog/searchforms.h"

#include <cstring>
#include <functional>
#include <tuple>

namespace kassa {

using namespace barcodeindex;
using postings::Candidates;
using postings::Cursor;
using postings::List;

namespace {

using Units = std::basic_string_view<uint8_t>;

// Where needle first occurs in hay at or after from, or npos: memmem, many times faster than the
// generic character traits a view of bytes other than char gets.
size_t findIn(Units hay, Units needle, size_t from = 0)
{
    if (from > hay.size())
        return Units::npos;
    const void *at = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
    return at ? size_t(static_cast<const uint8_t *>(at) - hay.data()) : Units::npos;
}

// The token as codes of the index's alphabet; empty when a unit of it is in no name at all.
std::vector<uint8_t> codesOf(QStringView token, const uint8_t *codeOf)
{
    std::vector<uint8_t> out;
    out.reserve(size_t(token.size()));
    for (QChar c : token) {
        const uint8_t code = codeOf[c.unicode()];
        if (code == 0)
            return {};
        out.push_back(code);
    }
    return out;
}

std::vector<QStringView> tokensOf(const QString &q)
{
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
    return tokens;
}

// The exact search of a normalised, non-empty query.
std::vector<uint32_t> exactRows(const BarcodeIndex::Data &d, const QString &q, int limit)
{
    const std::vector<QStringView> tokens = tokensOf(q);
    const bool digitQuery = q.size() >= 3 && isAsciiDigits(q);
    const size_t k = d.alphabet;

    bool namesPossible = true;
    bool unsure = false; // a token holds the code units beyond the alphabet share
    std::vector<std::vector<uint8_t>> coded;
    std::vector<List> nameLists;
    for (QStringView token : tokens) {
        std::vector<uint8_t> c = codesOf(token, d.charCode.data());
        namesPossible = namesPossible && !c.empty();
        if (!namesPossible)
            break;
        unsure = unsure || std::find(c.begin(), c.end(), kSharedCode) != c.end();
        if (c.size() == 1)
            nameLists.push_back(d.byChar.list(c[0]));
        else if (c.size() == 2)
            nameLists.push_back(d.byPair.list(size_t(c[0]) * k + c[1]));
        for (size_t i = 2; i < c.size(); ++i)
            nameLists.push_back(d.byTriple.list(tripleKey(c[i - 2], c[i - 1], c[i])));
        coded.push_back(std::move(c));
    }
    // Whether the folded name begins with the first token, and whether it holds every token. Codes
    // that differ are units that differ; alike, they are sure unless the shared code is among them.
    struct Fit {
        bool begins = false;
        bool holds = false;
    };
    auto fit = [&](uint32_t i) {
        const Units name = d.name(i);
        const Units first(coded.front().data(), coded.front().size());
        Fit f { name.substr(0, first.size()) == first,
            std::all_of(coded.begin(), coded.end(), [name](const std::vector<uint8_t> &t) {
                return findIn(name, Units(t.data(), t.size())) != Units::npos;
            }) };
        if (!unsure || !(f.begins || f.holds))
            return f;
        const QString folded = normalizeSearch(d.items->name(i));
        return Fit { f.begins && folded.startsWith(tokens.front()),
            f.holds
                && std::all_of(tokens.begin(), tokens.end(), [&folded](QStringView t) { return folded.contains(t); }) };
    };
    // Digits only: a code holds them as delivered or trimmed alike.
    const QByteArray digits = q.toLatin1();
    auto barcodeMatches = [&](uint32_t i) {
        for (uint32_t n = d.items->codeBegin(i); n < d.items->codeEnd(i); ++n) {
            if (d.code(n).find(std::string_view(digits.constData(), size_t(digits.size()))) != std::string_view::npos)
                return true;
        }
        return false;
    };

    // First group: names beginning with the first word, found through the list of name beginnings
    // narrowed by the lists of every word (a common beginning alone is tens of thousands of names).
    std::vector<uint32_t> out;
    if (namesPossible) {
        const std::vector<uint8_t> &first = coded.front();
        std::vector<List> lists = nameLists;
        lists.push_back(
            first.size() == 1 ? d.byFirstChar.list(first[0]) : d.byFirstPair.list(size_t(first[0]) * k + first[1]));
        Candidates starts(std::move(lists));
        for (uint32_t i = starts.next(); i != UINT32_MAX && int(out.size()) < limit; i = starts.next()) {
            if (const Fit f = fit(i); f.begins && f.holds)
                out.push_back(i);
        }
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
        const Fit f = namesPossible ? fit(i) : Fit();
        if (f.begins)
            continue; // first group
        if ((fromName && f.holds) || (fromCode && barcodeMatches(i))) {
            out.push_back(i);
            if (int(out.size()) == limit)
                break;
        }
    }
    return out;
}

// The words of the catalog within one edit of a typed word (as a piece of them). One edit leaves one
// of two pieces of the word whole (both, once a swap across the cut is undone): the candidates are
// the words holding such a piece, from the lists of the piece's pair or triples.
struct WordMatches {
    std::vector<uint32_t> words;
    std::vector<uint8_t> matched; // per word of the catalog: 1 within one edit, 2 also from its start
};

WordMatches wordsWithinOneEdit(const BarcodeIndex::Data &d, const std::vector<uint8_t> &typed)
{
    const auto vocabulary = uint32_t(d.vocabStart.size() - 1);
    WordMatches out;
    out.matched.assign(vocabulary, 0);
    auto listsOf = [&d](const std::vector<uint8_t> &piece) {
        std::vector<List> lists;
        if (piece.size() == 2)
            lists.push_back(d.wordsByPair.list(size_t(piece[0]) * d.alphabet + piece[1]));
        for (size_t i = 2; i < piece.size(); ++i)
            lists.push_back(d.wordsByTriple.list(tripleKey(piece[i - 2], piece[i - 1], piece[i])));
        return lists;
    };
    const size_t cut = typed.size() / 2;
    std::vector<uint8_t> swapped = typed;
    std::swap(swapped[cut - 1], swapped[cut]);
    std::vector<Candidates> sources;
    for (const std::vector<uint8_t> *w : { &typed, static_cast<const std::vector<uint8_t> *>(&swapped) }) {
        for (const std::vector<uint8_t> &piece : { std::vector<uint8_t>(w->begin(), w->begin() + qsizetype(cut)),
                 std::vector<uint8_t>(w->begin() + qsizetype(cut), w->end()) }) {
            if (std::find(piece.begin(), piece.end(), 0) == piece.end())
                sources.emplace_back(listsOf(piece)); // a unit no name has is the edit itself
        }
    }
    for (Candidates &source : sources) {
        for (uint32_t w = source.next(); w != UINT32_MAX; w = source.next()) {
            if (out.matched[w] != 0 || !withinOneEdit(d.word(w), typed, false))
                continue;
            out.matched[w] = withinOneEdit(d.word(w).substr(0, typed.size() + 1), typed, true) ? 2 : 1;
            out.words.push_back(w);
        }
    }
    return out;
}

// A merge of lists, ascending, each position once.
class Union {
public:
    explicit Union(std::vector<List> lists)
        : m_lists(std::move(lists))
    {
        for (size_t l = 0; l < m_lists.size(); ++l)
            push(l, 0, m_lists[l].begin(0));
    }
    uint32_t next()
    {
        while (!m_heap.empty()) {
            std::pop_heap(m_heap.begin(), m_heap.end(), std::greater<>());
            const auto [id, l, block, pos] = m_heap.back();
            m_heap.pop_back();
            push(l, block, pos + 1);
            if (id != m_last) {
                m_last = id;
                return id;
            }
        }
        return UINT32_MAX;
    }

private:
    void push(size_t l, uint32_t block, uint32_t pos)
    {
        const List &list = m_lists[l];
        while (block < list.blocks && pos >= list.end(block)) {
            if (++block < list.blocks)
                pos = list.begin(block);
        }
        if (block >= list.blocks)
            return;
        m_heap.push_back({ (block << 16) | list.lows[pos], l, block, pos });
        std::push_heap(m_heap.begin(), m_heap.end(), std::greater<>());
    }

    std::vector<List> m_lists;
    std::vector<std::tuple<uint32_t, size_t, uint32_t, uint32_t>> m_heap;
    uint32_t m_last = UINT32_MAX;
};

// Names where every word of four letters or more is within one edit of (a piece of) one of the name's
// words, the shorter ones as typed anywhere in the name; those whose first word is such a match from
// its start (or that begin with a short first word) first, each group in catalog order. The names
// come from the typed word whose catalog words are in the fewest names.
std::vector<uint32_t> fuzzyRows(const BarcodeIndex::Data &d, const QString &q, int limit)
{
    const std::vector<QStringView> tokens = tokensOf(q);
    std::vector<std::vector<uint8_t>> coded;
    std::vector<WordMatches> matches;
    bool anyLong = false;
    for (QStringView token : tokens) {
        std::vector<uint8_t> c;
        for (QChar u : token)
            c.push_back(d.charCode[u.unicode()]); // a unit no name has (0) can only be the edit
        const bool isLong = token.size() >= kFuzzyMinLength;
        if (!isLong && std::find(c.begin(), c.end(), 0) != c.end())
            return {};
        anyLong = anyLong || isLong;
        matches.push_back(isLong ? wordsWithinOneEdit(d, c) : WordMatches());
        if (isLong && matches.back().words.empty())
            return {};
        coded.push_back(std::move(c));
    }
    if (!anyLong)
        return {};
    // The names come from the word with the fewest: a long word's catalog words, or a short word's own
    // lists (its pair or triples).
    auto shortLists = [&d](const std::vector<uint8_t> &c) {
        std::vector<List> lists;
        if (c.size() == 1)
            lists.push_back(d.byChar.list(c[0]));
        else if (c.size() == 2)
            lists.push_back(d.byPair.list(size_t(c[0]) * d.alphabet + c[1]));
        for (size_t i = 2; i < c.size(); ++i)
            lists.push_back(d.byTriple.list(tripleKey(c[i - 2], c[i - 1], c[i])));
        return lists;
    };
    size_t driver = 0;
    size_t driverSize = SIZE_MAX;
    for (size_t t = 0; t < coded.size(); ++t) {
        size_t size = 0;
        if (coded[t].size() < size_t(kFuzzyMinLength)) {
            size = SIZE_MAX;
            for (const List &list : shortLists(coded[t]))
                size = std::min(size, list.size());
        } else {
            for (uint32_t w : matches[t].words)
                size += d.byWord.list(w).size();
        }
        if (size < driverSize) {
            driverSize = size;
            driver = t;
        }
    }
    const bool shortDriver = coded[driver].size() < size_t(kFuzzyMinLength);
    std::vector<List> lists;
    for (uint32_t w : matches[driver].words)
        lists.push_back(d.byWord.list(w));
    Union byWords(std::move(lists));
    Candidates byUnits = shortDriver ? Candidates(shortLists(coded[driver])) : Candidates();
    auto nextName = [&] { return shortDriver ? byUnits.next() : byWords.next(); };

    auto holds = [&](uint32_t i, size_t t) {
        if (coded[t].size() < size_t(kFuzzyMinLength))
            return findIn(d.name(i), Units(coded[t].data(), coded[t].size())) != Units::npos;
        for (uint32_t n = d.nameWordStart[i]; n < d.nameWordStart[i + 1]; ++n) {
            if (matches[t].matched[d.nameWords[n]] != 0)
                return true;
        }
        return false;
    };
    auto begins = [&](uint32_t i) {
        if (coded.front().size() < size_t(kFuzzyMinLength))
            return d.name(i).substr(0, coded.front().size()) == Units(coded.front().data(), coded.front().size());
        return d.nameWordStart[i + 1] > d.nameWordStart[i] && d.name(i).front() != d.charCode[u' ']
            && matches.front().matched[d.nameWords[d.nameWordStart[i]]] == 2;
    };
    std::vector<uint32_t> first;
    std::vector<uint32_t> rest;
    for (uint32_t i = nextName(); i != UINT32_MAX && int(first.size()) < limit; i = nextName()) {
        bool all = true;
        for (size_t t = 0; t < coded.size() && all; ++t)
            all = (t == driver && !shortDriver) || holds(i, t);
        if (all)
            (begins(i) ? first : rest).push_back(i);
    }
    first.insert(first.end(), rest.begin(), rest.end());
    if (int(first.size()) > limit)
        first.resize(size_t(limit));
    return first;
}

} // namespace

std::vector<uint32_t> searchRows(const BarcodeIndex &index, const QString &query, int limit)
{
    const BarcodeIndex::Data &d = index.data();
    if (limit <= 0 || d.items->empty())
        return {};
    const QString q = normalizeSearch(query.trimmed());
    if (q.isEmpty())
        return {};
    return exactRows(d, q, limit);
}

ForgivingAnswer searchForgiving(const BarcodeIndex &index, const QString &query, int limit)
{
    ForgivingAnswer answer;
    const BarcodeIndex::Data &d = index.data();
    if (limit <= 0 || d.items->empty())
        return answer;
    const QString q = normalizeSearch(query.trimmed());
    if (q.isEmpty())
        return answer;
    answer.rows = exactRows(d, q, limit);
    answer.exact = answer.rows.size();
    // A code never forgives: digits alone (and a code with few letters) are searched as typed.
    if (std::none_of(q.begin(), q.end(), [](QChar c) { return c.isLetter(); }))
        return answer;
    auto add = [&](const std::vector<uint32_t> &rows) {
        for (uint32_t row : rows) {
            if (int(answer.rows.size()) == limit)
                return;
            if (std::find(answer.rows.begin(), answer.rows.end(), row) == answer.rows.end())
                answer.rows.push_back(row);
        }
    };
    for (const QString &form : otherForms(q)) {
        if (int(answer.rows.size()) < limit)
            add(exactRows(d, form, limit));
    }
    if (int(answer.rows.size()) < limit)
        add(fuzzyRows(d, q, limit));
    return answer;
}

ItemList searchItems(const BarcodeIndex &index, const QString &query, int limit)
{
    ItemList out;
    for (uint32_t row : searchRows(index, query, limit))
        out.push_back(index.items().at(row));
    return out;
}

} // namespace kassa
