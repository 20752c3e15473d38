// The first-generation wrapper's work in the GUI thread, per delivery, with the real kernels:
// the test-voltage analysis of a DAC test-voltage delivery (450 ms at 100 kHz, a damped 50 Hz
// sine), the hand-over of a 6.25 M-sample PD delivery in a default measurement (cut to the test
// voltage's window), of a 200 ms charge delivery (gate blanking and rectification), and of a
// 50 ms calibration PD delivery with 40 pulses (averaged into one pulse shape off the GUI thread).

#include "benchmain.h"
#include "core/corecontext.h"
#include "data/abstractqueryobject.h"
#include "wrapper/corvanewrapper.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

class Environment : public AbstractQueryObject
{
public:
    int mode = 0;
    bool hasParameters(const QHash<int, int>&) const override { return true; }
    QVariant parameterValue(int semantic, int, int) const override
    {
        if (semantic == 3)
            return 0; // DAC positive
        if (semantic == 25)
            return 1;
        return QVariant();
    }
    double channelChunkLength(int) const override { return 0.0; }
    double channelRecordingLength(int) const override { return 0.0; }
    int measurementMode() const override { return mode; }
    int maxShots() const override { return 1; }
};

ChannelData delivery(int channel, double time, QVector<float> values, double trigger)
{
    ChannelData data;
    data.channel = channel;
    data.time = time;
    data.data = ByteArrayPtr(new QByteArray(reinterpret_cast<const char*>(values.constData()),
                                            values.size() * int(sizeof(float))));
    if (!std::isnan(trigger))
        data.metadata[2].insert(Timespan(trigger, trigger), QVariant());
    return data;
}

QVector<float> dampedSine(int count, double rate)
{
    QVector<float> values(count);
    for (int i = 0; i < count; ++i) {
        const double t = i / rate;
        values[i] = float(30000.0 * std::exp(-2.0 * t) * std::sin(2.0 * M_PI * 50.0 * t));
    }
    return values;
}

struct Wrapper
{
    explicit Wrapper(int mode)
    {
        CoreContext::registerMetaTypes();
        wrapper.initialize();
        Environment environment;
        environment.mode = mode;
        wrapper.setEnvironment(environment);
        wrapper.setParameterValue(1101, 0);
        wrapper.start();
        QObject::connect(&wrapper, &AbstractDevice::channelDataAvailable,
                         [this](int channel, int token) { tokens.insert(channel, token); });
    }
    CorvaneWrapper wrapper;
    QHash<int, int> tokens;
};

void BM_AnalyseTestVoltage(benchmark::State& state)
{
    Wrapper w(0);
    const QVector<float> voltage = dampedSine(45000, 100000.0);
    double trigger = 1.0;
    for (auto _ : state) {
        state.PauseTiming();
        ChannelData tv = delivery(1011, trigger, voltage, trigger);
        state.ResumeTiming();
        w.wrapper.intake(tv);
        trigger += 1.0;
    }
    state.counters["frequency_hz"] = w.wrapper.parameterValue(1163).toDouble();
}
BENCHMARK(BM_AnalyseTestVoltage)->Unit(benchmark::kMillisecond);

void BM_TakeDefaultCut(benchmark::State& state)
{
    Wrapper w(0);
    const QVector<float> voltage = dampedSine(45000, 100000.0);
    const QVector<float> pd(6250000, 0.25f);
    double trigger = 1.0;
    qint64 kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.wrapper.intake(delivery(1011, trigger, voltage, trigger));
        w.wrapper.intake(delivery(1000, trigger - 0.0005, pd, trigger));
        const int token = w.tokens.value(1000);
        state.ResumeTiming();
        bool ok = false;
        const ChannelData cut = w.wrapper.takeChannelData(1000, token, &ok);
        kept = cut.data ? cut.data->size() / 4 : 0;
        trigger += 1.0;
    }
    state.counters["kept_samples"] = double(kept);
}
BENCHMARK(BM_TakeDefaultCut)->Unit(benchmark::kMillisecond);

void BM_TakeCharge(benchmark::State& state)
{
    Wrapper w(0);
    w.wrapper.setSettings({{"NoPostAquisitionCut", true}});
    const QVector<float> charge(40000, -0.25f);
    for (auto _ : state) {
        state.PauseTiming();
        w.wrapper.intake(delivery(1010, 0.999, charge, 1.0));
        const int token = w.tokens.value(1010);
        state.ResumeTiming();
        bool ok = false;
        benchmark::DoNotOptimize(w.wrapper.takeChannelData(1010, token, &ok));
    }
}
BENCHMARK(BM_TakeCharge)->Unit(benchmark::kMicrosecond);

void BM_CalibrationHandOver(benchmark::State& state)
{
    Wrapper w(1);
    QVector<float> pd(6250000, 0.0f);
    for (int pulse = 0; pulse < 40; ++pulse) {
        const int at = 100000 + pulse * 150000;
        pd[at] = 1.0f;
        pd[at + 1] = -0.6f;
    }
    // What the GUI thread spends on a delivery: its intake and its hand-over. The averaging runs
    // on the calibration stage in between; its wall time until the announcement is a counter.
    double averaging = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        ChannelData record = delivery(1001, 0.0, pd, std::nan(""));
        w.tokens.remove(1001);
        state.ResumeTiming();
        w.wrapper.intake(record);
        state.PauseTiming();
        QElapsedTimer clock;
        clock.start();
        while (!w.tokens.contains(1001))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        averaging += clock.nsecsElapsed() / 1e6;
        const int token = w.tokens.value(1001);
        state.ResumeTiming();
        bool ok = false;
        benchmark::DoNotOptimize(w.wrapper.takeChannelData(1001, token, &ok));
    }
    state.counters["averaging_ms"] = averaging / double(state.iterations());
}
// A fixed count: the GUI thread's share is small, the averaging between is not.
BENCHMARK(BM_CalibrationHandOver)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

CORVANE_BENCHMARK_MAIN(QApplication)
