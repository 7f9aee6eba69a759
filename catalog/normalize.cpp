#include "catalog/normalize.h"

namespace kassa {

namespace {

// The lower case of the letters a catalog is written in, or 0 when the letter needs Qt's full
// Unicode mapping. Names are folded for every catalog change, so the common case skips the tables.
char16_t quickLower(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
    if (c >= 0x0410 && c <= 0x042F) // А..Я
        return char16_t(c + 0x20);
    if (c >= 0x0400 && c <= 0x040F) // Ѐ..Џ, Ё and І among them
        return char16_t(c + 0x50);
    if ((c >= 0x0430 && c <= 0x045F) || c == 0xA0)
        return c;
    switch (c) {
    case u'Ә':
    case u'Ғ':
    case u'Қ':
    case u'Ң':
    case u'Ө':
    case u'Ұ':
    case u'Ү':
    case u'Һ':
        return char16_t(c + 1);
    case u'ә':
    case u'ғ':
    case u'қ':
    case u'ң':
    case u'ө':
    case u'ұ':
    case u'ү':
    case u'һ':
        return c;
    default:
        return 0;
    }
}

char16_t fold(char16_t c)
{
    switch (c) {
    case u'ё':
        return u'е';
    case u'ә':
        return u'а';
    case u'ғ':
        return u'г';
    case u'қ':
        return u'к';
    case u'ң':
        return u'н';
    case u'ө':
        return u'о';
    case u'ұ':
    case u'ү':
        return u'у';
    case u'һ':
        return u'х';
    case u'і':
        return u'и';
    default:
        return c;
    }
}

} // namespace

void appendNormalized(QString &out, const QString &text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char16_t *dst = reinterpret_cast<char16_t *>(out.data()) + start;
    const char16_t *src = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t lower = quickLower(src[i]);
        if (lower == 0) { // a letter outside the common ranges: full lower-casing of the whole text
            out.truncate(start);
            QString folded = text.toLower();
            for (QChar &c : folded)
                c = QChar(fold(c.unicode()));
            out += folded;
            return;
        }
        dst[i] = fold(lower);
    }
}

QString normalizeSearch(const QString &text)
{
    QString out;
    appendNormalized(out, text);
    return out;
}

} // namespace kassa
