#pragma once

// What the crash driver's parts share: its announcements on stdout, its way of failing, and waiting on
// the event loop for a condition.

#include "core/testsupport/eventloop.h"

#include <QCoreApplication>
#include <QString>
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

using test::spinUntil;

inline void waitFor(const std::function<bool()> &ready, const char *what, int ms = 15000, int stepMs = 2)
{
    if (!spinUntil(ready, ms, stepMs))
        fail(QString::fromLatin1(what));
}

// The coroutine's value; the driver fails when it does not end.
template <typename T> T finish(QCoro::Task<T> task, const char *what)
{
    std::optional<T> result = test::finishWithin(std::move(task), 15000);
    if (!result)
        fail(QString::fromLatin1(what));
    return std::move(*result);
}

// The cashier walked away from an open outcome: the program runs on, doing nothing, until it is killed.
[[noreturn]] inline void idleUntilKilled(const QString &why)
{
    say(QStringLiteral("idle ") + why);
    for (;;)
        (void)spinUntil([] { return false; }, 1000, 50);
}

} // namespace kassa::crash
