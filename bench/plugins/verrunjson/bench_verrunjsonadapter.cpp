// The test-van adapter's intake and the device's sample store: processReceivedJson over an hour's
// state and measurement documents against a context of 20 mode entries, with and without the
// whole context as text for a listening debug page (inspect event 1009); and a million sample
// append-and-take pairs of the device. One core.

#include "vanstream.h"
#include "verrunjson.h"
#include "verrunjsonadapter.h"

#include "core/corecontext.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include "benchmain.h"

namespace {

using namespace VanStream;

void BM_ProcessReceivedJson(benchmark::State& state)
{
    const bool contextEvents = state.range(0) != 0;
    VerrunJsonAdapter adapter;
    adapter.setContextEventsEnabled(contextEvents);
    for (const QJsonObject& document : description())
        adapter.processReceivedJson(QJsonDocument(document).toJson(QJsonDocument::Compact));
    qint64 events = 0;
    QObject::connect(&adapter, &AbstractHvDeviceAdapter::inspectEvent,
                     [&events](int id, const QVariantHash&) { events += id == 1009 ? 1 : 0; });
    qint64 documents = 0;
    for (auto _ : state) {
        for (const QByteArray& text : stream().documents) {
            adapter.processReceivedJson(text);
            ++documents;
        }
    }
    if (contextEvents != (events > 0))
        state.SkipWithError("inspect event 1009 not as configured");
    state.counters["documents/s"] =
        benchmark::Counter(double(documents), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProcessReceivedJson)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SampleAppendAndTake(benchmark::State& state)
{
    CoreContext::registerMetaTypes();
    VerrunJson device;
    device.initialize();
    constexpr int pairs = 1000000;
    qint64 lost = 0;
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            const int token = device.appendSample(VerrunJson::ChannelVoltage, quint64(i), float(i));
            bool ok = false;
            device.takeChannelData(VerrunJson::ChannelVoltage, token, &ok);
            lost += ok ? 0 : 1;
        }
    }
    if (lost != 0 || device.pendingSamples(VerrunJson::ChannelVoltage) != 0)
        state.SkipWithError("a sample was lost or left behind");
    state.counters["s/pair"] =
        benchmark::Counter(double(pairs) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    device.shutdown();
}
BENCHMARK(BM_SampleAppendAndTake)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

CORVANE_BENCHMARK_MAIN(QApplication)
