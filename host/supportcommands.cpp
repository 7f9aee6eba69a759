#include "host/supportcommands.h"

#include "display/displaysupport.h"
#include "host/host.h"
#include "printing/printsupport.h"

#include <array>

namespace kassa {

namespace {

PrintSupportContext printContext(const QString &dataDir)
{
    return { dataDir, Host::modeFlagPath(dataDir) };
}

// The device and outbox commands register here as their subsystems arrive.
constexpr std::array kCommands {
    SupportCommand { "printers", "list the system printers, one per line",
        [](const QString &dataDir, const QStringList &args) {
            return runPrintersCommand(printContext(dataDir), args);
        } },
    SupportCommand { "print-test",
        "print the test page: --target '<printer target JSON>' [--paper 58|80] [--lang kk|ru]",
        [](const QString &dataDir, const QStringList &args) {
            return runPrintTestCommand(printContext(dataDir), args);
        } },
    SupportCommand { "receipt",
        "render a stored sale receipt: [--data-dir DIR] [--demo] (--no N | --uuid U) [--copy] (--png FILE | --bytes "
        "FILE)",
        [](const QString &dataDir, const QStringList &args) {
            return runReceiptCommand(printContext(dataDir), args);
        } },
    SupportCommand { "serial-ports", "list the serial ports with their USB identity, one per line",
        [](const QString &, const QStringList &args) { return runSerialPortsCommand(args); } },
    SupportCommand { "display-test",
        "send the customer display's test frame: --port P [--baud 9600] [--protocol epson] [--charset cp866] "
        "[--upper] [--width 20]",
        [](const QString &, const QStringList &args) { return runDisplayTestCommand(args); } },
};

} // namespace

std::span<const SupportCommand> supportCommands()
{
    return kCommands;
}

const SupportCommand *findSupportCommand(const QString &name)
{
    for (const SupportCommand &command : kCommands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

} // namespace kassa
