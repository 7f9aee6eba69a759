// Process start to the first frame of the cashier login screen in demo mode, measured from outside:
// the benchmark notes CLOCK_MONOTONIC, starts the program and reads back the program's own
// CLOCK_MONOTONIC at the first frame that shows the login screen. Beside it, a plain Qt Quick window
// with a login form on the same stack (startup_reference), the floor any start on this machine pays.
// KASSA_BENCH_PROGRAM names another build of the till to measure (an older one, for before/after).

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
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

// The very first start: the demo database, link and opening count are made on the way.
void BM_FirstDemoStartToLoginFrame(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const double seconds = runOnce(dir.path());
        if (seconds < 0) {
            state.SkipWithError("the program showed no login frame");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_FirstDemoStartToLoginFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Every later start of the same till.
void BM_DemoStartToLoginFrame(benchmark::State &state)
{
    QTemporaryDir dir;
    runOnce(dir.path());
    for (auto _ : state) {
        const double seconds = runOnce(dir.path());
        if (seconds < 0) {
            state.SkipWithError("the program showed no login frame");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_DemoStartToLoginFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The plain window: no store, no catalog, no till.
void BM_PlainQuickWindowToFirstFrame(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        const double seconds = runOnce(dir.path(), REFERENCE_PROGRAM);
        if (seconds < 0) {
            state.SkipWithError("the reference showed no frame");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_PlainQuickWindowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
