#pragma once

// Cached copies of server data and settings in the store's key-value table. A damaged entry reads as
// absent and a failed write is logged: the till goes on with what it has in memory.

#include <QJsonValue>
#include <QString>
#include <optional>

namespace kassa {

class LocalStore;

[[nodiscard]] std::optional<QJsonValue> readCachedKV(LocalStore &store, const QString &key);
void cacheKV(LocalStore *store, const QString &key, const QJsonValue &value);
void deleteCachedKV(LocalStore *store, const QString &key);

} // namespace kassa
