// Throughput of the log file: 4 threads each log 50,000 Info entries through the file engine
// set up as at start, with three "Filter_" patterns besides the fixed one.
#include "core/logsetup.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <qxtlogger.h>

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>
#include "benchmain.h"

namespace {

constexpr int threadCount = 4;
constexpr int entriesPerThread = 50000;

void BM_FileLoggingFourThreads(benchmark::State& state)
{
    QTemporaryDir dir;
    // Patterns as a site would configure them: none of them matches the entries below, so every
    // part is tried against all four.
    const QStringList filters{QStringLiteral("^\\[Lon\\w*\\]"), QStringLiteral("heartbeat"),
                              QStringLiteral("Socket state \\d+"),
                              QStringLiteral("qrc:/Qml/Phase.qml")};
    LogSetup::setupFileLogging(dir.path(), filters, false, 124);

    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([t] {
                const QString tag = QStringLiteral("[Worker%1]:").arg(t);
                for (int i = 0; i < entriesPerThread; ++i)
                    qxtLog->info(tag, QStringLiteral("Measurement value stored"),
                                 QStringLiteral("channel %1").arg(i % 16));
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    state.SetItemsProcessed(state.iterations() * threadCount * entriesPerThread);

    for (const QString& name : qxtLog->allEngines())
        qxtLog->removeLoggerEngine(name);
    qInstallMessageHandler(nullptr);
}
BENCHMARK(BM_FileLoggingFourThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)
