#pragma once

// Builds the long-lived parts of the program (window, clock, credential store, mode flag, device
// commands) and one run of the user interface on top of them: the application root and the QML
// screens. A restart throws the run away and builds a new one in the same window.

#include "app/applicationroot.h"
#include "app/devicelinker.h"

#include <QObject>
#include <QString>
#include <memory>

namespace kassa {

class Clock;
class DeviceCommands;
class MainWindow;
class ModeFlag;
class SecretStore;
class TonePlayer;

class Host : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        QString dataDir;
        Clock &clock;
        SecretStore &secrets;
        BackendFactory makeBackend;
        SyncPass syncPass = {};
        DeviceLinking deviceLinking = {};
        // Full screen for the whole run (the command line), whatever the settings say.
        bool fullScreen = false;
    };

    explicit Host(Dependencies deps, QObject *parent = nullptr);
    ~Host() override;

    // Opens the window and loads the interface; false with *error set when the interface cannot load.
    bool start(QString *error);

    [[nodiscard]] MainWindow *window() const { return m_window.get(); }
    [[nodiscard]] ApplicationRoot *root() const { return m_root.get(); }
    [[nodiscard]] static QString modeFlagPath(const QString &dataDir);
    // How the process's heap gives memory back; called first thing in main, before Qt allocates.
    static void keepTheHeapSmall();

Q_SIGNALS:
    // A new run of the interface is up (after start or a restart).
    void uiStarted();
    void screenShown(const QString &screen);

private:
    bool startUi(QString *error);
    void restartUi();
    void reportFirstFrameOf(const QString &screen);
    // Full screen when the command line or the settings ask for it, back to a window when neither does.
    [[nodiscard]] bool wantsFullScreen() const;
    void applyWindowState();

    QString m_dataDir;
    Clock &m_clock;
    SecretStore &m_secrets;
    BackendFactory m_makeBackend;
    SyncPass m_syncPass;
    DeviceLinking m_deviceLinking;
    bool m_forceFullScreen = false;
    std::unique_ptr<ModeFlag> m_modeFlag;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<TonePlayer> m_tones; // opens the audio output on the first sound
    // One device command table for the process: jobs keep their order across a restart of the interface.
    std::unique_ptr<DeviceCommands> m_devices;
    std::unique_ptr<ApplicationRoot> m_root;
    bool m_exitConfirmed = false;
    bool m_firstFrameArmed = false;
};

} // namespace kassa
