/*
 * Holds the edited copy of the customer display settings, and sends test frames to the device
 * without blocking the dialog. Setters change the copy and signal only real changes; vfd() merges
 * it back over the stored record. Port listing, test and detection run as coroutines that check
 * after each wait that the section still exists. Listing and detection also carry a generation
 * number, so raising the counter is how an outdated run is made to end.
 */
#include "app/displaysection.h"

#include "app/serialcommands.h"
#include "core/time/sleep.h"
#include "display/displayprotocol.h"
#include "display/displayqueue.h"
#include "printing/devicecommands.h"

#include <QPointer>
#include <qcoro/qcorofuture.h>

namespace kassa {

DisplaySection::DisplaySection(QObject *parent)
    : QObject(parent)
{
}

DisplaySection::~DisplaySection() = default;

// Takes no ownership of the devices or the clock; both must outlive any write started with them.
// Either may be null, and testing and detection then do nothing.
void DisplaySection::begin(const QJsonObject &vfd, DeviceCommands *devices, Clock *clock)
{
    stopDetecting();
    m_stored = vfd;
    m_edited = DisplaySettings::fromJson(vfd);
    m_devices = devices;
    m_clock = clock;
    Q_EMIT editedChanged();
    Q_EMIT stateChanged();
}

QJsonObject DisplaySection::vfd() const
{
    QJsonObject record = m_stored;
    const QJsonObject edits = m_edited.toJson();
    // A width is written only if the stored record already had one, so saving does not add a width
    // that nobody set. Other edited keys are always laid over the record.
    for (auto it = edits.begin(); it != edits.end(); ++it)
        if (it.key() != QLatin1String("width") || record.contains(it.key()))
            record.insert(it.key(), it.value());
    return record;
}

void DisplaySection::setEnabled(bool enabled)
{
    if (enabled == m_edited.enabled)
        return;
    m_edited.enabled = enabled;
    Q_EMIT editedChanged();
}

void DisplaySection::setKind(const QString &kind)
{
    // Any value other than "screen" falls back to "pole".
    const QString value = kind == QLatin1String("screen") ? kind : QStringLiteral("pole");
    if (value == m_edited.kind)
        return;
    stopDetecting();
    m_edited.kind = value;
    // Both signals are needed, because canTest also depends on the kind.
    Q_EMIT editedChanged();
    Q_EMIT stateChanged();
}

void DisplaySection::setScreen(const QString &screen)
{
    if (screen == m_edited.screen)
        return;
    m_edited.screen = screen;
    Q_EMIT editedChanged();
}

// With COM3 listed, a chosen COM3 gives an empty field, while an unlisted COM7 is shown as typed.
QString DisplaySection::portText() const
{
    for (const PortInfo &listed : m_ports)
        if (listed.name == m_edited.port)
            return {};
    return m_edited.port;
}

void DisplaySection::setPortText(const QString &text)
{
    if (text == m_edited.port)
        return;
    m_edited.port = text;
    Q_EMIT editedChanged();
    Q_EMIT stateChanged();
}

void DisplaySection::choosePort(const QString &name)
{
    setPortText(name);
}

void DisplaySection::commitPortText()
{
    setPortText(normaliseDisplayPort(m_edited.port));
}

void DisplaySection::setBaud(int baud)
{
    // The sign is checked before the cast, which would turn -1 into a huge unsigned rate.
    if (baud <= 0 || static_cast<quint32>(baud) == m_edited.baud)
        return;
    m_edited.baud = static_cast<quint32>(baud);
    Q_EMIT editedChanged();
}

void DisplaySection::setProtocol(const QString &protocol)
{
    if (protocol == m_edited.protocol)
        return;
    m_edited.protocol = protocol;
    Q_EMIT editedChanged();
}

void DisplaySection::setCharset(const QString &charset)
{
    if (charset == m_edited.charset)
        return;
    m_edited.charset = charset;
    Q_EMIT editedChanged();
}

void DisplaySection::setUpper(bool upper)
{
    if (upper == m_edited.upper)
        return;
    m_edited.upper = upper;
    Q_EMIT editedChanged();
}

QVariantList DisplaySection::ports() const
{
    QVariantList list;
    for (const PortInfo &port : m_ports)
        list.append(
            QVariantMap { { QStringLiteral("name"), port.name }, { QStringLiteral("label"), describePort(port) } });
    return list;
}

namespace {
QVariantList choices(const QList<DisplayChoice> &list)
{
    QVariantList out;
    for (const DisplayChoice &choice : list)
        out.append(
            QVariantMap { { QStringLiteral("value"), choice.value }, { QStringLiteral("label"), choice.label } });
    return out;
}
} // namespace

QVariantList DisplaySection::protocols() const
{
    return choices(displayProtocols());
}

QVariantList DisplaySection::charsets() const
{
    return choices(displayCharsets());
}

QVariantList DisplaySection::bauds() const
{
    QVariantList out;
    for (const quint32 baud : displayBauds())
        out.append(QVariantMap {
            { QStringLiteral("value"), static_cast<int>(baud) }, { QStringLiteral("label"), QString::number(baud) } });
    return out;
}

// A test and a detection exclude each other here, so two frames are not started on the same port
// at once.
bool DisplaySection::canTest() const
{
    return !m_edited.isScreen() && !m_edited.port.trimmed().isEmpty() && !m_busy && !detecting();
}

// The order must stay the same between calls, since m_candidate is a position in this list and the
// list is rebuilt each time it is needed. The led command set gets a single entry; the others are
// paired with each character set.
QList<DisplaySection::Candidate> DisplaySection::candidates()
{
    QList<Candidate> list;
    for (const DisplayChoice &protocol : displayProtocols()) {
        if (protocol.value == QLatin1String("led")) {
            list.append({ protocol.value, QStringLiteral("cp866") });
            continue;
        }
        for (const DisplayChoice &charset : displayCharsets())
            list.append({ protocol.value, charset.value });
    }
    return list;
}

QString DisplaySection::candidateLine() const
{
    if (!detecting())
        return {};
    const QList<Candidate> all = candidates();
    // m_candidate counts from 1, so candidate 3 is element 2 and shows as "3/" and the total. The
    // check above keeps 0 from becoming index -1.
    const Candidate &c = all.at(m_candidate - 1);
    return QStringLiteral("%1/%2 · %3 · %4")
        .arg(m_candidate)
        .arg(all.size())
        .arg(displayProtocolLabel(c.protocol), c.charset);
}

void DisplaySection::setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT stateChanged();
}

void DisplaySection::failed(const QString &message)
{
    Q_EMIT toast(QStringLiteral("error"), QStringLiteral("vfdErr"), { { QStringLiteral("msg"), message } });
}

void DisplaySection::refreshPorts()
{
    // Only the newest request may fill the list; a slower, older answer is dropped when its number
    // no longer matches.
    const int generation = ++m_portsGeneration;
    if (!m_devices) {
        m_ports.clear();
        // Without devices the list is empty yet counts as loaded, so the dialog does not wait for
        // an answer that will not come.
        m_portsLoaded = true;
        Q_EMIT portsChanged();
        Q_EMIT editedChanged();
        return;
    }
    [](QPointer<DisplaySection> self, QFuture<std::variant<QList<PortInfo>, QString>> job,
        int generation) -> QCoro::Task<void> {
        const auto listed = co_await job;
        if (!self || generation != self->m_portsGeneration)
            co_return;
        self->m_portsLoaded = true;
        if (const auto *error = std::get_if<QString>(&listed)) {
            self->m_ports.clear();
            self->failed(*error);
        } else {
            self->m_ports = std::get<QList<PortInfo>>(listed);
        }
        Q_EMIT self->portsChanged();
        Q_EMIT self->editedChanged(); // the free field depends on the list
    }(this, listDisplayPorts(*m_devices), generation);
}

void DisplaySection::test()
{
    if (!canTest() || !m_devices || !m_clock)
        return;
    // Set before the write starts, so canTest is already false and a second press does nothing.
    // The settings are passed as a copy, so edits made during the write do not affect it.
    setBusy(true);
    [](QPointer<DisplaySection> self, SerialWrite write, Clock *clock, DisplaySettings settings) -> QCoro::Task<void> {
        const DisplayFrame frame { QString::fromUtf8(kTestLine1), QString::fromUtf8(kTestLine2), 12345.67,
            QStringLiteral("total") };
        QCoro::Task<std::optional<QString>> writing = writeDisplay(write, *clock, settings, frame, true);
        const std::optional<QString> error = co_await std::move(writing);
        if (!self)
            co_return;
        self->setBusy(false);
        if (error)
            self->failed(*error);
        else
            Q_EMIT self->toast(QStringLiteral("ok"), QStringLiteral("vfdSent"), {});
    }(this, serialWriteVia(*m_devices), m_clock, m_edited);
}

// Shows each candidate on the device for kCandidateMs after its write. Reaching the end without a
// choice stops the detection and leaves the edited settings unchanged.
void DisplaySection::detect()
{
    if (!canTest() || !m_devices || !m_clock)
        return;
    const int generation = ++m_detectGeneration;
    [](QPointer<DisplaySection> self, SerialWrite write, Clock *clock, DisplaySettings base,
        int generation) -> QCoro::Task<void> {
        const QList<Candidate> all = candidates();
        for (int n = 1; n <= all.size(); ++n) {
            // Checked before each candidate: a stop during the pause raises the generation, and
            // the old run must not show another one or touch m_candidate.
            if (!self || generation != self->m_detectGeneration)
                co_return;
            self->m_candidate = n;
            Q_EMIT self->stateChanged();
            // Only the command set and character set vary; port, speed and the rest stay as they
            // were when detection began.
            DisplaySettings settings = base;
            settings.protocol = all[n - 1].protocol;
            settings.charset = all[n - 1].charset;
            // The display shows the same number as the dialog's line, so the installer can match
            // the two: the third candidate starts with 3 and has 3 as its amount.
            const DisplayFrame frame { QStringLiteral("%1 %2 %3").arg(n).arg(settings.protocol, settings.charset),
                QString::fromUtf8(kTestLine2), static_cast<double>(n), QStringLiteral("total") };
            QCoro::Task<std::optional<QString>> writing = writeDisplay(write, *clock, settings, frame, true);
            const std::optional<QString> error = co_await std::move(writing);
            if (!self || generation != self->m_detectGeneration)
                co_return;
            // One failed write ends the whole run, rather than repeating the error for each
            // remaining candidate.
            if (error) {
                self->failed(*error);
                self->stopDetecting();
                co_return;
            }
            QCoro::Task<void> pause = sleepFor(*clock, kCandidateMs);
            co_await std::move(pause);
        }
        if (self && generation == self->m_detectGeneration)
            self->stopDetecting();
    }(this, serialWriteVia(*m_devices), m_clock, m_edited, generation);
}

void DisplaySection::takeCandidate()
{
    if (!detecting())
        return;
    // Copied before stopDetecting(), which sets m_candidate to 0 and would leave no valid position
    // to read.
    const Candidate c = candidates().at(m_candidate - 1);
    stopDetecting();
    setProtocol(c.protocol);
    setCharset(c.charset);
}

void DisplaySection::stopDetecting()
{
    // Raised even when nothing is shown, which is harmless. A write already under way is not
    // interrupted; its run ends at the next generation check.
    ++m_detectGeneration;
    if (m_candidate == 0)
        return;
    m_candidate = 0;
    Q_EMIT stateChanged();
}

} // namespace kassa
