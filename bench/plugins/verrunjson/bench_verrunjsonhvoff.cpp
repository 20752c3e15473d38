// The HV-off latency of the test van: from stop(false) on the device to "do HvOff" in the van
// peer's record, over 100 sine tests while the peer streams Measuring at 100 Hz. The record is
// read incrementally, so the reading costs little of what is measured. Median and worst.

#include "verrunjson.h"

#include "core/corecontext.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

#include "benchmain.h"
#include "vanbench.h"

namespace {

constexpr int Runs = 100;

using VanBench::RecordTail;
using VanBench::waitFor;

void BM_HvOffLatency(benchmark::State& state)
{
    CoreContext::registerMetaTypes();
    const std::unique_ptr<PeerProcess> peer = VanBench::startPeer(10, 300);
    if (!peer) {
        state.SkipWithError("no van peer");
        return;
    }
    VerrunJson device;
    device.initialize();
    if (const char* failure = VanBench::openForSineTest(device, *peer)) {
        state.SkipWithError(failure);
        return;
    }

    RecordTail tail(peer->recordPath());
    QList<double> latencies;
    for (auto _ : state) {
        for (int run = 0; run < Runs; ++run) {
            device.start();
            if (!waitFor([&] { return device.currentStatusFlags().testFlag(StatusHv); }, 20000)) {
                state.SkipWithError("no high voltage");
                return;
            }
            tail.sawDocument("do HvOff");
            QElapsedTimer clock;
            clock.start();
            device.stop(false);
            if (!waitFor([&] { return tail.sawDocument("do HvOff"); }, 5000)) {
                state.SkipWithError("no do HvOff");
                return;
            }
            latencies.append(double(clock.nsecsElapsed()) / 1e6);
            waitFor(
                [&] {
                    return !device.isStarted() && !device.currentStatusFlags().testFlag(StatusHv);
                },
                20000);
        }
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies.at(latencies.size() / 2);
    state.counters["worst_ms"] = latencies.last();
    device.shutdown();
}
BENCHMARK(BM_HvOffLatency)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

CORVANE_BENCHMARK_MAIN(QApplication)
