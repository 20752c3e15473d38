// Speed of PD pulse-pair localisation (mode 2) on synthetic TDR records of 125 000 and
// 1 250 000 samples at 125 MS/s from a 1000 m cable, with 0, 50 and 500 discharges (each a direct
// pulse and its reflection) in white noise: the library run alone, and the PD locator kernel with
// the merge of its events into a PD-event channel. Then the merge alone: 50 new events (25 of
// them replacing held ones and 25 new, or all 50 new) into a channel holding 1 000, 10 000 and
// 100 000 events.

#include "../../tests/processing/support/signalgenerator.h"

#include "data/channels/pdeventchannel.h"
#include "data/channels/typedchannel.h"
#include "data/parameters/pdlocatorparams.h"
#include "processing/kernels/pdlocatorkernel.h"
#include "processing/pdanalysis/pdlocprocess.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "benchmain.h"
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// One sample lasts 8 ns, so 125 000 samples make a record of 1 ms and 1 250 000 samples one of 10
// ms.
constexpr double SampleRate = 1.25e8;
// A round trip over this cable takes 2 * 1000 / 1.6e8 = 12.5 µs, or about 1562 samples.
const TestSignals::TdrCable Cable{1000.0, 1.6e8, SampleRate};

std::vector<float> record(int n, int discharges)
{
    // The constant seed gives the same sites for the same arguments, so locateProcess and
    // locateKernel work on identical records.
    std::mt19937 engine(17);
    std::uniform_real_distribution<double> where(0.0, Cable.length);
    // Start times stop one round trip before the end, at 987.5 µs for 125 000 samples, so that a
    // late reflection still fits. The record must therefore be longer than 12.5 µs, or the range
    // turns negative.
    std::uniform_real_distribution<double> when(0.0, n / SampleRate -
                                                         2.0 * Cable.length / Cable.velocity);
    std::vector<TestSignals::TdrSite> sites;
    // The braces fix the order of the draws, position before time. With 0 discharges the site list
    // stays empty and the record holds no pulse.
    for (int i = 0; i < discharges; ++i)
        sites.push_back({where(engine), 1.0, when(engine)});
    return TestSignals::tdrRecord(n, Cable, sites, TestSignals::TdrPulse(), 0.01, 3);
}

ChannelInfo info(int type, double rate, int semantic)
{
    ChannelInfo channelInfo;
    channelInfo.id = 1;
    channelInfo.type = type;
    channelInfo.semantic = semantic;
    channelInfo.sampleRate = rate;
    return channelInfo;
}

std::unique_ptr<PdEventChannel> eventChannel()
{
    auto channel = std::make_unique<PdEventChannel>(info(3, 1.0, 10001), DataContainerUuid(),
                                                    ManagedDeviceUuid());
    // Initialised here so that callers can add events at once.
    channel->initialize();
    return channel;
}

void locateProcess(benchmark::State& state)
{
    const std::vector<float> x = record(int(state.range(0)), int(state.range(1)));
    // Parameters and process are built inside the timed loop, so their setup counts too. The event
    // list starts empty in each pass, which keeps results from piling up.
    for (auto _ : state) {
        PdLocParameters p;
        p.setSampleRate(float(SampleRate));
        p.setCableLength(float(Cable.length));
        p.setCableVelocity(float(Cable.velocity));
        PdLocProcess process;
        process.setParameters(&p);
        process.setMode(PdLocProcess::Localisation);
        QList<PdLocEvent> events;
        benchmark::DoNotOptimize(process.locate(x.data(), int(x.size()), events));
        state.counters["events"] = events.size();
    }
    // One item is one whole record, whatever its length.
    state.SetItemsProcessed(state.iterations());
}

void locateKernel(benchmark::State& state)
{
    const std::vector<float> x = record(int(state.range(0)), int(state.range(1)));
    FloatChannel channel(info(2, SampleRate, 1), DataContainerUuid(), ManagedDeviceUuid());
    channel.initialize();
    // The buffer can stay uninitialised because the copy below fills all of it.
    QByteArray bytes(int(x.size() * sizeof(float)), Qt::Uninitialized);
    std::memcpy(bytes.data(), x.data(), size_t(bytes.size()));
    // The timespan is derived from the size in bytes, not from the number of samples.
    channel.appendChunk(channel.createChunk(channel.timespanOf(bytes.size(), 0.0),
                                            makeSharedByteArray(bytes), Metadata()));
    PdLocatorParams params;
    params.cableLength = Cable.length;
    params.cableVelocity = Cable.velocity;
    params.additionalCableLength = 0.0;
    PdLocatorKernel kernel;
    for (auto _ : state) {
        // Each pass merges into a fresh, empty channel, as events left from an earlier pass would
        // change the work. Creating it is not timed.
        state.PauseTiming();
        auto events = eventChannel();
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            kernel.locate(channel, InfiniteTimespan, *events, false, params, 7, 3));
        // The channel is released by hand while the clock stands; left to the end of the scope,
        // its destruction would be timed.
        state.PauseTiming();
        state.counters["events"] = events->events().size();
        events.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}

PdLocEvent windowEvent(double time, double duration)
{
    PdLocEvent event;
    event.setTime(time);
    event.setSecondTime(time + duration);
    return event;
}

void mergeEvents(benchmark::State& state)
{
    const int held = int(state.range(0));
    const int replacing = int(state.range(1));
    auto channel = eventChannel();
    QList<PdLocEvent> stored;
    // Held windows last 5 µs and start 1 ms apart, so they never overlap.
    for (int i = 0; i < held; ++i)
        stored.append(windowEvent(i * 1e-3, 5e-6));
    channel->addEvents(stored);
    std::mt19937 engine(5);
    std::uniform_int_distribution<int> pick(0, held - 1);
    PdLocatorKernel kernel;
    // The channel is kept between passes, so the held count is its size at the start.
    for (auto _ : state) {
        state.PauseTiming();
        QList<PdLocEvent> incoming;
        for (int i = 0; i < 50; ++i) {
            // For slot 3 the held window is 3.0000 to 3.0050 ms. A replacing event spans 2.9999 to
            // 3.0051 ms and encloses it; a new one starts at 3.5 ms, midway between two slots.
            if (i < replacing)
                incoming.append(windowEvent(pick(engine) * 1e-3 - 1e-7, 5.2e-6)); // covers one
            else
                incoming.append(windowEvent(pick(engine) * 1e-3 + 5e-4, 5e-6)); // matches none
        }
        state.ResumeTiming();
        kernel.mergeEvents(*channel, incoming);
    }
    state.SetItemsProcessed(state.iterations() * 50);
}

} // namespace

BENCHMARK(locateProcess)
    ->ArgsProduct({{125000, 1250000}, {0, 50, 500}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(locateKernel)
    ->ArgsProduct({{125000, 1250000}, {0, 50, 500}})
    ->Unit(benchmark::kMillisecond);
// The second argument is the number of replacing events among the 50.
BENCHMARK(mergeEvents)
    ->ArgsProduct({{1000, 10000, 100000}, {25, 0}})
    ->Unit(benchmark::kMillisecond);

CORVANE_BENCHMARK_MAIN(QCoreApplication)
