/*
 * Reads and writes the display settings as JSON and holds the lists of protocols, character sets
 * and speeds to choose from. fromJson starts from the defaults and overwrites only what is usable,
 * so damaged settings still give a complete object. The protocol and character set values in the
 * lists are the strings that the protocol code compares against.
 */
#include "display/displaysettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kassa {

// The type checks matter because a plain converting read of a wrong type would give false or an
// empty text in place of the default. A width of 64 becomes 40, and -5 becomes 0, which
// lineWidth() reads as 20.
DisplaySettings DisplaySettings::fromJson(const QJsonObject &vfd)
{
    DisplaySettings s;
    if (const QJsonValue v = vfd.value(QLatin1String("enabled")); v.isBool())
        s.enabled = v.toBool();
    if (const QJsonValue v = vfd.value(QLatin1String("port")); v.isString())
        s.port = v.toString();
    // A rate that is no whole number of bits a second, or beyond what a port takes, keeps the default.
    if (const qint64 baud = vfd.value(QLatin1String("baud")).toInteger(0);
        baud > 0 && baud <= std::numeric_limits<quint32>::max())
        s.baud = static_cast<quint32>(baud);
    if (const QJsonValue v = vfd.value(QLatin1String("protocol")); v.isString())
        s.protocol = v.toString();
    if (const QJsonValue v = vfd.value(QLatin1String("charset")); v.isString())
        s.charset = v.toString();
    // Every frame is as wide as the display: a damaged width must not make it a billion spaces.
    if (const QJsonValue v = vfd.value(QLatin1String("width"));
        v.isDouble() && v.toDouble() == std::floor(v.toDouble()))
        s.width = static_cast<int>(std::clamp(v.toDouble(), 0.0, double(kMaxWidth)));
    if (const QJsonValue v = vfd.value(QLatin1String("upper")); v.isBool())
        s.upper = v.toBool();
    // Any other kind, or none, leaves "pole".
    if (vfd.value(QLatin1String("kind")).toString() == QLatin1String("screen"))
        s.kind = QStringLiteral("screen");
    if (const QJsonValue v = vfd.value(QLatin1String("screen")); v.isString())
        s.screen = v.toString();
    return s;
}

// Also feeds DisplayQueue::keyOf, so a change to a field written here makes the same frame count
// as new and be sent again.
QJsonObject DisplaySettings::toJson() const
{
    QJsonObject json { { QStringLiteral("enabled"), enabled }, { QStringLiteral("port"), port },
        { QStringLiteral("baud"), static_cast<qint64>(baud) }, { QStringLiteral("protocol"), protocol },
        { QStringLiteral("charset"), charset }, { QStringLiteral("width"), width }, { QStringLiteral("upper"), upper },
        { QStringLiteral("kind"), kind } };
    if (!screen.isEmpty())
        json.insert(QStringLiteral("screen"), screen);
    return json;
}

const QList<DisplayChoice> &displayProtocols()
{
    // "plain" has no branch of its own in displayUpdateSequence: it takes the final one, as an
    // unknown protocol does.
    static const QList<DisplayChoice> list { { QStringLiteral("epson"), QStringLiteral("ESC/POS (Epson)") },
        { QStringLiteral("cd5220"), QStringLiteral("CD5220") }, { QStringLiteral("aedex"), QStringLiteral("AEDEX") },
        { QStringLiteral("dsp800"), QStringLiteral("DSP-800") }, { QStringLiteral("plain"), QStringLiteral("Текст") },
        { QStringLiteral("led"), QStringLiteral("Цифры (LED)") } };
    return list;
}

const QList<DisplayChoice> &displayCharsets()
{
    static const QList<DisplayChoice> list { { QStringLiteral("cp866"), QStringLiteral("CP866") },
        { QStringLiteral("cp1251"), QStringLiteral("CP1251") },
        { QStringLiteral("latin"), QStringLiteral("Латиница") } };
    return list;
}

const QList<quint32> &displayBauds()
{
    // speedFor in the serial service must know each rate listed here, or opening the port fails
    // with an unsupported speed.
    static const QList<quint32> list { 2400, 4800, 9600, 19200, 38400, 115200 };
    return list;
}

QString displayProtocolLabel(const QString &protocol)
{
    for (const DisplayChoice &choice : displayProtocols())
        if (choice.value == protocol)
            return choice.label;
    return protocol;
}

} // namespace kassa
