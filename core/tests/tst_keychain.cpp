// Runs against a real Secret Service (the test script starts gnome-keyring-daemon in a private D-Bus
// session); without one it checks that the till falls back to its private file.
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusServer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace kassa;

namespace {
// A credential store that is not there, counting how often it is asked.
class AbsentStore final : public SecretStore {
public:
    // A reference to the test's own counter, so the count can still be read after the store has
    // been moved into a unique_ptr. The counter has to outlive the store.
    int &calls;
    explicit AbsentStore(int &counter)
        : calls(counter)
    {
    }
    // The comma operator counts the call first and then yields the Unavailable answer.
    Read read(const QString &) override { return ++calls, Read { Status::Unavailable, {}, "no service" }; }
    bool write(const QString &, const QString &, QString *error) override
    {
        ++calls;
        *error = "no service";
        return false;
    }
    bool remove(const QString &, QString *) override { return ++calls, false; }
};

// A Secret Service's answers to the two questions the till asks before using it.
class FakeCollection : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Collection")
    Q_PROPERTY(bool Locked READ locked)
public:
    // Set by the test before the client asks; the property is read on the bus thread when the
    // question arrives.
    bool isLocked = false;
    [[nodiscard]] bool locked() const { return isLocked; }
};

// Answers ReadAlias with an object path. "/" is how the Secret Service protocol says that an alias
// has no collection, and it is also the reply for names other than "default".
class FakeSecretService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Service")
public:
    QString defaultAlias = "/org/freedesktop/secrets/collection/login";
    // A plain member without a QObject parent, so it does not follow the service to another thread
    // and has to be moved on its own.
    FakeCollection collection;
public Q_SLOTS:
    QDBusObjectPath ReadAlias(const QString &name) { return QDBusObjectPath(name == "default" ? defaultAlias : "/"); }
};

// The fake on a private peer-to-peer bus, served from a thread of its own (the till's calls block).
class PeerBus {
public:
    FakeSecretService service;
    // An unconnected placeholder, since QDBusConnection has no default constructor; the
    // constructor body assigns the real peer connection.
    QDBusConnection client { QString() };

    // The order matters: the objects move to the thread while it is idle, the thread starts, the
    // server is created there, and the client connects last, once the address is known.
    PeerBus(const QString &socketDir, bool withService)
    {
        service.moveToThread(&m_thread);
        service.collection.moveToThread(&m_thread);
        m_thread.start();
        // Blocks until the lambda has run on m_thread, so m_address is set before it is used
        // below. The thread must already be running its event loop, or this call would wait
        // forever.
        QMetaObject::invokeMethod(
            &service,
            [this, socketDir, withService] {
                m_server = new QDBusServer("unix:dir=" + socketDir);
                // With m_server as context object the handler runs on the bus thread, where the
                // service objects live.
                QObject::connect(m_server, &QDBusServer::newConnection, m_server,
                    [this, withService](const QDBusConnection &connection) {
                        // A copy, because the signal hands over a const reference and
                        // registerObject is not const; copies refer to the same connection.
                        QDBusConnection peer(connection);
                        // Without the service the peer still connects but has no objects on it, so
                        // a question fails at the call and not at the connection.
                        if (withService) {
                            peer.registerObject("/org/freedesktop/secrets", &service, QDBusConnection::ExportAllSlots);
                            // Exports properties, not slots: Locked is read through the standard
                            // D-Bus properties interface.
                            peer.registerObject("/org/freedesktop/secrets/collection/login", &service.collection,
                                QDBusConnection::ExportAllProperties);
                        }
                    });
                m_address = m_server->address();
            },
            Qt::BlockingQueuedConnection);
        // Connection names are process-wide. Each data row builds a new PeerBus under this same
        // name, so the destructor must release it first, or the next row would be handed the old
        // connection.
        client = QDBusConnection::connectToPeer(m_address, "kassa-test-peer");
    }
    // Teardown runs in reverse: drop the client, delete the server on the thread that owns it
    // while its event loop still turns, then stop the thread. Waiting is required, as destroying a
    // QThread that is still running aborts the program.
    ~PeerBus()
    {
        QDBusConnection::disconnectFromPeer("kassa-test-peer");
        QMetaObject::invokeMethod(
            &service, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

private:
    QThread m_thread;
    QDBusServer *m_server = nullptr;
    QString m_address;
};
} // namespace

class TestKeychain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void realSecretService()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no D-Bus session: run under dbus-run-session with gnome-keyring-daemon");
        KeychainSecretStore keychain("kelbora-kassa-test", 10000);
        // The process id keeps runs that share one keyring from touching each other's entry.
        const QString key = "tst/" + QString::number(QCoreApplication::applicationPid());
        QString error;
        // The write doubles as the probe for a usable service: failing here skips the test, while
        // a failure after it counts as a real one.
        if (!keychain.write(key, "s3cret", &error))
            QSKIP(qPrintable("Secret Service not usable here: " + error));
        const auto read = keychain.read(key);
        QCOMPARE(read.status, SecretStore::Status::Found);
        QCOMPARE(read.value, QString("s3cret"));
        QVERIFY(keychain.remove(key, &error));
        // NotFound, not Unavailable, shows that the service did answer and the entry is really
        // gone.
        QCOMPARE(keychain.read(key).status, SecretStore::Status::NotFound);
    }

    void fileFallbackIsPrivateAndOutsideTheDatabase()
    {
        QTemporaryDir dir;
        MemorySecretStore unusable;
        unusable.locked = true;
        auto fallback = std::make_unique<FileSecretStore>(dir.filePath("secrets"));
        // The primary is a copy of the locked store, so its writes fail and the token has to end
        // up in the file store.
        FallbackSecretStore secrets(std::make_unique<MemorySecretStore>(unusable), std::move(fallback));
        ManualClock clock;
        LocalStore store(dir.path(), "devav.db", clock, secrets);
        store.setKV("device", QJsonObject { { "serverUrl", "s" }, { "deviceToken", "T0K" } });
        QCOMPARE(store.getKV("device")->toObject().value("deviceToken").toString(), QString("T0K"));

        const QFileInfoList files = QDir(dir.filePath("secrets")).entryInfoList(QDir::Files);
        // One record with one token gives one entry file. The salt kept in the same folder must
        // stay out of this listing, which skips hidden files, or the count would be wrong.
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
            QFileDevice::Permissions());
        QVERIFY(!files.first().fileName().contains("device")); // no name chosen by record contents

        // Deleting the record must take its secret along, leaving no orphaned token file.
        store.delKV("device");
        QVERIFY(QDir(dir.filePath("secrets")).entryInfoList(QDir::Files).isEmpty());
    }

    // The fallback file is sealed to the machine: another machine (or a damaged file) cannot read it
    // and says so rather than "not found", and a plain file from an older version is sealed in place.
    void fallbackFileIsSealedToTheMachine()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("secrets");
        FileSecretStore here(folder, "machine-a");
        QString error;
        QVERIFY(here.write("device/deviceToken", "CANARY-T0K", &error));
        const QString path = QDir(folder).entryInfoList(QDir::Files).first().filePath();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray sealed = file.readAll();
        file.close();
        QVERIFY(!sealed.contains("CANARY"));
        // A new object holds no key in memory, so this read has to derive it again from the
        // machine id and the salt on disk.
        QCOMPARE(FileSecretStore(folder, "machine-a").read("device/deviceToken").value, QString("CANARY-T0K"));

        const auto elsewhere = FileSecretStore(folder, "machine-b").read("device/deviceToken");
        QCOMPARE(elsewhere.status, SecretStore::Status::Unavailable);
        // The unreadable file must survive the failed read, since the right machine can still open
        // it.
        QVERIFY(QFile::exists(path));

        QByteArray damaged = sealed;
        // Flips the lowest bit of one byte and leaves the length alone, so the damage can be
        // noticed only by checking the content.
        damaged[damaged.size() - 20] = char(damaged[damaged.size() - 20] ^ 1);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();
        QCOMPARE(
            FileSecretStore(folder, "machine-a").read("device/deviceToken").status, SecretStore::Status::Unavailable);

        // WriteOnly truncates, so the plain text replaces the damaged bytes completely.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("CANARY-OLD");
        file.close();
        QCOMPARE(FileSecretStore(folder, "machine-a").read("device/deviceToken").value, QString("CANARY-OLD"));
        // The first read returned the old value and also rewrote the file; the last read below
        // proves that the sealed replacement opens too.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("CANARY"));
        file.close();
        QCOMPARE(FileSecretStore(folder, "machine-a").read("device/deviceToken").value, QString("CANARY-OLD"));
    }

    // A store that would prompt the user is not used: the till goes to its private file instead.
    void aStoreThatWouldPromptIsNotUsed_data()
    {
        QTest::addColumn<bool>("withService");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<bool>("locked");
        // A fragment expected inside the reason, not the whole text; empty means the store may be
        // used.
        QTest::addColumn<QString>("why");
        QTest::newRow("unlocked default") << true << "/org/freedesktop/secrets/collection/login" << false << "";
        QTest::newRow("locked default") << true << "/org/freedesktop/secrets/collection/login" << true << "locked";
        QTest::newRow("no default collection") << true << "/" << false << "no default collection";
        // The alias points at a path where nothing is registered, so the question about Locked
        // gets an error back.
        QTest::newRow("default names a missing collection")
            << true << "/org/freedesktop/secrets/collection/gone" << false << "does not answer";
        QTest::newRow("no service") << false << "" << false << "no Secret Service answers";
    }
    void aStoreThatWouldPromptIsNotUsed()
    {
        QFETCH(bool, withService);
        QFETCH(QString, alias);
        QFETCH(bool, locked);
        QFETCH(QString, why);
        QTemporaryDir dir;
        PeerBus bus(dir.path(), withService);
        QVERIFY(bus.client.isConnected());
        // Changed after connecting but before the first question, so the answers below already see
        // the row's values.
        bus.service.defaultAlias = alias;
        bus.service.collection.isLocked = locked;
        const QString answer = whySecretServiceWouldAsk(bus.client, QString(), 2000);
        if (why.isEmpty())
            QCOMPARE(answer, QString());
        else
            QVERIFY2(answer.contains(why), qPrintable(answer));

        // Refused before any job: the keyring is never asked, and the fallback takes the secret.
        auto keychain = std::make_unique<KeychainSecretStore>("kelbora-kassa-test", 2000, [answer] { return answer; });
        // The usable row ends here, because going on would start a job on the real keyring.
        if (why.isEmpty())
            return;
        QString error;
        QVERIFY(!keychain->write("k", "v", &error));
        QCOMPARE(error, answer);
        QCOMPARE(keychain->read("k").status, SecretStore::Status::Unavailable);
        FallbackSecretStore secrets(std::move(keychain), std::make_unique<FileSecretStore>(dir.filePath("secrets")));
        QVERIFY(secrets.write("k", "v", &error));
        QCOMPARE(secrets.read("k").value, QString("v"));
        QCOMPARE(QDir(dir.filePath("secrets")).entryList(QDir::Files).size(), 1);
    }

    // The write finds the primary unavailable (calls becomes 1) and goes to the file; the read,
    // the remove and the last read then leave the primary alone, so calls is still 1 at the end.
    void anAbsentStoreIsAskedOncePerRun()
    {
        QTemporaryDir dir;
        int calls = 0;
        FallbackSecretStore secrets(
            std::make_unique<AbsentStore>(calls), std::make_unique<FileSecretStore>(dir.filePath("secrets")));
        QString error;
        QVERIFY(secrets.write("k", "v", &error));
        QCOMPARE(secrets.read("k").value, QString("v"));
        QVERIFY(secrets.remove("k", &error));
        // The file entry is gone, but the primary was not asked and might hold one, so absence
        // cannot be claimed.
        QCOMPARE(secrets.read("k").status, SecretStore::Status::Unavailable); // never "not found"
        QCOMPARE(calls, 1);
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"
