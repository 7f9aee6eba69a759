#pragma once

// The till's notion of "now" and of timers. Everything time-dependent takes a Clock, so tests run
// 15-second sync periods and 30-day retention in milliseconds with ManualClock.

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace kassa {

// Stops its timer when destroyed.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch, UTC.
    [[nodiscard]] virtual qint64 nowMs() const = 0;
    // Calls callback every intervalMs (or once when !repeat) on the event thread until the handle dies.
    [[nodiscard]] virtual std::unique_ptr<ClockTimer> start(
        qint64 intervalMs, bool repeat, std::function<void()> callback)
        = 0;

    [[nodiscard]] QString nowIso() const;
};

class SystemClock final : public Clock {
public:
    [[nodiscard]] qint64 nowMs() const override;
    [[nodiscard]] std::unique_ptr<ClockTimer> start(
        qint64 intervalMs, bool repeat, std::function<void()> callback) override;
};

// A clock that moves only when told; timers fire inside advance() in time order.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 1'797'000'000'000);
    ~ManualClock() override;

    [[nodiscard]] qint64 nowMs() const override { return m_now; }
    [[nodiscard]] std::unique_ptr<ClockTimer> start(
        qint64 intervalMs, bool repeat, std::function<void()> callback) override;
    void setNow(qint64 ms) { m_now = ms; }
    void advance(qint64 ms);
    [[nodiscard]] int activeTimers() const;

private:
    struct Entry;
    class Handle;
    qint64 m_now;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

} // namespace kassa
