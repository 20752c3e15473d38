// The mapping container reprocesses every time the operator moves an amplitude or test-voltage
// slider, so process() with statistics over a large measurement must stay interactive.

#include "core/globalconfiguration.h"
#include "processing/mapping/mappingeventcontainer.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "benchmain.h"

#include <random>

namespace {

QList<PdEventData> manyEvents(int count)
{
    std::mt19937 engine(11);
    std::uniform_real_distribution<double> anywhere(0.0, 1000.0);
    std::normal_distribution<double> site(420.0, 2.0);
    std::uniform_real_distribution<double> amplitude(10e-12, 1e-9);
    std::uniform_real_distribution<double> voltage(5000.0, 20000.0);
    QList<PdEventData> events;
    events.reserve(count);
    for (int i = 0; i < count; ++i) {
        PdEventData event(PdEventId(i + 1), i, ChannelKey(), i % 3);
        const double position = (i % 4 == 0) ? anywhere(engine) : site(engine);
        event.setAmplitudes(amplitude(engine), amplitude(engine));
        event.setPositions(position, 1000.0 - position);
        event.setTestVoltage(voltage(engine));
        event.setOperationMode(2);
        events << event;
    }
    return events;
}

void processWithStatistics(benchmark::State& state)
{
    const QList<PdEventData> events = manyEvents(static_cast<int>(state.range(0)));
    MappingEventContainer container;
    container.addEvents(events);
    container.setCableRange(0.0, 1000.0);
    container.setClassMask(0x17f);
    bool toggle = false;
    for (auto _ : state) {
        // A slider step: a new window makes the container dirty again.
        toggle = !toggle;
        container.setAmplitudeRange(0.0, toggle ? 1.0 : 2.0);
        container.process(MappingEventContainer::AllPhases, false, true);
        benchmark::DoNotOptimize(container.maxAmplitudeShown());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(processWithStatistics)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)
