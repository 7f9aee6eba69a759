#pragma once

// The PIN cache (kv `cashiers`): the cashier record of every PIN that logged in online on this till,
// keyed by `pinKey`, so cashiers can log in while the server is away. Every change reads the cache as
// stored at that moment and writes it back at once, so a change made by another flow while this one
// waited for the server is never overwritten. A cache that cannot be read or written never stops a
// login: it is logged and counts as empty.

#include <QJsonObject>
#include <QString>
#include <optional>

namespace kassa {

class LocalStore;

class PinCache {
public:
    explicit PinCache(LocalStore *store)
        : m_store(store)
    {
    }

    // Hex SHA-256 of "token:cashierId:pin".
    [[nodiscard]] static QString key(const QString &deviceToken, const QString &cashierId, const QString &pin);

    [[nodiscard]] std::optional<QJsonObject> find(const QString &key) const;
    // The cached cashier whose own entry matches this PIN, whoever it is (the administrator check).
    [[nodiscard]] std::optional<QJsonObject> findByPin(const QString &deviceToken, const QString &pin) const;
    void remember(const QString &key, const QJsonObject &cashier);
    void forget(const QString &key);
    // Every entry of the answer's cashier takes the answer (rights change at once).
    void replaceCashier(const QJsonObject &answer);
    void dropCashier(const QString &cashierId);

    // The id of a cashier record, a number or a text on the wire.
    [[nodiscard]] static QString idOf(const QJsonValue &record);

private:
    [[nodiscard]] QJsonObject read() const;
    void write(const QJsonObject &cache);

    LocalStore *m_store;
};

} // namespace kassa
