#pragma once

// Frames of a Qt Quick window for the benchmarks that time a change to the pixels that show it.

#include <QEventLoop>
#include <QObject>
#include <QQuickWindow>
#include <QTimer>

namespace kassa::bench {

// Asks for a frame and waits until it is swapped (a second at most).
inline void waitFrame(QQuickWindow *window)
{
    QEventLoop loop;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    window->update();
    loop.exec();
}

} // namespace kassa::bench
