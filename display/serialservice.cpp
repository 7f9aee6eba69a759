/*
 * Lists the serial ports found in Linux sysfs and writes bytes to a port through a handle that
 * stays open between writes. write() reuses the handle in m_open while port and speed stay the
 * same, and replaces it once when sending fails. open(), closeOpen() and writeAndDrain() take no
 * lock themselves; write() and close() hold m_mutex around them. ports() takes no lock either,
 * which lets open() call it for its error text while write() holds the mutex.
 */
#include "display/serialservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <system_error>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace kassa {

namespace {

using SteadyClock = std::chrono::steady_clock;

QString systemError(int error)
{
    return QString::fromStdString(std::error_code(error, std::generic_category()).message());
}

// Sysfs ends a value with a newline, hence the trim. An attribute that cannot be read gives an
// empty text, which hexId and present turn into an absent value.
QString readAttribute(const QString &dir, const QString &name)
{
    QFile file(dir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

std::optional<quint16> hexId(const QString &text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    if (!ok || value > 0xFFFF)
        return std::nullopt;
    return static_cast<quint16>(value);
}

std::optional<QString> present(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Looks up the device tree from the port's device for the USB device that carries it.
PortInfo describe(const QString &name, const QString &devicePath, const QString &devicesRoot)
{
    PortInfo info { QStringLiteral("/dev/") + name, QStringLiteral("unknown"), {}, {}, {}, {} };
    // The vendor files belong to the USB device, some levels above the port's own node, so the
    // loop climbs one parent at a time and stops at the devices root.
    for (QString dir = devicePath; dir.startsWith(devicesRoot) && dir.size() > devicesRoot.size();
         dir = QFileInfo(dir).path()) {
        if (QFileInfo::exists(dir + QStringLiteral("/idVendor"))) {
            info.kind = QStringLiteral("usb");
            info.vid = hexId(readAttribute(dir, QStringLiteral("idVendor")));
            info.pid = hexId(readAttribute(dir, QStringLiteral("idProduct")));
            info.product = present(readAttribute(dir, QStringLiteral("product")));
            info.manufacturer = present(readAttribute(dir, QStringLiteral("manufacturer")));
            return info;
        }
    }
    // USB has to be ruled out first: a USB controller usually sits on the PCI bus, so a USB port's
    // path may contain /pci as well.
    if (name.startsWith(QLatin1String("rfcomm")))
        info.kind = QStringLiteral("bluetooth");
    else if (devicePath.contains(QLatin1String("/pci")))
        info.kind = QStringLiteral("pci");
    return info;
}

// termios takes speed constants, not plain numbers, so a rate without a case here cannot be set.
std::optional<speed_t> speedFor(quint32 baud)
{
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return std::nullopt;
    }
}

// The exclusive flag belongs to the terminal, not to our handle: drop it, or a port someone else
// also holds open could not be opened again by a till without administrator rights.
void closePort(int fd)
{
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

// Held at 0 or above, because poll() would take a negative timeout as no limit.
int remainingMs(SteadyClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

} // namespace

QJsonObject PortInfo::toJson() const
{
    // Absent values are written as null, which fromJson skips because it checks the type.
    const auto orNull = [](const auto &value) { return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null); };
    return { { QStringLiteral("name"), name }, { QStringLiteral("kind"), kind },
        { QStringLiteral("vid"), vid ? QJsonValue(int(*vid)) : QJsonValue(QJsonValue::Null) },
        { QStringLiteral("pid"), pid ? QJsonValue(int(*pid)) : QJsonValue(QJsonValue::Null) },
        { QStringLiteral("product"), orNull(product) }, { QStringLiteral("manufacturer"), orNull(manufacturer) } };
}

PortInfo PortInfo::fromJson(const QJsonObject &json)
{
    PortInfo info;
    info.name = json.value(QLatin1String("name")).toString();
    info.kind = json.value(QLatin1String("kind")).toString(QStringLiteral("unknown"));
    if (const QJsonValue v = json.value(QLatin1String("vid")); v.isDouble())
        info.vid = static_cast<quint16>(v.toInt());
    if (const QJsonValue v = json.value(QLatin1String("pid")); v.isDouble())
        info.pid = static_cast<quint16>(v.toInt());
    if (const QJsonValue v = json.value(QLatin1String("product")); v.isString())
        info.product = v.toString();
    if (const QJsonValue v = json.value(QLatin1String("manufacturer")); v.isString())
        info.manufacturer = v.toString();
    return info;
}

// An empty list is a success without ports; the text alternative reports a missing class
// directory.
std::variant<QList<PortInfo>, QString> enumerateSerialPorts(const QString &sysfsRoot)
{
    const QString classDir = sysfsRoot + QStringLiteral("/class/tty");
    QDir dir(classDir);
    if (!dir.exists())
        return QStringLiteral("%1: %2").arg(classDir, systemError(ENOENT));
    // Resolved to its canonical form because describe() compares it as a text prefix with a
    // resolved device path; a symbolic link left in one of them would break the match.
    const QString devicesRoot = QFileInfo(sysfsRoot + QStringLiteral("/devices")).canonicalFilePath();
    QList<PortInfo> ports;
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const QString entry = dir.filePath(name);
        // Virtual terminals and pseudo-terminals have no device behind them.
        const QFileInfo device(entry + QStringLiteral("/device"));
        if (!device.exists())
            continue;
        // A serial controller lists all its possible ports; type 0 means no UART answers on this one.
        if (readAttribute(entry, QStringLiteral("type")) == QLatin1String("0"))
            continue;
        ports.append(describe(name, device.canonicalFilePath(), devicesRoot));
    }
    return ports;
}

QString describePort(const PortInfo &port)
{
    QStringList parts { port.name };
    if (port.product)
        parts << *port.product;
    else if (port.manufacturer)
        parts << *port.manufacturer;
    // The ids are padded to four hex digits, and a missing product id shows as zeros: vendor 0x1A
    // alone gives 001a:0000.
    if (port.vid)
        parts << QStringLiteral("%1:%2")
                     .arg(*port.vid, 4, 16, QLatin1Char('0'))
                     .arg(port.pid.value_or(0), 4, 16, QLatin1Char('0'));
    return parts.join(QStringLiteral(" · "));
}

// macOS lists a port twice, as /dev/tty.* and /dev/cu.*, and opening the tty one waits for a
// carrier. Linux names such as /dev/ttyS0 have no dot there and stay.
QList<PortInfo> withoutCallInTwins(QList<PortInfo> ports)
{
    ports.removeIf([](const PortInfo &port) { return port.name.startsWith(QLatin1String("/dev/tty.")); });
    return ports;
}

SerialService::SerialService(Enumerator enumerate, int timeoutMs)
    : m_enumerate(enumerate ? std::move(enumerate) : Enumerator([] { return enumerateSerialPorts(); }))
    , m_timeoutMs(timeoutMs)
{
}

SerialService::~SerialService()
{
    closeOpen();
}

std::variant<QList<PortInfo>, QString> SerialService::ports() const
{
    auto listed = m_enumerate();
    if (auto *ports = std::get_if<QList<PortInfo>>(&listed))
        return withoutCallInTwins(std::move(*ports));
    return listed;
}

// With two attempts, each with one time limit for sending and one for draining, a call can hold
// the mutex for about four times m_timeoutMs.
std::optional<QString> SerialService::write(const QString &port, quint32 baud, const QByteArray &data)
{
    const std::lock_guard lock(m_mutex);
    if (!m_open || m_open->port != port || m_open->baud != baud) {
        closeOpen();
        auto opened = open(port, baud);
        if (auto *error = std::get_if<QString>(&opened))
            return *error;
        m_open = Open { port, baud, std::get<int>(opened) };
    }
    if (!writeAndDrain(m_open->fd, baud, data))
        return std::nullopt;
    // The adapter went away or the display stopped taking bytes: one more try on a fresh handle.
    closeOpen();
    auto reopened = open(port, baud);
    if (auto *error = std::get_if<QString>(&reopened))
        return *error;
    const int fd = std::get<int>(reopened);
    // This second attempt sends data again from its first byte. Until it succeeds the handle is
    // not in m_open, so it must be closed here, and the next write opens a new one.
    if (const auto error = writeAndDrain(fd, baud, data)) {
        closePort(fd);
        return QStringLiteral("Порт %1: %2").arg(port, *error);
    }
    m_open = Open { port, baud, fd };
    return std::nullopt;
}

void SerialService::close()
{
    const std::lock_guard lock(m_mutex);
    closeOpen();
}

void SerialService::closeOpen()
{
    if (m_open)
        closePort(m_open->fd);
    m_open.reset();
}

std::variant<int, QString> SerialService::open(const QString &port, quint32 baud)
{
    // Adds the names of the known ports to the message, so a mistyped port is easy to spot.
    const auto fail = [&](const QString &error) -> std::variant<int, QString> {
        QStringList names;
        if (const auto listed = ports(); const auto *list = std::get_if<QList<PortInfo>>(&listed))
            for (const PortInfo &info : *list)
                names << info.name;
        const QString known = names.isEmpty() ? QStringLiteral("в системе нет ни одного COM-порта")
                                              : QStringLiteral("есть: ") + names.join(QStringLiteral(", "));
        return QStringLiteral("Порт %1: %2 (%3)").arg(port, error, known);
    };
    const auto speed = speedFor(baud);
    if (!speed)
        return fail(QStringLiteral("unsupported speed %1").arg(baud));
    // Non-blocking, so neither a missing carrier nor a stalled display can hold the thread.
    const int fd = ::open(QFile::encodeName(port).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(systemError(errno));
    ++m_opens;
    termios tio {};
    if (::tcgetattr(fd, &tio) != 0) {
        // Saved first, since close() may change errno.
        const int error = errno;
        ::close(fd);
        return fail(systemError(error));
    }
    ::cfmakeraw(&tio);
    // Eight data bits, no parity, one stop bit and no hardware flow control. CSIZE is a mask that
    // must be cleared before CS8 is set.
    tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    // CLOCAL ignores the modem lines, so a display that leaves them unconnected still works.
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    ::cfsetispeed(&tio, *speed);
    ::cfsetospeed(&tio, *speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(systemError(error));
    }
    // Another program writing to the display at the same time would garble both.
    ::ioctl(fd, TIOCEXCL);
    return fd;
}

std::optional<QString> SerialService::writeAndDrain(int fd, quint32 baud, const QByteArray &data) const
{
    // One limit for the whole send, not for each chunk.
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(m_timeoutMs);
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + sent, static_cast<size_t>(data.size() - sent));
        // A non-blocking write may take only part of the data, so sending goes on from the first
        // unsent byte.
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return systemError(errno);
        // The output buffer is full: wait until it takes bytes again. A hang-up also ends the
        // wait, and the next write() reports it.
        pollfd pfd { fd, POLLOUT, 0 };
        const int ready = ::poll(&pfd, 1, remainingMs(deadline));
        if (ready == 0)
            return systemError(ETIMEDOUT);
        if (ready < 0 && errno != EINTR)
            return systemError(errno);
    }
    // Drain: wait until the UART has sent everything, sleeping about as long as the bytes still take.
    deadline = SteadyClock::now() + std::chrono::milliseconds(m_timeoutMs);
    for (;;) {
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0)
            return systemError(errno);
        if (queued <= 0)
            return std::nullopt;
        const int left = remainingMs(deadline);
        if (left == 0)
            return systemError(ETIMEDOUT);
        // A byte takes ten bits on the wire with its start and stop bits: 40 bytes at 9600 baud
        // need 40 * 10 * 1000 / 9600 = 41 ms.
        const int needMs = static_cast<int>(static_cast<qint64>(queued) * 10 * 1000 / std::max<quint32>(baud, 1));
        // At least 1 ms, so the loop does not spin, and at most the time left. left is above 0
        // here, which keeps the clamp bounds in order.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(needMs, 1, left)));
    }
}

} // namespace kassa
