/*
 * Keeps the demo flag as one key of a JSON file, read afresh on each query, and maps the mode to a
 * database file name.
 */
#include "core/settings/modeflag.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace kassa {

namespace {
const QString kKey = QStringLiteral("devav:mode");

QJsonObject readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}
} // namespace

ModeFlag::ModeFlag(QString filePath)
    : m_path(std::move(filePath))
{
}

bool ModeFlag::isDemoMode() const
{
    return readAll(m_path).value(kKey).toString() == QLatin1String("demo");
}

bool ModeFlag::setDemo(bool demo)
{
    // The file's other keys are read first and written back with the flag.
    QJsonObject all = readAll(m_path);
    if (demo)
        all.insert(kKey, QStringLiteral("demo"));
    else
        all.remove(kKey);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // QSaveFile replaces the old file only in commit, so a failed write leaves the previous flag
    // in place.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(all).toJson());
    return file.commit();
}

QString ModeFlag::databaseFor(bool demo)
{
    return demo ? QStringLiteral("devav-demo.db") : QStringLiteral("devav.db");
}

} // namespace kassa
