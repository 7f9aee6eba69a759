#pragma once

// Waiting inside a coroutine on the till's clock, so tests move time instead of sleeping.

#include "core/time/clock.h"

#include <qcoro/qcorotask.h>

namespace kassa {

QCoro::Task<void> sleepFor(Clock &clock, qint64 ms);

} // namespace kassa
