// Appending located PD events to a PD-event channel, as the PD analysis does while measuring:
// events per second for batches of 1 to 1000 events, and the time per call as the channel
// grows. The channel sits on a NullBackend that never releases, like the PD-event file backend
// between saves.
#include "data/channels/nullbackend.h"
#include "data/channels/pdeventchannel.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include "benchmain.h"

namespace {

// Channels are started again beyond this many events, so that a long run stays in memory.
constexpr int MaxEventsPerChannel = 500000;

std::unique_ptr<PdEventChannel> newChannel()
{
    ChannelInfo info;
    info.id = 1;
    info.type = 3;
    info.semantic = 10001;
    info.sampleRate = 1.0;
    auto channel = std::make_unique<PdEventChannel>(info, DataContainerUuid(), ManagedDeviceUuid(),
                                                    new NullBackend(ChannelKey(), false, 0));
    channel->initialize();
    return channel;
}

QList<PdLocEvent> batchOf(int count)
{
    QList<PdLocEvent> events;
    for (int i = 0; i < count; ++i) {
        PdLocEvent event;
        event.setTime(i * 1e-3);
        event.setAmplitude(1e-12 * i);
        events.append(event);
    }
    return events;
}

// Events per second for one batch size.
void BM_AddEvents(benchmark::State& state)
{
    const int batch = int(state.range(0));
    const QList<PdLocEvent> events = batchOf(batch);
    auto channel = newChannel();
    int held = 0;
    for (auto _ : state) {
        if (held + batch > MaxEventsPerChannel) {
            state.PauseTiming();
            channel = newChannel();
            held = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(channel->addEvents(events));
        held += batch;
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["events/s"] =
        benchmark::Counter(double(state.iterations() * batch), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AddEvents)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

// Time per call of batches of 10 into a channel that already holds range(0) events.
void BM_AddEventsToFilledChannel(benchmark::State& state)
{
    const int filled = int(state.range(0));
    auto channel = newChannel();
    const QList<PdLocEvent> fill = batchOf(1000);
    for (int held = 0; held < filled; held += fill.size())
        channel->addEvents(fill);
    const QList<PdLocEvent> events = batchOf(10);
    for (auto _ : state)
        benchmark::DoNotOptimize(channel->addEvents(events));
    state.SetItemsProcessed(state.iterations() * events.size());
    state.counters["events held"] = double(filled);
}
BENCHMARK(BM_AddEventsToFilledChannel)
    ->Arg(0)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(20000);

} // namespace

// Channels start the repository's release timer, which needs an application object.
CORVANE_BENCHMARK_MAIN(QCoreApplication)
