// The name search over the index: the query folded and cut into words, candidates from the lists of
// letters, pairs and triples (and of digits for a code typed in part), each checked against the name.

#include "catalog/barcodeindex.h"
#include "catalog/barcodeindex_data.h"
#include "catalog/normalize.h"
#include "catalog/searchforms.h"

namespace kassa {

using namespace barcodeindex;
using postings::Candidates;
using postings::List;

namespace {

using Units = std::basic_string_view<uint8_t>;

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
                return name.find(Units(t.data(), t.size())) != Units::npos;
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

    // First group: names beginning with the first word, found through the lists of name beginnings.
    std::vector<uint32_t> out;
    if (namesPossible) {
        const std::vector<uint8_t> &first = coded.front();
        const List starts
            = first.size() == 1 ? d.byFirstChar.list(first[0]) : d.byFirstPair.list(size_t(first[0]) * k + first[1]);
        starts.each([&](uint32_t i) {
            if (const Fit f = fit(i); f.begins && f.holds)
                out.push_back(i);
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

// The candidates of a piece of a word: names holding its pair, or every triple of it.
Candidates pieceCandidates(const BarcodeIndex::Data &d, const std::vector<uint8_t> &piece)
{
    std::vector<List> lists;
    if (piece.size() == 2)
        lists.push_back(d.byPair.list(size_t(piece[0]) * d.alphabet + piece[1]));
    for (size_t i = 2; i < piece.size(); ++i)
        lists.push_back(d.byTriple.list(tripleKey(piece[i - 2], piece[i - 1], piece[i])));
    return Candidates(std::move(lists));
}

// Names where every word of four letters or more occurs within one edit, the shorter ones exactly;
// those whose name begins with the first word (within its edit) first, each group in catalog order.
// Candidates come from the longest word: one edit leaves one of its two halves whole, or both once a
// swap across the middle is undone.
std::vector<uint32_t> fuzzyRows(const BarcodeIndex::Data &d, const QString &q, int limit)
{
    const std::vector<QStringView> tokens = tokensOf(q);
    std::vector<std::vector<uint8_t>> coded;
    for (QStringView token : tokens) {
        std::vector<uint8_t> c;
        for (QChar u : token)
            c.push_back(d.charCode[u.unicode()]); // a unit no name has (0) can only be the edit
        if (token.size() < kFuzzyMinLength && std::find(c.begin(), c.end(), 0) != c.end())
            return {};
        coded.push_back(std::move(c));
    }
    size_t longest = 0;
    for (size_t t = 1; t < coded.size(); ++t) {
        if (coded[t].size() > coded[longest].size())
            longest = t;
    }
    const std::vector<uint8_t> &word = coded[longest];
    if (word.size() < size_t(kFuzzyMinLength))
        return {};
    const size_t half = word.size() / 2;
    std::vector<uint8_t> swapped = word;
    std::swap(swapped[half - 1], swapped[half]);
    std::vector<Candidates> sources;
    for (const std::vector<uint8_t> *w : { &word, static_cast<const std::vector<uint8_t> *>(&swapped) }) {
        for (std::vector<uint8_t> piece : { std::vector<uint8_t>(w->begin(), w->begin() + qsizetype(half)),
                 std::vector<uint8_t>(w->begin() + qsizetype(half), w->end()) }) {
            if (std::find(piece.begin(), piece.end(), 0) == piece.end())
                sources.push_back(pieceCandidates(d, piece));
        }
    }
    if (sources.empty())
        return {}; // every piece holds a unit no name has: more than one edit
    std::vector<uint32_t> next;
    for (Candidates &source : sources)
        next.push_back(source.next());

    auto holds = [](Units name, const std::vector<uint8_t> &t, bool atStart) {
        if (t.size() >= size_t(kFuzzyMinLength))
            return withinOneEdit(name, t, atStart);
        const Units exact(t.data(), t.size());
        return atStart ? name.substr(0, exact.size()) == exact : name.find(exact) != Units::npos;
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
        const Units name = d.name(i);
        if (!std::all_of(
                coded.begin(), coded.end(), [&](const std::vector<uint8_t> &t) { return holds(name, t, false); }))
            continue;
        (holds(name, coded.front(), true) ? first : rest).push_back(i);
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
