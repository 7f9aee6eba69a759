/*
 * Holds the current plan and frame, and emits frameChanged only when the frame's content differs.
 */
#include "display/displayfeed.h"

#include "core/time/clock.h"

namespace kassa {

DisplayFeed::DisplayFeed(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

// Defined here because destroying m_timer needs the full ClockTimer type, which the header only
// declares.
DisplayFeed::~DisplayFeed() = default;

void DisplayFeed::show(const DisplayPlan &plan)
{
    if (m_plan && *m_plan == plan)
        return;
    m_plan = plan;
    // Stops the old follow-up first, so it cannot replace the new plan's frame later.
    m_timer.reset();
    setFrame(plan.frame);
    if (plan.then) {
        m_timer = m_clock.start(plan.thenAfterMs, false, [this] {
            m_timer.reset();
            if (m_plan && m_plan->then)
                setFrame(*m_plan->then);
        });
    }
}

void DisplayFeed::setFrame(const DisplayFrame &frame)
{
    if (frame == m_frame)
        return;
    m_frame = frame;
    Q_EMIT frameChanged();
}

} // namespace kassa
