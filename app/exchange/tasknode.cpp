/*
 * Keeps the parts of one measurement task as children of its node and finds them again by type.
 * Cable, station and evaluation have no pointer of their own here: their getters search the
 * children and take the last match, so a setter only has to append. Measurements are entered in a
 * hash by query id as well, while the report and time lookups scan the children.
 */
#include "exchange/tasknode.h"

#include "exchange/cablenode.h"
#include "exchange/evaluationnode.h"
#include "exchange/measurementnode.h"
#include "exchange/reportnode.h"
#include "exchange/stationnode.h"

#include <QDebug>

#include <atomic>

namespace {

// One counter for the whole process: the program and every plugin share this library.
std::atomic<int> lastQueryId{0};

template <typename T> QSharedPointer<T> lastOf(const BaseNode& node)
{
    const QList<QSharedPointer<T>> found = node.collectChildren<T>(false);
    return found.isEmpty() ? nullptr : found.last();
}

} // namespace

int TaskNode::addMeasurement(const QSharedPointer<MeasurementNode>& measurement)
{
    // The atomic increment gives two threads that fill different nodes at once different ids. The
    // first id is 1.
    const int id = ++lastQueryId;
    m_measurements.insert(id, measurement);
    addChild(measurement);
    return id;
}

void TaskNode::setCable(const QSharedPointer<CableNode>& cable)
{
    if (this->cable())
        qWarning() << "[TaskNode]: Already has cable!";
    addChild(cable);
}

QSharedPointer<CableNode> TaskNode::cable() const
{
    return lastOf<CableNode>(*this);
}

void TaskNode::setStation(const QSharedPointer<StationNode>& station)
{
    if (this->station())
        qWarning() << "[TaskNode]: Already has a station!";
    addChild(station);
}

QSharedPointer<StationNode> TaskNode::station() const
{
    return lastOf<StationNode>(*this);
}

void TaskNode::setEvaluation(const QSharedPointer<EvaluationNode>& evaluation)
{
    if (this->evaluation())
        qWarning() << "[TaskNode]: Already has a evaluation!";
    addChild(evaluation);
}

QSharedPointer<EvaluationNode> TaskNode::evaluation() const
{
    return lastOf<EvaluationNode>(*this);
}

QSharedPointer<ReportNode> TaskNode::latestReport() const
{
    QSharedPointer<ReportNode> latest;
    for (const QSharedPointer<ReportNode>& report : collectChildren<ReportNode>(false)) {
        if (!latest || report->record().createdAt > latest->record().createdAt)
            latest = report;
    }
    return latest;
}

QDateTime TaskNode::latestTimestamp() const
{
    QDateTime latest;
    for (const QSharedPointer<MeasurementNode>& measurement :
         collectChildren<MeasurementNode>(false)) {
        const QDateTime& created = measurement->creationTime();
        // The first valid time is taken as it is; after that only a later one replaces it.
        if (created.isValid() && (!latest.isValid() || created > latest))
            latest = created;
    }
    if (!latest.isValid())
        return latest;
    // The clock reading counts as local time, whatever zone the value carries.
    latest = QDateTime(latest.date(), latest.time(), Qt::LocalTime).toUTC();
    // Comes after the conversion to UTC, so that instants are compared: a measurement at 10:00
    // local time in UTC+2 counts as 08:00 UTC and gives way to a rating at 08:30 UTC.
    const QSharedPointer<EvaluationNode> rating = evaluation();
    const QDateTime rated = rating ? rating->record().measureTime : QDateTime();
    return rated.isValid() && rated > latest ? rated : latest;
}
