#include "receiptfont.h"

#include "printinglog.h"

#include <QFontDatabase>

namespace kassa {

namespace {

QString loadFamily()
{
    QString family;
    for (const char *file :
        { ":/receipt-fonts/DejaVuSansCondensed.ttf", ":/receipt-fonts/DejaVuSansCondensed-Bold.ttf" }) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (id < 0 || families.isEmpty())
            qCWarning(lcPrinting) << "the embedded receipt font" << file << "could not be loaded";
        else
            family = families.first();
    }
    return family.isEmpty() ? QStringLiteral("DejaVu Sans") : family;
}

} // namespace

QString receiptFontFamily()
{
    static const QString family = loadFamily();
    return family;
}

QFont receiptFont(int size, bool bold)
{
    QFont font(receiptFontFamily());
    font.setPixelSize(size);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    // The condensed cut: close to the widths receipts are usually set in, so 58 mm lines fit.
    font.setStretch(QFont::SemiCondensed);
    // Unhinted outlines keep measured widths independent of the machine's hinting settings.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setKerning(true);
    return font;
}

} // namespace kassa
