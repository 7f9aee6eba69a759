// Canary tokens through the till's whole life: an older database that kept the device token in its
// text, start-up, log-ins, sync passes the server refuses, bank-terminal tokens, unlinking and linking
// again, in each state the credential store can be in. Afterwards no canary is in any file of the data
// folder (the databases and their WAL, settings, the sealed private fallback) nor in the log, and no
// state of the credential store cost the till its link.
#include "app/applicationroot.h"
#include "core/log/log.h"
#include "core/settings/modeflag.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/testsupport/finishtask.h"
#include "core/time/clock.h"
#include "sync/outbox.h"
#include "sync/serverapi.h"
#include "tools/backoffice/backofficeserver.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace kassa;
using kassa::test::finish;

namespace {

// A credential store that cannot be reached (no Secret Service on the bus, or no bus at all).
class AbsentStore final : public SecretStore {
public:
    Read read(const QString &) override { return { Status::Unavailable, {}, "no Secret Service" }; }
    bool write(const QString &, const QString &, QString *error) override
    {
        if (error)
            *error = "no Secret Service";
        return false;
    }
    bool remove(const QString &, QString *) override { return false; }
};

// Every file under dir, with the path of each that holds one of the canaries.
QStringList filesHolding(const QString &dir, const QStringList &canaries)
{
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QString &canary : canaries) {
            if (bytes.contains(canary.toUtf8())
                || bytes.contains(QByteArray(reinterpret_cast<const char *>(canary.utf16()), canary.size() * 2)))
                found.append(QDir(dir).relativeFilePath(path) + ": " + canary);
        }
    }
    return found;
}

} // namespace

class TestSecrets : public QObject {
    Q_OBJECT

    QTemporaryDir m_logDir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_logDir.isValid());
        installLog(m_logDir.path());
    }

    void canariesNeverLeaveTheCredentialStore_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("unlocked") << "unlocked";
        QTest::newRow("locked") << "locked";
        QTest::newRow("no service") << "no service";
    }
    void canariesNeverLeaveTheCredentialStore()
    {
        QFETCH(QString, state);
        const QString tag = QString(state).replace(' ', '-');
        const QString oldDevice = "CANARY-OLD-DEVICE-" + tag;
        const QString newDevice = "CANARY-NEW-DEVICE-" + tag;
        const QString access = "CANARY-KASPI-ACCESS-" + tag;
        const QString refresh = "CANARY-KASPI-REFRESH-" + tag;
        const QStringList canaries { oldDevice, newDevice, access, refresh };

        QTemporaryDir dir;
        BackOfficeServer server;
        QVERIFY(server.listen());
        server.cashiers = { QJsonObject { { "id", "c1" }, { "name", "Айгүл" }, { "pin", "1111" } } };
        server.deviceTokens << oldDevice;
        server.issueToken = newDevice;

        std::unique_ptr<SecretStore> primary;
        if (state == "unlocked") {
            if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
                QSKIP("no D-Bus session: run under dbus-run-session with gnome-keyring-daemon");
            primary = std::make_unique<KeychainSecretStore>("kelbora-kassa-canary", 10000);
        } else if (state == "locked") {
            auto locked = std::make_unique<MemorySecretStore>();
            locked->locked = true;
            primary = std::move(locked);
        } else {
            primary = std::make_unique<AbsentStore>();
        }
        FallbackSecretStore secrets(std::move(primary), std::make_unique<FileSecretStore>(dir.filePath("secrets")));

        // An older version kept the device token and a Kaspi terminal's tokens in the kv text.
        {
            ManualClock clock;
            LocalStore store(dir.path(), "devav.db", clock, secrets);
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "legacy");
            db.setDatabaseName(dir.filePath("devav.db"));
            QVERIFY(db.open());
            QSqlQuery query(db);
            query.prepare("INSERT INTO kv(key, value) VALUES (?, ?)");
            query.addBindValue("device");
            query.addBindValue(
                QJsonDocument(QJsonObject { { "serverUrl", server.baseUrl() }, { "deviceToken", oldDevice } })
                    .toJson(QJsonDocument::Compact));
            QVERIFY(query.exec());
            query.addBindValue("terminals");
            query.addBindValue(
                QJsonDocument(QJsonArray { QJsonObject { { "id", "k1" }, { "bank", "kaspi" }, { "host", "127.0.0.1" },
                                  { "secure", true }, { "token", access }, { "refreshToken", refresh } } })
                    .toJson(QJsonDocument::Compact));
            QVERIFY(query.exec());
        }
        QSqlDatabase::removeDatabase("legacy");

        ManualClock clock { 1'797'000'000'000 };
        ModeFlag mode(dir.filePath("ui-storage.json"));
        QNetworkAccessManager network;
        auto makeRoot = [&] {
            auto root = std::make_unique<ApplicationRoot>(ApplicationRoot::Dependencies {
                dir.path(), clock, secrets, mode, [&](const DeviceLink &link) -> std::unique_ptr<Backend> {
                    return std::make_unique<ServerApi>(link, network, clock);
                } });
            root->setSyncPass(runSyncPass);
            const QString base = server.baseUrl();
            root->setDeviceLinking(
                [&network, &clock, base](QString login, QString password, QString name) -> QCoro::Task<DeviceLink> {
                    const QString token = co_await ServerApi::ownerLogin(network, clock, base, login, password);
                    const QString deviceToken = co_await ServerApi::registerDevice(network, clock, base, token, name);
                    co_return DeviceLink { base, deviceToken };
                });
            root->start();
            return root;
        };

        auto root = makeRoot();
        QTRY_COMPARE(root->screen(), QString("login"));
        QCOMPARE(server.requests.last().headers.value("x-device-token"), oldDevice.toUtf8());

        // A sale sent while the server refuses in every way the log reports, then accepts.
        QCOMPARE(finish(root->onPin("c1", "1111")), QString());
        root->store()->putReceipt({ { "uuid", "s1" }, { "receiptNo", 1 }, { "createdAt", clock.nowIso() },
            { "cashierId", "c1" }, { "status", "pending" },
            { "lines", QJsonArray { QJsonObject { { "name", "Нан" }, { "price", 180 }, { "qty", 1 } } } },
            { "payments", QJsonArray { QJsonObject { { "method", "cash" }, { "amount", 180 } } } }, { "total", 180 } });
        const auto salesAsked = [&] {
            return std::count_if(server.requests.begin(), server.requests.end(),
                [](const BackOfficeServer::Request &request) { return request.path.endsWith("/sales"); });
        };
        for (const int status : { 500, 401, 422 }) {
            BackOfficeServer::Fault fault;
            fault.status = status;
            fault.body = { { "message", QString("refused (%1)").arg(status) } };
            fault.times = -1;
            server.setFault("/api/pos-terminal/sales", fault);
            const auto seen = salesAsked();
            QTRY_VERIFY((root->onSync(), salesAsked() > seen));
            QTRY_COMPARE(root->syncErrorCount(), status == 422 ? 1 : 0);
            server.clearFaults();
        }
        QCOMPARE(root->resendErrors(), 1);
        QTRY_VERIFY((root->onSync(), root->pendingCount() == 0));

        // The terminal list is written again (as the settings form saves it), and read back whole.
        QJsonArray terminals = root->store()->loadTerminals();
        QCOMPARE(terminals.first().toObject().value("token").toString(), access);
        root->store()->saveTerminals(terminals);
        QCOMPARE(root->store()->loadTerminals().first().toObject().value("refreshToken").toString(), refresh);

        // The owner unlinks the till and links it again: the new token replaces the old one.
        root->onUnlink();
        QCOMPARE(root->screen(), QString("setup"));
        finish([&]() -> QCoro::Task<bool> {
            co_await root->linkDevice("owner", "secret", "Касса 1");
            co_return true;
        }());
        QCOMPARE(root->linkError(), QString());
        QTRY_COMPARE(root->screen(), QString("login"));
        QCOMPARE(finish(root->onPin("c1", "1111")), QString());
        root->onSaveSettings(root->settings());

        // A restart finds the link as it was left, whatever the credential store's state.
        root.reset();
        root = makeRoot();
        QTRY_COMPARE(root->screen(), QString("login"));
        QCOMPARE(root->store()->getKV("device")->toObject().value("deviceToken").toString(), newDevice);
        QCOMPARE(root->store()->loadTerminals().first().toObject().value("token").toString(), access);
        root.reset();

        // Without a credential store that takes them, the tokens live in the private fallback folder,
        // sealed; with one, that folder holds no entry.
        const QFileInfoList fallback = QDir(dir.filePath("secrets")).entryInfoList(QDir::Files);
        QCOMPARE(fallback.isEmpty(), state == "unlocked");
        for (const QFileInfo &file : fallback)
            QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
        QStringList leaks = filesHolding(dir.path(), canaries);
        leaks += filesHolding(m_logDir.path(), canaries);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join('\n')));

        if (state == "unlocked") {
            // Leave nothing behind in the tester's keyring.
            ManualClock endClock;
            LocalStore store(dir.path(), "devav.db", endClock, secrets);
            store.saveTerminals({});
            store.delKV("device");
        }
    }
};

QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
