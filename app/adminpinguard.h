#pragma once

// Slows down guessing at the administrator check: after five refused PINs in a row every further
// attempt waits, 30 s after the fifth and twice as long after each next one (at most 15 minutes),
// until a PIN is accepted. Kept in memory for the run of the program.

#include <QtGlobal>

namespace kassa {

class Clock;

class AdminPinGuard {
public:
    explicit AdminPinGuard(const Clock &clock)
        : m_clock(clock)
    {
    }

    static constexpr int kFreeFailures = 5;
    static constexpr qint64 kFirstDelayMs = 30'000;
    static constexpr qint64 kMaxDelayMs = 15 * 60'000;

    // Milliseconds until the next attempt may be checked; 0 when it may be now.
    [[nodiscard]] qint64 waitMs() const;
    void refused();
    void accepted();
    [[nodiscard]] int failures() const { return m_failures; }

private:
    const Clock &m_clock;
    int m_failures = 0;
    qint64 m_blockedUntil = 0;
};

} // namespace kassa
