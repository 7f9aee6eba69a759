// kassa-virtualdisplay [--width 20] [--charset cp866|cp1251] [--link PATH]
// A customer display on a pseudo-terminal: prints the port to set in the till ("port: /dev/pts/N"),
// then, after every update the till sends, what the display shows. With --link the port is also
// reachable under PATH, a name that stays the same when the display is restarted (unplugged and
// plugged back in).
#include "tools/virtualdisplay/displaydecoder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kassa-virtualdisplay"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A customer display on a pseudo-terminal that shows as text what the till sends."));
    parser.addHelpOption();
    const QCommandLineOption widthOption(QStringLiteral("width"), QStringLiteral("Characters per line (default 20)."),
        QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption charsetOption(QStringLiteral("charset"),
        QStringLiteral("Character set of the display: cp866 (default) or cp1251."), QStringLiteral("name"),
        QStringLiteral("cp866"));
    const QCommandLineOption linkOption(QStringLiteral("link"),
        QStringLiteral("Also offer the port under this path (a symbolic link, replaced if present)."),
        QStringLiteral("path"));
    parser.addOption(widthOption);
    parser.addOption(charsetOption);
    parser.addOption(linkOption);
    parser.process(app);

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::fprintf(stderr, "kassa-virtualdisplay: no pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    const QString slave = QString::fromLocal8Bit(::ptsname(master));
    // Holding the far end open ourselves keeps the pair alive between the till's writes.
    const int keepOpen = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keepOpen < 0) {
        std::fprintf(stderr, "kassa-virtualdisplay: %s: %s\n", qPrintable(slave), std::strerror(errno));
        return 1;
    }
    const QString link = parser.value(linkOption);
    if (!link.isEmpty()) {
        QFile::remove(link);
        if (!QFile::link(slave, link)) {
            std::fprintf(stderr, "kassa-virtualdisplay: cannot make the link %s\n", qPrintable(link));
            return 1;
        }
    }
    std::printf("port: %s\n", qPrintable(link.isEmpty() ? slave : link));
    std::fflush(stdout);

    kassa::DisplayDecoder decoder(parser.value(widthOption).toInt(), parser.value(charsetOption));
    // One picture per burst: an update arrives in one or a few reads.
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(30);
    QObject::connect(&quiet, &QTimer::timeout, &app, [&decoder] {
        std::fputs(decoder.render().toUtf8().constData(), stdout);
        std::fflush(stdout);
    });
    QSocketNotifier notifier(master, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            decoder.feed(QByteArray(buffer, n));
            quiet.start();
        }
    });
    // Ctrl+C or a kill: the link goes with the display, as a device node goes with its adapter.
    for (const int sig : { SIGINT, SIGTERM })
        std::signal(sig, [](int) { QCoreApplication::quit(); });
    const int status = app.exec();
    if (!link.isEmpty())
        QFile::remove(link);
    ::close(keepOpen);
    ::close(master);
    return status;
}
