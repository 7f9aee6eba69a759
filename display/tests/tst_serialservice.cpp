/*
 * Checks SerialService against pseudo-terminals: that bytes pass unchanged, when the open port is
 * kept or opened again, and what the error texts say. A write returns nothing on success and an
 * error text on failure, and openCount() shows how many opens it took. The tests pass in their own
 * port list, so the error texts don't depend on the machine, and they use file links as port names
 * that can be pointed at another terminal. The last test gives enumerateSerialPorts() a device
 * tree built in a temporary directory.
 */
#include "display/serialservice.h"
#include "display/tests/ptypair.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

using namespace kassa;
using kassa::test::PtyPair;

namespace {

// The list is copied into the returned function, so the enumerator may outlive the argument and
// gives the same ports at each call.
SerialService::Enumerator listing(QList<PortInfo> ports)
{
    return [ports] { return std::variant<QList<PortInfo>, QString>(ports); };
}

PortInfo port(const QString &name)
{
    return { name, QStringLiteral("unknown"), {}, {}, {}, {} };
}

// A port name that stays the same across unplugging, as the by-id links of USB adapters do.
bool pointLink(const QString &link, const QString &target)
{
    // QFile::link() doesn't replace an existing entry, so the old link has to go first. On the
    // first call there is nothing to remove, and that result is ignored.
    QFile::remove(link);
    return QFile::link(target, link);
}

// Makes the parent directories first, since opening a file doesn't create them. The file is
// flushed and closed when the helper returns, so the content can be read right after the call.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestSerialService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writesReachTheFarEndAndTheOpenPortIsKept()
    {
        PtyPair pty;
        QVERIFY(pty.isOpen());
        SerialService serial(listing({}));
        QCOMPARE(serial.write(pty.slaveName(), 9600, "\x1B\x40"), std::nullopt);
        // Raw: a newline stays a newline, no carriage return is added, 8-bit bytes pass.
        const QByteArray frame("\x0C\x8C\xAE\nline\r\xFF", 10);
        QCOMPARE(serial.write(pty.slaveName(), 9600, frame), std::nullopt);
        // The 2 init bytes and the 10 frame bytes arrive as one run of 12, in the order of the two
        // writes.
        QCOMPARE(pty.read(12), QByteArray("\x1B\x40") + frame);
        QCOMPARE(serial.openCount(), 1);
        // Another speed closes and reopens the port.
        QCOMPARE(serial.write(pty.slaveName(), 19200, "x"), std::nullopt);
        QCOMPARE(serial.openCount(), 2);
        QCOMPARE(pty.read(1), QByteArray("x"));
        // Nothing to write still opens a port that is not open, and succeeds.
        serial.close();
        QCOMPARE(serial.write(pty.slaveName(), 19200, {}), std::nullopt);
        QCOMPARE(serial.openCount(), 3);
    }

    void nameComparedByteForByte()
    {
        PtyPair pty;
        QTemporaryDir dir;
        const QString lower = dir.filePath("display"), upper = dir.filePath("DISPLAY");
        QVERIFY(pointLink(lower, pty.slaveName()));
        // Both links lead to the same terminal, so only the spelling of the name can cause the
        // second open. The bytes of both writes still come out at the one far end.
        QVERIFY(pointLink(upper, pty.slaveName()));
        SerialService serial(listing({}));
        QCOMPARE(serial.write(lower, 9600, "a"), std::nullopt);
        QCOMPARE(serial.write(upper, 9600, "b"), std::nullopt);
        QCOMPARE(serial.openCount(), 2);
        QCOMPARE(pty.read(2), QByteArray("ab"));
    }

    void unpluggedAndPluggedBackRecoversWithoutAnError()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("usb-display");
        auto first = std::make_unique<PtyPair>();
        QVERIFY(pointLink(name, first->slaveName()));
        SerialService serial(listing({}));
        QCOMPARE(serial.write(name, 9600, "one"), std::nullopt);
        QCOMPARE(first->read(3), QByteArray("one"));

        // Closing the terminal leaves the service holding a dead handle under a name that is still
        // valid.
        first.reset(); // pulled out
        PtyPair second; // and plugged in again
        QVERIFY(pointLink(name, second.slaveName()));
        // The write on the dead handle fails, the service opens the name again and sends the data
        // there. The caller sees no error, and the count goes from 1 to 2.
        QCOMPARE(serial.write(name, 9600, "two"), std::nullopt);
        QCOMPARE(second.read(3), QByteArray("two"));
        QCOMPARE(serial.openCount(), 2);
        // The fresh handle is the one kept.
        QCOMPARE(serial.write(name, 9600, "three"), std::nullopt);
        QCOMPARE(serial.openCount(), 2);
        QCOMPARE(second.read(5), QByteArray("three"));
    }

    void unpluggedForGoodNamesThePorts()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("usb-display");
        auto pty = std::make_unique<PtyPair>();
        QVERIFY(pointLink(name, pty->slaveName()));
        SerialService serial(listing({}));
        QCOMPARE(serial.write(name, 9600, "one"), std::nullopt);
        pty.reset();
        // With the link gone too, opening the name again fails as well, and the error reaches the
        // caller.
        QFile::remove(name);
        const auto error = serial.write(name, 9600, "two");
        QVERIFY(error);
        QVERIFY2(error->startsWith(QStringLiteral("Порт %1: ").arg(name)), qPrintable(*error));
        // The enumerator returns an empty list here, so the text says that the system has no ports
        // instead of naming some.
        QVERIFY2(error->endsWith(QStringLiteral("(в системе нет ни одного COM-порта)")), qPrintable(*error));
        // Nothing half-open stays behind: the next write opens afresh.
        PtyPair again;
        QVERIFY(pointLink(name, again.slaveName()));
        // The count is taken after the failed write, so the check needs exactly one more open
        // whatever the failed write added.
        const int opens = serial.openCount();
        QCOMPARE(serial.write(name, 9600, "x"), std::nullopt);
        QCOMPARE(serial.openCount(), opens + 1);
    }

    void missingPortListsTheOthersWithoutCallInTwins()
    {
        SerialService serial(
            listing({ port("/dev/cu.Bluetooth-Incoming-Port"), port("/dev/tty.Bluetooth-Incoming-Port") }));
        const auto error = serial.write("/dev/cu.usbserial-404", 9600, "x");
        QVERIFY(error);
        QVERIFY2(error->startsWith("Порт /dev/cu.usbserial-404: "), qPrintable(*error));
        // The tty name is the call-in twin of the cu name on macOS. Only the cu one may be
        // offered, both in this error and in ports() below.
        QVERIFY2(error->endsWith("(есть: /dev/cu.Bluetooth-Incoming-Port)"), qPrintable(*error));
        const auto listed = serial.ports();
        QCOMPARE(std::get<QList<PortInfo>>(listed), QList<PortInfo> { port("/dev/cu.Bluetooth-Incoming-Port") });
        // A failed open is not counted: openCount() counts the ports that did open.
        QCOMPARE(serial.openCount(), 0);
    }

    void stalledDisplayTimesOutTwiceAndLeavesNothingOpen()
    {
        PtyPair pty; // nobody reads: the buffer fills and the write cannot finish
        // The limit of 150 keeps the test short, since the write has to run into it twice.
        SerialService serial(listing({}), 150);
        const QByteArray big(256 * 1024, 'x');
        const auto error = serial.write(pty.slaveName(), 9600, big);
        QVERIFY(error);
        QVERIFY2(error->startsWith(QStringLiteral("Порт %1: ").arg(pty.slaveName())), qPrintable(*error));
        // The port exists and only the write stalled, so a list of other ports in brackets would
        // mislead.
        QVERIFY2(!error->contains("есть") && !error->contains("("), qPrintable(*error));
        QCOMPARE(serial.openCount(), 2); // one retry on a fresh handle
        pty.read(0, 200);
        QCOMPARE(serial.write(pty.slaveName(), 9600, "ok"), std::nullopt);
        // The third open shows that the handle of the failed retry was closed and not kept.
        QCOMPARE(serial.openCount(), 3);
    }

    void concurrentWritesNeverInterleave()
    {
        PtyPair pty;
        SerialService serial(listing({}));
        const QByteArray a(3000, 'a'), b(3000, 'b');
        QByteArray got;
        // The reader has to run alongside the writers: an unread terminal fills up and the writes
        // would time out. It expects 10 * 3000 bytes from each writer, 60000 in all.
        std::thread reader([&] { got = pty.read(a.size() * 10 + b.size() * 10, 10000); });
        std::atomic<int> failures { 0 };
        const auto writer = [&](const QByteArray &frame) {
            for (int i = 0; i < 10; ++i)
                failures += serial.write(pty.slaveName(), 9600, frame) ? 1 : 0;
        };
        std::thread first(writer, a);
        std::thread second(writer, b);
        // All three threads are joined before the first check. A failing QCOMPARE leaves the
        // function, and destroying a thread that is still joinable ends the program.
        first.join();
        second.join();
        reader.join();
        QCOMPARE(failures.load(), 0);
        QCOMPARE(got.size(), 60000);
        // Each block of 3000 is compared with its own first byte repeated, so the writers may take
        // turns in any order but may not mix within a frame.
        for (qsizetype at = 0; at < got.size(); at += 3000)
            QCOMPARE(got.mid(at, 3000), QByteArray(3000, got.at(at)));
        QCOMPARE(serial.openCount(), 1);
    }

    void enumeratesTheTtyClassWithUsbIdentity()
    {
        QTemporaryDir sys;
        const QString root = sys.path();
        const QString usbDevice = root + "/devices/pci0000:00/0000:00:14.0/usb1/1-2";
        writeFile(usbDevice + "/idVendor", "0403\n");
        writeFile(usbDevice + "/idProduct", "6001\n");
        writeFile(usbDevice + "/product", "FT232R USB UART\n");
        writeFile(usbDevice + "/manufacturer", "FTDI\n");
        // The port hangs below the interface directory 1-2:1.0, while the vendor and product files
        // lie one level up in 1-2. The enumeration must climb from the device link to find them.
        QDir().mkpath(usbDevice + "/1-2:1.0/ttyUSB0");
        const QString pciDevice = root + "/devices/pci0000:00/0000:00:16.3";
        QDir().mkpath(pciDevice);
        const QString platform = root + "/devices/platform/serial8250";
        QDir().mkpath(platform);
        const QString usbNoStrings = root + "/devices/pci0000:00/0000:00:14.0/usb1/1-3";
        // This adapter has a vendor id only; the fields without a file must stay empty and not
        // hide the port.
        writeFile(usbNoStrings + "/idVendor", "1a86\n");
        QDir().mkpath(usbNoStrings + "/1-3:1.0");
        // An empty device leaves out the link and an empty type leaves out the file, as the
        // entries below need.
        const auto classEntry = [&](const QString &name, const QString &device, const QByteArray &type) {
            QDir().mkpath(root + "/class/tty/" + name);
            if (!device.isEmpty())
                QVERIFY(QFile::link(device, root + "/class/tty/" + name + "/device"));
            if (!type.isEmpty())
                writeFile(root + "/class/tty/" + name + "/type", type);
        };
        classEntry("ttyUSB0", usbDevice + "/1-2:1.0", {});
        classEntry("ttyS4", pciDevice, "4\n");
        classEntry("ttyS0", platform, "0\n"); // a placeholder without a UART
        classEntry("tty1", {}, {}); // a virtual terminal
        classEntry("ttyACM0", usbNoStrings + "/1-3:1.0", {});

        const auto listed = enumerateSerialPorts(root);
        QVERIFY(std::holds_alternative<QList<PortInfo>>(listed));
        const QList<PortInfo> ports = std::get<QList<PortInfo>>(listed);
        // Of the five entries ttyS0 drops out for its type 0 and tty1 for having no device. The
        // other three come sorted by name, not in the order they were made.
        QCOMPARE(ports.size(), 3);
        QCOMPARE(ports[0].name, QStringLiteral("/dev/ttyACM0"));
        QCOMPARE(ports[0].kind, QStringLiteral("usb"));
        // The files hold hexadecimal text with a newline: "1a86\n" must be read as 0x1a86, which
        // is 6790.
        QCOMPARE(ports[0].vid, std::optional<quint16>(0x1a86));
        QCOMPARE(ports[0].pid, std::nullopt);
        QCOMPARE(ports[0].product, std::nullopt);
        QCOMPARE(ports[1].name, QStringLiteral("/dev/ttyS4"));
        QCOMPARE(ports[1].kind, QStringLiteral("pci"));
        QCOMPARE(ports[1].vid, std::nullopt);
        QCOMPARE(ports[2],
            (PortInfo { "/dev/ttyUSB0", "usb", 0x0403, 0x6001, QString("FT232R USB UART"), QString("FTDI") }));
        const QJsonObject json = ports[2].toJson();
        QCOMPARE(json.value("vid").toInt(), 0x0403);
        QCOMPARE(PortInfo::fromJson(json), ports[2]);
        // The key must be present with a null value; isNull() is false for a key that is absent.
        QVERIFY(ports[1].toJson().value("pid").isNull());

        // A directory that can't be listed gives an error text, which differs from an empty list
        // of ports.
        QVERIFY(std::holds_alternative<QString>(enumerateSerialPorts(root + "/missing")));
    }
};

QTEST_GUILESS_MAIN(TestSerialService)
#include "tst_serialservice.moc"
