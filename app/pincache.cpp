/*
 * Keeps cashier records in one JSON object in the local store, under hashed keys. read() loads the
 * object whole, the changing methods edit that copy and hand it to write(), and nothing but the
 * store pointer is held between calls. Lookups take a ready key or rebuild keys from the ids in
 * the cached records.
 */
#include "app/pincache.h"

#include "core/log/log.h"
#include "core/store/localstore.h"

#include <QCryptographicHash>

namespace kassa {

namespace {
const QString kKey = QStringLiteral("cashiers");
}

QString PinCache::key(const QString &deviceToken, const QString &cashierId, const QString &pin)
{
    const QByteArray text = (deviceToken + QLatin1Char(':') + cashierId + QLatin1Char(':') + pin).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

QString PinCache::idOf(const QJsonValue &record)
{
    // A number 7 and a text "7" both come out as "7", so the two forms compare equal.
    const QJsonValue id = record.toObject().value(QStringLiteral("id"));
    return id.isDouble() ? QString::number(id.toDouble()) : id.toString();
}

QJsonObject PinCache::read() const
{
    if (!m_store)
        return {};
    try {
        const auto stored = m_store->getKV(kKey);
        return stored ? stored->toObject() : QJsonObject();
    } catch (const StoreError &error) {
        qCWarning(lcRoot) << "the PIN cache is unreadable and counts as empty:" << error.message;
        return {};
    }
}

void PinCache::write(const QJsonObject &cache)
{
    if (!m_store)
        return;
    try {
        m_store->setKV(kKey, cache);
    } catch (const StoreError &error) {
        qCWarning(lcRoot) << "the PIN cache could not be stored:" << error.message;
    }
}

std::optional<QJsonObject> PinCache::find(const QString &key) const
{
    const QJsonObject cache = read();
    if (!cache.contains(key))
        return std::nullopt;
    return cache.value(key).toObject();
}

std::optional<QJsonObject> PinCache::findByPin(const QString &deviceToken, const QString &pin) const
{
    const QJsonObject cache = read();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        const QString id = idOf(it.value());
        // With cashiers 7 and 9 cached and the PIN of 9 typed, the key built for 7 is absent and
        // the one for 9 hits. The id is compared as well because remember() takes key and record
        // separately.
        const auto match = cache.constFind(key(deviceToken, id, pin));
        if (match != cache.constEnd() && idOf(match.value()) == id)
            return match.value().toObject();
    }
    return std::nullopt;
}

void PinCache::remember(const QString &key, const QJsonObject &cashier)
{
    QJsonObject cache = read();
    cache.insert(key, cashier);
    write(cache);
}

void PinCache::forget(const QString &key)
{
    QJsonObject cache = read();
    if (!cache.contains(key))
        return;
    cache.remove(key);
    write(cache);
}

void PinCache::replaceCashier(const QJsonObject &answer)
{
    QJsonObject cache = read();
    bool found = false;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        // One cashier can sit under several keys, one per PIN, so the loop goes on after a hit.
        // Without a hit nothing is added or written.
        if (idOf(it.value()) == idOf(answer)) {
            it.value() = answer;
            found = true;
        }
    }
    if (found)
        write(cache);
}

void PinCache::dropCashier(const QString &cashierId)
{
    QJsonObject cache = read();
    const qsizetype before = cache.size();
    // erase() returns the next valid iterator, so the loop header has no increment.
    for (auto it = cache.begin(); it != cache.end();)
        it = idOf(it.value()) == cashierId ? cache.erase(it) : std::next(it);
    if (cache.size() != before)
        write(cache);
}

} // namespace kassa
