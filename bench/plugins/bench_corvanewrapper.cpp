// Per-chunk cost of the PD device wrapper's processing, for one 50 ms PD record of 6.25 M samples
// at 125 MHz: mode 0 (test-voltage estimation with the damped-AC model on a 50 ms test-voltage
// record, then cutting of the PD record to its window) in the GUI thread, and mode 1 (trigger
// search amplitude, pulse search and averaging) straight through and on the road the device's
// records take, where the averaging thread does the work: there the time until the record is
// handed over, and the GUI thread's share of it. The chunks are made outside the timing. Also
// the noise level of one pulse window, the averaging's kernel.

#include "benchmain.h"
#include "wrapperbench.h"

#include "core/corecontext.h"
#include "data/abstractqueryobject.h"
#include "device/corvane_v2.h"
#include "device/corvanewrapper_v2.h"
#include "processing/pdanalysis/pdsignalservice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using WrapperBench::Environment;

constexpr double PdRate = 125e6;
constexpr double TestVoltageRate = 1e5;
constexpr int PdSamples = 6250000; // 50 ms

ChannelData chunk(int channel, double time, int samples, double rate, double trigger,
                  bool withTrigger)
{
    ChannelData result;
    result.channel = channel;
    result.time = time;
    result.data = ByteArrayPtr::create(samples * int(sizeof(float)), Qt::Uninitialized);
    float* data = reinterpret_cast<float*>(result.data->data());
    for (int i = 0; i < samples; ++i) {
        const double t = i / rate;
        data[i] = channel == 1021
                      ? float(20000.0 * std::exp(-3.0 * t) * std::sin(2.0 * M_PI * 120.0 * t))
                      : float(1e-3 * ((qint64(i) * 7919) % 1000) / 1000.0);
    }
    if (channel == 1001) {
        // A pulse every 2 ms.
        for (int i = 100000; i < samples; i += 250000)
            data[i] = 1.0f;
    }
    if (withTrigger)
        result.metadata[2].insert(Timespan(trigger, trigger), QVariant());
    return result;
}

std::unique_ptr<CorvaneWrapper_v2> wrapperFor(int measurementMode)
{
    std::unique_ptr<CorvaneWrapper_v2> wrapper(new CorvaneWrapper_v2);
    wrapper->initialize();
    wrapper->device()->protocolThread()->quit();
    wrapper->device()->protocolThread()->wait(10000);
    wrapper->device()->dataStore()->update(2001, 0, 0);
    wrapper->device()->dataStore()->update(1178, 1, 0);
    wrapper->setEnvironment(Environment(measurementMode));
    wrapper->start();
    return wrapper;
}

// Takes every published chunk, as the program does.
class Taker
{
public:
    explicit Taker(CorvaneWrapper_v2& wrapper)
        : m_wrapper(wrapper)
    {
        QObject::connect(&wrapper, &AbstractDevice::channelDataAvailable,
                         [this](int channel, int token) {
                             m_tokens.append({channel, token});
                         });
    }
    void takeAll()
    {
        for (const auto& entry : qAsConst(m_tokens))
            m_wrapper.takeChannelData(entry.first, entry.second, nullptr);
        m_tokens.clear();
    }

private:
    CorvaneWrapper_v2& m_wrapper;
    QList<QPair<int, int>> m_tokens;
};

void BM_Mode0EstimateAndCut(benchmark::State& state)
{
    auto wrapper = wrapperFor(0);
    Taker taker(*wrapper);
    double t0 = 1.0;
    for (auto _ : state) {
        state.PauseTiming();
        ChannelData pd = chunk(1001, t0, PdSamples, PdRate, t0, true);
        ChannelData voltage = chunk(1021, t0, 5000, TestVoltageRate, t0, true);
        state.ResumeTiming();
        wrapper->processIncomingChunk(std::move(pd));
        wrapper->processIncomingChunk(std::move(voltage));
        state.PauseTiming();
        taker.takeAll();
        t0 += 1.0;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * PdSamples * qint64(sizeof(float)));
}
BENCHMARK(BM_Mode0EstimateAndCut)->Unit(benchmark::kMillisecond);

void BM_Mode1Averaging(benchmark::State& state)
{
    auto wrapper = wrapperFor(1);
    Taker taker(*wrapper);
    double t0 = 1.0;
    for (auto _ : state) {
        state.PauseTiming();
        ChannelData pd = chunk(1001, t0, PdSamples, PdRate, t0, false);
        state.ResumeTiming();
        wrapper->processIncomingChunk(std::move(pd));
        state.PauseTiming();
        taker.takeAll();
        t0 += 1.0;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * PdSamples * qint64(sizeof(float)));
}
BENCHMARK(BM_Mode1Averaging)->Unit(benchmark::kMillisecond);

void BM_Mode1Queued(benchmark::State& state)
{
    auto wrapper = wrapperFor(1);
    Taker taker(*wrapper);
    double t0 = 1.0;
    double queueing = 0.0;
    double longestEvent = 0.0;
    double longestEventCpu = 0.0;
    auto threadCpuMs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    };
    for (auto _ : state) {
        state.PauseTiming();
        ChannelData pd = chunk(1001, t0, PdSamples, PdRate, t0, false);
        state.ResumeTiming();
        QElapsedTimer gui;
        gui.start();
        wrapper->queueIncomingChunk(std::move(pd));
        queueing += gui.nsecsElapsed() / 1e6;
        // The hand-over comes as an event; each event the GUI thread runs meanwhile is timed.
        while (wrapper->queuedChunkCount() > 0) {
            gui.restart();
            const double cpu = threadCpuMs();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longestEvent = std::max(longestEvent, gui.nsecsElapsed() / 1e6);
            longestEventCpu = std::max(longestEventCpu, threadCpuMs() - cpu);
            if (wrapper->queuedChunkCount() > 0)
                QThread::usleep(50);
        }
        state.PauseTiming();
        taker.takeAll();
        t0 += 1.0;
        state.ResumeTiming();
    }
    state.counters["gui_queue_ms"] = queueing / double(state.iterations());
    state.counters["gui_longest_event_ms"] = longestEvent;
    state.counters["gui_longest_event_cpu_ms"] = longestEventCpu;
    state.SetBytesProcessed(state.iterations() * PdSamples * qint64(sizeof(float)));
}
BENCHMARK(BM_Mode1Queued)->Unit(benchmark::kMillisecond);

// The noise level of one pulse window of the averaging mode (0.8 ms at 125 MHz), the median of
// its magnitudes that the averaging asks for twice per window: of ADC-like noise (few distinct
// levels, many ties) and of noise after averaging (almost no ties).
void BM_WindowNoiseLevel(benchmark::State& state)
{
    const int n = 100000;
    std::vector<float> window(static_cast<size_t>(n));
    quint32 seed = 12345;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        window[size_t(i)] = state.range(0) == 0 ? float(int(seed >> 24) - 128) * 3.05e-5f
                                                : float(int(seed >> 8) % 100000 - 50000) * 1.3e-7f;
    }
    float level = 0.0f;
    for (auto _ : state) {
        PdSignalService::noiseLevel(window.data(), n, &level);
        benchmark::DoNotOptimize(level);
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetLabel(state.range(0) == 0 ? "quantised noise" : "averaged noise");
}
BENCHMARK(BM_WindowNoiseLevel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::preferOffscreen();
    QApplication app(argc, argv);
    CoreContext::registerMetaTypes();
    return BenchSupport::runBenchmarks(argc, argv);
}
