#pragma once

// The machine's serial ports: listing them with their USB identity, and writing bytes to one of them.
// The most recently used port stays open between writes (reopening a USB adapter for every cart
// change is slow and can reset the display); one lock guards it, so writes from any thread never
// interleave. Ports are opened raw at 8N1 without flow control; each write and each drain is
// bounded by a time limit, and a failed write is retried once on a freshly opened port.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <variant>

namespace kassa {

struct PortInfo {
    QString name; // the device path
    QString kind; // "usb", "pci", "bluetooth" or "unknown"
    std::optional<quint16> vid;
    std::optional<quint16> pid;
    std::optional<QString> product;
    std::optional<QString> manufacturer;

    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static PortInfo fromJson(const QJsonObject &json);
    bool operator==(const PortInfo &) const = default;
};

// The ports of the system's tty class under sysfsRoot (tests give a tree of their own), in name
// order, without the placeholders of serial controllers that have no UART behind them; or the reason
// they could not be listed.
[[nodiscard]] std::variant<QList<PortInfo>, QString> enumerateSerialPorts(
    const QString &sysfsRoot = QStringLiteral("/sys"));
// "name · product (or manufacturer) · vvvv:pppp", each part only when known.
[[nodiscard]] QString describePort(const PortInfo &port);
// Leaves out the "/dev/tty." call-in twins of "/dev/cu." devices.
[[nodiscard]] QList<PortInfo> withoutCallInTwins(QList<PortInfo> ports);

class SerialService {
public:
    using Enumerator = std::function<std::variant<QList<PortInfo>, QString>()>;
    static constexpr int kTimeoutMs = 800;

    explicit SerialService(Enumerator enumerate = {}, int timeoutMs = kTimeoutMs);
    ~SerialService();
    SerialService(const SerialService &) = delete;
    SerialService &operator=(const SerialService &) = delete;

    // The listed ports without the call-in twins; does not touch the open port.
    [[nodiscard]] std::variant<QList<PortInfo>, QString> ports() const;
    // Blocks for at most two opens and two bounded write-and-drain rounds. nullopt when written.
    [[nodiscard]] std::optional<QString> write(const QString &port, quint32 baud, const QByteArray &data);
    // Closes the open port, if any.
    void close();

    // How many times a port has been opened (tests and the benchmark).
    [[nodiscard]] int openCount() const { return m_opens.load(); }

private:
    struct Open {
        QString port;
        quint32 baud = 0;
        int fd = -1;
    };

    [[nodiscard]] std::variant<int, QString> open(const QString &port, quint32 baud);
    // The system's description of the failure, or nullopt.
    [[nodiscard]] std::optional<QString> writeAndDrain(int fd, quint32 baud, const QByteArray &data) const;
    void closeOpen();

    Enumerator m_enumerate;
    int m_timeoutMs;
    std::mutex m_mutex;
    std::optional<Open> m_open;
    std::atomic<int> m_opens { 0 };
};

} // namespace kassa
