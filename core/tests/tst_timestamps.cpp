/*
 * Pins the time stamp texts and the behaviour of ManualClock. Qt Test runs initTestCase before the
 * other cases, which fixes the zone, so the expected local times do not depend on the machine. The
 * clock cases start timers, move time with advance and look at what fired, without waiting.
 */
#include "core/time/clock.h"
#include "core/time/timestamps.h"

#include <QTest>
#include <ctime>

using namespace kassa;

class TestTimestamps : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A zone five hours east of UTC, with no daylight saving.
        qputenv("TZ", "UTC-5");
        // POSIX counts TZ offsets westward, hence the minus for an eastern zone; tzset makes the C
        // library read the new value.
        tzset();
    }

    void isoIsFixedWidthAndRoundTrips()
    {
        // The odd 123 ms make the round trip fail if milliseconds are dropped.
        const qint64 ms = 1'797'000'000'123;
        const QString iso = isoFromMs(ms);
        QCOMPARE(iso.size(), 24);
        QVERIFY(iso.endsWith("Z"));
        QCOMPARE(msFromIso(iso), ms);
        QCOMPARE(isoFromMs(0), QString("1970-01-01T00:00:00.000Z"));
        QCOMPARE(msFromIso("garbage"), -1);
    }

    void localDayOfAnEarlyMorningSale()
    {
        // 02:00 local time on 14 December is 21:00 UTC on the 13th.
        const QString iso = "2026-12-13T21:00:00.000Z";
        QCOMPARE(formatDateTime(iso), QString("14.12.2026, 02:00"));
        QCOMPARE(formatReceiptTime(iso), QString("14.12.2026 02:00"));
        QCOMPARE(dayKey(localDate(iso)), QString("2026-12-14"));
        QCOMPARE(formatShortDate(localDate(iso)), QString("14.12.2026"));
        QCOMPARE(formatDateTime("2026-12-14T04:05:00.000Z"), QString("14.12.2026, 09:05"));
    }

    void manualClockFiresTimersInOrder()
    {
        ManualClock clock(1000);
        QStringList fired;
        auto every15 = clock.start(15'000, true, [&] { fired << QString("sync@%1").arg(clock.nowMs()); });
        auto once = clock.start(20'000, false, [&] { fired << QString("once@%1").arg(clock.nowMs()); });
        // Time runs from 1000 to 32000: the repeating timer is due at 16000 and 31000, the single
        // one at 21000. A callback sees its due time, not the end of the advance.
        clock.advance(31'000);
        QCOMPARE(fired, QStringList({ "sync@16000", "once@21000", "sync@31000" }));
        QCOMPARE(clock.nowMs(), 32'000);
        every15.reset();
        clock.advance(60'000);
        QCOMPARE(fired.size(), 3);
        QCOMPARE(clock.activeTimers(), 0);
    }

    void timerStoppedByItsOwnCallback()
    {
        ManualClock clock;
        int calls = 0;
        std::unique_ptr<ClockTimer> timer;
        // Ten periods fit into the 100 ms, but the first call drops the handle, so the other nine
        // must not happen.
        timer = clock.start(10, true, [&] {
            ++calls;
            timer.reset();
        });
        clock.advance(100);
        QCOMPARE(calls, 1);
    }
};

QTEST_GUILESS_MAIN(TestTimestamps)
#include "tst_timestamps.moc"
