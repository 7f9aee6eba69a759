#include "sale/tones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace kassa {

namespace {

constexpr double kFloor = 0.001;

double wave(Waveform waveform, double phase) // phase in cycles, [0, 1)
{
    switch (waveform) {
    case Waveform::Sine:
        return std::sin(2 * std::numbers::pi * phase);
    case Waveform::Square:
        return phase < 0.5 ? 1.0 : -1.0;
    case Waveform::Triangle:
        return phase < 0.25 ? 4 * phase : phase < 0.75 ? 2 - 4 * phase : 4 * phase - 4;
    }
    return 0;
}

void append(QByteArray &out, double sample)
{
    const auto value = static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0, 1.0) * 32767));
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>((value >> 8) & 0xff));
}

} // namespace

ToneList toneListFor(Sound sound)
{
    switch (sound) {
    case Sound::Ok:
        return { { { 1800, 70 } }, Waveform::Sine, 0.12 };
    case Sound::NotFound:
        return { { { 330, 180 }, { 220, 260 } }, Waveform::Square, 0.18 };
    case Sound::Choose:
        return { { { 880, 90 }, { 660, 90 }, { 880, 90 }, { 660, 140 } }, Waveform::Triangle, 0.2 };
    }
    return {};
}

QByteArray synthesise(const ToneList &list, int sampleRate)
{
    QByteArray out;
    const int gap = sampleRate * kToneGapMs / 1000;
    for (std::size_t i = 0; i < list.tones.size(); ++i) {
        const Tone &tone = list.tones[i];
        const int samples = sampleRate * tone.ms / 1000;
        const double decay = std::log(kFloor / list.volume) / samples; // per sample, to 0.001 at the end
        for (int n = 0; n < samples; ++n) {
            const double phase = std::fmod(tone.hz * n / sampleRate, 1.0);
            append(out, list.volume * std::exp(decay * n) * wave(list.waveform, phase));
        }
        if (i + 1 < list.tones.size())
            out.append(QByteArray(gap * 2, '\0'));
    }
    return out;
}

} // namespace kassa
