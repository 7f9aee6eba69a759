#include "host/host.h"

#include "app/closingguard.h"
#include "app/devicelinker.h"
#include "app/salescreens.h"
#include "app/serialcommands.h"
#include "core/log/log.h"
#include "core/settings/modeflag.h"
#include "host/mainwindow.h"
#include "printing/devicecommands.h"
#include "printing/printcommands.h"
#include "sale/toneplayer.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kassa {

namespace {
const QUrl kMainQml(QStringLiteral("qrc:/qt/qml/Kassa/Ui/Main.qml"));

} // namespace

void Host::keepTheHeapSmall()
{
    // The till runs all day on small machines. By default glibc raises its threshold for giving large
    // blocks their own mapping each time such a block is freed, so the catalog's texts and JSON of
    // every refresh end up inside the heap and its peak stays resident; and each thread that allocates
    // may get a heap of its own. A fixed threshold returns large short-lived buffers to the system at
    // once, and one heap for every thread keeps the rest together (measured with the selling benchmark).
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    mallopt(M_ARENA_MAX, 1);
#endif
}

Host::Host(Dependencies deps, QObject *parent)
    : QObject(parent)
    , m_dataDir(std::move(deps.dataDir))
    , m_clock(deps.clock)
    , m_secrets(deps.secrets)
    , m_makeBackend(std::move(deps.makeBackend))
    , m_syncPass(std::move(deps.syncPass))
    , m_deviceLinking(std::move(deps.deviceLinking))
    , m_forceFullScreen(deps.fullScreen)
    , m_modeFlag(std::make_unique<ModeFlag>(modeFlagPath(m_dataDir)))
    , m_window(std::make_unique<MainWindow>())
    , m_tones(std::make_unique<TonePlayer>())
    , m_devices(std::make_unique<DeviceCommands>())
{
    addPrintCommands(*m_devices);
    // One serial service for the process: its open port outlives restarts of the interface.
    addSerialCommands(*m_devices, std::make_shared<SerialService>());
    m_window->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Once an exit is confirmed, later close requests of this process pass unquestioned.
    m_window->setCloseGuard([this] { return m_exitConfirmed || !m_root || m_root->closing()->allowClose(); });
    connect(m_window.get(), &QWindow::activeChanged, this, [this] {
        if (m_window->isActive() && m_root)
            m_root->windowFocused();
    });
    // The start-up benchmark asks for the moment the first frame of a screen reached the display.
    if (const QString screen = qEnvironmentVariable("KASSA_REPORT_FIRST_FRAME"); !screen.isEmpty())
        reportFirstFrameOf(screen);
}

Host::~Host()
{
    m_window->setSource(QUrl());
}

QString Host::modeFlagPath(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("ui-storage.json"));
}

bool Host::start(QString *error)
{
    if (!startUi(error))
        return false;
    if (wantsFullScreen())
        m_window->showFullScreen();
    else
        m_window->show();
    return true;
}

bool Host::wantsFullScreen() const
{
    return m_forceFullScreen || (m_root && m_root->settings().fullScreen);
}

void Host::applyWindowState()
{
    if (!m_window->isVisible())
        return;
    const bool full = wantsFullScreen();
    if (full && m_window->windowState() != Qt::WindowFullScreen)
        m_window->showFullScreen();
    else if (!full && m_window->windowState() == Qt::WindowFullScreen)
        m_window->showNormal();
}

bool Host::startUi(QString *error)
{
    m_root = std::make_unique<ApplicationRoot>(
        ApplicationRoot::Dependencies { m_dataDir, m_clock, m_secrets, *m_modeFlag, m_makeBackend, m_devices.get() });
    m_root->sync()->setPass(m_syncPass);
    m_root->screens()->setTonePlayer(m_tones.get());
    m_root->linking()->setLinking(m_deviceLinking);
    connect(m_root.get(), &ApplicationRoot::restartRequested, this, &Host::restartUi, Qt::QueuedConnection);
    connect(m_root->closing(), &ClosingGuard::quitRequested, this, [this] {
        m_exitConfirmed = true;
        m_window->close();
    });
    connect(m_root->closing(), &ClosingGuard::minimiseRequested, m_window.get(), &QWindow::showMinimized);
    connect(m_root.get(), &ApplicationRoot::settingsChanged, this, &Host::applyWindowState);
    QString lastScreen;
    connect(m_root.get(), &ApplicationRoot::stateChanged, this, [this, lastScreen]() mutable {
        if (m_root->screen() != lastScreen) {
            lastScreen = m_root->screen();
            qCInfo(lcHost) << "screen:" << lastScreen;
            Q_EMIT screenShown(lastScreen);
        }
    });

    m_window->setInitialProperties({ { QStringLiteral("app"), QVariant::fromValue<QObject *>(m_root.get()) } });
    m_window->setSource(kMainQml);
    if (m_window->status() != QQuickView::Ready) {
        QStringList messages;
        for (const QQmlError &qmlError : m_window->errors())
            messages << qmlError.toString();
        if (error)
            *error = QStringLiteral("the interface could not be loaded: %1").arg(messages.join(QLatin1Char('\n')));
        return false;
    }
    m_root->start();
    Q_EMIT uiStarted();
    return true;
}

void Host::reportFirstFrameOf(const QString &screen)
{
    // The scene is synchronised with the event thread blocked, so a frame whose synchronisation began
    // after the screen changed shows that screen. The time is CLOCK_MONOTONIC, which the benchmark
    // compares with its own moment of starting the process.
    auto synced = std::make_shared<std::atomic_bool>(false);
    connect(this, &Host::screenShown, this, [this, screen](const QString &shown) {
        if (shown == screen)
            m_firstFrameArmed = true;
    });
    connect(
        m_window.get(), &QQuickWindow::beforeSynchronizing, this,
        [this, synced] {
            if (m_firstFrameArmed)
                synced->store(true);
        },
        Qt::DirectConnection);
    connect(
        m_window.get(), &QQuickWindow::frameSwapped, this,
        [screen, synced] {
            if (!synced->load())
                return;
            timespec now {};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("first-frame %s %lld\n", screen.toUtf8().constData(),
                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
            _exit(0); // the benchmark wants the figure, not an orderly shutdown
        },
        Qt::DirectConnection);
}

void Host::restartUi()
{
    qCInfo(lcHost) << "restarting the user interface";
    m_window->setSource(QUrl());
    m_window->engine()->clearComponentCache();
    m_root.reset();
    QString error;
    if (!startUi(&error)) {
        qCCritical(lcHost) << error;
        QCoreApplication::exit(101);
    }
}

} // namespace kassa
