/*
 * Turns the count of consecutive refusals into a deadline on the clock, which waitMs compares with
 * the present.
 */
#include "app/adminpinguard.h"

#include "core/time/clock.h"

#include <algorithm>

namespace kassa {

qint64 AdminPinGuard::waitMs() const
{
    return std::max<qint64>(0, m_blockedUntil - m_clock.nowMs());
}

void AdminPinGuard::refused()
{
    ++m_failures;
    if (m_failures < kFreeFailures)
        return;
    // The eighth refusal gives 3 doublings, 240 s; the tenth gives 960 s, cut to 900 s.
    const int doublings = std::min(m_failures - kFreeFailures, 10);
    const qint64 delay = std::min(kFirstDelayMs << doublings, kMaxDelayMs);
    m_blockedUntil = m_clock.nowMs() + delay;
}

void AdminPinGuard::accepted()
{
    m_failures = 0;
    m_blockedUntil = 0;
}

} // namespace kassa
