#pragma once

// The table of the till's own device commands (printers now, serial ports later). A command is named
// exactly, takes one JSON object of named arguments and gives a JSON value or an error text. The
// arguments are decoded before anything runs, so a bad call never touches a device; the body then
// runs on a pool of blocking worker threads so a slow device never stalls the event thread.

#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace kassa {

struct CommandResult {
    QJsonValue value; // null for commands without a result
    std::optional<QString> error;
};

class DeviceCommands {
public:
    using Body = std::function<CommandResult()>;
    // The body to run, or the decoder's message.
    using Decoder = std::function<std::variant<Body, QString>(const QJsonObject &args)>;

    // How long destruction waits for jobs still running. Each route has its own time limits; this one
    // also bounds what they cannot (a device whose driver ignores them), so exit never hangs on one.
    static constexpr int kExitWaitMs = 5000;

    explicit DeviceCommands(int exitWaitMs = kExitWaitMs);
    // A job still running after the exit wait is left to end on its own thread (or with the process).
    ~DeviceCommands();
    DeviceCommands(const DeviceCommands &) = delete;
    DeviceCommands &operator=(const DeviceCommands &) = delete;

    void add(const QString &name, Decoder decoder);
    [[nodiscard]] bool has(const QString &name) const { return m_decoders.contains(name); }

    // Results arrive in completion order, not call order. An unknown name or undecodable arguments
    // give a finished future with the message.
    [[nodiscard]] QFuture<CommandResult> invoke(const QString &name, const QJsonObject &args);
    // Waits for every running body, without a limit (tests).
    void waitForDone();

private:
    QHash<QString, Decoder> m_decoders;
    std::unique_ptr<QThreadPool> m_pool;
    int m_exitWaitMs;
};

} // namespace kassa
