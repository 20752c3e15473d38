// Merging newly located PD events into a phase's PD-event channel as a live measurement grows it:
// the time of one mergeEvents call (one PD record's events) with 1,000 to 100,000 events held,
// the channel grown as the live path grows it (one chunk per added event). replacing 0: the
// record's events are all new; 1: half of them cover one of the last 1,000 held events (the
// last minute: a record's events meet the events of the records just before it) and replace
// it; 2: the same with the replaced events anywhere in the channel, which costs cache misses.
// And the call against one chunk of 100,000 events, as a loaded measurement holds them.
#include "benchmain.h"
#include "data/channels/nullbackend.h"
#include "data/channels/pdeventchannel.h"
#include "processing/kernels/pdlocatorkernel.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

// Events of one PD record.
constexpr int EventsPerCall = 4;
// Calls timed per channel size: they add at most 400 events, so the size stays close.
constexpr int Calls = 100;
// Events are 50 ms apart, like the records of one phase.
constexpr double Spacing = 0.05;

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

PdLocEvent eventAt(double time, double length, double amplitude)
{
    PdLocEvent event;
    event.setTime(time);
    event.setSecondTime(time + length);
    event.setAmplitude(amplitude);
    return event;
}

// A channel of `held` events, one chunk per event.
std::unique_ptr<PdEventChannel> grownChannel(int held, bool oneChunk)
{
    auto channel = newChannel();
    if (oneChunk) {
        QList<PdLocEvent> events;
        for (int i = 0; i < held; ++i)
            events.append(eventAt(i * Spacing, 1e-5, 1.0));
        channel->addEvents(events);
        return channel;
    }
    for (int i = 0; i < held; ++i)
        channel->addEvents({eventAt(i * Spacing, 1e-5, 1.0)});
    return channel;
}

void merge(benchmark::State& state, bool oneChunk)
{
    const int held = int(state.range(0));
    const int replacing = int(state.range(1));
    auto channel = grownChannel(held, oneChunk);
    std::mt19937 random(3);
    std::uniform_int_distribution<int> anyHeld(replacing == 1 ? std::max(0, held - 1000) : 0,
                                               held - 1);
    PdLocatorKernel kernel;
    // The channel indexes its windows at the first merge of a measurement, not at every one.
    benchmark::DoNotOptimize(channel->windowsBeginningIn(0.0, 0.0));
    double next = held * Spacing;
    for (auto _ : state) {
        state.PauseTiming();
        QList<PdLocEvent> events;
        for (int i = 0; i < EventsPerCall; ++i) {
            if (replacing != 0 && i % 2 == 0) {
                // Covers a held window anywhere in the channel a little more widely.
                const double t = anyHeld(random) * Spacing;
                events.append(eventAt(t - 1e-7, 1e-5 + 2e-7, 2.0));
            } else {
                events.append(eventAt(next, 1e-5, 3.0));
                next += Spacing / EventsPerCall;
            }
        }
        state.ResumeTiming();
        kernel.mergeEvents(*channel, events);
    }
    state.counters["held"] = double(held);
    state.counters["after"] = double(channel->events().size());
}

void mergeLive(benchmark::State& state)
{
    merge(state, false);
}
BENCHMARK(mergeLive)
    ->ArgsProduct({{1000, 10000, 50000, 100000}, {0, 1, 2}})
    ->ArgNames({"held", "replacing"})
    ->Iterations(Calls)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void mergeOneChunk(benchmark::State& state)
{
    merge(state, true);
}
BENCHMARK(mergeOneChunk)
    ->Args({100000, 2})
    ->ArgNames({"held", "replacing"})
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)
