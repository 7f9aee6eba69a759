// The name search over the index: the query folded and cut into words, candidates from the lists of
// letters, pairs and triples (and of digits for a code typed in part), each checked against the name.

#include "catalog/barcodeindex.h"
#include "catalog/barcodeindex_data.h"
#include "catalog/normalize.h"
#include "catalog/searchforms.h"

#include <cstring>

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

// The lists a name holding the piece is in: its pair, or every triple of it (a single unit: its list).
std::vector<List> pieceLists(const BarcodeIndex::Data &d, const std::vector<uint8_t> &piece)
{
    std::vector<List> lists;
    if (piece.size() == 1)
        lists.push_back(d.byChar.list(piece[0]));
    else if (piece.size() == 2)
        lists.push_back(d.byPair.list(size_t(piece[0]) * d.alphabet + piece[1]));
    for (size_t i = 2; i < piece.size(); ++i)
        lists.push_back(d.byTriple.list(tripleKey(piece[i - 2], piece[i - 1], piece[i])));
    return lists;
}

size_t shortest(const std::vector<List> &lists)
{
    size_t n = SIZE_MAX;
    for (const List &list : lists)
        n = std::min(n, list.size());
    return n;
}

// What a name holding a word is in: any one of the alternatives, each a set of lists it is in all of.
// A word shorter than the fuzzy length has one alternative, its own lists. A longer one keeps one of
// two pieces whole under one edit (or both, once a swap across the cut is undone), cut where the
// lists are shortest.
// A piece of a word kept whole under its edit, and where in the word it begins.
struct Piece {
    std::vector<uint8_t> units;
    size_t offset = 0;
};

std::vector<std::vector<List>> alternativesOf(
    const BarcodeIndex::Data &d, const std::vector<uint8_t> &word, std::vector<Piece> &pieces)
{
    auto whole = [](const std::vector<uint8_t> &p) { return std::find(p.begin(), p.end(), 0) == p.end(); };
    if (word.size() < size_t(kFuzzyMinLength))
        return { pieceLists(d, word) };
    std::vector<std::vector<List>> best;
    size_t bestSize = SIZE_MAX;
    for (size_t cut = 2; cut + 2 <= word.size(); ++cut) {
        std::vector<uint8_t> swapped = word;
        std::swap(swapped[cut - 1], swapped[cut]);
        std::vector<std::vector<List>> alternatives;
        std::vector<Piece> kept;
        size_t size = 0;
        for (const std::vector<uint8_t> *w : { &word, static_cast<const std::vector<uint8_t> *>(&swapped) }) {
            for (const Piece &piece : { Piece { std::vector<uint8_t>(w->begin(), w->begin() + qsizetype(cut)), 0 },
                     Piece { std::vector<uint8_t>(w->begin() + qsizetype(cut), w->end()), cut } }) {
                if (!whole(piece.units))
                    continue; // a unit no name has: this piece holds the edit
                alternatives.push_back(pieceLists(d, piece.units));
                kept.push_back(piece);
                size += shortest(alternatives.back());
            }
        }
        if (size < bestSize) {
            bestSize = size;
            best = std::move(alternatives);
            pieces = std::move(kept);
        }
    }
    return best;
}

// Whether the name holds the word within one edit: a name that does holds one of its pieces whole,
// so only the few units around each place a piece occurs are compared.
bool holdsWithinOneEdit(Units name, const std::vector<uint8_t> &word, const std::vector<Piece> &pieces)
{
    for (const Piece &piece : pieces) {
        const Units seed(piece.units.data(), piece.units.size());
        for (size_t at = findIn(name, seed); at != Units::npos; at = findIn(name, seed, at + 1)) {
            const size_t from = at >= piece.offset + 1 ? at - piece.offset - 1 : 0;
            if (withinOneEdit(name.substr(from, word.size() + 2), word, false))
                return true;
        }
    }
    return false;
}

// Whether a name (ascending positions) is in any alternative of a word.
class WordFilter {
public:
    explicit WordFilter(const std::vector<std::vector<List>> &alternatives)
    {
        for (const std::vector<List> &lists : alternatives) {
            std::vector<Cursor> cursors;
            for (const List &list : lists)
                cursors.emplace_back(list);
            m_alternatives.push_back(std::move(cursors));
        }
    }
    bool contains(uint32_t id)
    {
        return std::any_of(m_alternatives.begin(), m_alternatives.end(), [id](std::vector<Cursor> &cursors) {
            return std::all_of(cursors.begin(), cursors.end(), [id](Cursor &c) { return c.contains(id); });
        });
    }

private:
    std::vector<std::vector<Cursor>> m_alternatives;
};

// Names where every word of four letters or more occurs within one edit, the shorter ones exactly;
// those whose name begins with the first word (within its edit) first, each group in catalog order.
// Candidates come from the word with the shortest lists, and every other word's lists narrow them
// before a name is compared.
std::vector<uint32_t> fuzzyRows(const BarcodeIndex::Data &d, const QString &q, int limit)
{
    const std::vector<QStringView> tokens = tokensOf(q);
    std::vector<std::vector<uint8_t>> coded;
    bool anyLong = false;
    for (QStringView token : tokens) {
        std::vector<uint8_t> c;
        for (QChar u : token)
            c.push_back(d.charCode[u.unicode()]); // a unit no name has (0) can only be the edit
        if (token.size() < kFuzzyMinLength && std::find(c.begin(), c.end(), 0) != c.end())
            return {};
        anyLong = anyLong || token.size() >= kFuzzyMinLength;
        coded.push_back(std::move(c));
    }
    if (!anyLong)
        return {};
    std::vector<std::vector<std::vector<List>>> words;
    std::vector<std::vector<Piece>> pieces(coded.size());
    size_t driver = 0;
    size_t driverSize = SIZE_MAX;
    for (const std::vector<uint8_t> &word : coded) {
        words.push_back(alternativesOf(d, word, pieces[words.size()]));
        if (words.back().empty())
            return {}; // more than one unit no name has
        size_t size = 0;
        for (const std::vector<List> &lists : words.back())
            size += shortest(lists);
        if (size < driverSize) {
            driverSize = size;
            driver = words.size() - 1;
        }
    }
    std::vector<Candidates> sources;
    for (const std::vector<List> &lists : words[driver])
        sources.emplace_back(lists);
    std::vector<WordFilter> filters;
    for (size_t w = 0; w < words.size(); ++w) {
        if (w != driver)
            filters.emplace_back(words[w]);
    }
    std::vector<uint32_t> next;
    for (Candidates &source : sources)
        next.push_back(source.next());

    auto holds = [&pieces, &coded](Units name, size_t w, bool atStart) {
        const std::vector<uint8_t> &t = coded[w];
        if (t.size() >= size_t(kFuzzyMinLength))
            return atStart ? withinOneEdit(name.substr(0, t.size() + 1), t, true)
                           : holdsWithinOneEdit(name, t, pieces[w]);
        const Units exact(t.data(), t.size());
        return atStart ? name.substr(0, exact.size()) == exact : findIn(name, exact) != Units::npos;
    };
    std::vector<uint32_t> first;
    std::vector<uint32_t> rest;
    while (int(first.size()) < limit) {
        const uint32_t i = *std::min_element(next.begin(), next.end());
        if (i == UINT32_MAX)
            break;
        for (size_t s = 0; s < sources.size(); ++s) {
            if (next[s] == i)
                next[s] = sources[s].next();
        }
        if (!std::all_of(filters.begin(), filters.end(), [i](WordFilter &f) { return f.contains(i); }))
            continue;
        const Units name = d.name(i);
        bool all = true;
        for (size_t w = 0; w < coded.size() && all; ++w)
            all = holds(name, w, false);
        if (!all)
            continue;
        (holds(name, 0, true) ? first : rest).push_back(i);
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
