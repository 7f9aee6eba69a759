#pragma once

// What the forgiving search tries after the exact one: the other forms of what was typed (the other
// keyboard layout, Latin letters written in Cyrillic), and a piece of a name within one edit of a
// typed word (a letter wrong, missing or extra, or two neighbours swapped).

#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <vector>

namespace kassa {

// Words shorter than this never match with an edit: "сок" within one edit of three letters is
// nearly anything.
constexpr qsizetype kFuzzyMinLength = 4;

// The normalised query's other forms, each normalised, none equal to the query: its words typed on
// the other layout (Latin keys for a Russian name, "vjkjrj" for "молоко", and Russian keys for a Latin
// name), and its Latin words transliterated, the Kazakh Latin alphabet included ("qant" gives "кант",
// "süt" gives "сут"). Words without letters ("3,2") stay as typed.
[[nodiscard]] QStringList otherForms(const QString &normalisedQuery);

// Whether text holds a piece within one edit of word (from its first unit when atStart). Units are
// compared as they are: both sides normalised, or both coded alike.
template <typename Text, typename Word> bool withinOneEdit(const Text &text, const Word &word, bool atStart)
{
    const size_t m = size_t(word.size());
    const size_t n = size_t(text.size());
    if (m == 0)
        return true;
    // Rows of the edit distance between word[0, i) and the best piece of text ending at j; capped at 2.
    // A name fits the rows on the stack; only a longer text asks the heap.
    constexpr size_t kOnStack = 256;
    unsigned char stack[3][kOnStack];
    std::vector<unsigned char> heap(n + 1 > kOnStack ? 3 * (n + 1) : 0);
    unsigned char *before = heap.empty() ? stack[0] : heap.data();
    unsigned char *previous = heap.empty() ? stack[1] : heap.data() + (n + 1);
    unsigned char *current = heap.empty() ? stack[2] : heap.data() + 2 * (n + 1);
    for (size_t j = 0; j <= n; ++j)
        previous[j] = atStart ? (unsigned char)std::min<size_t>(j, 2) : 0;
    for (size_t i = 1; i <= m; ++i) {
        current[0] = (unsigned char)std::min<size_t>(i, 2);
        unsigned char best = current[0];
        for (size_t j = 1; j <= n; ++j) {
            const bool same = word[qsizetype(i - 1)] == text[qsizetype(j - 1)];
            unsigned d = std::min({ unsigned(previous[j]) + 1, unsigned(current[j - 1]) + 1,
                unsigned(previous[j - 1]) + (same ? 0u : 1u) });
            if (i > 1 && j > 1 && word[qsizetype(i - 1)] == text[qsizetype(j - 2)]
                && word[qsizetype(i - 2)] == text[qsizetype(j - 1)])
                d = std::min(d, unsigned(before[j - 2]) + 1);
            current[j] = (unsigned char)std::min(d, 2u);
            best = std::min(best, current[j]);
        }
        if (best > 1)
            return false; // every piece is already two edits away
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return *std::min_element(previous, previous + n + 1) <= 1;
}

} // namespace kassa
