#pragma once

// Where the till keeps its credentials (device token, bank-terminal tokens): never in the database
// text, never in a log. Calls are synchronous and bounded in time; "unavailable" (no service, a
// locked keyring, a time-out) is kept apart from "not found" so nothing is wiped on a locked store.

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

class QDBusConnection;

namespace kassa {

class SecretStore {
public:
    enum class Status { Found, NotFound, Unavailable };
    struct Read {
        Status status = Status::NotFound;
        QString value;
        QString error;
    };

    virtual ~SecretStore() = default;
    [[nodiscard]] virtual Read read(const QString &key) = 0;
    // False with *error set when the value could not be stored.
    virtual bool write(const QString &key, const QString &value, QString *error) = 0;
    // Removing an absent entry succeeds.
    virtual bool remove(const QString &key, QString *error) = 0;
};

// For tests, and for counting what was written.
class MemorySecretStore final : public SecretStore {
public:
    [[nodiscard]] Read read(const QString &key) override;
    bool write(const QString &key, const QString &value, QString *error) override;
    bool remove(const QString &key, QString *error) override;

    // Simulates a locked keyring: every read answers "not found", writes fail.
    bool locked = false;
    QHash<QString, QString> entries;
};

// Why a job on the Secret Service `service` of `bus` would make the desktop ask the user something (a
// password for a new keyring, or to unlock it): no service, no default collection, or a locked one.
// Empty when a job can run without a word to the user.
[[nodiscard]] QString whySecretServiceWouldAsk(const QDBusConnection &bus, const QString &service, int timeoutMs);

// The operating system's credential store (Secret Service on Linux) through QtKeychain. The jobs run
// on a thread of their own so a slow keyring never re-enters the event thread. A store that would
// prompt the user is not used at all: the prompt would come in the desktop's language, over the till,
// for a question the till answers itself with its private file.
class KeychainSecretStore final : public SecretStore {
public:
    // whyWouldAsk: empty when the store can be used without a prompt (the session bus's Secret Service
    // is asked when none is given).
    explicit KeychainSecretStore(QString service, int timeoutMs = 3000, std::function<QString()> whyWouldAsk = nullptr);
    ~KeychainSecretStore() override;

    [[nodiscard]] Read read(const QString &key) override;
    bool write(const QString &key, const QString &value, QString *error) override;
    bool remove(const QString &key, QString *error) override;

private:
    struct Worker;
    std::unique_ptr<Worker> m_worker;
    QString m_service;
    int m_timeoutMs;
    std::function<QString()> m_whyWouldAsk;
};

// One file per entry, readable only by the user, in a folder of its own outside the database, sealed
// (AES-256-GCM) with a key drawn from this machine's id and a random salt kept beside the entries: a
// copy of the data folder (a backup, a support bundle) does not give the tokens away. A file sealed
// on another machine reads as "unavailable", never as "not found", so nothing is wiped; a plain file
// an older version wrote is read and sealed in its place.
class FileSecretStore final : public SecretStore {
public:
    explicit FileSecretStore(QString dir, QByteArray machineId = defaultMachineId());
    [[nodiscard]] static QByteArray defaultMachineId();

    [[nodiscard]] Read read(const QString &key) override;
    bool write(const QString &key, const QString &value, QString *error) override;
    bool remove(const QString &key, QString *error) override;

private:
    [[nodiscard]] QString pathFor(const QString &key) const;
    // The sealing key; empty with *error set when the salt can neither be read nor made.
    [[nodiscard]] QByteArray sealingKey(bool create, QString *error);
    bool writeSealed(const QString &path, const QByteArray &plain, QString *error);
    QString m_dir;
    QByteArray m_machineId;
    QByteArray m_key;
};

// The credential store when one answers, else the private file, with a warning in the log.
class FallbackSecretStore final : public SecretStore {
public:
    FallbackSecretStore(std::unique_ptr<SecretStore> primary, std::unique_ptr<SecretStore> fallback);

    [[nodiscard]] Read read(const QString &key) override;
    bool write(const QString &key, const QString &value, QString *error) override;
    bool remove(const QString &key, QString *error) override;

private:
    void notePrimaryDown(const QString &error);

    std::unique_ptr<SecretStore> m_primary;
    std::unique_ptr<SecretStore> m_fallback;
    bool m_primaryDown = false;
    QString m_primaryError;
};

} // namespace kassa
