/*
 * Sends frames to the display one at a time without blocking the caller. show() puts a frame in
 * m_pending and starts run(), which empties that slot until nothing waits and hands the frames to
 * writeDisplay. m_lastKey holds the key of the last frame written; while it is empty, the next
 * write begins with the init sequence.
 */
#include "display/displayqueue.h"

#include "core/time/sleep.h"
#include "display/displaylog.h"
#include "display/displayprotocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <qcoro/qcorofuture.h>

namespace kassa {

// Settings and frame are taken by value because the coroutine can outlive the call that starts it;
// clock is a reference and must live until the coroutine ends.
QCoro::Task<std::optional<QString>> writeDisplay(
    SerialWrite write, Clock &clock, DisplaySettings settings, DisplayFrame frame, bool init)
{
    if (settings.port.trimmed().isEmpty())
        co_return QString::fromUtf8(kNoDisplayPort);
    const QString port = normaliseDisplayPort(settings.port);
    if (const QByteArray initBytes = displayInitSequence(settings.protocol); init && !initBytes.isEmpty()) {
        QFuture<std::optional<QString>> initJob = write(port, settings.baud, initBytes);
        const std::optional<QString> error = co_await initJob;
        if (error)
            co_return error;
        QCoro::Task<void> pause = sleepFor(clock, kDisplayInitPauseMs);
        co_await std::move(pause);
    }
    QFuture<std::optional<QString>> job = write(port, settings.baud, displayUpdateSequence(settings, frame));
    co_return co_await job;
}

DisplayQueue::DisplayQueue(Clock &clock, SerialWrite write, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_write(std::move(write))
{
}

DisplayQueue::~DisplayQueue() = default;

QString DisplayQueue::keyOf(const DisplaySettings &settings, const DisplayFrame &frame)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray { settings.toJson(), frame.toJson() }).toJson(QJsonDocument::Compact));
}

void DisplayQueue::show(const DisplaySettings &settings, const DisplayFrame &frame)
{
    if (!settings.enabled || settings.isScreen() || settings.port.trimmed().isEmpty())
        return;
    QString key = keyOf(settings, frame);
    // While a write is in flight even the last shown frame must be queued: with A shown and B
    // being sent, dropping a new A would leave B on the display.
    if (key == m_lastKey && !m_running)
        return;
    m_pending = Pending { settings, frame, std::move(key) };
    if (!m_running)
        run();
}

QCoro::Task<void> DisplayQueue::run()
{
    // The queue may be destroyed during the wait below, after which no member may be touched.
    QPointer<DisplayQueue> self(this);
    m_running = true;
    while (m_pending) {
        Pending next = std::move(*m_pending);
        m_pending.reset();
        if (next.key == m_lastKey)
            continue;
        QCoro::Task<std::optional<QString>> writing
            = writeDisplay(m_write, m_clock, next.settings, next.frame, m_lastKey.isEmpty());
        const std::optional<QString> error = co_await std::move(writing);
        if (!self)
            co_return;
        if (error) {
            qCWarning(lcDisplay) << "[vfd]" << *error;
            // Also lets the same frame be sent again, which an unchanged key would prevent.
            m_lastKey.clear();
            Q_EMIT writeFailed(*error);
        } else {
            m_lastKey = next.key;
            Q_EMIT frameShown(next.frame);
        }
    }
    // Cleared before idle() so that a slot calling show() can start a new run.
    m_running = false;
    Q_EMIT idle();
}

} // namespace kassa
