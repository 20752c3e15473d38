// Start-up cost of finding the data-exchange plugins: DataExchangeManager::initialize over a
// folder of 20 plugin libraries and 200 files that are no libraries, reported per file. Each
// library is loaded, probed for both directions and unloaded again. Uses the test plugins of
// build/tests/fakeplugins (built with the tests).

#include "exchange/dataexchangemanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>

#include "benchmain.h"
#include <benchmark/benchmark.h>

namespace {

constexpr int Libraries = 20;
constexpr int OtherFiles = 200;

// Copies of the built test plugins under names of their own; empty when they are not built.
QString fillFolder(const QString& folder)
{
    const QDir built(QStringLiteral(CORVANE_BUILD_DIR "/tests/fakeplugins"));
    QStringList plugins;
    for (const char* name :
         {"exportonly", "importonly", "sameuuid1", "sameuuid2", "exportformat"}) {
        const QStringList found =
            built.entryList({QStringLiteral("*%1.*").arg(QLatin1String(name))}, QDir::Files);
        for (const QString& file : found) {
            if (QLibrary::isLibrary(file))
                plugins.append(built.filePath(file));
        }
    }
    if (plugins.isEmpty())
        return QString();
    for (int i = 0; i < Libraries; ++i) {
        const QString target = QStringLiteral("%1/libexchange%2.so").arg(folder).arg(i);
        if (!QFile::copy(plugins.at(i % plugins.size()), target))
            return QString();
    }
    for (int i = 0; i < OtherFiles; ++i) {
        QFile file(QStringLiteral("%1/notes%2.txt").arg(folder).arg(i));
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write("not a plugin\n");
    }
    return folder;
}

void BM_InitializePluginFolder(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = fillFolder(dir.path());
    if (folder.isEmpty()) {
        state.SkipWithError("the test plugins are not built (build with the tests)");
        return;
    }
    for (auto _ : state) {
        DataExchangeManager manager(folder, nullptr);
        benchmark::DoNotOptimize(manager.initialize());
        if (!manager.hasImportFormats())
            state.SkipWithError("no plugin was registered");
    }
    state.counters["perFile"] = benchmark::Counter(double(Libraries + OtherFiles),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_InitializePluginFolder)->Unit(benchmark::kMillisecond);

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)
