#pragma once

// What the crash driver's parts share: its announcements on stdout, its way of failing, and waiting on
// the event loop for a condition.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace kassa::crash {

inline void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

[[noreturn]] inline void fail(const QString &why)
{
    say(QStringLiteral("failed ") + why);
    std::fflush(stderr);
    std::_Exit(1);
}

// Runs the event loop until ready() holds, looking every stepMs: the loop sleeps in between until
// something arrives, so a server's or terminal's answer is taken at once.
inline bool spin(const std::function<bool()> &ready, int ms, int stepMs = 2)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(stepMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

inline void waitFor(const std::function<bool()> &ready, const char *what, int ms = 15000, int stepMs = 2)
{
    if (!spin(ready, ms, stepMs))
        fail(QString::fromLatin1(what));
}

// The cashier walked away from an open outcome: the program runs on, doing nothing, until it is killed.
[[noreturn]] inline void idleUntilKilled(const QString &why)
{
    say(QStringLiteral("idle ") + why);
    for (;;)
        (void)spin([] { return false; }, 1000, 50);
}

} // namespace kassa::crash
