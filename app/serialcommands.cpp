/*
 * Registers the serial port commands in the device command table and offers typed wrappers that
 * call them by name. Each handler returns either an error text, when its arguments are wrong, or a
 * body that does the port work when it is run. The wrappers turn typed values into the JSON the
 * handlers expect and turn the CommandResult back into an error or a port list, so both sides must
 * agree on argument names and shapes.
 */
#include "app/serialcommands.h"

#include "printing/printcommands.h"

#include <QJsonArray>
#include <limits>

namespace kassa {

void addSerialCommands(DeviceCommands &commands, std::shared_ptr<SerialService> serial)
{
    commands.add(
        QStringLiteral("serial_ports"), [serial](const QJsonObject &) -> std::variant<DeviceCommands::Body, QString> {
            // The bodies capture the shared pointer by value, which keeps the service alive for as
            // long as a body exists.
            return DeviceCommands::Body([serial] {
                const auto listed = serial->ports();
                if (const auto *error = std::get_if<QString>(&listed))
                    return CommandResult { {}, *error };
                QJsonArray ports;
                for (const PortInfo &port : std::get<QList<PortInfo>>(listed))
                    ports.append(port.toJson());
                return CommandResult { ports, {} };
            });
        });
    commands.add(QStringLiteral("serial_write"),
        [serial](const QJsonObject &args) -> std::variant<DeviceCommands::Body, QString> {
            const QJsonValue port = args.value(QLatin1String("port"));
            if (port.isUndefined())
                return QStringLiteral("missing argument `port`");
            if (!port.isString())
                return QStringLiteral("port: expected a string");
            const QJsonValue baud = args.value(QLatin1String("baud"));
            if (baud.isUndefined())
                return QStringLiteral("missing argument `baud`");
            // The order of the tests matters: converting a double outside the quint32 range is
            // undefined, so the range is checked before the cast. The final comparison rejects
            // fractions: 9600.5 casts to 9600 and differs, while 9600 passes. 4294967296 fails as
            // one above the maximum.
            const double speed = baud.toDouble(-1);
            if (!baud.isDouble() || speed < 0 || speed > std::numeric_limits<quint32>::max()
                || speed != static_cast<double>(static_cast<quint32>(speed)))
                return QStringLiteral("baud: expected an unsigned 32-bit integer");
            auto data = decodeByteArray(args.value(QLatin1String("data")));
            if (const auto *message = std::get_if<QString>(&data))
                return *message;
            return DeviceCommands::Body([serial, port = port.toString(), speed = static_cast<quint32>(speed),
                                            bytes = std::get<QByteArray>(data)] {
                return CommandResult { QJsonValue::Null, serial->write(port, speed, bytes) };
            });
        });
    commands.add(
        QStringLiteral("serial_close"), [serial](const QJsonObject &) -> std::variant<DeviceCommands::Body, QString> {
            return DeviceCommands::Body([serial] {
                serial->close();
                return CommandResult { QJsonValue::Null, {} };
            });
        });
}

SerialWrite serialWriteVia(DeviceCommands &commands)
{
    // The table is captured by reference and must outlive the returned writer.
    return [&commands](const QString &port, quint32 baud, QByteArray data) {
        // QJsonValue has no constructor for quint32 and the call would be ambiguous; qint64 holds
        // every quint32 value exactly.
        const QJsonObject args { { QStringLiteral("port"), port },
            { QStringLiteral("baud"), static_cast<qint64>(baud) }, { QStringLiteral("data"), byteArrayToJson(data) } };
        return commands.invoke(QStringLiteral("serial_write"), args).then([](const CommandResult &result) {
            return result.error;
        });
    };
}

QFuture<std::variant<QList<PortInfo>, QString>> listDisplayPorts(DeviceCommands &commands)
{
    return commands.invoke(QStringLiteral("serial_ports"), {}).then([](const CommandResult &result) {
        using Listed = std::variant<QList<PortInfo>, QString>;
        if (result.error)
            return Listed(*result.error);
        // A value that is not an array counts as an empty list, not as an error.
        QList<PortInfo> ports;
        for (const QJsonValue &port : result.value.toArray())
            ports.append(PortInfo::fromJson(port.toObject()));
        return Listed(ports);
    });
}

} // namespace kassa
