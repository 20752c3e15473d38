// The end of a recording as the GUI thread sees it. When the operator saves, the worker still
// stores the last chunks the device delivered and then the measurement itself (its channel files
// written out and synced, then its tree). Right then the measurement manager binds the next
// measurement and hands every device that measurement's environment, which it builds from
// parameters read through the worker.
//
// Each run fills a measurement with the given minutes of data through the measurement
// controller (raw charge and voltage every 0.5 s with 5,000 samples, raw PD every 0.05 s with 500
// samples, as the hour intake benchmark does), lets the worker settle, then delivers the last
// 10 s of chunks and queues the save without waiting. It then reads one parameter of the next
// measurement on the GUI thread:
//  - at_once: straight away, as the environment was built before (the read waits for the worker);
//  - after_queue: once a marker job queued behind the save has run, as the manager now does.
// Figures: the longest GUI-thread event from the save to the value (stall_ms, against the 16 ms
// frame) and the worker's time from the save to the saved measurement (backlog_ms), which is
// what the GUI thread used to wait for; both grow with the minutes of data.

#include "benchmain.h"
#include "guistallprobe.h"

#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channelinfo.h"
#include "data/channels/abstractchannel.h"
#include "data/datacontainer.h"
#include "data/jobs/measurementcontroller.h"
#include "data/jobs/measurementstoragejobs.h"
#include "data/jobs/taskjobs.h"
#include "data/parameterinfo.h"
#include "db/datacontainerentity.h"
#include "devices/interface/channeldata.h"
#include "exchange/measurementnode.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QUuid>

#include <chrono>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int StepsPerMinute = 1200; // 0.05 s each
constexpr int LastSteps = 200;       // the last 10 s, still queued at the save
constexpr int ReadSemantic = 27;

StallProbeApplication* probe()
{
    return static_cast<StallProbeApplication*>(qApp);
}

struct Filled
{
    ChannelKey charge;
    ChannelKey voltage;
    ChannelKey pd;
};

void deliver(DataContainer& container, const Filled& keys, int from, int to)
{
    static const ByteArrayPtr slow = makeSharedByteArray(QByteArray(5000 * 4, 1));
    static const ByteArrayPtr fast = makeSharedByteArray(QByteArray(500 * 4, 1));
    for (int step = from; step < to; ++step) {
        ChannelData chunk;
        chunk.time = step * 0.05;
        chunk.data = fast;
        container.appendChannelData(keys.pd, chunk);
        if (step % 10 == 0) {
            chunk.data = slow;
            container.appendChannelData(keys.charge, chunk);
            container.appendChannelData(keys.voltage, chunk);
        }
    }
}

void runEnd(benchmark::State& state, bool afterQueue)
{
    const int minutes = int(state.range(0));
    const int steps = minutes * StepsPerMinute;
    BackgroundWorker* worker = CoreContext::instance()->backgroundWorker();
    const QString dataFolder = GlobalConfiguration::instance()->dataPath();
    const QString relative = QStringLiteral("T_end/M_end");
    double stallMs = 0.0;
    double backlogMs = 0.0;
    double waitMs = 0.0;
    QString longest;
    for (auto _ : state) {
        QDir(dataFolder + "/T_end").removeRecursively();
        QDir().mkpath(dataFolder + "/" + relative);
        auto* entity = new Db::DataContainerEntity;
        entity->setPath(relative);
        entity->setSemantic(7);
        {
            DataContainer container(new MeasurementController, entity);
            const ManagedDeviceUuid device(QUuid::createUuid());
            const auto channel = [&](int id, int semantic) {
                ChannelInfo info;
                info.id = id;
                info.name = QStringLiteral("Raw %1").arg(id);
                info.type = 2;
                info.semantic = semantic;
                info.sampleRate = 10000.0;
                return container.addChannel(info, device)->key();
            };
            const Filled keys{channel(2, 2), channel(3, 3), channel(1, 1)};
            deliver(container, keys, 0, steps - LastSteps);
            if (!worker->waitForIdle(600000)) {
                state.SkipWithError("worker did not become idle");
                return;
            }

            // The next measurement and the parameter its environment reads.
            DataContainer next(nullptr, nullptr);
            ParameterInfo info;
            info.id = 1;
            info.name = QStringLiteral("Charge to voltage");
            info.semantic = ReadSemantic;
            bool added = false;
            next.addParameter(info, device, &added, QVariant(2.5));
            worker->waitForIdle(60000);

            // The stop: the last chunks and the save are queued, the GUI goes on.
            deliver(container, keys, steps - LastSteps, steps);
            auto tree = QSharedPointer<MeasurementNode>::create();
            MeasurementInfo measurement;
            measurement.name = relative;
            measurement.semantic = 7;
            measurement.uuid = QUuid::createUuid();
            tree->setInfo(measurement);
            auto* save = new Jobs::MeasurementUpdate(dataFolder, tree, container.data());
            const auto saveQueued = SteadyClock::now();
            SteadyClock::time_point saved{};
            QObject::connect(save, &Jobs::MeasurementUpdate::finished, qApp,
                             [&saved](bool, MeasurementUuid) { saved = SteadyClock::now(); });

            bool read = false;
            QVariant value;
            const auto readValue = [&] {
                bool ok = false;
                value = next.parameterValue(device, ReadSemantic, -1, -1, &ok);
                read = ok;
            };
            probe()->startMeasuring();
            const auto begin = SteadyClock::now();
            CoreContext::instance()->addJob(save);
            if (afterQueue) {
                auto* marker = new Jobs::MarkerJob(QVariant());
                QObject::connect(marker, &AbstractJob::finished, qApp,
                                 [&readValue](quint64) { readValue(); });
                CoreContext::instance()->addJob(marker);
            } else {
                QTimer::singleShot(0, qApp, readValue);
            }
            QElapsedTimer bound;
            bound.start();
            while ((!read || saved == SteadyClock::time_point{}) && bound.elapsed() < 600000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            probe()->stopMeasuring();
            if (!read || value.toDouble() != 2.5) {
                state.SkipWithError("the value was not read");
                return;
            }
            waitMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - begin).count();
            backlogMs = std::chrono::duration<double, std::milli>(saved - saveQueued).count();
            stallMs = probe()->longestMs();
            longest = probe()->longestEvent();
            state.SetIterationTime(stallMs / 1000.0);
        }
        worker->waitForIdle(60000);
        QDir(dataFolder + "/T_end").removeRecursively();
    }
    state.counters["stall_ms"] = stallMs;
    state.counters["budget_ms"] = 16.0;
    state.counters["backlog_ms"] = backlogMs;
    state.counters["until_read_ms"] = waitMs;
    state.counters["minutes"] = minutes;
    state.SetLabel(QStringLiteral("longest: %1").arg(longest).left(160).toStdString());
}

void BM_EnvironmentAtOnce(benchmark::State& state)
{
    runEnd(state, false);
}
BENCHMARK(BM_EnvironmentAtOnce)
    ->Arg(5)
    ->Arg(20)
    ->Arg(60)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_EnvironmentAfterQueue(benchmark::State& state)
{
    runEnd(state, true);
}
BENCHMARK(BM_EnvironmentAfterQueue)
    ->Arg(5)
    ->Arg(20)
    ->Arg(60)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::preferOffscreen();
    StallProbeApplication app(argc, argv);
    CoreContext::registerMetaTypes();
    CoreContext::instance()->backgroundWorker()->start();
    const int result = BenchSupport::runBenchmarks(argc, argv);
    CoreContext::instance()->backgroundWorker()->stop();
    return result;
}
