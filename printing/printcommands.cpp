/*
 * Puts the print service behind the device command table. Each decoder checks the JSON on the
 * caller's thread and returns either a message or a body that owns all it needs; the body later
 * makes the blocking call on a worker.
 */
#include "printing/printcommands.h"

#include <QJsonArray>

namespace kassa {

std::variant<QByteArray, QString> decodeByteArray(const QJsonValue &json)
{
    if (json.isUndefined())
        return QStringLiteral("missing argument `data`");
    if (!json.isArray())
        return QStringLiteral("data: expected an array of bytes");
    const QJsonArray array = json.toArray();
    QByteArray bytes;
    bytes.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue item = array.at(i);
        const double value = item.toDouble(-1);
        // The range is tested before the cast, which is undefined for a double that does not fit
        // an int. 12.5 becomes 12, differs and is refused; a non-number fails `isDouble`.
        if (!item.isDouble() || value < 0 || value > 255 || value != static_cast<int>(value))
            return QStringLiteral("data[%1]: expected an integer 0–255").arg(i);
        bytes.append(static_cast<char>(static_cast<int>(value)));
    }
    return bytes;
}

QJsonArray byteArrayToJson(const QByteArray &bytes)
{
    QJsonArray array;
    // Going through unsigned char keeps byte 0xFF as 255 where plain char is signed and would give
    // -1.
    for (const char byte : bytes)
        array.append(static_cast<unsigned char>(byte));
    return array;
}

void addPrintCommands(DeviceCommands &commands, const PrintTimeouts &timeouts)
{
    commands.add(
        QStringLiteral("list_printers"), [](const QJsonObject &) -> std::variant<DeviceCommands::Body, QString> {
            return DeviceCommands::Body([] {
                return CommandResult { QJsonArray::fromStringList(listSystemPrinters()), {} };
            });
        });
    commands.add(QStringLiteral("print_raw"),
        [timeouts](const QJsonObject &args) -> std::variant<DeviceCommands::Body, QString> {
            // The target is decoded first, so when both arguments are bad the message is about the
            // target.
            auto target = PrinterTarget::decode(args.value(QLatin1String("target")));
            if (const auto *message = std::get_if<QString>(&target))
                return *message;
            auto data = decodeByteArray(args.value(QLatin1String("data")));
            if (const auto *message = std::get_if<QString>(&data))
                return *message;
            // The body keeps copies, because `args` is only a reference for the length of the
            // decoder call.
            return DeviceCommands::Body(
                [target = std::get<PrinterTarget>(target), data = std::get<QByteArray>(data), timeouts] {
                    // The printer's error text, or its absence, goes straight into the result's
                    // `error`.
                    return CommandResult { QJsonValue::Null, printBlocking(target, data, timeouts) };
                });
        });
}

} // namespace kassa
