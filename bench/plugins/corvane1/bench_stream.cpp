// The first-generation PD device at the peer's top rate on loopback, through the device object
// and the wrapper to the program-side take, in a DAC measurement with a damped-AC source (the
// wrapper analyses every trigger's test voltage and cuts PD and charge to its window). Every
// trigger brings a PD record of 50 ms at 125 MHz (6.25 M samples, 16-bit on the link) and the
// Q/TV records of 450 ms (test voltage at 100 kHz, charge and flags at 200 kHz).
//
// Reports the chunks and megabytes per second that takeChannelData hands over, the triggers per
// second, the longest event of the GUI thread with its name and the nested events that did the
// work (the stall probe), and the most bytes the wrapper held in held and untaken deliveries,
// sampled every 16 ms. CORVANE_STREAM_SECONDS sets the run's length (10 s by default).

#include "benchmain.h"
#include "benchpeer.h"
#include "guistallprobe.h"

#include "common/zep/measurementcommands.h"
#include "core/corecontext.h"
#include "data/abstractqueryobject.h"
#include "device/corvane.h"
#include "wrapper/corvanewrapper.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>

namespace {

class Environment : public AbstractQueryObject
{
public:
    bool hasParameters(const QHash<int, int>&) const override { return true; }
    QVariant parameterValue(int semantic, int, int) const override
    {
        if (semantic == 3)
            return 0; // DAC positive
        if (semantic == 25)
            return 1; // damped AC
        return QVariant();
    }
    double channelChunkLength(int) const override { return 0.0; }
    double channelRecordingLength(int) const override { return 0.0; }
    int measurementMode() const override { return 0; }
    int maxShots() const override { return 0; }
};

QJsonObject scenario()
{
    const QJsonObject voltage{{"kind", "damped_sine"},
                              {"amplitude", 0.9 * 8388608.0},
                              {"frequency", 50.0},
                              {"decay", 0.5}};
    const QJsonObject charge{{"kind", "pulse"},  {"at", 50},  {"every", 100},
                             {"value", 1 << 21}, {"base", 0}, {"voltage", voltage}};
    const QJsonObject pd{
        {"kind", "pulse"}, {"at", 3000}, {"every", 125000}, {"value", 4000}, {"base", 0}};
    return QJsonObject{{"blocks", QJsonObject{{"0f4a", "00000400"}}},
                       {"measurement", QJsonObject{{"pd", pd}, {"qtv", charge}, {"batch", 256}}}};
}

int runSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("CORVANE_STREAM_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 10;
}

void BM_PeerStream(benchmark::State& state)
{
    auto* app = static_cast<StallProbeApplication*>(QCoreApplication::instance());
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("scenario.json")));
    if (!file.open(QIODevice::WriteOnly)) {
        state.SkipWithError("no scenario file");
        return;
    }
    file.write(QJsonDocument(scenario()).toJson());
    file.close();
    QProcess peer;
    quint16 port = 0;
    if (!BenchCorvane1::startPeer(peer, &port, {QStringLiteral("--scenario"), file.fileName()})) {
        state.SkipWithError("peer did not start");
        return;
    }
    CorvaneWrapper wrapper;
    wrapper.initialize();
    wrapper.setParameterValue(1151, QStringLiteral("127.0.0.1:%1").arg(port));
    wrapper.open();
    if (!BenchCorvane1::waitFor([&] { return wrapper.openState() == 2; }, 30000) ||
        !BenchCorvane1::waitFor(
            [&] { return wrapper.device()->store()->changedParameters().isEmpty(); }, 30000)) {
        state.SkipWithError("device did not connect");
        return;
    }
    wrapper.setEnvironment(Environment());
    BenchCorvane1::waitFor([&] { return wrapper.device()->store()->changedParameters().isEmpty(); },
                           30000);
    wrapper.setPartnerReady(true);

    qint64 chunks = 0;
    qint64 bytes = 0;
    qint64 pdRecords = 0;
    qint64 heldMost = 0;
    QObject::connect(&wrapper, &AbstractDevice::channelDataAvailable, [&](int channel, int token) {
        bool ok = false;
        const ChannelData chunk = wrapper.takeChannelData(channel, token, &ok);
        if (!ok)
            return;
        ++chunks;
        bytes += chunk.data ? chunk.data->size() : 0;
        if (channel == 1001)
            ++pdRecords;
    });
    QTimer sampler;
    sampler.setInterval(16);
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { heldMost = std::max(heldMost, wrapper.heldBytes()); });

    const int seconds = runSeconds();
    for (auto _ : state) {
        wrapper.start();
        sampler.start();
        app->startMeasuring();
        QElapsedTimer run;
        run.start();
        while (run.elapsed() < seconds * 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        app->stopMeasuring();
        sampler.stop();
        const double elapsed = run.elapsed() / 1000.0;
        wrapper.stop(false);
        state.counters["chunks_per_s"] = chunks / elapsed;
        state.counters["MB_per_s"] = bytes / elapsed / 1e6;
        state.counters["triggers_per_s"] = pdRecords / elapsed;
        state.counters["gui_longest_ms"] = app->longestMs();
        state.counters["gui_longest_cpu_ms"] = app->longestCpuMs();
        state.counters["held_MB"] = heldMost / 1e6;
        state.SetLabel(app->longestEvent().toStdString());
    }
    BenchCorvane1::waitFor([&] { return !wrapper.isStarted(); }, 10000);
    wrapper.close();
    BenchCorvane1::waitFor([&] { return wrapper.openState() == 0; }, 10000);
    peer.kill();
    peer.waitForFinished(5000);
}
BENCHMARK(BM_PeerStream)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::preferOffscreen();
    StallProbeApplication app(argc, argv);
    CoreContext::registerMetaTypes();
    return BenchSupport::runBenchmarks(argc, argv);
}
