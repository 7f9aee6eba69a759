#include "sale/toneplayer.h"

#include "core/log/log.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <algorithm>

namespace kassa {

TonePlayer::TonePlayer(QObject *parent)
    : QObject(parent)
{
}

TonePlayer::~TonePlayer()
{
    if (m_sink)
        m_sink->stop();
}

bool TonePlayer::open()
{
    if (m_sink)
        return true;
    if (m_unavailable)
        return false;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    QAudioFormat format;
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    format.setSampleRate(device.isNull() ? 0 : std::clamp(device.preferredFormat().sampleRate(), 8000, 96000));
    if (device.isNull() || !device.isFormatSupported(format)) {
        m_unavailable = true; // asked once per run: a till without speakers is normal
        qCInfo(lcRoot) << "no audio output: the sale screen stays silent";
        return false;
    }
    m_sampleRate = format.sampleRate();
    m_sink = std::make_unique<QAudioSink>(device, format);
    return true;
}

void TonePlayer::play(Sound sound)
{
    if (!open())
        return;
    if (m_sink->state() == QAudio::SuspendedState)
        m_sink->resume();
    m_sink->stop();
    // A new sound cuts the previous one short: the newest scan is the one the cashier listens for.
    m_samples = synthesise(toneListFor(sound), m_sampleRate);
    m_buffer = std::make_unique<QBuffer>(&m_samples);
    m_buffer->open(QIODevice::ReadOnly);
    m_sink->start(m_buffer.get());
}

} // namespace kassa
