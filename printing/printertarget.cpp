/*
 * Turns the JSON form of a printer target into a checked value. `kind` is read first and decides
 * which other members are required; the first problem found ends decoding with a message naming
 * the member, so a caller gets either a complete target or a text.
 */
#include "printing/printertarget.h"

#include <QJsonObject>
#include <cmath>
#include <optional>

namespace kassa {

namespace {

// The error text, or nothing when the member is a string (then stored in `into`).
std::optional<QString> takeString(const QJsonObject &object, const char *member, QString &into)
{
    // An absent member reads as undefined, while an explicit null is present but of the wrong
    // type, so the two get different messages. `into` changes only on success.
    const QJsonValue value = object.value(QLatin1String(member));
    if (value.isUndefined())
        return QStringLiteral("target: missing member `%1`").arg(QLatin1String(member));
    if (!value.isString())
        return QStringLiteral("target.%1: expected a string").arg(QLatin1String(member));
    into = value.toString();
    return std::nullopt;
}

} // namespace

std::variant<PrinterTarget, QString> PrinterTarget::decode(const QJsonValue &json)
{
    if (json.isUndefined())
        return QStringLiteral("missing argument `target`");
    if (!json.isObject())
        return QStringLiteral("target: expected an object");
    const QJsonObject object = json.toObject();
    const QJsonValue kind = object.value(QLatin1String("kind"));
    if (!kind.isString())
        return kind.isUndefined() ? QStringLiteral("target: missing member `kind`")
                                  : QStringLiteral("target.kind: expected a string");

    PrinterTarget target;
    const QString name = kind.toString();
    // Kinds are compared exactly, including case.
    if (name == QLatin1String("none")) {
        target.kind = Kind::None;
    } else if (name == QLatin1String("network")) {
        target.kind = Kind::Network;
        if (auto error = takeString(object, "host", target.host))
            return *error;
        const QJsonValue port = object.value(QLatin1String("port"));
        // The struct's default port does not stand in here: a network target must name its port.
        if (port.isUndefined())
            return QStringLiteral("target: missing member `port`");
        const double number = port.toDouble(-1);
        // 9100.5 differs from its floor and is refused, as is the text "9100", which is not a JSON
        // number.
        if (!port.isDouble() || number != std::floor(number))
            return QStringLiteral("target.port: expected an integer");
        // Checked before the cast to 16 bits, which could not hold 70000. The 'f' format with no
        // decimals prints 1000000 in full rather than as 1e+06.
        if (number < 0 || number > 65535)
            return QStringLiteral("target.port: %1 is outside 0–65535").arg(number, 0, 'f', 0);
        target.port = static_cast<quint16>(number);
    } else if (name == QLatin1String("system")) {
        target.kind = Kind::System;
        if (auto error = takeString(object, "name", target.name))
            return *error;
    } else if (name == QLatin1String("path")) {
        target.kind = Kind::Path;
        if (auto error = takeString(object, "path", target.path))
            return *error;
    } else {
        return QStringLiteral("target.kind: unknown kind `%1`, expected one of `none`, `network`, `system`, `path`")
            .arg(name);
    }
    return target;
}

} // namespace kassa
