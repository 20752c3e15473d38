#pragma once

#include "exchange/basenode.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

class CableNode;
class EvaluationNode;
class MeasurementNode;
class ReportNode;
class StationNode;

// A measurement task as it travels in an exchange tree.
struct TaskRecord
{
    QUuid uuid;
    QDateTime createdAt;
    QString tester;
    // The task folder below the data folder.
    QString path;
    QString comment;
    QString recommendation;
    QList<QUuid> deviceUuids;
    QStringList measurementPaths;
    // pC per phase index.
    QMap<int, int> sensitivityLevels;
    QString softwareVersion;
    QString systemType;
    QString serialNumber;
    QDateTime calibrationDate;
};

class TaskNode : public BaseNode
{
public:
    explicit TaskNode(const TaskRecord& record = TaskRecord())
        : m_record(record)
    {}

    const TaskRecord& record() const { return m_record; }
    const QUuid& uuid() const { return m_record.uuid; }

    // Enters the measurement under a new query id and returns it. Query ids run on across all
    // task nodes of the process, so that one import never names two measurements alike; a null
    // node gets an id but is not added as child.
    int addMeasurement(const QSharedPointer<MeasurementNode>& measurement);
    QList<int> measurementIds() const { return m_measurements.keys(); }
    QSharedPointer<MeasurementNode> measurement(int queryId) const
    {
        return m_measurements.value(queryId);
    }

    // Single slots: a second node is added all the same, with a warning, and is the one that
    // counts.
    void setCable(const QSharedPointer<CableNode>& cable);
    QSharedPointer<CableNode> cable() const;
    void setStation(const QSharedPointer<StationNode>& station);
    QSharedPointer<StationNode> station() const;
    void setEvaluation(const QSharedPointer<EvaluationNode>& evaluation);
    QSharedPointer<EvaluationNode> evaluation() const;

    // Why the source cannot hand the task over (its folder is missing, not a folder, leads out
    // of the source); empty while it can. A reader keeps such a task with its record, cable and
    // station only, so that the import names and rejects it instead of never learning of it.
    void setProblem(const QString& reason) { m_problem = reason; }
    const QString& problem() const { return m_problem; }

    // The report made last; the first of several made at that time; null without reports.
    QSharedPointer<ReportNode> latestReport() const;
    // The later of the newest measurement (taken as local time, given in UTC) and the rating;
    // invalid without a measurement time.
    QDateTime latestTimestamp() const;

private:
    TaskRecord m_record;
    QHash<int, QSharedPointer<MeasurementNode>> m_measurements;
    QString m_problem;
};
