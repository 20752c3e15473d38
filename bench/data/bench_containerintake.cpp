// Chunk intake through a data container with the default controller: append jobs per second and
// the latency from appendChannelData until the chunk is in its channel, including the release
// of loaded data after every tenth chunk.
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channelinfo.h"
#include "data/channels/abstractchannel.h"
#include "data/datacontainer.h"
#include "data/jobs/channelchangeset.h"
#include "data/jobs/measurementcontroller.h"
#include "db/datacontainerentity.h"
#include "devices/interface/channeldata.h"
#include "processing/processors/processingservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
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

// One hour of a measurement through the measurement controller, with the float channel files it
// makes: raw charge and voltage every 0.5 s (5,000 samples), raw PD every 0.05 s (500 samples),
// delivered as fast as the worker takes them. The figures are the cost per delivered chunk in
// the first and the last tenth of the hour, and the highest delivery rate the worker keeps up
// with (faster deliveries pile up until the worker's busy time-out is passed).
void BM_HourIntake(benchmark::State& state)
{
    BackgroundWorker* worker = CoreContext::instance()->backgroundWorker();
    const QString data = GlobalConfiguration::instance()->dataPath();
    const QString relative = QStringLiteral("T_intake/M_intake");
    constexpr int Steps = 72000; // 0.05 s each
    constexpr int Tenth = Steps / 10;
    const auto bytesOf = [](int samples) {
        return makeSharedByteArray(QByteArray(samples * 4, 1));
    };
    const ByteArrayPtr slow = bytesOf(5000);
    const ByteArrayPtr fast = bytesOf(500);
    std::vector<double> perChunk(10, 0.0);
    for (auto _ : state) {
        QDir(data + "/T_intake").removeRecursively();
        QDir().mkpath(data + "/" + relative);
        auto* entity = new Db::DataContainerEntity;
        entity->setPath(relative);
        entity->setSemantic(7);
        {
            DataContainer container(new MeasurementController, entity);
            const auto channel = [&](int id, int semantic, double rate) {
                ChannelInfo info;
                info.id = id;
                info.name = QStringLiteral("Raw %1").arg(id);
                info.type = 2;
                info.semantic = semantic;
                info.sampleRate = rate;
                return container.addChannel(info, ManagedDeviceUuid(QUuid::createUuid()))->key();
            };
            const ChannelKey charge = channel(2, 2, 10000.0);
            const ChannelKey voltage = channel(3, 3, 10000.0);
            const ChannelKey pd = channel(1, 1, 10000.0);
            worker->waitForIdle(60000);
            double total = 0.0;
            for (int tenth = 0; tenth < 10; ++tenth) {
                const auto begin = SteadyClock::now();
                int delivered = 0;
                for (int step = tenth * Tenth; step < (tenth + 1) * Tenth; ++step) {
                    ChannelData chunk;
                    chunk.time = step * 0.05;
                    chunk.data = fast;
                    container.appendChannelData(pd, chunk);
                    ++delivered;
                    if (step % 10 == 0) {
                        chunk.data = slow;
                        container.appendChannelData(charge, chunk);
                        container.appendChannelData(voltage, chunk);
                        delivered += 2;
                    }
                }
                if (!worker->waitForIdle(600000))
                    state.SkipWithError("worker did not become idle");
                const double seconds =
                    std::chrono::duration<double>(SteadyClock::now() - begin).count();
                perChunk[size_t(tenth)] = seconds / delivered * 1e6;
                total += seconds;
            }
            state.SetIterationTime(total);
        }
        worker->waitForIdle(60000);
        QDir(data + "/T_intake").removeRecursively();
    }
    state.counters["first_tenth_us_per_chunk"] = perChunk.front();
    state.counters["last_tenth_us_per_chunk"] = perChunk.back();
    state.counters["last_to_first"] = perChunk.back() / perChunk.front();
    state.counters["sustained_chunks_per_s"] =
        1e6 / *std::max_element(perChunk.begin(), perChunk.end());
    for (size_t tenth = 0; tenth < perChunk.size(); ++tenth)
        state.counters["tenth_" + std::to_string(tenth) + "_us"] = perChunk[tenth];
}
BENCHMARK(BM_HourIntake)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
