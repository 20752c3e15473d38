#pragma once

#include "data/channelkey.h"
#include "data/jobs/abstractjob.h"
#include "db/taskentity.h"

#include <QHash>
#include <QMetaType>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>

class Data;

// Phase id -> measurement semantic -> number of raw PD channels.
using MeasurementSemanticInfo = QHash<int, QHash<int, int>>;
// Operation mode -> number of measurements.
using OperationModeHash = QHash<int, int>;

namespace Jobs {

// Surveys the measurement folders of a task: which kinds and operation modes it holds and which
// folders are no measurements at all. A folder that holds channel data is never listed as one:
// it may be a measurement being recorded or cut off by a crash.
class TaskAnalyze : public AbstractJob
{
    Q_OBJECT
public:
    // The data folder defaults to the configured one.
    explicit TaskAnalyze(const Db::TaskEntity& task, const QString& dataFolder = QString());

    bool execute() override;

signals:
    void finished(MeasurementSemanticInfo measurementSemanticInfo, OperationModeHash operationModes,
                  QStringList invalidMeasurementPaths, bool isTaskValid);

private:
    Db::TaskEntity m_task;
    QString m_dataFolder;
};

// Frees the disk space of a task: its channel data files and the PDF files of its reports. The
// measurement files, listings and folders stay. False when anything could not be removed.
class TaskCleanup : public AbstractJob
{
    Q_OBJECT
public:
    TaskCleanup(const QString& dataFolder, const Db::TaskEntity& task);

    bool execute() override;

private:
    QString m_dataFolder;
    Db::TaskEntity m_task;
};

// Removes the file "Report.pdf" from each folder that the path guard accepts.
class ReportFileDelete : public AbstractJob
{
    Q_OBJECT
public:
    explicit ReportFileDelete(const QStringList& folders, const QString& dataFolder = QString());

    QString description() const override;
    bool execute() override;

private:
    QStringList m_folders;
    QString m_dataFolder;
};

// Rebuilds an empty phase channel from the raw voltage channel of the same phase.
class EnsurePhaseChannel : public AbstractJob
{
    Q_OBJECT
public:
    EnsurePhaseChannel(const QSharedPointer<Data>& data, const ChannelKey& phaseKey,
                       const ChannelKey& voltageKey, int phaseId);

    bool execute() override;

private:
    QSharedPointer<Data> m_data;
    ChannelKey m_phaseKey;
    ChannelKey m_voltageKey;
    int m_phaseId;
};

// Does nothing but signal: since the worker runs jobs one after another with their children,
// the signal tells the caller that everything queued before it has run.
class MarkerJob : public AbstractJob
{
    Q_OBJECT
public:
    explicit MarkerJob(const QVariant& marker);

    bool execute() override;

signals:
    void finished(QVariant marker);

private:
    QVariant m_marker;
};

} // namespace Jobs
