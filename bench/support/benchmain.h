#pragma once

// Entry point of the benchmarks that need a Qt application object (timers, event loops, widgets).

#include <QByteArray>
#include <QtGlobal>

#include <benchmark/benchmark.h>

namespace BenchSupport {

// Runs the registered benchmarks with the given command line; returns the exit code.
inline int runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Widgets are drawn offscreen unless a platform was chosen on purpose.
inline void preferOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace BenchSupport

#define CORVANE_BENCHMARK_MAIN(ApplicationType)                                                    \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        BenchSupport::preferOffscreen();                                                           \
        ApplicationType app(argc, argv);                                                           \
        return BenchSupport::runBenchmarks(argc, argv);                                            \
    }
