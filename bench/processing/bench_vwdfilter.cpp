// Cost of one charge and one voltage delivery to the withstand filter at the start of a two-hour
// VLF withstand test and at its end. A delivery comes every 0.5 s; 5 % of the charge values are
// missing, so their voltage samples wait unpaired for the rest of the test. The cost per
// delivery must stay flat while those entries pile up.

#include "processing/vwd/vwddataintervalfilter.h"
#include "viewmodels/channelview.h"

#include <benchmark/benchmark.h>

#include <QSharedPointer>

#include <cmath>

namespace {

constexpr int Key = 1;
constexpr double DeliveryPeriod = 0.5;
constexpr double ZeroCrossingPeriod = 10.0; // 0.1 Hz VLF sine
constexpr int TwoHours = int(2 * 3600 / DeliveryPeriod);

struct Withstand
{
    Withstand()
        : filter(7, Key)
    {
        filter.setTestVoltageView(testVoltage, Key);
        filter.setChargeView(charge, Key);
        filter.setVoltageView(voltage, Key);
    }

    // Every twentieth charge value is missing.
    void deliver(int index)
    {
        const double t = index * DeliveryPeriod;
        if (index % 20 != 7)
            charge->setData({QPointF(t, 1.0 + (index % 13))}, CurveStatistics());
        voltage->setData({QPointF(t, 18000.0)}, CurveStatistics());
        if (index > 0 && std::fmod(t, ZeroCrossingPeriod) == 0.0)
            filter.handleZeroCrossingTime(t);
    }

    QSharedPointer<ChannelView> testVoltage{new ChannelView({}, Key)};
    QSharedPointer<ChannelView> charge{new ChannelView({}, Key)};
    QSharedPointer<ChannelView> voltage{new ChannelView({}, Key)};
    VwdDataIntervalFilter filter;
};

void deliveryAt(benchmark::State& state)
{
    Withstand test;
    const int before = int(state.range(0));
    for (int i = 0; i < before; ++i)
        test.deliver(i);
    int index = before;
    for (auto _ : state)
        test.deliver(index++);
    state.counters["pendingVoltage"] = test.filter.pendingVoltageCount();
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(deliveryAt)->Arg(0)->Arg(TwoHours)->Iterations(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
