// Canary secrets (the device token, a Kaspi terminal's access and refresh tokens, the owner's password)
// through the till's whole life: an older database that kept the device token in its text, start-up,
// log-ins, sync passes the server refuses, bank-terminal tokens, unlinking and linking again, in each
// state the credential store can be in. Afterwards no canary is in any file of the data folder (the
// databases and their WAL, settings, the sealed private fallback), in the log, or in what the process
// wrote to its standard output and error, and no state of the credential store cost the till its link.
// The program itself, started on a data folder holding the canaries, prints none of them, nor do its
// support commands; and no printed document carries one (their texts and QR codes, laid out from the
// stored records, and drawn exactly as the program's own receipt command draws them).
#include "app/applicationroot.h"
#include "app/devicelinker.h"
#include "app/sessioncontroller.h"
#include "core/log/log.h"
#include "core/settings/modeflag.h"
#include "core/store/localstore.h"
#include "core/store/secretstore.h"
#include "core/testsupport/finishtask.h"
#include "core/time/clock.h"
#include "printing/receiptlayouts.h"
#include "sync/outbox.h"
#include "sync/serverapi.h"
#include "terminals/terminalops.h"
#include "tools/backoffice/backofficeserver.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <unistd.h>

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

// The canaries found in bytes, as UTF-8 or UTF-16.
QStringList canariesIn(const QByteArray &bytes, const QStringList &canaries)
{
    QStringList found;
    for (const QString &canary : canaries) {
        if (bytes.contains(canary.toUtf8())
            || bytes.contains(QByteArray(reinterpret_cast<const char *>(canary.utf16()), canary.size() * 2)))
            found.append(canary);
    }
    return found;
}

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
        for (const QString &canary : canariesIn(file.readAll(), canaries))
            found.append(QDir(dir).relativeFilePath(path) + ": " + canary);
    }
    return found;
}

// What this process writes to its standard output and error (the log's copy, qDebug, anything printed)
// while it lives, kept in a file. A failing test's own words are handed back to the real stderr.
class CapturedOutput {
public:
    CapturedOutput()
    {
        m_file.open();
        std::fflush(stdout);
        std::fflush(stderr);
        m_out = dup(STDOUT_FILENO);
        m_err = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDOUT_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    ~CapturedOutput()
    {
        const QByteArray text = restore();
        if (QTest::currentTestFailed())
            std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
    }
    QByteArray restore()
    {
        if (m_out >= 0) {
            std::fflush(stdout);
            std::fflush(stderr);
            dup2(m_out, STDOUT_FILENO);
            dup2(m_err, STDERR_FILENO);
            close(m_out);
            close(m_err);
            m_out = m_err = -1;
        }
        QFile file(m_file.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryFile m_file;
    int m_out = -1;
    int m_err = -1;
};

// Every text a printed document shows or encodes: its lines and its QR code.
QStringList textsOf(const ReceiptCanvas &canvas)
{
    QStringList texts;
    for (const CanvasOp &op : canvas.ops()) {
        if (const auto *text = std::get_if<TextOp>(&op))
            texts << text->text;
        else if (const auto *qr = std::get_if<QrOp>(&op))
            texts << qr->text;
    }
    return texts;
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
        // Debug lines too: a secret must not hide in the lines a shop never switches on.
        QLoggingCategory::setFilterRules(QStringLiteral("kassa.*=true"));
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
        const QString password = "CANARY-OWNER-PASSWORD-" + tag;
        const QStringList canaries { oldDevice, newDevice, access, refresh, password };

        QTemporaryDir dir;
        BackOfficeServer server;
        QVERIFY(server.listen());
        server.cashiers = { QJsonObject { { "id", "c1" }, { "name", "Айгүл" }, { "pin", "1111" } } };
        server.deviceTokens << oldDevice;
        server.issueToken = newDevice;
        server.ownerPassword = password;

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
        CapturedOutput output;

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
            root->sync()->setPass(runSyncPass);
            const QString base = server.baseUrl();
            root->linking()->setLinking(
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
        QCOMPARE(finish(root->session()->onPin("c1", "1111")), QString());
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
            QTRY_VERIFY((root->link().sync(), salesAsked() > seen));
            QTRY_COMPARE(root->sync()->errorCount(), status == 422 ? 1 : 0);
            server.clearFaults();
        }
        QCOMPARE(root->resendErrors(), 1);
        QTRY_VERIFY((root->link().sync(), root->sync()->pendingCount() == 0));

        // The terminal list is written again (as the settings form saves it), and read back whole.
        QJsonArray terminals = root->store()->loadTerminals();
        QCOMPARE(terminals.first().toObject().value("token").toString(), access);
        root->store()->saveTerminals(terminals);
        QCOMPARE(root->store()->loadTerminals().first().toObject().value("refreshToken").toString(), refresh);

        // The owner unlinks the till and links it again: the new token replaces the old one.
        root->onUnlink();
        QCOMPARE(root->screen(), QString("setup"));
        finish([&]() -> QCoro::Task<bool> {
            co_await root->linking()->link("owner", password, "Касса 1");
            co_return true;
        }());
        QCOMPARE(root->linking()->error(), QString());
        QTRY_COMPARE(root->screen(), QString("login"));
        QCOMPARE(finish(root->session()->onPin("c1", "1111")), QString());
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
        const QByteArray printed = output.restore();
        QVERIFY(printed.contains("kassa.")); // the log's copy did reach the captured stderr
        for (const QString &canary : canariesIn(printed, canaries))
            leaks += "standard output or error: " + canary;
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join('\n')));

        if (state == "unlocked") {
            // Leave nothing behind in the tester's keyring.
            ManualClock endClock;
            LocalStore store(dir.path(), "devav.db", endClock, secrets);
            store.saveTerminals({});
            store.delKV("device");
        }
    }

    // The program and its support commands, run as a shop would run them on a data folder whose link,
    // terminal and receipts hold the canaries (sealed in the private fallback: the child processes get
    // no D-Bus session, so the credential store is the file one, as on a machine without a Secret
    // Service). Then every document the till prints from that folder, by its texts and QR code.
    void programCommandsAndDocumentsCarryNoCanary()
    {
        const QString device = "CANARY-PROGRAM-DEVICE";
        const QString access = "CANARY-PROGRAM-KASPI-ACCESS";
        const QString refresh = "CANARY-PROGRAM-KASPI-REFRESH";
        const QStringList canaries { device, access, refresh };

        QTemporaryDir dir;
        BackOfficeServer server;
        QVERIFY(server.listen());
        server.cashiers = { QJsonObject { { "id", "c1" }, { "name", "Айгүл" }, { "pin", "1111" } } };
        server.deviceTokens << device;
        // A printer on loopback that takes whatever it is sent.
        QTcpServer printer;
        QVERIFY(printer.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> jobs;
        connect(&printer, &QTcpServer::newConnection, &printer, [&] {
            QTcpSocket *job = printer.nextPendingConnection();
            connect(job, &QTcpSocket::readyRead, job, [job] { job->readAll(); });
            jobs << job;
        });

        ManualClock clock { 1'797'000'000'000 };
        const QJsonObject receipt { { "uuid", "r-card" }, { "receiptNo", 1 }, { "createdAt", clock.nowIso() },
            { "cashierId", "c1" }, { "cashierName", "Айгүл" }, { "status", "synced" },
            { "lines", QJsonArray { QJsonObject { { "name", "Нан" }, { "price", 180 }, { "qty", 1 } } } },
            { "payments",
                QJsonArray { QJsonObject { { "method", "card" }, { "amount", 180 },
                    { "terminal",
                        QJsonObject { { "provider", "kaspi" }, { "terminalName", "Kaspi у кассы" },
                            { "terminalId", "k1" }, { "txId", "777" }, { "cardMask", "*1234" } } } } } },
            { "total", 180 } };
        const QJsonObject refund { { "uuid", "f1" }, { "refundNo", 1 }, { "receiptUuid", "r-card" }, { "receiptNo", 1 },
            { "createdAt", clock.nowIso() }, { "cashierId", "c1" }, { "status", "pending" }, { "method", "card" },
            { "total", 180 },
            { "lines", QJsonArray { QJsonObject { { "name", "Нан" }, { "price", 180 }, { "qty", 1 } } } },
            { "terminal", QJsonObject { { "provider", "kaspi" }, { "terminalName", "Kaspi у кассы" } } } };
        {
            FallbackSecretStore secrets(
                std::make_unique<AbsentStore>(), std::make_unique<FileSecretStore>(dir.filePath("secrets")));
            LocalStore store(dir.path(), "devav.db", clock, secrets);
            store.setKV("device", DeviceLink { server.baseUrl(), device }.toJson());
            saveTerminals(store,
                { TerminalRecord::fromJson(
                    { { "id", "k1" }, { "provider", "kaspi" }, { "name", "Kaspi у кассы" }, { "host", "127.0.0.1" },
                        { "port", 8080 }, { "secure", true }, { "token", access }, { "refreshToken", refresh } }) });
            store.setKV("bootstrap",
                QJsonObject { { "shop", QJsonObject { { "name", "Дүкен" }, { "address", "Алматы" } } },
                    { "pointOfSale", QJsonObject { { "name", "Касса 1" } } } });
            AppSettings settings;
            settings.printer = { { "kind", "network" }, { "host", "127.0.0.1" }, { "port", printer.serverPort() } };
            store.setKV("settings", settings.toJson());
            store.putReceipt(receipt);
            store.addRefund(refund);
        }
        QVERIFY(filesHolding(dir.path(), canaries).isEmpty());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("QT_QUICK_BACKEND", "software");
        environment.insert("QT_LOGGING_RULES", "kassa.*=true");
        environment.insert("KASSA_VENDOR_API_URL", server.baseUrl());
        const QString program = QStringLiteral(KASSA_PROGRAM);
        // The test's event loop runs while a child works: the back-office server and printer live here.
        const auto runProgram = [&](const QStringList &arguments, const QProcessEnvironment &env) {
            QProcess process;
            process.setProcessEnvironment(env);
            process.start(program, QStringList { "--data-dir", dir.path() } + arguments);
            const bool done = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000);
            if (!done) {
                process.kill();
                process.waitForFinished(5000);
            }
            return std::make_pair(done ? process.exitCode() : -1,
                process.readAllStandardOutput() + "\n" + process.readAllStandardError());
        };
        const auto check = [&](const QStringList &arguments, const QByteArray &printed) {
            const QStringList leaked = canariesIn(printed, canaries);
            QVERIFY2(leaked.isEmpty(),
                qPrintable(arguments.join(' ') + " printed " + leaked.join(", ") + ":\n" + QString::fromUtf8(printed)));
        };

        // The till starts, reaches the server with its token and shows the login screen; it ends itself
        // at that screen's first frame. That frame may come before the first request has left, so it
        // runs again, a few times at most, until the server has seen the token.
        QProcessEnvironment tillEnvironment = environment;
        tillEnvironment.insert("KASSA_REPORT_FIRST_FRAME", "login");
        const auto reached = [&] {
            return std::any_of(server.requests.begin(), server.requests.end(), [&](const BackOfficeServer::Request &r) {
                return r.headers.value("x-device-token") == device.toUtf8();
            });
        };
        for (int run = 0; run < 5 && !reached(); ++run) {
            const auto [tillExit, tillPrinted] = runProgram({}, tillEnvironment);
            QVERIFY2(tillExit == 0 && tillPrinted.startsWith("first-frame login"), tillPrinted.constData());
            check({ "(the till)" }, tillPrinted);
        }
        QVERIFY(reached());

        const QString png = dir.filePath("receipt.png");
        const QString copyPng = dir.filePath("receipt-copy.png");
        const QString target = QString(R"({"kind":"network","host":"127.0.0.1","port":%1})").arg(printer.serverPort());
        const QList<QStringList> commands {
            { "--help" },
            { "--version" },
            { "--bogus" },
            { "printers" },
            { "print-test", "--target", target },
            { "print-test", "--target", "{" },
            { "receipt", "--no", "1", "--png", png },
            { "receipt", "--no", "1", "--copy", "--png", copyPng },
            { "receipt", "--no", "1", "--bytes", dir.filePath("receipt.bin") },
            { "receipt", "--no", "99", "--png", png },
            { "serial-ports" },
            { "display-test", "--port", dir.filePath("no-such-port") },
        };
        for (const QStringList &command : commands) {
            const auto [exitCode, printed] = runProgram(command, environment);
            QVERIFY2(exitCode >= 0, qPrintable(command.join(' ') + " did not finish"));
            check(command, printed);
        }
        QFile bytes(dir.filePath("receipt.bin"));
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        QVERIFY(canariesIn(bytes.readAll(), canaries).isEmpty());

        // Every printed document, laid out from the stored records as the till holds them (the device
        // link and terminals with their tokens put back), by every text and QR code it carries. The
        // receipt is also drawn exactly as the receipt command drew it, so its checked texts are the
        // ones on that paper.
        FallbackSecretStore secrets(
            std::make_unique<AbsentStore>(), std::make_unique<FileSecretStore>(dir.filePath("secrets")));
        LocalStore store(dir.path(), "devav.db", clock, secrets);
        QCOMPARE(store.getKV("device")->toObject().value("deviceToken").toString(), device);
        const Bootstrap boot = Bootstrap::fromJson(store.getKV("bootstrap")->toObject());
        const ReceiptShopInfo shop = ReceiptShopInfo::from(boot, boot.pointOfSale);
        const AppSettings settings = AppSettings::fromStored(store.getKV("settings")->toObject());
        const QString link = QString(server.baseUrl()).remove(QRegularExpression("/api/?$")) + "/checkview/r-card";
        QList<std::pair<QString, ReceiptCanvas>> documents;
        for (const QJsonObject &stored : store.listReceipts()) {
            for (const bool copy : { false, true }) {
                const ReceiptCanvas canvas
                    = layoutSaleReceipt(Receipt::fromJson(stored), shop, settings, settings.lang, link, copy);
                QCOMPARE(canvas.render(), QImage(copy ? copyPng : png).convertToFormat(QImage::Format_RGB32));
                documents.append({ copy ? "receipt copy" : "receipt", canvas });
            }
        }
        for (const QJsonValue &stored : store.loadRefunds())
            documents.append(
                { "refund", layoutRefundReceipt(Refund::fromJson(stored.toObject()), shop, settings, settings.lang) });
        documents.append({ "test page", layoutTestPrint(settings, link) });
        QCOMPARE(documents.size(), 4);
        for (const auto &[name, canvas] : documents) {
            const QStringList texts = textsOf(canvas);
            QVERIFY2(!name.startsWith("receipt") || texts.join(' ').contains("*1234"), qPrintable(name));
            QVERIFY2(canariesIn(texts.join('\n').toUtf8(), canaries).isEmpty(), qPrintable(name));
        }
        QVERIFY(!jobs.isEmpty()); // the test page reached the printer
    }
};

QTEST_MAIN(TestSecrets)
#include "tst_secrets.moc"
