/*
 * Keeps credentials under text keys in memory, in the system keychain or in sealed files, and can
 * put one store in front of another as its fallback. Keychain calls first check that no password
 * prompt would appear, then run as jobs on a thread of their own while the caller waits for a
 * limited time. File entries are encrypted with a key derived from the machine's identifier and a
 * salt file in the same folder, so the salt must outlive every entry. Reads tell a missing entry
 * from a store that could not answer, and the fallback logic depends on that difference.
 */
#include "core/store/secretstore.h"

#include "core/log/log.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QSaveFile>
#include <QSysInfo>
#include <QThread>
#include <future>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <qt6keychain/keychain.h>

namespace kassa {

SecretStore::Read MemorySecretStore::read(const QString &key)
{
    if (locked || !entries.contains(key))
        return { Status::NotFound, {}, {} };
    return { Status::Found, entries.value(key), {} };
}

bool MemorySecretStore::write(const QString &key, const QString &value, QString *error)
{
    if (locked) {
        if (error)
            *error = QStringLiteral("credential store is locked");
        return false;
    }
    entries.insert(key, value);
    return true;
}

// Removing a key that is not there succeeds, as it does in the other stores.
bool MemorySecretStore::remove(const QString &key, QString *error)
{
    if (locked) {
        if (error)
            *error = QStringLiteral("credential store is locked");
        return false;
    }
    entries.remove(key);
    return true;
}

// The context gives queued calls a target on the worker thread, whose event loop then delivers the
// jobs' replies.
struct KeychainSecretStore::Worker {
    QThread thread;
    QObject context; // lives on the thread; jobs are made there
};

namespace {

struct JobOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString message;
    QString text;
};

// Starts a keychain job on the context's thread and blocks the caller until it finishes or the
// time runs out. It must not be called from that thread, which would wait for work that only it
// can do. A job that timed out is not cancelled, so a late write may still take effect.
template <typename Job, typename Prepare>
JobOutcome runJob(QObject *context, const QString &service, int timeoutMs, Prepare prepare)
{
    // Shared with the callbacks, because a job may finish after the caller has given up; its late
    // result then goes into a promise that still exists.
    auto promise = std::make_shared<std::promise<JobOutcome>>();
    std::future<JobOutcome> future = promise->get_future();
    QMetaObject::invokeMethod(
        context,
        [service, promise, prepare]() {
            auto *job = new Job(service);
            // The job deletes itself after finishing, so nobody here owns it.
            job->setAutoDelete(true);
            prepare(*job);
            QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job *finished) {
                JobOutcome outcome;
                outcome.error = finished->error();
                outcome.message = finished->errorString();
                // Only read jobs carry a text; for write and delete jobs the cast gives null and
                // the text stays empty.
                if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
                    outcome.text = reader->textData();
                promise->set_value(outcome);
            });
            job->start();
        },
        Qt::QueuedConnection);
    if (future.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
        return { QKeychain::OtherError, QStringLiteral("credential store did not answer in time"), {} };
    return future.get();
}

} // namespace

// Returns the reason why a keychain call would fail or open a prompt, and an empty text when it
// can go ahead. It asks for the default collection and then whether that is locked; each question
// may block for the whole timeoutMs.
QString whySecretServiceWouldAsk(const QDBusConnection &bus, const QString &service, int timeoutMs)
{
    if (!bus.isConnected())
        return QStringLiteral("no D-Bus session");
    QDBusMessage alias = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    const QDBusMessage path = bus.call(alias, QDBus::Block, timeoutMs);
    if (path.type() != QDBusMessage::ReplyMessage)
        return QStringLiteral("no Secret Service answers: ") + path.errorMessage();
    // A reply without arguments gives an empty path here, and a slash is how the service says that
    // the alias points to nothing; both count as no collection.
    const QString collection = path.arguments().value(0).value<QDBusObjectPath>().path();
    // Storing into a missing default collection makes the keyring ask for a password to create it.
    if (collection.isEmpty() || collection == QLatin1String("/"))
        return QStringLiteral("the Secret Service has no default collection");
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusMessage locked = bus.call(get, QDBus::Block, timeoutMs);
    if (locked.type() != QDBusMessage::ReplyMessage)
        return QStringLiteral("the Secret Service's default collection does not answer: ") + locked.errorMessage();
    if (locked.arguments().value(0).value<QDBusVariant>().variant().toBool())
        return QStringLiteral("the Secret Service's default collection is locked");
    return {};
}

// Takes over the check for prompts, or uses the session bus check when none is given. With that
// default, one call can wait three times: at a timeoutMs of 2000, two D-Bus questions and the job
// add up to 6 seconds at most.
KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs, std::function<QString()> whyWouldAsk)
    : m_worker(std::make_unique<Worker>())
    , m_service(std::move(service))
    , m_timeoutMs(timeoutMs)
    , m_whyWouldAsk(std::move(whyWouldAsk))
{
    if (!m_whyWouldAsk) {
        m_whyWouldAsk = [timeoutMs] {
            return whySecretServiceWouldAsk(
                QDBusConnection::sessionBus(), QStringLiteral("org.freedesktop.secrets"), timeoutMs);
        };
    }
    m_worker->thread.setObjectName(QStringLiteral("keychain"));
    // An object can only be pushed to another thread from the one it lives on, so the move happens
    // here in the constructing thread.
    m_worker->context.moveToThread(&m_worker->thread);
    m_worker->thread.start();
}

KeychainSecretStore::~KeychainSecretStore()
{
    // The thread must have ended before the worker is destroyed, since destroying a running
    // QThread aborts the program.
    m_worker->thread.quit();
    m_worker->thread.wait();
}

SecretStore::Read KeychainSecretStore::read(const QString &key)
{
    // Asked before each operation, not once at the start, because the collection can be locked or
    // unlocked while the program runs.
    if (const QString why = m_whyWouldAsk(); !why.isEmpty())
        return { Status::Unavailable, {}, why };
    const JobOutcome outcome = runJob<QKeychain::ReadPasswordJob>(
        &m_worker->context, m_service, m_timeoutMs, [key](QKeychain::ReadPasswordJob &job) { job.setKey(key); });
    if (outcome.error == QKeychain::NoError)
        return { Status::Found, outcome.text, {} };
    if (outcome.error == QKeychain::EntryNotFound)
        return { Status::NotFound, {}, {} };
    // Any other error means the entry may well exist, so it is reported as unavailable and not as
    // missing.
    return { Status::Unavailable, {}, outcome.message };
}

bool KeychainSecretStore::write(const QString &key, const QString &value, QString *error)
{
    if (const QString why = m_whyWouldAsk(); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    const JobOutcome outcome = runJob<QKeychain::WritePasswordJob>(
        &m_worker->context, m_service, m_timeoutMs, [key, value](QKeychain::WritePasswordJob &job) {
            job.setKey(key);
            job.setTextData(value);
        });
    if (outcome.error != QKeychain::NoError && error)
        *error = outcome.message;
    return outcome.error == QKeychain::NoError;
}

bool KeychainSecretStore::remove(const QString &key, QString *error)
{
    if (const QString why = m_whyWouldAsk(); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    const JobOutcome outcome = runJob<QKeychain::DeletePasswordJob>(
        &m_worker->context, m_service, m_timeoutMs, [key](QKeychain::DeletePasswordJob &job) { job.setKey(key); });
    // An entry that is already gone is the wanted result, so it counts as removed.
    if (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound)
        return true;
    if (error)
        *error = outcome.message;
    return false;
}

namespace {

// Marks a file as sealed; read takes a file without this prefix as clear text. A sealed file holds
// the prefix, the nonce, the ciphertext and the tag in that order: 6 + 12 + 20 + 16 = 54 bytes for
// a value of 20 bytes.
const QByteArray kSealMagic = QByteArrayLiteral("KSEAL1");
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
const QString kSaltFile = QStringLiteral(".salt");

// The permissions are set on an existing folder too, so one created with wider access is narrowed.
bool makePrivateDir(const QString &dir)
{
    return QDir().mkpath(dir) && QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// QSaveFile writes to a temporary file and renames it on commit, so a failure leaves the earlier
// file whole. Access is restricted before the first byte is written.
bool writePrivateFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The result needs no check here: QSaveFile remembers a failed write and then refuses the
    // commit.
    file.write(bytes);
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// AES-256-GCM; the entry's file name is bound in as associated data, so files cannot be swapped.
std::optional<QByteArray> gcm(bool seal, const QByteArray &key, const QByteArray &nonce, const QByteArray &aad,
    const QByteArray &in, QByteArray *tag)
{
    // The context is freed on every way out. OpenSSL returns 1 for success, so ok chains the steps
    // and the first failure skips the rest.
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX *)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *iv = reinterpret_cast<const unsigned char *>(nonce.constData());
    // The key must have 32 bytes. The nonce has 12, the default length for GCM, so no call sets
    // it.
    int ok = seal ? EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, iv)
                  : EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, iv);
    QByteArray out(in.size() + 16, Qt::Uninitialized);
    int n = 0;
    int total = 0;
    const auto update = seal ? EVP_EncryptUpdate : EVP_DecryptUpdate;
    // A null output buffer tells OpenSSL that these bytes are associated data: authenticated but
    // not part of the output.
    ok = ok
        && update(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char *>(aad.constData()), int(aad.size()));
    ok = ok
        && update(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &n,
            reinterpret_cast<const unsigned char *>(in.constData()), int(in.size()));
    total = n;
    // The expected tag has to be set before the final step, because that step compares it. A wrong
    // key, file name or ciphertext fails there, and the decrypted bytes are dropped.
    if (!seal)
        ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag->data());
    ok = ok
        && (seal ? EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + total, &n)
                 : EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + total, &n));
    total += n;
    if (seal) {
        tag->resize(kTagBytes);
        // The tag exists only after the final step of sealing, so it is fetched last.
        ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag->data());
    }
    if (!ok)
        return std::nullopt;
    out.resize(total);
    return out;
}

} // namespace

FileSecretStore::FileSecretStore(QString dir, QByteArray machineId)
    : m_dir(std::move(dir))
    , m_machineId(std::move(machineId))
{
}

QByteArray FileSecretStore::defaultMachineId()
{
    return QSysInfo::machineUniqueId();
}

// The name is 64 hexadecimal digits, so it cannot collide with the salt file. It is also the
// associated data of the entry, so a renamed file no longer opens.
QString FileSecretStore::pathFor(const QString &key) const
{
    // Hashed names: a key (which holds record ids) never turns into a path of its own choosing.
    const QByteArray name = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(m_dir).filePath(QString::fromLatin1(name));
}

// Returns the 32-byte key, or an empty array with the error set. It is derived once and kept for
// the life of the object. Only writing passes create: a read that invented a salt would derive a
// key that opens none of the existing entries.
QByteArray FileSecretStore::sealingKey(bool create, QString *error)
{
    if (!m_key.isEmpty())
        return m_key;
    const QString saltPath = QDir(m_dir).filePath(kSaltFile);
    QFile saltFile(saltPath);
    QByteArray salt;
    if (saltFile.open(QIODevice::ReadOnly))
        salt = saltFile.readAll();
    if (salt.size() != 32) {
        // A salt file that exists but is unreadable or has the wrong length is never replaced,
        // since every entry sealed under the old salt would be lost for good.
        if (!create || saltFile.exists()) {
            if (error)
                *error = QStringLiteral("the salt of %1 is missing or damaged").arg(m_dir);
            return {};
        }
        salt.resize(32);
        if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), int(salt.size())) != 1
            || !writePrivateFile(saltPath, salt, error))
            return {};
    }
    // HKDF-SHA256 with one output block: extract with the salt, expand with the purpose.
    const QByteArray prk = QMessageAuthenticationCode::hash(m_machineId, salt, QCryptographicHash::Sha256);
    // The purpose text and the counter byte are part of the derivation; changing either gives
    // another key and makes all sealed files unreadable. The 32 bytes of output are exactly what
    // AES-256 takes.
    m_key = QMessageAuthenticationCode::hash(
        QByteArrayLiteral("kelbora-kassa credentials") + char(1), prk, QCryptographicHash::Sha256);
    return m_key;
}

bool FileSecretStore::writeSealed(const QString &path, const QByteArray &plain, QString *error)
{
    const QByteArray key = sealingKey(true, error);
    if (key.isEmpty())
        return false;
    QByteArray nonce(kNonceBytes, Qt::Uninitialized);
    QByteArray tag;
    // Every write draws a new nonce, even for the same entry, because GCM loses its protection
    // when a nonce repeats under one key.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), kNonceBytes) != 1) {
        if (error)
            *error = QStringLiteral("no random numbers");
        return false;
    }
    const std::optional<QByteArray> sealed = gcm(true, key, nonce, QFileInfo(path).fileName().toLatin1(), plain, &tag);
    if (!sealed) {
        if (error)
            *error = QStringLiteral("sealing failed");
        return false;
    }
    return writePrivateFile(path, kSealMagic + nonce + *sealed + tag, error);
}

SecretStore::Read FileSecretStore::read(const QString &key)
{
    const QString path = pathFor(key);
    QFile file(path);
    if (!file.exists())
        return { Status::NotFound, {}, {} };
    if (!file.open(QIODevice::ReadOnly))
        return { Status::Unavailable, {}, file.errorString() };
    const QByteArray bytes = file.readAll();
    file.close();
    if (!bytes.startsWith(kSealMagic)) {
        // Written in the clear by an older version: seal it where it lies.
        QString error;
        // A failure is only logged and the value is still returned. The file then stays as it was,
        // and the next read tries again.
        if (!writeSealed(path, bytes, &error))
            qCWarning(lcStore) << "a credential file could not be sealed:" << error;
        return { Status::Found, QString::fromUtf8(bytes), {} };
    }
    QString error;
    const QByteArray sealingKeyBytes = sealingKey(false, &error);
    // The length of the ciphertext once prefix, nonce and tag are taken off. A file of 34 bytes
    // gives 0, a valid empty value; a shorter one gives a negative number and is damaged.
    const qsizetype body = bytes.size() - kSealMagic.size() - kNonceBytes - kTagBytes;
    if (sealingKeyBytes.isEmpty() || body < 0)
        return { Status::Unavailable, {}, error.isEmpty() ? QStringLiteral("damaged credential file") : error };
    QByteArray tag = bytes.right(kTagBytes);
    const std::optional<QByteArray> plain = gcm(false, sealingKeyBytes, bytes.mid(kSealMagic.size(), kNonceBytes),
        QFileInfo(path).fileName().toLatin1(), bytes.mid(kSealMagic.size() + kNonceBytes, body), &tag);
    if (!plain)
        return { Status::Unavailable, {},
            QStringLiteral("a credential file was sealed on another machine or damaged") };
    return { Status::Found, QString::fromUtf8(*plain), {} };
}

bool FileSecretStore::write(const QString &key, const QString &value, QString *error)
{
    // The folder has to exist first, as both the salt and the entry are written into it.
    if (!makePrivateDir(m_dir)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(m_dir);
        return false;
    }
    return writeSealed(pathFor(key), value.toUtf8(), error);
}

// Only the entry's file goes; the salt stays because the other entries need it.
bool FileSecretStore::remove(const QString &key, QString *error)
{
    QFile file(pathFor(key));
    if (!file.exists() || file.remove())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

FallbackSecretStore::FallbackSecretStore(std::unique_ptr<SecretStore> primary, std::unique_ptr<SecretStore> fallback)
    : m_primary(std::move(primary))
    , m_fallback(std::move(fallback))
{
}

// Asks the primary first and the fallback whenever that gives no value, even if it answered that
// there is none: an entry written while the primary was down exists only in the fallback.
SecretStore::Read FallbackSecretStore::read(const QString &key)
{
    // Once the primary is marked down it is not asked again, and the first error stands in for its
    // answer.
    Read primary = m_primaryDown ? Read { Status::Unavailable, {}, m_primaryError } : m_primary->read(key);
    if (primary.status == Status::Found)
        return primary;
    if (primary.status == Status::Unavailable)
        notePrimaryDown(primary.error);
    Read fallback = m_fallback->read(key);
    if (fallback.status == Status::Found)
        return fallback;
    // A store that could not answer stays "unavailable" even when the file has nothing.
    return primary.status == Status::Unavailable ? primary : fallback;
}

void FallbackSecretStore::notePrimaryDown(const QString &error)
{
    if (m_primaryDown)
        return;
    // One failure is enough for this run: asking again would make every read wait for the time-out.
    m_primaryDown = true;
    m_primaryError = error;
    qCWarning(lcStore) << "the system credential store cannot be used (" << error
                       << "); credentials are kept in a private file in the data folder instead";
}

// A value the primary refuses goes to the fallback, and the primary is then left out for the rest
// of the run.
bool FallbackSecretStore::write(const QString &key, const QString &value, QString *error)
{
    QString primaryError;
    if (!m_primaryDown && m_primary->write(key, value, &primaryError)) {
        // The fallback's copy is out of date from here on; left behind, it could be returned later
        // when the primary has no entry or does not answer.
        m_fallback->remove(key, nullptr);
        return true;
    }
    // When the primary was already down, primaryError is empty here, but the call returns early
    // and keeps the first reason.
    notePrimaryDown(primaryError);
    return m_fallback->write(key, value, error);
}

bool FallbackSecretStore::remove(const QString &key, QString *error)
{
    QString primaryError;
    const bool primaryOk = m_primaryDown || m_primary->remove(key, &primaryError);
    // Runs even if the primary failed, since either store may hold the key. The fallback's own
    // error takes precedence, and the primary's is reported only when that text is empty.
    const bool fallbackOk = m_fallback->remove(key, error);
    if (!primaryOk && error && error->isEmpty())
        *error = primaryError;
    return primaryOk && fallbackOk;
}

} // namespace kassa
