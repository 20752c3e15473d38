#pragma once

// Helpers of the plot view model tests: a task whose measurements get the channels and
// parameters a test chooses, and waits for the worker and the queued signals.

#include "../../data/containertestsupport.h"

#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "data/channelinfo.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/parameterinfo.h"
#include "db/taskentity.h"
#include "devices/measurement.h"
#include "devices/task.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <memory>

// Lets queued jobs run and their queued signals arrive.
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QVERIFY(waitForWorker());
        QCoreApplication::processEvents();
    }
}

// The worker's jobs of that class recorded after the given id.
inline QStringList jobNamesSince(quint64 id)
{
    QStringList names;
    for (const BackgroundWorker::JobInfo& info : worker()->jobStates()) {
        if (info.id > id)
            names << info.name;
    }
    return names;
}

inline quint64 lastJobId()
{
    quint64 last = 0;
    for (const BackgroundWorker::JobInfo& info : worker()->jobStates())
        last = qMax(last, info.id);
    return last;
}

// Keeps every job queued on the worker while it lives, so tests can look at class and arguments.
class JobRecorder
{
public:
    JobRecorder()
    {
        m_connection = QObject::connect(
            worker(), &BackgroundWorker::addJobSignal, worker(),
            [this](AbstractJobSharedPtr job) {
                QMutexLocker locker(&m_mutex);
                m_jobs.append(job);
            },
            Qt::DirectConnection);
    }
    ~JobRecorder() { QObject::disconnect(m_connection); }

    template <typename Job> QList<QSharedPointer<Job>> jobs() const
    {
        QMutexLocker locker(&m_mutex);
        QList<QSharedPointer<Job>> result;
        for (const AbstractJobSharedPtr& job : m_jobs) {
            if (const QSharedPointer<Job> typed = job.template dynamicCast<Job>())
                result.append(typed);
        }
        return result;
    }
    QStringList descriptions() const
    {
        QMutexLocker locker(&m_mutex);
        QStringList result;
        for (const AbstractJobSharedPtr& job : m_jobs)
            result.append(job->description());
        return result;
    }
    void clear()
    {
        QMutexLocker locker(&m_mutex);
        m_jobs.clear();
    }

private:
    mutable QMutex m_mutex;
    QList<AbstractJobSharedPtr> m_jobs;
    QMetaObject::Connection m_connection;
};

// A task whose measurements carry the channels and parameters that the tests add and remove, all
// of one device.
struct PlotFixture
{
    PlotFixture()
        : task(std::make_unique<Task>(Db::TaskEntity(QUuid::createUuid()), nullptr))
        , device(QUuid::createUuid())
    {}

    Measurement* addMeasurement(int containerSemantic = 7)
    {
        Measurement* measurement =
            task->createMeasurement(QStringLiteral("m%1").arg(task->measurementIds().size()));
        measurement->setSemantic(containerSemantic);
        return measurement;
    }

    // A channel of the semantic and data type (2 float, 3 PD events, 10 PRPD) under the id.
    ChannelKey addChannel(Measurement* measurement, int semantic, int phase, int id, int type = 2,
                          const QString& name = QString())
    {
        ChannelInfo info =
            floatInfo(id, name.isEmpty() ? QStringLiteral("c%1").arg(id) : name, phase);
        info.semantic = semantic;
        info.type = type;
        measurement->addChannel(info, device);
        return ChannelKey(measurement->dataContainerUuid(), device, id);
    }

    ParameterKey addParameter(Measurement* measurement, int semantic, int phase, int id,
                              const QVariant& value, int channelId = -1)
    {
        ParameterInfo info;
        info.id = id;
        info.name = QStringLiteral("p%1").arg(id);
        info.semantic = semantic;
        info.phaseId = phase;
        info.channelId = channelId;
        info.baseunit = QStringLiteral("V");
        bool already = false;
        measurement->addParameter(info, device, &already, value);
        return ParameterKey(measurement->dataContainerUuid(), device, id);
    }

    std::unique_ptr<Task> task;
    ManagedDeviceUuid device;
};
