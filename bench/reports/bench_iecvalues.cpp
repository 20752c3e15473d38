// The k × Uo windows of the IEC summary: IecTableGenerator::voltageFactorValues for three
// factors and three phases over a task of hours of voltage-amplitude and raw-charge data per
// phase, stored in channel files. Time per run and the peak resident memory of the runs, which
// must stay flat as the test length doubles.
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "data/channelinfo.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/chunk.h"
#include "data/data.h"
#include "data/jobs/abstractjob.h"
#include "data/parameters/parameterhelper.h"
#include "devices/interface/channeldata.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "reports/iectablegenerator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "benchmain.h"
#include "onworker.h"
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// The root of two turns an RMS value of 12000 V into the peak of the sine, about 16971 V, the
// scale in which the amplitude samples are written.
constexpr double Uo = 12000.0 * M_SQRT2;
constexpr int AmplitudeRate = 50; // one value per period
constexpr int ChargeRate = 100;
// A chunk thus holds 500 amplitude values and 1000 charge values.
constexpr int ChunkSeconds = 10;

CoreContext* core()
{
    return CoreContext::instance();
}

ChannelData delivery(double begin, const QVector<float>& samples)
{
    ChannelData data;
    data.time = begin;
    // This QByteArray constructor copies the samples, so the caller's vector may go away
    // afterwards.
    data.data = makeSharedByteArray(QByteArray(reinterpret_cast<const char*>(samples.constData()),
                                               samples.size() * int(sizeof(float))));
    return data;
}

// The core on a data folder of its own, started once per process.
bool startCore()
{
    // Both folders are static because a QTemporaryDir deletes its folder when destroyed, and the
    // core uses them until the process ends.
    static QTemporaryDir home;
    static QTemporaryDir folder;
    // The outcome is kept, so a failed start is not tried again.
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

// A task of one ordinary PD measurement of the given hours per phase, written once per length
// and kept for the process; nothing of it stays in memory afterwards.
Task* taskOfHours(int hours)
{
    static QHash<int, Task*> tasks;
    // Only finished tasks are stored here; after a failure the next call builds anew.
    if (tasks.contains(hours))
        return tasks.value(hours);
    Task* task = core()->taskManager()->createTask();
    if (!task || !core()->taskManager()->saveTask(task))
        return nullptr;
    QDir(GlobalConfiguration::instance()->dataPath()).mkpath(task->taskPath());
    Measurement* measurement = task->addNewMeasurement();
    if (!measurement)
        return nullptr;
    const ManagedDeviceUuid device{QUuid::createUuid()};
    measurement->setSemantic(7);
    ParameterHelper::addOperationMode(measurement, 3);
    // The chunks cycle through these factors, so each factor the benchmark asks for fills a
    // quarter of the time. The 0.5 is never asked for and separates a 2.0 chunk from the next 1.0
    // chunk.
    const double factors[] = {1.0, 1.7, 2.0, 0.5};
    // Two hours give 720 chunks per channel, four hours 1440.
    const int chunks = hours * 3600 / ChunkSeconds;
    int parameterId = 7000;
    for (int phase = 0; phase < 3; ++phase) {
        // Index 0 is the amplitude channel and index 1 the charge channel. The ids follow the same
        // order, 120 and 121 for phase 2, and the parameters below rely on that.
        ChannelKey keys[2];
        const int semantics[2] = {10005, 2};
        const int rates[2] = {AmplitudeRate, ChargeRate};
        for (int i = 0; i < 2; ++i) {
            ChannelInfo info;
            info.id = 100 + phase * 10 + i;
            info.name = QStringLiteral("Channel %1").arg(info.id);
            info.type = 2;
            info.semantic = semantics[i];
            info.phaseId = phase;
            info.sampleRate = rates[i];
            AbstractChannel* channel = measurement->addChannel(info, device);
            if (!channel)
                return nullptr;
            keys[i] = channel->key();
        }
        // The id counter is captured by reference and runs on across the phases, from 7000 to
        // 7008, so no id repeats.
        auto param = [&](int semantic, int channel, const QVariant& value) {
            ParameterInfo info;
            info.id = parameterId++;
            info.semantic = semantic;
            info.phaseId = phase;
            info.channelId = channel;
            info.name = QStringLiteral("Bench %1").arg(semantic);
            ParameterHelper::addOrSetParameter(measurement, info, device, value);
        };
        param(16, 100 + phase * 10, 2.0 * Uo);
        param(15, 100 + phase * 10 + 1, 50.0);
        param(4, 100 + phase * 10 + 1, 1.0);
        for (int c = 0; c < chunks; ++c) {
            const double begin = double(c) * ChunkSeconds;
            QVector<float> amplitude(AmplitudeRate * ChunkSeconds, float(factors[c % 4] * Uo));
            QVector<float> charge(ChargeRate * ChunkSeconds, 0.0f);
            // One sample per chunk is not zero, and its place and size move with the chunk: chunk
            // 123 has 24e-12 at index 123.
            charge[c % charge.size()] = float((c % 50 + 1) * 1e-12);
            measurement->appendChannelData(keys[0], delivery(begin, amplitude));
            measurement->appendChannelData(keys[1], delivery(begin, charge));
            // Draining every 500 chunks limits the queued data to about 3 MB of samples.
            if (c % 500 == 0)
                core()->backgroundWorker()->drain(600000);
        }
    }
    // Pending work must finish before the channels are freed below, so that the runs can read the
    // data back from the files.
    core()->backgroundWorker()->drain(600000);
    onWorker([&] {
        for (AbstractChannel* channel : measurement->data()->channelsOfDevice(device)) {
            channel->free(InfiniteTimespan);
            channel->freeCache(true);
        }
    });
    tasks.insert(hours, task);
    return task;
}

// VmHWM is the kernel's peak resident size in kB. The result is -1 where the file or the entry is
// missing, as on systems other than Linux.
long residentPeakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

void resetResidentPeak()
{
    // Writing 5 sets the peak back to the current resident size. Without it the peak reached while
    // building the task would hide that of the runs.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void BM_VoltageFactorValues(benchmark::State& state)
{
    const int hours = int(state.range(0));
    Task* task = startCore() ? taskOfHours(hours) : nullptr;
    if (!task) {
        state.SkipWithError("task not built");
        return;
    }
    const QList<Measurement*> measurements = task->measurementList({4, 5, 7});
    // The reset must come before the first reading, which is the base for the growth counter.
    resetResidentPeak();
    const long before = residentPeakKb();
    int keys = 0;
    for (auto _ : state) {
        // The lambda changes a local by reference, so the sum is valid only because the call waits
        // for the worker. Each pass makes nine lookups, three phases by three factors.
        onWorker([&] {
            for (int phase = 0; phase < 3; ++phase)
                for (double k : {1.0, 1.7, 2.0})
                    keys += IecTableGenerator::voltageFactorValues(measurements, phase, k, Uo,
                                                                   IecColumn::PdMaxFactor1,
                                                                   IecColumn::PdLevelFactor1, {5})
                                .size();
        });
    }
    state.counters["peakRssGrowthMB"] = double(residentPeakKb() - before) / 1024.0;
    state.counters["peakRssMB"] = double(residentPeakKb()) / 1024.0;
    // Without any window found, the time would only describe empty lookups, so the run is reported
    // as an error.
    if (keys == 0)
        state.SkipWithError("no windows found");
}
// The argument is the test length in hours; comparing the peaks of both lengths shows whether
// memory grows with it. Real time is used because the work runs on the worker, outside the CPU
// time of the benchmark's thread.
BENCHMARK(BM_VoltageFactorValues)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

CORVANE_BENCHMARK_MAIN(QApplication)
