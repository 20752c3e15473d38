// The Ostra device's channel samples: 100 000 store/take pairs through the device (a measured
// mean voltage handed in by the handler's signal, announced, and taken by its token as the
// program takes it), and stores with every channel at its cap, with the heap held there.

#include "brantelostra.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include "benchmain.h"

namespace {

constexpr int Pairs = 100000;

double heapBytes()
{
    return double(mallinfo2().uordblks);
}

MeasurementEventData meanVoltage(double volts)
{
    MeasurementEventData data;
    data.setVoltageMean(volts);
    return data;
}

void BM_OstraStoreTakePairs(benchmark::State& state)
{
    BrantelOstra device;
    device.initialize();
    int token = 0;
    QObject::connect(&device, &AbstractDevice::channelDataAvailable,
                     [&token](int, int available) { token = available; });
    bool lost = false;
    double ns = 0.0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < Pairs; ++i) {
            device.onProtocolMeasurement(meanVoltage(double(i)));
            bool ok = false;
            const ChannelData data =
                device.takeChannelData(BrantelOstra::ChannelVoltageMean, token, &ok);
            lost = lost || !ok;
            benchmark::DoNotOptimize(data);
        }
        ns += double(clock.nsecsElapsed());
    }
    if (lost)
        state.SkipWithError("a sample was not taken");
    state.counters["pair_us"] = ns / 1000.0 / (double(state.iterations()) * Pairs);
    device.shutdown();
}

void BM_OstraStoreAtCap(benchmark::State& state)
{
    BrantelOstra device;
    device.initialize();
    const double heapEmpty = heapBytes();
    MeasurementEventData all;
    all.setCurrent(0.001);
    all.setVoltage(1000.0);
    all.setCurrentMean(0.001);
    all.setVoltageMean(1000.0);
    for (int i = 0; i < BrantelOstra::maxSamplesPerChannel; ++i)
        device.onProtocolMeasurement(all);
    const double heapFull = heapBytes();
    // Beyond the cap each store drops the oldest sample of its channel.
    double ns = 0.0;
    long long stores = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 10000; ++i)
            device.onProtocolMeasurement(all);
        ns += double(clock.nsecsElapsed());
        stores += 10000 * 4;
    }
    state.counters["store_us"] = ns / 1000.0 / double(stores);
    state.counters["held_MB"] = (heapBytes() - heapEmpty) / 1048576.0;
    state.counters["held_at_cap_MB"] = (heapFull - heapEmpty) / 1048576.0;
    state.counters["pending_per_channel"] = device.pendingSamples(BrantelOstra::ChannelVoltage);
    device.shutdown();
}

} // namespace

BENCHMARK(BM_OstraStoreTakePairs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OstraStoreAtCap)->Unit(benchmark::kMillisecond)->Iterations(3);

CORVANE_BENCHMARK_MAIN(QApplication)
