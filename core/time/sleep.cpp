/*
 * Lets a coroutine wait on a Clock by turning a one-shot timer into a signal that can be awaited.
 */
#include "core/time/sleep.h"

#include <QObject>
#include <memory>
#include <qcoro/qcorosignal.h>

namespace kassa {

namespace {
class Alarm : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void rang();
};
} // namespace

QCoro::Task<void> sleepFor(Clock &clock, qint64 ms)
{
    Alarm alarm;
    // The handle must live across the await, or the timer would stop; declared after alarm, it is
    // destroyed before it.
    auto timer = clock.start(ms, false, [&alarm] { Q_EMIT alarm.rang(); });
    co_await qCoro(&alarm, &Alarm::rang);
}

} // namespace kassa

#include "sleep.moc"
