// The intake path of the test-van link at an hour's traffic: the stream splitter on a recorded-like
// stream of state and measurement documents handed over in pieces of 1 to 4096 bytes, then each
// document validated and merged into a context that already holds 20 mode entries, then the
// context turned into indented text. One core.

#include "jsoninterfacevalidator.h"
#include "jsonstreamsplitter.h"
#include "vanstream.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include "benchmain.h"

namespace {

using namespace VanStream;

void BM_SplitterStream(benchmark::State& state)
{
    const Stream& s = stream();
    JsonStreamSplitter splitter;
    qint64 documents = 0;
    for (auto _ : state) {
        for (const QByteArray& piece : s.pieces)
            documents += splitter.feed(piece).size();
    }
    if (documents != qint64(s.documents.size()) * state.iterations())
        state.SkipWithError("documents lost");
    state.SetBytesProcessed(qint64(s.bytes.size()) * state.iterations());
    state.counters["documents/s"] =
        benchmark::Counter(double(documents), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SplitterStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ValidateAndMerge(benchmark::State& state)
{
    const Stream& s = stream();
    JsonInterfaceValidator validator;
    JsonHvDevice device;
    fillContext(device);
    qint64 documents = 0;
    qint64 invalid = 0;
    for (auto _ : state) {
        for (const QByteArray& text : s.documents) {
            if (!validator.isValid(text))
                ++invalid;
            device.updateDeviceContext(text);
            ++documents;
        }
    }
    if (invalid != 0)
        state.SkipWithError("a recorded document was found invalid");
    bool found = false;
    benchmark::DoNotOptimize(device.deviceState(&found));
    state.counters["documents/s"] =
        benchmark::Counter(double(documents), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ValidateAndMerge)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContextToJson(benchmark::State& state)
{
    JsonHvDevice device;
    fillContext(device);
    for (const QByteArray& text : stream().documents.mid(0, 20))
        device.updateDeviceContext(text);
    qint64 bytes = 0;
    for (auto _ : state)
        bytes += device.toJson().size();
    benchmark::DoNotOptimize(bytes);
    state.counters["bytes/call"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_ContextToJson)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)
