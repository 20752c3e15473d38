// Appending located PD events to a PD-event channel, as the PD analysis does while measuring:
// events per second for batches of 1 to 1000 events, and the time per call as the channel
// grows; and an operator's edit of many events at once. The channel sits on a NullBackend that
// never releases, like the PD-event file backend between saves.
#include "data/channels/nullbackend.h"
#include "data/channels/pdeventchannel.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "benchmain.h"
#include <memory>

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

// One operator edit of 1,000 events spread over a channel of 100,000 events held in chunks of
// range(0) events: all at once (range(1) = 1), as the edit jobs do, or one event at a time.
void BM_EditEvents(benchmark::State& state)
{
    const int chunkSize = int(state.range(0));
    const bool batched = state.range(1) != 0;
    constexpr int Held = 100000;
    constexpr int Edited = 1000;
    auto channel = newChannel();
    const QList<PdLocEvent> fill = batchOf(chunkSize);
    for (int held = 0; held < Held; held += chunkSize)
        channel->addEvents(fill);
    const PdEventWithIdList all = channel->events();
    QList<QPair<PdEventId, PdLocEvent>> edits;
    for (int i = 0; i < Edited; ++i) {
        const PdEventWithId& entry = all.at(i * (all.size() / Edited));
        PdLocEvent event = *entry.first;
        event.setAmplitude(1e-9);
        edits.append(qMakePair(entry.second, event));
    }
    for (auto _ : state) {
        if (batched) {
            benchmark::DoNotOptimize(channel->setEvents(edits));
        } else {
            for (const auto& edit : qAsConst(edits))
                benchmark::DoNotOptimize(channel->setEvent(edit.first, edit.second));
        }
    }
    state.SetItemsProcessed(state.iterations() * Edited);
}
BENCHMARK(BM_EditEvents)
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kMillisecond);

// One view refresh late in a long measurement: the view reads the channel before it extracts,
// then asks for the events of the last second. range(0) events are held in chunks of 100, as the
// live analysis appends them; a second's worth of new events arrives between refreshes.
void BM_RefreshAfterRead(benchmark::State& state)
{
    const int held = int(state.range(0));
    auto channel = newChannel();
    QList<PdLocEvent> fill = batchOf(100);
    double t = 0.0;
    for (int n = 0; n < held; n += fill.size()) {
        for (PdLocEvent& event : fill)
            event.setTime(t += 1e-2);
        channel->addEvents(fill);
    }
    QList<PdLocEvent> second = batchOf(100);
    for (auto _ : state) {
        for (PdLocEvent& event : second)
            event.setTime(t += 1e-2);
        channel->addEvents(second);
        channel->read(Timespan(0.0, t));
        benchmark::DoNotOptimize(channel->eventsInTime(Timespan(t - 1.0, t)));
    }
    state.counters["events held"] = double(held);
}
BENCHMARK(BM_RefreshAfterRead)
    ->Arg(10000)
    ->Arg(360000)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

} // namespace

// Channels start the repository's release timer, which needs an application object.
CORVANE_BENCHMARK_MAIN(QCoreApplication)
