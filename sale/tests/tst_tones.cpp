// The three sounds as samples: tone lengths with the 40 ms gaps, start volume, decay to 0.001 and pitch.

#include "sale/tones.h"

#include <QTest>
#include <cmath>
#include <cstdint>

using namespace kassa;

namespace {
constexpr int kRate = 48000;

double sampleAt(const QByteArray &pcm, int i)
{
    const auto lo = static_cast<std::uint8_t>(pcm[2 * i]);
    const auto hi = static_cast<std::uint8_t>(pcm[2 * i + 1]);
    return static_cast<std::int16_t>(lo | (hi << 8)) / 32767.0;
}

double peak(const QByteArray &pcm, int from, int count)
{
    double top = 0;
    for (int i = from; i < from + count; ++i)
        top = std::max(top, std::abs(sampleAt(pcm, i)));
    return top;
}
} // namespace

class TestTones : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void soundsHaveTheirShape_data()
    {
        QTest::addColumn<int>("sound");
        QTest::addColumn<int>("totalMs");
        QTest::addColumn<double>("volume");
        QTest::addColumn<double>("firstHz");
        QTest::newRow("ok") << int(Sound::Ok) << 70 << 0.12 << 1800.0;
        QTest::newRow("not found") << int(Sound::NotFound) << 180 + 40 + 260 << 0.18 << 330.0;
        QTest::newRow("choose") << int(Sound::Choose) << 90 + 40 + 90 + 40 + 90 + 40 + 140 << 0.2 << 880.0;
    }
    void soundsHaveTheirShape()
    {
        QFETCH(int, sound);
        QFETCH(int, totalMs);
        QFETCH(double, volume);
        QFETCH(double, firstHz);
        const ToneList list = toneListFor(Sound(sound));
        const QByteArray pcm = synthesise(list, kRate);
        QCOMPARE(pcm.size(), kRate * totalMs / 1000 * 2);

        const int first = kRate * list.tones.front().ms / 1000;
        const int period = int(kRate / firstHz) + 1;
        QVERIFY(std::abs(peak(pcm, 0, period) - volume) < 0.01); // starts at its volume
        QVERIFY(peak(pcm, first - period, period) < 0.0015); // and has died away to 0.001
        // Pitch: the sign changes twice per cycle over the first tone.
        int crossings = 0;
        for (int i = 1; i < first; ++i)
            crossings += (sampleAt(pcm, i - 1) < 0) != (sampleAt(pcm, i) < 0);
        const double hz = crossings / 2.0 / (first / double(kRate));
        QVERIFY2(std::abs(hz - firstHz) / firstHz < 0.03, qPrintable(QString::number(hz)));
        if (list.tones.size() > 1)
            QCOMPARE(peak(pcm, first, kRate * kToneGapMs / 1000), 0.0); // the gap is silent
    }
};

QTEST_GUILESS_MAIN(TestTones)
#include "tst_tones.moc"
