// The delivery routes against real peers: a loopback receiver (one that reads, one that never reads,
// a closed port), a temporary file and a missing one; argument decoding and the command table.
#include "printing/printcommands.h"
#include "printing/printservice.h"
#include "tools/virtualprinter/virtualprinter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kassa;

namespace {

constexpr PrintTimeouts kShort { 1000, 300 };

// A port on 127.0.0.1 that refuses connections: bound, then closed.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// A printer that accepts connections and never reads: a listening socket nobody accepts from, with a
// small receive buffer, so the kernel completes the handshake and the sender's buffers fill up.
struct SilentPrinter {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    quint16 port = 0;
    SilentPrinter()
    {
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), length);
        ::listen(fd, 4);
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~SilentPrinter() { ::close(fd); }
};

QJsonObject networkTarget(quint16 port)
{
    return { { "kind", "network" }, { "host", "127.0.0.1" }, { "port", port } };
}

// Reads a named pipe empty until the job writing to it has ended, so a job stuck on it lets go and the
// test ends whatever the job does. The test's own reader is closed only then: a writer left without
// readers would be killed by SIGPIPE.
struct PipeDrain {
    QString path;
    int idleReader = -1; // the test's reader that never reads, or -1
    QFuture<CommandResult> job;
    ~PipeDrain()
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        char buffer[65536];
        QElapsedTimer clock;
        clock.start();
        while (!job.isFinished() && clock.elapsed() < 30000) {
            if (fd < 0 || ::read(fd, buffer, sizeof buffer) <= 0)
                QThread::msleep(1);
        }
        if (fd >= 0)
            ::close(fd);
        if (idleReader >= 0)
            ::close(idleReader);
    }
};

// Waits for a command's future without blocking the loopback peer living on this thread.
CommandResult await(QFuture<CommandResult> future)
{
    QElapsedTimer clock;
    clock.start();
    while (!future.isFinished() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.isFinished() ? future.result() : CommandResult { {}, QStringLiteral("test: no answer in 5 s") };
}

} // namespace

class TestPrintService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decodeTarget_data()
    {
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing target") << QJsonValue(QJsonValue::Undefined) << "missing argument `target`";
        QTest::newRow("not an object") << QJsonValue(5) << "target: expected an object";
        QTest::newRow("unknown kind") << QJsonValue(QJsonObject { { "kind",
            "usb" } }) << "target.kind: unknown kind `usb`, expected one of `none`, `network`, `system`, `path`";
        QTest::newRow("kind is case-sensitive") << QJsonValue(QJsonObject { { "kind", "Network" } })
                                                << "target.kind: unknown kind `Network`, expected one of `none`, "
                                                   "`network`, `system`, `path`";
        QTest::newRow("network without port")
            << QJsonValue(QJsonObject { { "kind", "network" }, { "host", "h" } }) << "target: missing member `port`";
        QTest::newRow("network without host")
            << QJsonValue(QJsonObject { { "kind", "network" }, { "port", 9100 } }) << "target: missing member `host`";
        QTest::newRow("port above 65535")
            << QJsonValue(QJsonObject { { "kind", "network" }, { "host", "h" }, { "port", 65536 } })
            << "target.port: 65536 is outside 0–65535";
        QTest::newRow("negative port") << QJsonValue(QJsonObject { { "kind", "network" }, { "host", "h" },
            { "port", -1 } }) << "target.port: -1 is outside 0–65535";
        QTest::newRow("fractional port") << QJsonValue(QJsonObject { { "kind", "network" }, { "host", "h" },
            { "port", 91.5 } }) << "target.port: expected an integer";
        QTest::newRow("system without name")
            << QJsonValue(QJsonObject { { "kind", "system" } }) << "target: missing member `name`";
        QTest::newRow("path not a string")
            << QJsonValue(QJsonObject { { "kind", "path" }, { "path", 3 } }) << "target.path: expected a string";
        QTest::newRow("none ignores other members")
            << QJsonValue(QJsonObject { { "kind", "none" }, { "port", 99999 } }) << "";
        QTest::newRow("port 0 and 65535 are allowed")
            << QJsonValue(QJsonObject { { "kind", "network" }, { "host", "h" }, { "port", 65535 } }) << "";
    }
    void decodeTarget()
    {
        QFETCH(QJsonValue, json);
        QFETCH(QString, error);
        const auto decoded = PrinterTarget::decode(json);
        QCOMPARE(decoded.index() == 1 ? std::get<QString>(decoded) : QString(), error);
    }

    void decodeData()
    {
        QCOMPARE(std::get<QByteArray>(decodeByteArray(QJsonArray { 0, 27, 255 })), QByteArray("\x00\x1B\xFF", 3));
        QCOMPARE(std::get<QString>(decodeByteArray(QJsonArray { 0, 256 })), "data[1]: expected an integer 0–255");
        QCOMPARE(std::get<QString>(decodeByteArray(QJsonArray { "a" })), "data[0]: expected an integer 0–255");
        QCOMPARE(std::get<QString>(decodeByteArray(QJsonValue(QJsonValue::Undefined))), "missing argument `data`");
    }

    void noneIsNotConfigured() { QCOMPARE(printBlocking(PrinterTarget {}, "x"), QString("Принтер не настроен")); }

    void networkDeliversEveryByte()
    {
        VirtualPrinter printer;
        QVERIFY(printer.listen(QHostAddress::LocalHost, 0));
        QSignalSpy jobs(&printer, &VirtualPrinter::jobPrinted);
        QByteArray data(3 * 1024 * 1024, '\0');
        for (qsizetype i = 0; i < data.size(); ++i)
            data[i] = char(i * 7);
        // The receiver lives on this thread, so the job runs on another.
        DeviceCommands commands;
        addPrintCommands(commands, kShort);
        const CommandResult result = await(commands.invoke(
            "print_raw", { { "target", networkTarget(printer.port()) }, { "data", byteArrayToJson(data) } }));
        QCOMPARE(result.error, std::nullopt);
        QVERIFY(result.value.isNull());
        // The job may already have been printed while the command was awaited: count, don't wait for
        // a new signal.
        QTRY_COMPARE_WITH_TIMEOUT(jobs.size(), 1, 10000);
        QCOMPARE(jobs.first().at(2).toByteArray(), data);
    }

    void networkRefused()
    {
        const quint16 port = closedPort();
        const auto error = printToNetwork("127.0.0.1", port, "x", kShort);
        QVERIFY(error.has_value());
        QVERIFY2(error->startsWith(QStringLiteral("Принтер 127.0.0.1:%1 не отвечает: ").arg(port)), qPrintable(*error));
    }

    void networkPeerThatNeverReadsTimesOut()
    {
        SilentPrinter silent;
        QVERIFY(silent.port != 0);
        QElapsedTimer clock;
        clock.start();
        const auto error = printToNetwork("127.0.0.1", silent.port, QByteArray(64 * 1024 * 1024, 'x'), kShort);
        QVERIFY(error.has_value());
        QVERIFY2(
            error->contains(QStringLiteral("0,3 с")) || error->contains(QStringLiteral("0.3 с")), qPrintable(*error));
        QVERIFY2(!error->startsWith(QStringLiteral("Принтер")), qPrintable(*error)); // the detail alone
        QVERIFY(clock.elapsed() >= 300 && clock.elapsed() < 3000);
    }

    void networkUnknownHost()
    {
        // A name the resolver rejects without asking any server.
        const auto error = printToNetwork("no such host..", 9100, "x", kShort);
        QVERIFY(error.has_value());
        QVERIFY2(error->startsWith(QStringLiteral("Адрес принтера no such host..:9100")), qPrintable(*error));
    }

    void pathWritesWithoutTruncating()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("lp0");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0123456789");
        file.close();
        QCOMPARE(printToPath(path, "abc", kShort.writeMs), std::nullopt);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("abc3456789"));
    }

    void pathMissingIsNotCreated()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("usb/lp9");
        const auto error = printToPath(path, "abc", kShort.writeMs);
        QVERIFY(error.has_value());
        QVERIFY2(error->startsWith(QStringLiteral("Не удалось открыть %1: ").arg(path)), qPrintable(*error));
        QVERIFY(!QFile::exists(path));
        QVERIFY(printToPath(dir.filePath("lp9"), "abc", kShort.writeMs).has_value());
        QVERIFY(!QFile::exists(dir.filePath("lp9")));
    }

    // A device path that takes no data (a printer switched off, a stuck driver), played by a named
    // pipe: without a reader its open would wait for one, with a reader that never reads the write
    // would. Either way the job ends in time with the error, and its worker is free again.
    void pathThatTakesNoDataFailsInTime_data()
    {
        QTest::addColumn<bool>("reader");
        QTest::addColumn<QString>("error"); // how the error begins; %1 is the path
        QTest::newRow("no reader: the open fails at once") << false << "Не удалось открыть %1: ";
        QTest::newRow("a reader that never reads: the write times out") << true << "запись в %1 не завершилась за 0";
    }
    void pathThatTakesNoDataFailsInTime()
    {
        QFETCH(bool, reader);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath("lp0");
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        const int readEnd
            = reader ? ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        QVERIFY(!reader || readEnd >= 0);
        DeviceCommands commands;
        addPrintCommands(commands, kShort);
        const QJsonObject target { { "kind", "path" }, { "path", path } };
        PipeDrain drain { path, readEnd,
            commands.invoke(
                "print_raw", { { "target", target }, { "data", byteArrayToJson(QByteArray(256 << 10, 'x')) } }) };
        const CommandResult result = await(drain.job);
        QVERIFY2(result.error && result.error->startsWith(error.arg(path)), qPrintable(result.error.value_or("")));
    }

    // Exit does not wait for a job that does not end: the table gives it a while, then lets it be.
    void tableLeavesAStuckJobBehind()
    {
        struct Gate {
            QSemaphore open;
            std::atomic_bool passed = false;
        };
        const auto gate = std::make_shared<Gate>();
        {
            DeviceCommands commands(50);
            commands.add("stuck", [gate](const QJsonObject &) -> std::variant<DeviceCommands::Body, QString> {
                return DeviceCommands::Body([gate] {
                    // Ends when the test opens the gate, or after 30 s should the table wait for it.
                    gate->open.tryAcquire(1, 30000);
                    gate->passed = true;
                    return CommandResult {};
                });
            });
            (void)commands.invoke("stuck", {});
        }
        QVERIFY(!gate->passed);
        gate->open.release();
    }

    void commandTable()
    {
        DeviceCommands commands;
        addPrintCommands(commands, kShort);
        QCOMPARE(await(commands.invoke("print_raw", { { "data", QJsonArray { 1 } } })).error,
            QString("invalid arguments for `print_raw`: missing argument `target`"));
        QCOMPARE(await(commands.invoke("Print_raw", {})).error, QString("unknown command `Print_raw`"));
        QCOMPARE(await(commands.invoke("print_raw",
                           { { "target", QJsonObject { { "kind", "none" } } }, { "data", QJsonArray {} } }))
                     .error,
            QString("Принтер не настроен"));
        const CommandResult printers = await(commands.invoke("list_printers", {}));
        QCOMPARE(printers.error, std::nullopt);
        QVERIFY(printers.value.isArray());
    }

    void twoJobsAtOnceBothFinish()
    {
        // One printer never reads (its job ends with the write time-out), the other prints at once:
        // neither waits for the other.
        SilentPrinter stuck;
        VirtualPrinter printer;
        QVERIFY(printer.listen(QHostAddress::LocalHost, 0));
        QSignalSpy jobs(&printer, &VirtualPrinter::jobPrinted);
        // The stuck job gets a long write time-out, so it is surely still running when the other is done,
        // even in a slow sanitizer build.
        DeviceCommands slowCommands;
        addPrintCommands(slowCommands, PrintTimeouts { 1000, 3000 });
        DeviceCommands commands;
        addPrintCommands(commands, kShort);
        auto slow = slowCommands.invoke("print_raw",
            { { "target", networkTarget(stuck.port) }, { "data", byteArrayToJson(QByteArray(32 << 20, 'x')) } });
        auto fast = commands.invoke(
            "print_raw", { { "target", networkTarget(printer.port()) }, { "data", QJsonArray { 27, 64 } } });
        QCOMPARE(await(fast).error, std::nullopt);
        QVERIFY(!slow.isFinished());
        QVERIFY(await(slow).error.has_value());
        QVERIFY(jobs.wait(2000) || jobs.size() == 1);
    }
};

QTEST_GUILESS_MAIN(TestPrintService)
#include "tst_printservice.moc"
