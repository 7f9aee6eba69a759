#include "printing/receiptfont.h"

#include "printing/printinglog.h"

#include <QFontDatabase>
#include <QHash>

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
    // Layouts ask for the same few fonts hundreds of times; building a QFont each time costs more
    // than the drawing. Layout runs on the event thread, the cache is per thread all the same.
    thread_local QHash<int, QFont> cache;
    const int key = size * 2 + (bold ? 1 : 0);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    QFont font(receiptFontFamily());
    font.setPixelSize(size);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    // The condensed cut: close to the widths receipts are usually set in, so 58 mm lines fit.
    font.setStretch(QFont::SemiCondensed);
    // Unhinted outlines keep measured widths independent of the machine's hinting settings.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setKerning(true);
    cache.insert(key, font);
    return font;
}

} // namespace kassa
