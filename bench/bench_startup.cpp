// Process start to the first frame of the cashier login screen in demo mode, measured from outside:
// the benchmark notes CLOCK_MONOTONIC, starts the program and reads back the program's own
// CLOCK_MONOTONIC at the first frame that shows the login screen. Beside it, a plain Qt Quick window
// with a login form on the same stack (startup_reference), the floor any start on this machine pays.
// KASSA_BENCH_PROGRAM names another build of the till to measure (an older one, for before/after).

#include "app/catalogloader.h"
#include "core/settings/modeflag.h"
#include "sync/democatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

long long monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::string tillProgram()
{
    const char *other = std::getenv("KASSA_BENCH_PROGRAM");
    return other && *other ? std::string(other) : std::string(KASSA_PROGRAM);
}

// Seconds from spawning the program to its first login frame; negative when it never showed one.
double runOnce(const QString &dataDir, std::string program = tillProgram())
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    env.emplace_back("QT_QUICK_BACKEND=software");
    env.emplace_back("KASSA_REPORT_FIRST_FRAME=login");
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string dir = dataDir.toStdString();
    std::string demo = "--demo", dataDirFlag = "--data-dir";
    char *argv[] = { program.data(), demo.data(), dataDirFlag.data(), dir.data(), nullptr };

    const long long start = monotonicNs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long long frame = 0;
    if (std::sscanf(text.c_str(), "first-frame login %lld", &frame) != 1)
        return -1;
    return static_cast<double>(frame - start) / 1e9;
}

// The catalog a till that has sold before keeps beside its store: the demo catalog, as the refresh
// caches it.
bool cacheDemoCatalog(const QString &dataDir)
{
    QJsonObject catalog = kassa::mapDemoCatalog(kassa::embeddedDemoCatalog());
    catalog.insert(QStringLiteral("at"), QStringLiteral("2026-01-01T09:00:00.000Z"));
    QFile file(kassa::catalogCachePath(QDir(dataDir).filePath(kassa::ModeFlag::databaseFor(true))));
    const QByteArray text = QJsonDocument(catalog).toJson(QJsonDocument::Compact);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Runs the program as many times as the state asks; the median and the fastest start beside the mean
// (the machine is shared, and a slow outlier says more about it than about the program).
void measure(benchmark::State &state, const std::function<double()> &start)
{
    std::vector<double> times;
    for (auto _ : state) {
        const double seconds = start();
        if (seconds < 0) {
            state.SkipWithError("the program showed no login frame");
            return;
        }
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1e3;
    state.counters["min_ms"] = times.front() * 1e3;
}

// The very first start: the demo database, link and opening count are made on the way.
void BM_FirstDemoStartToLoginFrame(benchmark::State &state)
{
    measure(state, [] {
        QTemporaryDir dir;
        return runOnce(dir.path());
    });
}
BENCHMARK(BM_FirstDemoStartToLoginFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Every later start of the same till, which has the demo catalog cached from selling before.
void BM_DemoStartToLoginFrame(benchmark::State &state)
{
    QTemporaryDir dir;
    if (runOnce(dir.path()) < 0 || !cacheDemoCatalog(dir.path())) {
        state.SkipWithError("the till could not be prepared");
        return;
    }
    measure(state, [&dir] { return runOnce(dir.path()); });
}
BENCHMARK(BM_DemoStartToLoginFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The plain window: no store, no catalog, no till.
void BM_PlainQuickWindowToFirstFrame(benchmark::State &state)
{
    QTemporaryDir dir;
    measure(state, [&dir] { return runOnce(dir.path(), REFERENCE_PROGRAM); });
}
BENCHMARK(BM_PlainQuickWindowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the Qt SQL driver of the seeding wants one
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
