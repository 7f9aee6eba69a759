#include "secretstore.h"

#include "log/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QThread>
#include <future>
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

template <typename Job, typename Prepare>
JobOutcome runJob(QObject *context, const QString &service, int timeoutMs, Prepare prepare)
{
    auto promise = std::make_shared<std::promise<JobOutcome>>();
    std::future<JobOutcome> future = promise->get_future();
    QMetaObject::invokeMethod(
        context,
        [service, promise, prepare]() {
            auto *job = new Job(service);
            job->setAutoDelete(true);
            prepare(*job);
            QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job *finished) {
                JobOutcome outcome;
                outcome.error = finished->error();
                outcome.message = finished->errorString();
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

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs)
    : m_worker(std::make_unique<Worker>())
    , m_service(std::move(service))
    , m_timeoutMs(timeoutMs)
{
    m_worker->thread.setObjectName(QStringLiteral("keychain"));
    m_worker->context.moveToThread(&m_worker->thread);
    m_worker->thread.start();
}

KeychainSecretStore::~KeychainSecretStore()
{
    m_worker->thread.quit();
    m_worker->thread.wait();
}

SecretStore::Read KeychainSecretStore::read(const QString &key)
{
    const JobOutcome outcome = runJob<QKeychain::ReadPasswordJob>(
        &m_worker->context, m_service, m_timeoutMs, [key](QKeychain::ReadPasswordJob &job) { job.setKey(key); });
    if (outcome.error == QKeychain::NoError)
        return { Status::Found, outcome.text, {} };
    if (outcome.error == QKeychain::EntryNotFound)
        return { Status::NotFound, {}, {} };
    return { Status::Unavailable, {}, outcome.message };
}

bool KeychainSecretStore::write(const QString &key, const QString &value, QString *error)
{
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
    const JobOutcome outcome = runJob<QKeychain::DeletePasswordJob>(
        &m_worker->context, m_service, m_timeoutMs, [key](QKeychain::DeletePasswordJob &job) { job.setKey(key); });
    if (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound)
        return true;
    if (error)
        *error = outcome.message;
    return false;
}

FileSecretStore::FileSecretStore(QString dir)
    : m_dir(std::move(dir))
{
}

QString FileSecretStore::pathFor(const QString &key) const
{
    // Hashed names: a key (which holds record ids) never turns into a path of its own choosing.
    const QByteArray name = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(m_dir).filePath(QString::fromLatin1(name));
}

SecretStore::Read FileSecretStore::read(const QString &key)
{
    QFile file(pathFor(key));
    if (!file.exists())
        return { Status::NotFound, {}, {} };
    if (!file.open(QIODevice::ReadOnly))
        return { Status::Unavailable, {}, file.errorString() };
    return { Status::Found, QString::fromUtf8(file.readAll()), {} };
}

bool FileSecretStore::write(const QString &key, const QString &value, QString *error)
{
    QDir dir;
    if (!dir.mkpath(m_dir) || !QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(m_dir);
        return false;
    }
    QSaveFile file(pathFor(key));
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write(value.toUtf8());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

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

SecretStore::Read FallbackSecretStore::read(const QString &key)
{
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

bool FallbackSecretStore::write(const QString &key, const QString &value, QString *error)
{
    QString primaryError;
    if (!m_primaryDown && m_primary->write(key, value, &primaryError)) {
        m_fallback->remove(key, nullptr);
        return true;
    }
    notePrimaryDown(primaryError);
    return m_fallback->write(key, value, error);
}

bool FallbackSecretStore::remove(const QString &key, QString *error)
{
    QString primaryError;
    const bool primaryOk = m_primaryDown || m_primary->remove(key, &primaryError);
    const bool fallbackOk = m_fallback->remove(key, error);
    if (!primaryOk && error && error->isEmpty())
        *error = primaryError;
    return primaryOk && fallbackOk;
}

} // namespace kassa
