#pragma once

// The sale screen's three signals to the cashier, synthesised rather than recorded so that they are
// exactly the same on every till: a short high beep for a good scan, a low two-tone buzz for an
// unknown code and a warble when the cashier must choose.

#include <QByteArray>
#include <vector>

namespace kassa {

enum class Sound { Ok, NotFound, Choose };
enum class Waveform { Sine, Square, Triangle };

struct Tone {
    double hz = 0;
    int ms = 0;
};

struct ToneList {
    std::vector<Tone> tones;
    Waveform waveform = Waveform::Sine;
    double volume = 0; // at the start of each tone; it decays exponentially to 0.001
};

inline constexpr int kToneGapMs = 40;

[[nodiscard]] ToneList toneListFor(Sound sound);

// Mono signed 16-bit samples at the given rate: the tones one after the other with the gap between.
[[nodiscard]] QByteArray synthesise(const ToneList &list, int sampleRate);

} // namespace kassa
