#pragma once

// The main of a benchmark that runs the whole till: offscreen with the software renderer, its heap
// set up as the program's main sets it, the interface's resources loaded.

#include "host/host.h"
#include "ui/interface.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace kassa::bench {

inline int runTillBenchmarks(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    Host::keepTheHeapSmall();
    QGuiApplication app(argc, argv);
    initInterface();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace kassa::bench
