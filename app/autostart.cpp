/*
 * Switches the till's start with the desktop session on and off by writing or removing one desktop
 * entry file, and reads that file back to tell the present state. Nothing is remembered in memory:
 * each call works out the path and looks at the disk, so changes made by the session's own
 * settings are seen. An unusable configuration folder reads as off and makes switching fail.
 */
#include "app/autostart.h"

#include "core/log/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace kassa {

QString Autostart::entryPath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        return {};
    return config + QStringLiteral("/autostart/" KASSA_APP_ID ".desktop");
}

QByteArray Autostart::entryText()
{
    // The installed program by name, with its usual data folder: a data folder given on the command line
    // is a developer's or installer's choice for one run, not the shop's daily start.
    return QByteArrayLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Kelbora Касса\n"
                             "Comment=Start the till when the session starts\n"
                             "Exec=kelbora-kassa\n"
                             "Icon=" KASSA_APP_ID "\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n");
}

bool Autostart::isOn()
{
    const QString path = entryPath();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    // Session settings switch an entry off in place rather than removing it.
    bool inEntry = false;
    // Only keys in the [Desktop Entry] group count; the same line under another group header is
    // ignored.
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(4096).trimmed();
        if (line.startsWith('['))
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false"))
            return false;
    }
    return true;
}

// The error pointer is written without a null check on each failure, so callers must pass a valid
// one.
bool Autostart::setOn(bool on, QString *error)
{
    const QString path = entryPath();
    if (path.isEmpty()) {
        *error = QStringLiteral("no configuration folder");
        return false;
    }
    // Removing an entry that does not exist counts as success.
    if (!on) {
        QFile file(path);
        if (file.exists() && !file.remove()) {
            *error = file.errorString();
            qCWarning(lcRoot) << "the autostart entry could not be removed:" << path << *error;
            return false;
        }
        qCInfo(lcRoot) << "autostart off";
        return true;
    }
    if (!QDir().mkpath(QFileInfo(path).path())) {
        *error = QStringLiteral("cannot create %1").arg(QFileInfo(path).path());
        qCWarning(lcRoot) << "the autostart folder could not be made:" << QFileInfo(path).path();
        return false;
    }
    // QSaveFile replaces the entry only on commit, so a failed write leaves the old one intact.
    // Rewriting the whole text also turns an entry switched off in place back on.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entryText()) < 0 || !file.commit()) {
        *error = file.errorString();
        qCWarning(lcRoot) << "the autostart entry could not be written:" << path << *error;
        return false;
    }
    qCInfo(lcRoot) << "autostart on:" << path;
    return true;
}

} // namespace kassa
