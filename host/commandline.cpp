/*
 * Turns the argument list into one CommandLine value and builds the help text. parse walks the
 * list once, left to right, and stops at the first version, help or faulty argument; after a
 * support command's name, the rest belongs to that command. Nothing is printed or run here: the
 * caller acts on action, and parse sets error only together with Invalid.
 */
#include "host/commandline.h"

#include "host/supportcommands.h"

namespace kassa {

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine cl;
    // Starts at 0, so the list must come without the program's name, which would otherwise be read
    // as a command.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // Tested first, so a command gets even words that look like options: "--demo", a command
        // and "--help" set demo and leave "--help" in commandArgs.
        if (cl.action == Action::RunSupportCommand) {
            cl.commandArgs.append(arg);
        } else if (arg == QLatin1String("--version") || arg == QLatin1String("-v")) {
            cl.action = Action::PrintVersion;
            return cl;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            cl.action = Action::PrintHelp;
            return cl;
        } else if (arg == QLatin1String("--demo")) {
            cl.demo = true;
        } else if (arg == QLatin1String("--full-screen")) {
            cl.fullScreen = true;
        } else if (arg == QLatin1String("--data-dir") || arg.startsWith(QLatin1String("--data-dir="))) {
            if (arg.contains(QLatin1Char('='))) {
                // Keeps everything after the first "=", so "--data-dir=/a=b" gives "/a=b".
                cl.dataDir = arg.section(QLatin1Char('='), 1);
            } else if (i + 1 < arguments.size()) {
                cl.dataDir = arguments.at(++i);
            }
            // Checked after both spellings, so "--data-dir=" and a separate empty argument are
            // refused alike.
            if (cl.dataDir.isEmpty()) {
                cl.action = Action::Invalid;
                cl.error = QStringLiteral("--data-dir needs a folder");
                return cl;
            }
        } else if (!arg.startsWith(QLatin1Char('-')) && findSupportCommand(arg)) {
            cl.action = Action::RunSupportCommand;
            cl.command = arg;
        } else {
            cl.action = Action::Invalid;
            cl.error = arg.startsWith(QLatin1Char('-')) ? QStringLiteral("unknown option %1").arg(arg)
                                                        : QStringLiteral("unknown command %1").arg(arg);
            return cl;
        }
    }
    return cl;
}

QString CommandLine::usage()
{
    QString text = QStringLiteral("Usage: kelbora-kassa [options] [command [arguments]]\n"
                                  "\n"
                                  "Kelbora Касса — the shop till. Without a command it opens the till's window.\n"
                                  "\n"
                                  "Options:\n"
                                  "  --data-dir DIR  keep the databases and the log in DIR\n"
                                  "                  (default: the per-user data folder)\n"
                                  "  --demo          switch to demo mode before starting\n"
                                  "  --full-screen   open the window full screen (also a setting)\n"
                                  "  --version       print the product name and version\n"
                                  "  --help          print this text\n");
    const auto commands = supportCommands();
    if (!commands.empty()) {
        text += QStringLiteral("\nCommands (run without a window):\n");
        // The width of -14 pads names on the right to line up the summaries: an 8-letter name gets
        // 6 spaces, and a longer one than 14 is not cut.
        for (const SupportCommand &command : commands)
            text += QStringLiteral("  %1  %2\n")
                        .arg(QString::fromLatin1(command.name), -14)
                        .arg(QString::fromUtf8(command.summary));
    }
    return text;
}

} // namespace kassa
