#include "app/catalogloader.h"

#include "catalog/catalogtext.h"
#include "core/log/log.h"
#include "core/store/localstore.h"

#include <QFile>
#include <QSaveFile>
#include <malloc.h>

namespace kassa {

namespace {

const QString kCatalogKey = QStringLiteral("catalog");

// Written whole or not at all: a new file beside the old, synced, then renamed over it.
bool writeFile(const QString &path, const QByteArray &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        qCWarning(lcRoot) << "could not store the catalog in" << path << ":" << file.errorString();
        return false;
    }
    return true;
}

LoadedCatalog indexed(CatalogText catalog)
{
    LoadedCatalog loaded;
    loaded.itemCount = int(catalog.listed);
    loaded.priceTiers = std::move(catalog.priceTiers);
    loaded.quickSections = std::move(catalog.quickSections);
    loaded.at = std::move(catalog.at);
    loaded.index = buildBarcodeIndex(std::move(catalog.items));
    // The text and the parser's buffers of a large catalog were hundreds of megabytes in many pieces;
    // without this the allocator keeps them, and the till's resident memory stays at its peak.
    malloc_trim(0);
    return loaded;
}

// The record as stored: the answer with the time it came as its first member.
QByteArray stamped(const QByteArray &text, const QString &at)
{
    const qsizetype open = text.indexOf('{');
    QByteArray rest = text.mid(open + 1);
    const bool empty = rest.trimmed().startsWith('}');
    QByteArray out;
    out.reserve(text.size() + at.size() + 12);
    out += "{\"at\":\"" + at.toUtf8() + (empty ? "\"" : "\",");
    out += rest;
    return out;
}

} // namespace

QString catalogCachePath(const QString &storePath)
{
    QString path = storePath;
    if (path.endsWith(QLatin1String(".db")))
        path.chop(3);
    return path + QStringLiteral(".catalog.json");
}

std::optional<LoadedCatalog> loadCachedCatalog(const QString &storePath)
{
    std::optional<QByteArray> text;
    QFile file(catalogCachePath(storePath));
    if (file.open(QIODevice::ReadOnly)) {
        text = file.readAll();
    } else if (file.exists()) {
        qCWarning(lcRoot) << "cached catalog is unreadable and treated as absent:" << file.errorString();
        return std::nullopt;
    } else {
        // Older versions kept it in the store.
        try {
            text = LocalStore::readKVText(storePath, kCatalogKey);
        } catch (const StoreError &error) {
            qCWarning(lcRoot) << "cached catalog is unreadable and treated as absent:" << error.message;
            return std::nullopt;
        }
    }
    if (!text)
        return std::nullopt;
    std::optional<CatalogText> catalog = readCatalogText(*text);
    text.reset(); // the records hold what the till needs; the text goes before the index is built
    if (!catalog) {
        qCWarning(lcRoot) << "cached catalog does not parse and is treated as absent";
        return std::nullopt;
    }
    return indexed(std::move(*catalog));
}

std::optional<LoadedCatalog> prepareRefreshedCatalog(QByteArray text, const QString &at, const QString &storePath)
{
    std::optional<CatalogText> catalog = readCatalogText(text);
    if (!catalog)
        return std::nullopt;
    catalog->at = at;
    if (!storePath.isEmpty())
        writeFile(catalogCachePath(storePath), stamped(text, at));
    text = QByteArray(); // before the index is built
    return indexed(std::move(*catalog));
}

} // namespace kassa
