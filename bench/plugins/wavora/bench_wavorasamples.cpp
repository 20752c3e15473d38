// The device's channel sample store at an hour's scale and beyond: 100 000 samples pushed into
// one channel and taken again in push order, as the measurement takes them. Reports the time
// per push and per take and the heap in use before the pushes and after the takes.

#include "wavora.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include "benchmain.h"

namespace {

constexpr int Samples = Wavora::maxSamplesPerChannel;

double heapBytes()
{
    return double(mallinfo2().uordblks);
}

void BM_WavoraSamples(benchmark::State& state)
{
    Wavora device;
    device.initialize();
    std::vector<int> tokens(Samples);
    double pushNs = 0.0;
    double takeNs = 0.0;
    double heapBefore = 0.0;
    double heapAfter = 0.0;
    bool lost = false;
    for (auto _ : state) {
        heapBefore = heapBytes();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < Samples; ++i)
            tokens[std::size_t(i)] = device.pushChannelData(1000, quint64(i) * 250, float(i));
        pushNs += double(clock.nsecsElapsed());
        clock.restart();
        for (int i = 0; i < Samples; ++i) {
            bool ok = false;
            const ChannelData data = device.takeChannelData(1000, tokens[std::size_t(i)], &ok);
            lost = lost || !ok;
            benchmark::DoNotOptimize(data);
        }
        takeNs += double(clock.nsecsElapsed());
        heapAfter = heapBytes();
    }
    if (lost || device.pendingSamples(1000) != 0)
        state.SkipWithError("samples lost or left");
    const double rounds = double(state.iterations()) * Samples;
    state.counters["push_ns"] = pushNs / rounds;
    state.counters["take_ns"] = takeNs / rounds;
    state.counters["heap_before_kB"] = heapBefore / 1024.0;
    state.counters["heap_after_kB"] = heapAfter / 1024.0;
    device.shutdown();
}
BENCHMARK(BM_WavoraSamples)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

CORVANE_BENCHMARK_MAIN(QApplication)
