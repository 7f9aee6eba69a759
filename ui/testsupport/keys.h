#pragma once

// For interface tests: physical keys with the time stamps the test chooses. The keypad's scanner
// guard reads a key's own time stamp, so keys sent by QTest (stamped with the real time at which the
// test happens to run) could fall within 35 ms of each other on a busy machine and be swallowed as a
// scanner's burst. A KeyTyper stamps every key a fixed step after the one before.

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

namespace kassa {

class KeyTyper {
public:
    // step: milliseconds between two keys; the default is a person typing, well outside a burst.
    explicit KeyTyper(QWindow *window, ulong stepMs = 300)
        : m_window(window)
        , m_stepMs(stepMs)
    {
    }

    // One press and release, stamped step after the previous key.
    void key(int qtKey, const QString &text = {}) { keyAt(m_time += m_stepMs, qtKey, text); }
    // One press and release at a chosen time (a scanner's burst); later keys follow from there.
    void keyAt(ulong timestamp, int qtKey, const QString &text = {})
    {
        m_time = timestamp;
        for (const QEvent::Type type : { QEvent::KeyPress, QEvent::KeyRelease }) {
            QKeyEvent event(type, qtKey, Qt::NoModifier, text);
            event.setTimestamp(timestamp);
            QGuiApplication::sendEvent(m_window, &event);
        }
    }

private:
    QWindow *m_window;
    ulong m_stepMs;
    ulong m_time = 1'000'000;
};

} // namespace kassa
