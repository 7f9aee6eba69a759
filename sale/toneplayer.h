#pragma once

// Plays the sale screen's sounds on the default audio output. The output is opened on first use and
// resumed when the platform suspended it; without an audio device the till stays silent.

#include "sale/tones.h"

#include <QObject>
#include <memory>

class QAudioSink;
class QBuffer;

namespace kassa {

class TonePlayer : public QObject {
    Q_OBJECT
public:
    explicit TonePlayer(QObject *parent = nullptr);
    ~TonePlayer() override;

    void play(Sound sound);

private:
    bool open();

    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<QBuffer> m_buffer;
    QByteArray m_samples;
    int m_sampleRate = 0;
    bool m_unavailable = false;
};

} // namespace kassa
