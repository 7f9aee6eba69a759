#pragma once

// For drivers and benchmarks that run the real program's event loop: waiting until a condition holds,
// and a coroutine run to its end, without QTest (whose qWaitFor sleeps between its turns, which a
// driver taking answers as they come or a benchmark measuring the loop cannot have).

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace kassa::test {

// Runs the event loop until ready() holds, looking every stepMs; in between the loop waits for what
// arrives, so an answer is taken at once. Whether ready() held within timeoutMs.
inline bool spinUntil(const std::function<bool()> &ready, int timeoutMs, int stepMs = 2)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(stepMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The coroutine's value once it ends on the event loop; none when it did not end within timeoutMs.
template <typename T> std::optional<T> finishWithin(QCoro::Task<T> task, int timeoutMs)
{
    std::optional<T> result;
    [](QCoro::Task<T> t, std::optional<T> &out) -> QCoro::Task<void> { out = co_await std::move(t); }(
                                                    std::move(task), result);
    if (!spinUntil([&] { return result.has_value(); }, timeoutMs))
        return std::nullopt;
    return result;
}

} // namespace kassa::test
