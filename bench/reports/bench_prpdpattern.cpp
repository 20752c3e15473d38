// The PRPD section's merged pattern: PrPdGenerator::getPrPdData for one phase over a task of
// many voltage tests, each with a PRPD channel of several thousand counted cells, and the
// section's picture of that pattern. Time per run and per measurement, which must stay flat as
// the number of measurements grows.
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "data/channelinfo.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/prpdchannel.h"
#include "data/data.h"
#include "data/jobs/abstractjob.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "processing/kernels/prpdaxes.h"
#include "reports/prpdgenerator.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "benchmain.h"
#include "onworker.h"
#include <atomic>
#include <functional>
#include <memory>

namespace {

CoreContext* core()
{
    return CoreContext::instance();
}

// The core on a data folder of its own, started once per process.
bool startCore()
{
    static QTemporaryDir home;
    static QTemporaryDir folder;
    static const bool ready = [] {
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        GlobalConfiguration::instance()->setDataPath(folder.path());
        QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/devices"));
        return core()->init();
    }();
    return ready;
}

// A pattern of an hour's test: a band of counts over both half-waves, about 9000 cells.
PrPdMatrixPtr pattern(int seed)
{
    const PrPdAxes axes = PrPdAxes::standard();
    auto matrix = PrPdMatrixPtr::create(axes.chargeEdges.size(), axes.phaseEdges.size());
    for (int phase = 0; phase < 360; ++phase)
        for (int charge = 100; charge < 125; ++charge)
            matrix->data[size_t(phase) * size_t(matrix->cols) + size_t(charge)] =
                unsigned((phase * 7 + charge * 13 + seed) % 50 + 1);
    return matrix;
}

// A task of the given number of measurements, each with PRPD channels of all three phases;
// built once per count and kept for the process.
Task* taskOf(int measurements)
{
    static QHash<int, Task*> tasks;
    if (tasks.contains(measurements))
        return tasks.value(measurements);
    Task* task = core()->taskManager()->createTask();
    if (!task || !core()->taskManager()->saveTask(task))
        return nullptr;
    QDir(GlobalConfiguration::instance()->dataPath()).mkpath(task->taskPath());
    const ManagedDeviceUuid device{QUuid::createUuid()};
    QList<QPair<Measurement*, ChannelKey>> channels;
    for (int i = 0; i < measurements; ++i) {
        Measurement* measurement = task->addNewMeasurement();
        if (!measurement)
            return nullptr;
        measurement->setCreatedAt(QDateTime::currentDateTimeUtc().addSecs(i));
        measurement->setSemantic(i % 3 == 0 ? 4 : 7);
        for (int phase = 0; phase < 3; ++phase) {
            ChannelInfo info;
            info.id = 40 + phase;
            info.name = QStringLiteral("PrPd %1").arg(phase);
            info.type = 10;
            info.semantic = 10008;
            info.phaseId = phase;
            AbstractChannel* channel = measurement->addChannel(info, device);
            if (!channel)
                return nullptr;
            channels.append({measurement, channel->key()});
        }
    }
    core()->backgroundWorker()->drain(600000);
    onWorker([&] {
        int seed = 0;
        for (const auto& entry : channels)
            if (auto* prpd =
                    dynamic_cast<PrPdChannel*>(entry.first->data()->channel(entry.second).data()))
                prpd->setPrPdMatrix(pattern(seed++));
    });
    tasks.insert(measurements, task);
    return task;
}

void BM_PrPdPattern(benchmark::State& state)
{
    const int measurements = int(state.range(0));
    Task* task = startCore() ? taskOf(measurements) : nullptr;
    if (!task) {
        state.SkipWithError("task not built");
        return;
    }
    PrPdGenerator generator;
    int points = 0;
    for (auto _ : state)
        onWorker([&] { points = generator.getPrPdData(task, 0).size(); });
    state.counters["points"] = points;
    state.counters["perMeasurement"] =
        benchmark::Counter(double(measurements), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
    if (points == 0)
        state.SkipWithError("empty pattern");
}
BENCHMARK(BM_PrPdPattern)
    ->Arg(10)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BM_PrPdPicture(benchmark::State& state)
{
    Task* task = startCore() ? taskOf(int(state.range(0))) : nullptr;
    QTemporaryDir dir;
    if (!task || !dir.isValid()) {
        state.SkipWithError("task not built");
        return;
    }
    PrPdGenerator generator;
    bool written = true;
    for (auto _ : state)
        onWorker([&] {
            written =
                generator.renderPrPdImage(dir.filePath(QStringLiteral("prpd.png")), 0, task) &&
                written;
        });
    if (!written)
        state.SkipWithError("picture not written");
}
BENCHMARK(BM_PrPdPicture)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

CORVANE_BENCHMARK_MAIN(QApplication)
