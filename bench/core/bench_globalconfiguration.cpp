// Cost of one typed getter of the configuration, from one thread and from several at once.
// Every getter reads the settings under one lock, so the figure shows how that lock scales.

#include "core/globalconfiguration.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<GlobalConfiguration> configuration;

void typedGetter(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(configuration->maxShotsWavor());
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(typedGetter)->Iterations(1000000)->Threads(1)->Threads(4)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    configuration = std::make_unique<GlobalConfiguration>(QStringList{
        QCoreApplication::applicationFilePath(), QStringLiteral("--data-dir"), folder.path()});
    configuration->setMaxShotsWavor(300);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    configuration.reset();
    return 0;
}
