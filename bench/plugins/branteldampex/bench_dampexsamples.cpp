// The damped-AC device object's channel samples: 10^6 pairs of a sample from the controller
// (onChannelData, with its announcement) and its taking by the program (takeChannelData), the
// time per pair, and the store empty afterwards (target: below 2 µs a pair).

#include "dampexwrapper.h"

#include "core/corecontext.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include "benchmain.h"

namespace {

constexpr int Pairs = 1000000;

void BM_DampexSamplePairs(benchmark::State& state)
{
    DampexWrapper device;
    device.initialize();
    int taken = 0;
    QObject::connect(&device, &AbstractDevice::channelDataAvailable, &device,
                     [&](int channel, int token) {
                         bool ok = false;
                         device.takeChannelData(channel, token, &ok);
                         taken += ok ? 1 : 0;
                     });
    qint64 nanoseconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < Pairs; ++i)
            device.onChannelData(1000 + (i & 1), quint64(i), float(i));
        nanoseconds += clock.nsecsElapsed();
    }
    state.counters["pair_us"] = double(nanoseconds) / 1000.0 / Pairs / double(state.iterations());
    state.counters["taken"] = taken;
    state.counters["left"] = device.pendingSamples(1000) + device.pendingSamples(1001);
    device.shutdown();
}
BENCHMARK(BM_DampexSamplePairs)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::preferOffscreen();
    QCoreApplication app(argc, argv);
    CoreContext::registerMetaTypes();
    return BenchSupport::runBenchmarks(argc, argv);
}
