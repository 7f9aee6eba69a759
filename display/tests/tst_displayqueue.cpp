/*
 * Drives DisplayQueue through show() and checks which bytes reach the port, in what order, and
 * when nothing is sent. One test writes through SerialService into a pseudo-terminal; the others
 * use SlowPort, which records each write and leaves it unfinished until the test calls finish().
 * The queue learns of a finished write from the event loop and times the init pause on the till's
 * clock, so a test calls settle() to move both before it compares what was recorded.
 */
#include "core/time/clock.h"
#include "display/displayprotocol.h"
#include "display/displayqueue.h"
#include "display/serialservice.h"
#include "display/tests/ptypair.h"

#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

using namespace kassa;
using kassa::test::PtyPair;

namespace {

DisplaySettings settingsFor(const QString &port, const QString &protocol = QStringLiteral("cd5220"))
{
    DisplaySettings s;
    s.enabled = true;
    s.port = port;
    s.protocol = protocol;
    return s;
}

// Tests tell frames apart by the first line alone; the second line and the lamp are fixed, and the
// amount is 0 unless given.
DisplayFrame frame(const QString &l1, double amount = 0)
{
    return { l1, QStringLiteral("Итого"), amount, QStringLiteral("price") };
}

// A port that answers only when the test says so: each write waits as long as a slow display would.
struct SlowPort {
    struct Write {
        QString port;
        QByteArray data;
        // QPromise can be moved but not copied; the shared pointer makes Write copyable for the
        // QList and keeps the promise alive until the test finishes it.
        std::shared_ptr<QPromise<std::optional<QString>>> promise;
    };
    QList<Write> writes;

    // The returned function keeps a pointer to this SlowPort, so the port must outlive the queue
    // that holds the writer. The tests declare the port before the queue for that reason.
    SerialWrite writer()
    {
        return [this](const QString &port, quint32, QByteArray data) {
            auto promise = std::make_shared<QPromise<std::optional<QString>>>();
            promise->start();
            writes.append({ port, data, promise });
            return promise->future();
        };
    }
    // Finishes the oldest unfinished write.
    void finish(std::optional<QString> error = std::nullopt)
    {
        // Writes are kept after they finish, so tests can index them by order of sending; the
        // oldest unfinished one is the first not yet marked finished.
        for (Write &w : writes) {
            if (w.promise->future().isFinished())
                continue;
            // The result has to be added before finish(), because a finished promise takes no more
            // results. An empty optional means success, a text is the error.
            w.promise->addResult(error);
            w.promise->finish();
            return;
        }
        // QFAIL marks the test as failed but returns only from this helper; the calling test goes
        // on.
        QFAIL("no write is waiting");
    }
    [[nodiscard]] int waiting() const
    {
        int n = 0;
        for (const Write &w : writes)
            n += w.promise->future().isFinished() ? 0 : 1;
        return n;
    }
};

// Lets the event loop deliver finished futures, moving the till's clock for the init pause.
bool settle(ManualClock &clock, const std::function<bool()> &done, int rounds = 200)
{
    // The condition is checked before each round, so a condition that already holds moves neither
    // the event loop nor the clock. At the default 200 rounds the clock moves at most 200 * 100 =
    // 20000.
    for (int i = 0; i < rounds && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(2);
        clock.advance(100);
    }
    return done();
}

} // namespace

class TestDisplayQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void framesReachAPtyWithTheInitFirst()
    {
        PtyPair pty;
        SerialService serial([] { return std::variant<QList<PortInfo>, QString>(QList<PortInfo> {}); });
        ManualClock clock;
        DisplayQueue queue(clock, [&serial](const QString &port, quint32 baud, QByteArray data) {
            // The write runs on a pool thread, so the event loop stays free to deliver its future.
            // Port and data are copied into the task; the service is held by reference and must
            // live until the task ends.
            return QtConcurrent::run([&serial, port, baud, data] { return serial.write(port, baud, data); });
        });
        QSignalSpy shown(&queue, &DisplayQueue::frameShown);
        const DisplaySettings s = settingsFor(pty.slaveName());
        queue.show(s, frame("Молоко"));
        QVERIFY(settle(clock, [&] { return shown.size() == 1; }));
        // Two init bytes and a 49-byte update sequence make the 51 bytes expected here.
        QCOMPARE(pty.read(2 + 49, 2000), QByteArray("\x1B\x40") + displayUpdateSequence(s, frame("Молоко")));
        // The same frame again is not sent; a new one is, without the init.
        queue.show(s, frame("Молоко"));
        // Checked without settle(): show() itself must drop the repeated frame rather than start a
        // write and find out later.
        QVERIFY(!queue.running());
        queue.show(s, frame("Хлеб"));
        QVERIFY(settle(clock, [&] { return shown.size() == 2; }));
        QCOMPARE(pty.read(49, 2000), displayUpdateSequence(s, frame("Хлеб")));
        QCOMPARE(serial.openCount(), 1);
    }

    void onlyTheNewestWaitingFrameIsWritten()
    {
        SlowPort port;
        ManualClock clock;
        DisplayQueue queue(clock, port.writer());
        const DisplaySettings s = settingsFor("COM3", "aedex"); // no init sequence
        queue.show(s, frame("1"));
        // The first write has to start inside show(), before the event loop runs.
        QCOMPARE(port.waiting(), 1);
        queue.show(s, frame("2"));
        queue.show(s, frame("3"));
        queue.show(s, frame("4"));
        QCOMPARE(port.writes.size(), 1); // one writer, one write at a time
        port.finish();
        QVERIFY(settle(clock, [&] { return port.writes.size() == 2; }));
        // Frames 2 and 3 were each replaced while frame 1 was being written, so the second write
        // carries frame 4.
        QCOMPARE(port.writes[1].data, displayUpdateSequence(s, frame("4")));
        port.finish();
        QVERIFY(settle(clock, [&] { return !queue.running(); }));
        QCOMPARE(port.writes.size(), 2);
        // The frame being shown, offered again while it is written, is written once.
        queue.show(s, frame("5"));
        // Frame 4 waits behind frame 5, then frame 5 is offered again. As 5 is already being
        // written, the waiting 4 must be dropped, so the total is 3 writes and not 4 or 5.
        queue.show(s, frame("4"));
        queue.show(s, frame("5"));
        port.finish();
        QVERIFY(settle(clock, [&] { return !queue.running(); }));
        QCOMPARE(port.writes.size(), 3);
    }

    void failureIsLoggedAndTheNextFrameStartsWithTheInit()
    {
        SlowPort port;
        ManualClock clock;
        DisplayQueue queue(clock, port.writer());
        QSignalSpy failed(&queue, &DisplayQueue::writeFailed);
        // The port is typed in Cyrillic, in lower case and with a space; the queue must turn it
        // into COM3 before it calls the writer.
        const DisplaySettings s = settingsFor("ком 3", "epson");
        queue.show(s, frame("a"));
        QCOMPARE(port.writes.size(), 1);
        QCOMPARE(port.writes[0].port, QStringLiteral("COM3"));
        QCOMPARE(port.writes[0].data, QByteArray("\x1B\x40"));
        port.finish();
        // The pause after the init runs on the till's clock.
        QVERIFY(settle(clock, [&] { return port.writes.size() == 2; }));
        // Must be set before the write fails. QTest also fails the test if the expected warning
        // never comes, so this line checks the logging too.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[vfd\\].*Порт COM3: gone"));
        port.finish(QStringLiteral("Порт COM3: gone"));
        QVERIFY(settle(clock, [&] { return !queue.running(); }));
        QCOMPARE(failed.size(), 1);
        // An empty key means no frame counts as shown, which lets the same frame through the
        // repeat check below.
        QVERIFY(queue.lastShownKey().isEmpty());
        // No retry by itself; the same frame offered again is tried again, init first.
        QCOMPARE(port.writes.size(), 2);
        queue.show(s, frame("a"));
        QCOMPARE(port.writes.size(), 3);
        QCOMPARE(port.writes[2].data, QByteArray("\x1B\x40"));
        port.finish();
        QVERIFY(settle(clock, [&] { return port.writes.size() == 4; }));
        port.finish();
        QVERIFY(settle(clock, [&] { return !queue.running(); }));
        QVERIFY(!queue.lastShownKey().isEmpty());
    }

    void settingsChangeResendsTheFrame()
    {
        SlowPort port;
        ManualClock clock;
        DisplayQueue queue(clock, port.writer());
        DisplaySettings s = settingsFor("COM3", "aedex");
        queue.show(s, frame("a"));
        port.finish();
        QVERIFY(settle(clock, [&] { return !queue.running(); }));
        // The frame is unchanged, so only the new character set can make the queue send again.
        // With aedex there is no init, and writes[1] is the frame itself.
        s.charset = QStringLiteral("cp1251");
        queue.show(s, frame("a"));
        QCOMPARE(port.writes.size(), 2);
        QCOMPARE(port.writes[1].data, displayUpdateSequence(s, frame("a")));
        port.finish();
        QVERIFY(settle(clock, [&] { return !queue.running(); }));
    }

    void offOrWithoutPortNothingIsSent()
    {
        SlowPort port;
        ManualClock clock;
        DisplayQueue queue(clock, port.writer());
        DisplaySettings s = settingsFor("COM3");
        s.enabled = false;
        queue.show(s, frame("a"));
        s.enabled = true;
        // A name of spaces alone must count as no port, even with the display switched on.
        s.port = QStringLiteral("  ");
        queue.show(s, frame("a"));
        QCOMPARE(port.writes.size(), 0);
        QVERIFY(!queue.running());
    }

    void writeDisplayWithoutPortFails()
    {
        SlowPort port;
        ManualClock clock;
        // Starts with a text that is not the expected error, so the comparison below also proves
        // that the coroutine ran to its end.
        std::optional<QString> result = QStringLiteral("not yet");
        [&]() -> QCoro::Task<void> {
            QCoro::Task<std::optional<QString>> writing
                = writeDisplay(port.writer(), clock, settingsFor(QString()), frame("a"), true);
            // Without a port the task ends without waiting for anything, so the result is there as
            // soon as the lambda returns and no event loop is needed.
            result = co_await std::move(writing);
        }();
        QCOMPARE(result, std::optional<QString>(QStringLiteral("Порт табло не выбран")));
        QCOMPARE(port.writes.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDisplayQueue)
#include "tst_displayqueue.moc"
