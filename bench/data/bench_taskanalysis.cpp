// The task analysis runs on the worker after every save, ahead of queued chunk jobs, so the
// survey of a well-filled task folder must stay short.

#include "data/channelinfo.h"
#include "data/jobs/taskjobs.h"
#include "data/parameterinfo.h"
#include "data/storage/measurementserializer.h"
#include "db/taskentity.h"
#include "exchange/channelnode.h"
#include "exchange/devicenode.h"
#include "exchange/measurementnode.h"
#include "exchange/parameternode.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "benchmain.h"

namespace {

// A finished measurement: a measurement file with three raw PD channels and the operation mode,
// channel data files, no ".tmp".
void writeMeasurement(const QString& dataFolder, const QString& folder, int index)
{
    // The folder is relative to the data folder, for example "Task_bench/M_0", and also becomes
    // the measurement's name below. It must exist before the channel and measurement files are
    // opened in it.
    const QString absolute = dataFolder + QLatin1Char('/') + folder;
    QDir().mkpath(absolute);
    auto node = QSharedPointer<MeasurementNode>::create();
    MeasurementInfo info;
    // Creation times are one second apart, so index 3 is 3,000 ms after index 0.
    info.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000 + index * 1000);
    info.name = folder;
    info.semantic = 7;
    info.uuid = QUuid::createUuid();
    node->setInfo(info);
    // Same version as the serializer that writes the node at the end.
    node->setFileVersion(6);
    const QUuid deviceId = QUuid::createUuid();
    auto device = QSharedPointer<DeviceNode>::create(deviceId);
    // Phases 0 to 2 get channel ids 1 to 3, and each data file carries its channel's id: phase 0
    // belongs to ch1.dat.
    for (int phase = 0; phase < 3; ++phase) {
        ChannelInfo channel;
        channel.id = phase + 1;
        channel.name = QStringLiteral("PD L%1").arg(phase + 1);
        channel.type = 2;
        channel.semantic = 1;
        channel.phaseId = phase;
        channel.sampleRate = 1e8;
        device->addChild(QSharedPointer<ChannelNode>::create(info.uuid, deviceId, channel));
        QFile data(QStringLiteral("%1/ch%2.dat").arg(absolute).arg(phase + 1));
        if (data.open(QIODevice::WriteOnly))
            data.write(QByteArray(64, '\0'));
    }
    node->addChild(device);
    ParameterInfo mode;
    mode.id = 1;
    mode.name = QStringLiteral("Operating Mode");
    mode.semantic = 3;
    // The null device id goes with adding the parameter to the measurement node, not to the
    // device. Values cycle through 0 to 3, so index 5 gets 1.
    node->addChild(QSharedPointer<ParameterNode>::create(info.uuid, QUuid(), mode, index % 4));
    MeasurementSerializer(6).write(absolute + QStringLiteral("/.measurement"), node);
}

void analyseTaskFolder(benchmark::State& state)
{
    // Deletes the folder when it goes out of scope, so it has to outlive the timed loop.
    QTemporaryDir dataFolder;
    const QString taskPath = QStringLiteral("Task_bench");
    // Filled before the loop, so writing the files is not timed.
    for (int i = 0; i < state.range(0); ++i)
        writeMeasurement(dataFolder.path(), QStringLiteral("%1/M_%2").arg(taskPath).arg(i), i);
    Db::TaskEntity task(QUuid::createUuid());
    task.setTaskPath(taskPath);
    for (auto _ : state) {
        // Each pass builds a new job, so its construction is timed too. The job is executed
        // directly in this thread, not queued.
        Jobs::TaskAnalyze job(task, dataFolder.path());
        benchmark::DoNotOptimize(job.execute());
    }
}
BENCHMARK(analyseTaskFolder)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)
