// kassa-virtualprinter [--port 9100] [--out DIR]
// Listens on 127.0.0.1 and turns every print job into DIR/job-NNNN.png, printing one line per job.
#include "tools/virtualprinter/virtualprinter.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <cstdio>

// Returns 2 for an unusable port and 1 when listening fails, both before the event loop starts;
// from then on output comes from the jobPrinted handler.
int main(int argc, char *argv[])
{
    // Drawing needs no screen: run on any machine, with or without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Has to follow the lines above, because the platform plugin is chosen while this object is
    // constructed. A platform already set in the environment is kept.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kassa-virtualprinter"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A receipt printer on 127.0.0.1 that saves each job as a PNG."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("TCP port (default 9100)."),
        QStringLiteral("port"), QStringLiteral("9100"));
    const QCommandLineOption outOption(QStringLiteral("out"),
        QStringLiteral("Folder for the PNGs (default ./receipts)."), QStringLiteral("dir"), QStringLiteral("receipts"));
    parser.addOption(portOption);
    parser.addOption(outOption);
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // Without the upper limit the cast below would wrap: 70000 would become port 4464.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "kassa-virtualprinter: bad port %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    kassa::VirtualPrinter printer;
    printer.setOutputDir(parser.value(outOption));
    if (!printer.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
        std::fprintf(stderr, "kassa-virtualprinter: %s\n", qPrintable(printer.errorString()));
        return 1;
    }
    // Prints the port really bound, which differs from the option when that is 0. The flush
    // matters when stdout is a pipe, where the line would otherwise sit in the buffer.
    std::printf("listening on 127.0.0.1:%u, receipts go to %s\n", printer.port(), qPrintable(parser.value(outOption)));
    std::fflush(stdout);
    QObject::connect(&printer, &kassa::VirtualPrinter::jobPrinted, &app,
        [](int number, const kassa::PrintedJob &job, const QByteArray &, const QString &png) {
            // The arrow and path are left out when no file was written.
            std::printf("%s%s\n", qPrintable(kassa::describeJob(number, job)),
                png.isEmpty() ? "" : qPrintable(QStringLiteral(" → ") + png));
            std::fflush(stdout);
        });
    return app.exec();
}
