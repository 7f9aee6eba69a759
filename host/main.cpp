#include "core/log/log.h"
#include "core/settings/config.h"
#include "core/settings/modeflag.h"
#include "core/store/secretstore.h"
#include "core/time/clock.h"
#include "host/commandline.h"
#include "host/host.h"
#include "host/supportcommands.h"
#include "sync/demobackend.h"
#include "sync/outbox.h"
#include "sync/serverapi.h"
#include "ui/interface.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QNetworkAccessManager>
#include <QQmlEngineExtensionPlugin>
#include <QStandardPaths>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Kassa_UiPlugin)

namespace {

constexpr int kStartFailure = 101;

void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

QString defaultDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace kassa;
    Host::keepTheHeapSmall();
    QCoreApplication::setOrganizationName(QStringLiteral("Kelbora"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("kelbora.kz"));
    QCoreApplication::setApplicationName(QStringLiteral("kelbora-kassa"));
    QCoreApplication::setApplicationVersion(productVersion());
    // Lets a Wayland desktop match the window to the installed desktop entry (its name and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral(KASSA_APP_ID));

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine cl = CommandLine::parse(arguments);

    switch (cl.action) {
    case CommandLine::Action::PrintVersion:
        print(stdout, productName() + QLatin1Char(' ') + productVersion() + QLatin1Char('\n'));
        return 0;
    case CommandLine::Action::PrintHelp:
        print(stdout, CommandLine::usage());
        return 0;
    case CommandLine::Action::Invalid:
        print(stderr, QStringLiteral("kelbora-kassa: %1\n\n").arg(cl.error) + CommandLine::usage());
        return 2;
    case CommandLine::Action::RunSupportCommand: {
        // Support commands draw receipts but open no window.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        const QString dataDir = cl.dataDir.isEmpty() ? defaultDataDir() : cl.dataDir;
        return findSupportCommand(cl.command)->run(dataDir, cl.commandArgs);
    }
    case CommandLine::Action::RunTill:
        break;
    }

    if (!hasDisplay()) {
        print(stderr,
            QStringLiteral("Kelbora Касса: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                           "Run it on the shop computer's desktop, or under a virtual display:\n"
                           "  xvfb-run -a -s '-screen 0 1280x800x24' kelbora-kassa --demo\n"));
        return kStartFailure;
    }

    QGuiApplication app(argc, argv);
    // The installed icon; a program run from the build folder finds none and keeps the default.
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(KASSA_APP_ID)));
    const QString dataDir = QDir(cl.dataDir.isEmpty() ? defaultDataDir() : cl.dataDir).absolutePath();
    if (!QDir().mkpath(dataDir)) {
        print(stderr, QStringLiteral("Kelbora Касса: cannot create the data folder %1\n").arg(dataDir));
        return kStartFailure;
    }
    installLog(dataDir);
    qCInfo(lcHost) << "Kelbora Касса" << productVersion() << "data folder" << dataDir;

    if (cl.demo && !ModeFlag(Host::modeFlagPath(dataDir)).setDemo(true)) {
        qCCritical(lcHost) << "cannot switch to demo mode: the mode flag is not writable";
        return kStartFailure;
    }
    if (!initInterface())
        qCWarning(lcHost) << "the embedded interface font could not be loaded";

    SystemClock clock;
    FallbackSecretStore secrets(std::make_unique<KeychainSecretStore>(QStringLiteral("kelbora-kassa")),
        std::make_unique<FileSecretStore>(QDir(dataDir).filePath(QStringLiteral("secrets"))));
    QNetworkAccessManager network;
    const BackendFactory makeBackend = [&network, &clock](const DeviceLink &link) -> std::unique_ptr<Backend> {
        if (link.isDemo())
            return std::make_unique<DemoBackend>(clock);
        return std::make_unique<ServerApi>(link, network, clock);
    };
    // Linking always goes to the one configured back-office service; the owner's password and
    // session token live only for these two calls.
    const DeviceLinking linkDevice
        = [&network, &clock](QString login, QString password, QString tillName) -> QCoro::Task<DeviceLink> {
        const QString base = normaliseBaseUrl(vendorApiUrl());
        const QString token = co_await ServerApi::ownerLogin(network, clock, base, login, password);
        const QString deviceToken = co_await ServerApi::registerDevice(network, clock, base, token, tillName);
        co_return DeviceLink { base, deviceToken };
    };
    Host host({ dataDir, clock, secrets, makeBackend, boundedSyncPass(clock), linkDevice, cl.fullScreen });
    QString error;
    if (!host.start(&error)) {
        print(stderr, QStringLiteral("Kelbora Касса: %1\n").arg(error));
        return kStartFailure;
    }
    return app.exec();
}
