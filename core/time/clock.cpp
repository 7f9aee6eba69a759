/*
 * Implements two clocks behind one interface, one on system time and Qt timers, the other on a
 * number moved by its caller. Both return a handle that the caller must keep for as long as the
 * callback should run. ManualClock shares an entry between its list and the handle: the handle
 * only marks it dead, and advance removes it later.
 */
#include "core/time/clock.h"

#include "core/time/timestamps.h"

#include <QDateTime>
#include <QTimer>
#include <algorithm>

namespace kassa {

QString Clock::nowIso() const
{
    return isoFromMs(nowMs());
}

namespace {

class QtTimerHandle final : public ClockTimer {
public:
    QtTimerHandle(qint64 intervalMs, bool repeat, std::function<void()> callback)
        : m_timer(new QTimer)
    {
        m_timer->setInterval(static_cast<int>(intervalMs));
        m_timer->setSingleShot(!repeat);
        m_timer->setTimerType(Qt::CoarseTimer);
        QObject::connect(m_timer, &QTimer::timeout, std::move(callback));
        m_timer->start();
    }
    // A handle is often dropped from inside its own callback: the timer goes once the event loop
    // is back, not while it is still emitting.
    ~QtTimerHandle() override
    {
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
    }

private:
    // Has no parent, so the deleteLater in the destructor is what frees it.
    QTimer *m_timer;
};

} // namespace

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

std::unique_ptr<ClockTimer> SystemClock::start(qint64 intervalMs, bool repeat, std::function<void()> callback)
{
    return std::make_unique<QtTimerHandle>(intervalMs, repeat, std::move(callback));
}

struct ManualClock::Entry {
    qint64 due = 0;
    qint64 interval = 0;
    bool repeat = false;
    // Cleared when the handle is destroyed or a single-shot timer fires.
    bool alive = true;
    std::function<void()> callback;
};

class ManualClock::Handle final : public ClockTimer {
public:
    explicit Handle(std::shared_ptr<Entry> entry)
        : m_entry(std::move(entry))
    {
    }
    ~Handle() override { m_entry->alive = false; }

private:
    std::shared_ptr<Entry> m_entry;
};

ManualClock::ManualClock(qint64 startMs)
    : m_now(startMs)
{
}

ManualClock::~ManualClock() = default;

std::unique_ptr<ClockTimer> ManualClock::start(qint64 intervalMs, bool repeat, std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>();
    // At least 1 ms: with 0 a repeating timer would stay due at the same moment and advance would
    // never end.
    entry->due = m_now + std::max<qint64>(intervalMs, 1);
    entry->interval = std::max<qint64>(intervalMs, 1);
    entry->repeat = repeat;
    entry->callback = std::move(callback);
    m_entries.push_back(entry);
    return std::make_unique<Handle>(entry);
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_now + ms;
    for (;;) {
        std::erase_if(m_entries, [](const auto &e) { return !e->alive; });
        // Of equal due times min_element takes the first, so those timers fire in the order they
        // were started.
        auto next = std::min_element(
            m_entries.begin(), m_entries.end(), [](const auto &a, const auto &b) { return a->due < b->due; });
        if (next == m_entries.end() || (*next)->due > target)
            break;
        auto entry = *next; // keep alive while its callback may stop it
        // Set before the callback, so a timer started there counts from this due time and can
        // still fire within the same advance.
        m_now = entry->due;
        // The next due time builds on the last one, so periods do not drift: 16000 with an
        // interval of 15000 becomes 31000.
        if (entry->repeat)
            entry->due += entry->interval;
        else
            entry->alive = false;
        entry->callback();
    }
    m_now = target;
}

int ManualClock::activeTimers() const
{
    // Stopped entries stay listed until the next advance, so the list's size could be too high.
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(), [](const auto &e) { return e->alive; }));
}

} // namespace kassa
