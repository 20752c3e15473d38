// The intake path of the test-van link at an hour's traffic: the stream splitter on a recorded-like
// stream of state and measurement documents handed over in pieces of 1 to 4096 bytes, then each
// document validated and merged into a context that already holds 20 mode entries, then the
// context turned into indented text. One core.

#include "jsonhvdevice.h"
#include "jsoninterfacevalidator.h"
#include "jsonstreamsplitter.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include "benchmain.h"

namespace {

constexpr int documentCount = 10000;

struct Stream
{
    QList<QByteArray> documents;
    QByteArray bytes;
    QList<QByteArray> pieces;
};

QByteArray measuring(QRandomGenerator& random, int second)
{
    return QStringLiteral(
               R"({"Measuring":{"Voltage":%1,"Current":%2,"VoltageMean":%3,"CurrentMean":%4,"Frequency":0.1,"Time":%5,"Capacitance":4.7e-08,"Charging":false,"Testing":true}})")
        .arg(18000 + random.bounded(200))
        .arg(0.002 + random.bounded(100) * 1e-6)
        .arg(17990 + random.bounded(20))
        .arg(0.0021)
        .arg(3600 - second)
        .toUtf8();
}

const Stream& stream()
{
    static const Stream recorded = [] {
        Stream s;
        QRandomGenerator random(88);
        const char* const states[] = {"ModeActive", "ModeActive", "Discharging", "ReadyForStart"};
        for (int i = 0; i < documentCount; ++i) {
            if (i % 10 == 0)
                s.documents.append(
                    QStringLiteral(
                        R"({"DeviceState":{"HvDevice":"Wavora","Mode":"Sinus","State":"%1"}})")
                        .arg(QLatin1String(states[(i / 10) % 4]))
                        .toUtf8());
            else
                s.documents.append(measuring(random, i));
        }
        s.bytes = s.documents.join();
        for (int at = 0; at < s.bytes.size();) {
            const int length = int(random.bounded(1u, 4097u));
            s.pieces.append(s.bytes.mid(at, length));
            at += length;
        }
        return s;
    }();
    return recorded;
}

// A van offering 20 modes, each described by a ModeInfo.
void fillContext(JsonHvDevice& device)
{
    QJsonArray devices;
    QJsonArray entries;
    const char* const modes[] = {"DAC+", "DAC-", "DAC+Test", "DAC-Test", "Sinus",
                                 "SinusTest", "CosRect", "CosRectTest", "Undefined", "DAC+"};
    for (int d = 0; d < 2; ++d) {
        const QString name = QStringLiteral("Device%1").arg(d);
        QJsonArray offered;
        for (const char* mode : modes) {
            offered.append(QLatin1String(mode));
            entries.append(QJsonObject{
                {"HvDevice", name},
                {"Mode", QLatin1String(mode)},
                {"TimeControlled", true},
                {"Voltage", QJsonObject{{"Min", 1000}, {"Max", 60000 + entries.size()}, {"Stepsize", 100}}},
                {"Time", QJsonObject{{"Min", 60}, {"Max", 3600}, {"Stepsize", 60}}}});
        }
        devices.append(QJsonObject{{"Name", name}, {"Modes", offered}});
    }
    device.updateDeviceContext(QJsonObject{
        {"DeviceInfo", QJsonObject{{"Name", "Verrun"},
                                   {"SerialNumber", "VR-1"},
                                   {"Versions", QJsonObject{{"Software", "v7.0.1"}}},
                                   {"HvDevices", devices}}}});
    device.updateDeviceContext(QJsonObject{{"ModeInfo", entries}});
}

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
    state.counters["documents/s"] = benchmark::Counter(double(documents), benchmark::Counter::kIsRate);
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
    state.counters["documents/s"] = benchmark::Counter(double(documents), benchmark::Counter::kIsRate);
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
