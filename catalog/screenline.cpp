#include "catalog/screenline.h"

#include <QRegularExpression>
#include <QStringList>

namespace kassa {

namespace {

bool isDirectionControl(char16_t c)
{
    return c == 0x200E || c == 0x200F || c == 0x061C // marks
        || (c >= 0x202A && c <= 0x202E) // embeddings and overrides
        || (c >= 0x2066 && c <= 0x2069); // isolates
}

} // namespace

QString screenLine(const QString &text)
{
    QString line;
    line.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar c : text) {
        if (isDirectionControl(c.unicode()))
            continue;
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph) {
            pendingSpace = !line.isEmpty();
            continue;
        }
        if (pendingSpace)
            line.append(QLatin1Char(' '));
        pendingSpace = false;
        line.append(c);
    }
    return line;
}

QString initialsOf(const QString &name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList words = name.split(spaces, Qt::SkipEmptyParts);
    QString initials;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i)
        initials += words[i].left(1).toUpper();
    return initials;
}

} // namespace kassa
