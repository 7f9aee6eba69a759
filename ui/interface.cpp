/*
 * Registers two embedded font faces and makes their family the application font; if one face
 * fails, the result is false but the other still sets the default.
 */
#include "ui/interface.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace kassa {

bool initInterface()
{
    bool ok = true;
    QString family;
    for (const char *path : { ":/fonts/DejaVuSans.ttf", ":/fonts/DejaVuSans-Bold.ttf" }) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        if (id < 0) {
            ok = false;
            continue;
        }
        family = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    if (!family.isEmpty())
        QGuiApplication::setFont(QFont(family));
    return ok;
}

} // namespace kassa
