#include "catalog/searchforms.h"

#include "catalog/normalize.h"

#include <QHash>

namespace kassa {

namespace {

// The Latin keys of a US keyboard and what the same keys type under the Russian layout.
constexpr char16_t kLatinKeys[] = u"qwertyuiop[]asdfghjkl;'zxcvbnm,.`";
constexpr char16_t kRussianKeys[] = u"йцукенгшщзхъфывапролджэячсмитьбюё";

bool isLatinLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c.unicode() >= 0xC0 && c.unicode() < 0x250 && c.isLetter());
}

bool isCyrillicLetter(QChar c)
{
    return c.unicode() >= 0x400 && c.unicode() < 0x530 && c.isLetter();
}

// The word under the other layout: Latin keys typed for Cyrillic letters, or the other way round.
QString otherLayout(QStringView word)
{
    static const auto maps = [] {
        std::pair<QHash<QChar, QChar>, QHash<QChar, QChar>> m;
        for (size_t i = 0; kLatinKeys[i]; ++i) {
            m.first.insert(QChar(kLatinKeys[i]), QChar(kRussianKeys[i]));
            m.second.insert(QChar(kRussianKeys[i]), QChar(kLatinKeys[i]));
        }
        return m;
    }();
    const bool latin = std::any_of(word.begin(), word.end(), [](QChar c) { return c >= u'a' && c <= u'z'; });
    const bool cyrillic = std::any_of(word.begin(), word.end(), isCyrillicLetter);
    if (latin == cyrillic)
        return word.toString(); // no letters, or both alphabets: not a word typed on the wrong layout
    const QHash<QChar, QChar> &map = latin ? maps.first : maps.second;
    QString out;
    out.reserve(word.size());
    for (QChar c : word)
        out += map.value(c, c);
    return out;
}

// Latin letters written in Cyrillic: the Kazakh Latin alphabet and the usual transliteration of
// Russian; the result is normalised, so Kazakh letters fold as in every name.
QString transliterated(QStringView word)
{
    if (!std::any_of(word.begin(), word.end(), isLatinLetter))
        return word.toString();
    static const std::pair<const char16_t *, const char16_t *> kPairs[]
        = { { u"shch", u"щ" }, { u"sh", u"ш" }, { u"ch", u"ч" }, { u"zh", u"ж" }, { u"kh", u"х" }, { u"ts", u"ц" },
              { u"ya", u"я" }, { u"yu", u"ю" }, { u"yo", u"е" } };
    static const QHash<QChar, QChar> kLetters = [] {
        const char16_t *latin = u"aäbcçdefgğhıijklmnñoöpqrsştuūüvwxyz";
        const char16_t *cyrillic = u"аәбцчдефгғһыижклмнңоөпқрсштуұүвухыз";
        QHash<QChar, QChar> m;
        for (size_t i = 0; latin[i]; ++i)
            m.insert(QChar(latin[i]), QChar(cyrillic[i]));
        return m;
    }();
    QString out;
    for (qsizetype i = 0; i < word.size();) {
        bool matched = false;
        for (const auto &[from, to] : kPairs) {
            const QStringView f(from);
            if (word.mid(i).startsWith(f)) {
                out += QStringView(to);
                i += f.size();
                matched = true;
                break;
            }
        }
        if (!matched) {
            out += kLetters.value(word[i], word[i]);
            ++i;
        }
    }
    return normalizeSearch(out);
}

template <typename Form> QString eachWord(const QString &query, Form form)
{
    QString out;
    for (QStringView word : QStringView(query).split(u' ', Qt::SkipEmptyParts)) {
        if (!out.isEmpty())
            out += u' ';
        out += form(word);
    }
    return out;
}

} // namespace

QStringList otherForms(const QString &normalisedQuery)
{
    const QString query = normalisedQuery.simplified();
    QStringList forms;
    for (const QString &form : { normalizeSearch(eachWord(query, otherLayout)), eachWord(query, transliterated) }) {
        if (form != query && !forms.contains(form))
            forms.append(form);
    }
    return forms;
}

} // namespace kassa
