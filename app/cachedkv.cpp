/*
 * Wraps the store's key-value calls so that a StoreError ends in a log line instead of reaching
 * the caller. Callers therefore cannot tell a failed write from a good one.
 */
#include "app/cachedkv.h"

#include "core/log/log.h"
#include "core/store/localstore.h"

namespace kassa {

std::optional<QJsonValue> readCachedKV(LocalStore &store, const QString &key)
{
    try {
        return store.getKV(key);
    } catch (const StoreError &error) {
        // One damaged entry must not keep the till from starting.
        qCWarning(lcRoot) << "cached" << key << "is unreadable and treated as absent:" << error.message;
        return std::nullopt;
    }
}

void cacheKV(LocalStore *store, const QString &key, const QJsonValue &value)
{
    // Having no store is allowed: the value is simply not kept.
    if (!store)
        return;
    try {
        store->setKV(key, value);
    } catch (const StoreError &error) {
        qCWarning(lcRoot) << "could not store" << key << ":" << error.message;
    }
}

void deleteCachedKV(LocalStore *store, const QString &key)
{
    if (!store)
        return;
    try {
        store->delKV(key);
    } catch (const StoreError &error) {
        // After a failed delete the old entry may remain and be read again later.
        qCWarning(lcRoot) << "could not delete" << key << ":" << error.message;
    }
}

} // namespace kassa
