#pragma once

// The credentials inside kv values (the device token, the bank terminals' tokens) live in the
// credential store, never in the database: the stored text keeps a "$secrets" list naming the fields
// that went there. This knows which kv values carry credentials and moves them in and out, so the
// store's kv calls hand out and take whole records.

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace kassa {

class SecretStore;

class KvSecrets {
public:
    // Which kv value carries credentials, and under which record name they go to the credential store.
    struct Spec {
        QString key;
        bool list;
        QString record; // "device", or "terminal" + "/" + the record id
        QStringList fields;
    };

    // fileName: the database's, so two databases of one user keep their credentials apart.
    KvSecrets(QString fileName, SecretStore &secrets);

    // None for a key whose value carries no credentials.
    [[nodiscard]] static const Spec *specFor(const QString &key);
    // Whether kv text still carries a secret in the clear, as an older version wrote it.
    [[nodiscard]] static bool holdsPlain(const Spec &spec, const std::optional<QJsonValue> &raw);

    // The stored value with its credentials read back; one that cannot be read is left out and logged.
    [[nodiscard]] QJsonValue restore(const Spec &spec, QJsonValue value);
    // The value to store: its credentials written to the credential store and named in "$secrets";
    // those the previous value had and this one leaves out stay. Throws StoreError when one cannot be
    // written.
    [[nodiscard]] QJsonValue stash(
        const Spec &spec, const QJsonValue &value, const std::optional<QJsonValue> &previous);
    // Removes the credentials of the records the previous value had and the kept one no longer has.
    void drop(const Spec &spec, const std::optional<QJsonValue> &previous, const QJsonValue &kept);

private:
    QString m_fileName;
    SecretStore &m_secrets;
};

} // namespace kassa
