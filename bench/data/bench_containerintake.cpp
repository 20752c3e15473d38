// Chunk intake through a data container with the default controller: append jobs per second and
// the latency from appendChannelData until the chunk is in its channel, including the release
// of loaded data after every tenth chunk.
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "data/channelinfo.h"
#include "data/channels/abstractchannel.h"
#include "data/datacontainer.h"
#include "data/jobs/channelchangeset.h"
#include "devices/interface/channeldata.h"
#include "processing/processors/processingservice.h"

#include <QCoreApplication>
#include <QMutex>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr int ChannelSemantic = 3;
constexpr double SampleRate = 1000.0;

double percentileMicros(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    const size_t index =
        std::min(values.size() - 1, static_cast<size_t>(fraction * double(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index),
                     values.end());
    return values[index];
}

// One burst of deliveries (backlog = true), or one delivery at a time on an idle worker.
void runIntake(benchmark::State& state, bool backlog)
{
    const int samples = static_cast<int>(state.range(0));
    const int deliveries = backlog ? std::max(200, 2000000 / samples) : 200;
    BackgroundWorker* worker = CoreContext::instance()->backgroundWorker();
    ProcessingService* processing = CoreContext::instance()->processingService();
    const double chunkLength = samples / SampleRate;

    std::vector<double> latencies;
    double jobsPerSecond = 0.0;
    for (auto _ : state) {
        DataContainer container(nullptr, nullptr);
        ChannelInfo info;
        info.id = 1;
        info.name = QStringLiteral("Raw");
        info.type = 2;
        info.semantic = ChannelSemantic;
        info.sampleRate = SampleRate;
        const ChannelKey key = container.addChannel(info, ManagedDeviceUuid())->key();
        worker->waitForIdle(60000);

        // Every chunk has its own begin, so the processor, called once the chunk is in its
        // channel, finds the delivery it belongs to.
        std::vector<SteadyClock::time_point> added(static_cast<size_t>(deliveries));
        std::vector<SteadyClock::time_point> stored(static_cast<size_t>(deliveries));
        processing->setTestProcessor(
            ChannelSemantic,
            [&stored, chunkLength](auto&&, const Timespan& span, auto&&, auto&&, int) {
                const auto index = static_cast<size_t>(span.begin() / chunkLength + 0.5);
                if (index < stored.size())
                    stored[index] = SteadyClock::now();
                return ChannelChangeSet();
            });

        std::vector<ChannelData> data(static_cast<size_t>(deliveries));
        for (int i = 0; i < deliveries; ++i) {
            data[size_t(i)].time = i * chunkLength;
            data[size_t(i)].data = makeSharedByteArray(QByteArray(samples * 4, 1));
        }

        const auto begin = SteadyClock::now();
        for (int i = 0; i < deliveries; ++i) {
            added[size_t(i)] = SteadyClock::now();
            if (!container.appendChannelData(key, data[size_t(i)]))
                state.SkipWithError("delivery refused");
            if (!backlog)
                worker->waitForIdle(60000);
        }
        if (!worker->waitForIdle(600000))
            state.SkipWithError("worker did not become idle");
        const double seconds = std::chrono::duration<double>(SteadyClock::now() - begin).count();
        state.SetIterationTime(seconds);
        jobsPerSecond = deliveries / seconds;
        processing->setTestProcessor(ChannelSemantic, {});

        latencies.clear();
        for (size_t i = 0; i < added.size(); ++i)
            latencies.push_back(
                std::chrono::duration<double, std::micro>(stored[i] - added[i]).count());
    }
    state.counters["append_jobs_per_s"] = jobsPerSecond;
    state.counters["latency_p50_us"] = percentileMicros(latencies, 0.50);
    state.counters["latency_p99_us"] = percentileMicros(latencies, 0.99);
    state.counters["deliveries"] = deliveries;
}

void BM_AppendBurst(benchmark::State& state)
{
    runIntake(state, true);
}
BENCHMARK(BM_AppendBurst)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The latency without a backlog in front of the chunk.
void BM_AppendIdle(benchmark::State& state)
{
    runIntake(state, false);
}
BENCHMARK(BM_AppendIdle)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CoreContext::registerMetaTypes();
    CoreContext::instance()->backgroundWorker()->start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CoreContext::instance()->backgroundWorker()->stop();
    return 0;
}
