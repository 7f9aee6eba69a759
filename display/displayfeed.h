#pragma once

// The customer display's current frame: takes each new plan and, for a numeric display after a sale
// with change, switches to the follow-up frame on the till's clock unless a new plan comes first.

#include "display/displayframe.h"

#include <QObject>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace kassa {

class Clock;
class ClockTimer;

class DisplayFeed : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap frame READ frameMap NOTIFY frameChanged)

public:
    explicit DisplayFeed(Clock &clock, QObject *parent = nullptr);
    ~DisplayFeed() override;

    // The same plan again changes nothing (a running follow-up timer keeps running).
    void show(const DisplayPlan &plan);
    [[nodiscard]] const DisplayFrame &frame() const { return m_frame; }
    [[nodiscard]] QVariantMap frameMap() const { return m_frame.toVariantMap(); }

Q_SIGNALS:
    void frameChanged();

private:
    void setFrame(const DisplayFrame &frame);

    Clock &m_clock;
    std::optional<DisplayPlan> m_plan;
    DisplayFrame m_frame;
    std::unique_ptr<ClockTimer> m_timer;
};

} // namespace kassa
