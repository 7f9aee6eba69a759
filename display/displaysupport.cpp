/*
 * Runs two console commands: one prints the serial ports, the other sends a fixed test frame to a
 * display. Results go to stdout and errors to stderr; the status is 0 on success, 1 when a port
 * operation fails and 2 for wrong arguments. The test goes straight through SerialService and
 * blocks, without DisplayQueue, but uses the same normalised port name, init sequence and pause as
 * writeDisplay.
 */
#include "display/displaysupport.h"

#include "display/displayprotocol.h"
#include "display/displayqueue.h"
#include "display/serialservice.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace kassa {

namespace {

int fail(const QString &message, int status = 1)
{
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    return status;
}

constexpr auto kDisplayTestUsage = "usage: display-test --port P [--baud 9600] [--protocol "
                                   "epson|cd5220|aedex|dsp800|plain|led] [--charset cp866|cp1251|latin] [--upper] "
                                   "[--width 20]";

} // namespace

int runSerialPortsCommand(const QStringList &args)
{
    if (!args.isEmpty())
        return fail(QStringLiteral("serial-ports: takes no arguments"), 2);
    SerialService serial;
    const auto listed = serial.ports();
    if (const auto *error = std::get_if<QString>(&listed))
        return fail(QStringLiteral("serial-ports: %1").arg(*error));
    // One port a line, with the description and the kind split by a tab.
    for (const PortInfo &port : std::get<QList<PortInfo>>(listed))
        std::printf("%s\t%s\n", describePort(port).toUtf8().constData(), port.kind.toUtf8().constData());
    return 0;
}

int runDisplayTestCommand(const QStringList &args)
{
    DisplaySettings settings;
    settings.enabled = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--upper")) {
            settings.upper = true;
            continue;
        }
        // From here on each known option takes a value, so --upper has to be handled first.
        if (i + 1 >= args.size())
            return fail(
                QStringLiteral("display-test: %1 needs a value\n%2").arg(arg, QLatin1String(kDisplayTestUsage)), 2);
        const QString value = args[++i];
        // Only the numeric options can clear this; toUInt also fails on a negative or overlarge
        // rate.
        bool ok = true;
        if (arg == QLatin1String("--port"))
            settings.port = value;
        else if (arg == QLatin1String("--baud"))
            settings.baud = value.toUInt(&ok);
        else if (arg == QLatin1String("--protocol"))
            settings.protocol = value;
        else if (arg == QLatin1String("--charset"))
            settings.charset = value;
        else if (arg == QLatin1String("--width"))
            settings.width = value.toInt(&ok);
        else
            return fail(
                QStringLiteral("display-test: unknown option %1\n%2").arg(arg, QLatin1String(kDisplayTestUsage)), 2);
        if (!ok)
            return fail(QStringLiteral("display-test: %1: not a number: %2").arg(arg, value), 2);
    }
    if (settings.port.trimmed().isEmpty())
        return fail(QString::fromUtf8(kNoDisplayPort), 2);
    const QString port = normaliseDisplayPort(settings.port);
    // The second line has Cyrillic in both cases, so a wrong character set is visible at once. The
    // led protocol ignores the text and sends 12345.67 with the lamp code 2.
    const DisplayFrame frame { QStringLiteral("Kelbora"), QStringLiteral("Привет! АБВ абв 123"), 12345.67,
        QStringLiteral("total") };
    SerialService serial;
    if (const QByteArray init = displayInitSequence(settings.protocol); !init.isEmpty()) {
        // A value returned by write() is the error text; an empty optional means success.
        if (const auto error = serial.write(port, settings.baud, init))
            return fail(*error);
        std::this_thread::sleep_for(std::chrono::milliseconds(kDisplayInitPauseMs));
    }
    if (const auto error = serial.write(port, settings.baud, displayUpdateSequence(settings, frame)))
        return fail(*error);
    std::printf("sent to %s\n", port.toUtf8().constData());
    return 0;
}

} // namespace kassa
