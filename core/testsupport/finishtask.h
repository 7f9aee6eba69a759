#pragma once

// For tests: runs a coroutine to its end on the event loop and hands back its value; a call that
// never ends stops the test rather than hang it.

#include <QTest>
#include <optional>
#include <qcoro/qcorotask.h>

namespace kassa::test {

template <typename T> T finish(QCoro::Task<T> task, int timeoutMs = 10000)
{
    std::optional<T> result;
    [](QCoro::Task<T> t, std::optional<T> &out) -> QCoro::Task<void> { out = co_await std::move(t); }(
                                                    std::move(task), result);
    if (!QTest::qWaitFor([&] { return result.has_value(); }, timeoutMs))
        qFatal("the call did not finish");
    return *result;
}

} // namespace kassa::test
