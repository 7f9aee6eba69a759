// The customer display queue: what one frame costs the event thread, and how many frames per second
// reach a pseudo-terminal at 9600 baud compared with what the line itself can carry.
//
// A pseudo-terminal takes bytes at any speed, so the writer is paced like a UART: after the real write
// to the pty it waits as long as the bytes take on the wire (10 bits per byte), which is what the drain
// of a real adapter does. frames/s ÷ line frames/s then shows the time the queue leaves the line idle.
#include "app/serialcommands.h"
#include "core/time/clock.h"
#include "display/displayprotocol.h"
#include "display/displayqueue.h"
#include "display/serialservice.h"
#include "printing/devicecommands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

using namespace kassa;

namespace {

constexpr quint32 kBaud = 9600;

// The far end of the line: reads and throws away everything the till sends.
struct Sink {
    int master = -1;
    QString name;
    std::atomic<bool> stop { false };
    std::atomic<qint64> bytes { 0 };
    std::thread reader;

    Sink()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::grantpt(master);
        ::unlockpt(master);
        name = QString::fromLocal8Bit(::ptsname(master));
        reader = std::thread([this] {
            char buffer[4096];
            while (!stop) {
                pollfd pfd { master, POLLIN, 0 };
                if (::poll(&pfd, 1, 50) > 0) {
                    const ssize_t n = ::read(master, buffer, sizeof buffer);
                    if (n > 0)
                        bytes += n;
                }
            }
        });
    }
    ~Sink()
    {
        stop = true;
        reader.join();
        ::close(master);
    }
};

DisplaySettings settingsFor(const QString &port)
{
    DisplaySettings s;
    s.enabled = true;
    s.port = port;
    s.protocol = QStringLiteral("cd5220");
    return s;
}

DisplayFrame frameNo(int n)
{
    return { QStringLiteral("Молоко 3,2% 1л"), QStringLiteral("Итого %1").arg(n), static_cast<double>(n),
        QStringLiteral("price") };
}

// The init pause runs on the manual clock: move it along while waiting.
void waitIdle(DisplayQueue &queue, ManualClock &clock)
{
    while (queue.running()) {
        clock.advance(kDisplayInitPauseMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
}

// A new frame while the writer is busy: the key and the pending slot, nothing else.
void BM_ShowWhileWriting(benchmark::State &state)
{
    ManualClock clock;
    QPromise<std::optional<QString>> never;
    never.start();
    DisplayQueue queue(clock, [&never](const QString &, quint32, QByteArray) { return never.future(); });
    const DisplaySettings settings = settingsFor(QStringLiteral("/dev/null"));
    queue.show(settings, frameNo(-1));
    int n = 0;
    for (auto _ : state)
        queue.show(settings, frameNo(n++ & 1023));
    never.addResult(std::nullopt);
    never.finish();
    waitIdle(queue, clock);
}
BENCHMARK(BM_ShowWhileWriting);

// A new frame with the writer idle: the frame is encoded and handed to the device command table,
// whose worker writes it to a pty. Only the show() call is timed.
void BM_ShowStartsWrite(benchmark::State &state)
{
    Sink sink;
    ManualClock clock;
    DeviceCommands devices;
    addSerialCommands(devices, std::make_shared<SerialService>());
    DisplayQueue queue(clock, serialWriteVia(devices));
    const DisplaySettings settings = settingsFor(sink.name);
    queue.show(settings, frameNo(-1));
    waitIdle(queue, clock);
    int n = 0;
    for (auto _ : state) {
        queue.show(settings, frameNo(n++ & 1023));
        state.PauseTiming();
        waitIdle(queue, clock);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowStartsWrite);

// Frames offered as fast as the event loop turns, for five seconds, through the real command table
// and serial service to a pty, with the UART's drain time added on the worker.
void BM_FramesPerSecondAt9600(benchmark::State &state)
{
    Sink sink;
    ManualClock clock;
    auto serial = std::make_shared<SerialService>();
    const SerialWrite paced = [serial](const QString &port, quint32 baud, QByteArray data) {
        return QtConcurrent::run([serial, port, baud, data] {
            auto error = serial->write(port, baud, data);
            std::this_thread::sleep_for(std::chrono::microseconds(data.size() * 10LL * 1000000 / baud));
            return error;
        });
    };
    DisplayQueue queue(clock, paced);
    const DisplaySettings settings = settingsFor(sink.name);
    int shown = 0;
    QObject::connect(&queue, &DisplayQueue::frameShown, [&shown] { ++shown; });
    const qsizetype frameBytes = displayUpdateSequence(settings, frameNo(1000)).size();
    for (auto _ : state) {
        queue.show(settings, frameNo(0));
        waitIdle(queue, clock);
        shown = 0;
        QElapsedTimer timer;
        timer.start();
        int n = 1;
        while (timer.elapsed() < 5000) {
            queue.show(settings, frameNo(n++ % 900 + 100));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        const int counted = shown; // frames finished within the measured time
        waitIdle(queue, clock);
        const double fps = counted / seconds;
        const double lineFps = kBaud / (10.0 * static_cast<double>(frameBytes));
        state.counters["frames_per_s"] = fps;
        state.counters["line_frames_per_s"] = lineFps;
        state.counters["ratio_pct"] = 100.0 * fps / lineFps;
        state.counters["offered"] = n;
        state.counters["frame_bytes"] = static_cast<double>(frameBytes);
    }
}
BENCHMARK(BM_FramesPerSecondAt9600)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
