#pragma once

// Frames on their way to the customer display. The sale screen may change its frame many times a
// second (a scanner is fast); the port takes tens of milliseconds per frame at 9600 baud. So one
// writer at a time sends frames, a frame arriving meanwhile waits in a single slot where a newer one
// replaces it, a frame equal to the one shown is not sent again, and the first frame after start-up
// or after a failure is preceded by the display's init sequence. Errors go to the log only: the
// cashier never waits for or hears about the display.

#include "display/displaysettings.h"
#include "display/poleframe.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace kassa {

class Clock;

// Writes bytes to a serial port off the event thread: nullopt when written, else the error text.
using SerialWrite = std::function<QFuture<std::optional<QString>>(const QString &port, quint32 baud, QByteArray data)>;

inline constexpr auto kNoDisplayPort = "Порт табло не выбран";
// The pause after the init sequence, which some displays need to reset.
inline constexpr qint64 kDisplayInitPauseMs = 600;

// One frame to the display: the init sequence and its pause first when asked, then the update.
// nullopt when written, else the message.
[[nodiscard]] QCoro::Task<std::optional<QString>> writeDisplay(
    SerialWrite write, Clock &clock, DisplaySettings settings, DisplayFrame frame, bool init);

class DisplayQueue : public QObject {
    Q_OBJECT

public:
    DisplayQueue(Clock &clock, SerialWrite write, QObject *parent = nullptr);
    ~DisplayQueue() override;

    // Returns at once and never fails. Ignored while the display is off or has no port.
    void show(const DisplaySettings &settings, const DisplayFrame &frame);

    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] QString lastShownKey() const { return m_lastKey; }
    // The frame's identity together with the settings it is shown with.
    [[nodiscard]] static QString keyOf(const DisplaySettings &settings, const DisplayFrame &frame);

Q_SIGNALS:
    void frameShown(const kassa::DisplayFrame &frame);
    void writeFailed(const QString &error);
    // The writer has nothing left to send.
    void idle();

private:
    struct Pending {
        DisplaySettings settings;
        DisplayFrame frame;
        QString key;
    };
    QCoro::Task<void> run();

    Clock &m_clock;
    SerialWrite m_write;
    QString m_lastKey;
    std::optional<Pending> m_pending;
    bool m_running = false;
};

} // namespace kassa
