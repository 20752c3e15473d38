/*
 * Flattens the object graph of a report into lists and hashes of copied records, walking its
 * cables, its tasks with their measurements, and its channel plots. The records are independent of
 * the live objects, while the data stores stay shared with them. Measurements are stored once, and
 * a second hash links each task to the ones recorded for it.
 */
#include "reports/reportprintdata.h"

#include "cables/cable.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/segmentisolation.h"
#include "cables/segmenttype.h"
#include "cables/station.h"
#include "data/data.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "reports/report.h"
#include "viewmodels/channelplot.h"

#include <QDebug>

namespace {
const char Tag[] = "[ReportData]:";
} // namespace

ReportPrintData::ReportPrintData(const Report& report)
    : m_report{report.reportEntity(), report.data()}
{
    for (const Cable* cable : report.cables()) {
        if (cable)
            addCable(*cable);
    }
    for (const Task* task : report.tasks()) {
        if (task)
            addTask(*task);
    }
    for (const ChannelPlot* plot : report.channelPlots()) {
        const QUuid uuid = plot->entityId();
        if (m_channelPlots.contains(uuid)) {
            qWarning() << Tag << "ChannelPlot" << uuid.toString(QUuid::WithoutBraces).toUpper()
                       << "already contained!";
            // The first plot with an id wins; a repeated one is dropped.
            continue;
        }
        m_channelPlots.insert(uuid, ChannelPlotItem{plot->channelPlotEntity(), plot->data()});
    }
}

ReportPrintData::ReportPrintData(const ReportPrintData& other) = default;

ReportPrintData::~ReportPrintData() = default;

// Adds one record per segment without looking for repeats: two segments of one type give two equal
// type records.
void ReportPrintData::addCable(const Cable& cable)
{
    m_cables.append(cable.entity());
    for (const Segment* segment : cable.segments(Cable::AllPhases)) {
        const SegmentDescription* description = segment ? segment->segmentDescription() : nullptr;
        if (!description)
            continue;
        m_segmentDescriptions.append(description->entity());
        if (const SegmentIsolation* insulation = description->segmentIsolation())
            m_segmentInsulations.append(insulation->entity());
        if (const SegmentType* type = description->segmentType())
            m_segmentTypes.append(type->entity());
    }
    if (const Station* station = cable.stationA())
        m_stations.append(station->entity());
    if (const Station* station = cable.stationB())
        m_stations.append(station->entity());
}

void ReportPrintData::addTask(const Task& task)
{
    // Recorded before its measurements, so a task without any still appears in tasks().
    m_tasks.append(TaskItem{task.taskEntity(), task.data()});
    const QUuid taskUuid = task.dataContainerUuid();
    for (const Measurement* measurement : task.sortedMeasurementList({})) {
        // A null measurement and an entity of another class both end as null here and are skipped.
        const auto* entity =
            measurement ? dynamic_cast<const Db::MeasurementEntity*>(&measurement->entity())
                        : nullptr;
        if (!entity) {
            qWarning() << Tag << "Measurement is 0!";
            continue;
        }
        const QUuid uuid = measurement->dataContainerUuid();
        // Skipping also leaves out the link to this task: if task A recorded m1 and m2, and task B
        // holds m2 and m3, measurements(B) gives m3 alone.
        if (m_measurements.contains(uuid)) {
            qDebug() << Q_FUNC_INFO << "Measurement" << uuid << "already contained!";
            continue;
        }
        m_measurements.insert(uuid, MeasurementItem{*entity, measurement->data()});
        m_taskMeasurements[taskUuid].insert(uuid);
    }
}

// Collects through a QSet, so the sorted order seen by addTask is lost and callers must not rely
// on any order.
QList<ReportPrintData::MeasurementItem> ReportPrintData::measurements(const QUuid& taskUuid) const
{
    QList<MeasurementItem> result;
    const auto it = m_taskMeasurements.constFind(taskUuid);
    if (it == m_taskMeasurements.cend())
        return result;
    for (const QUuid& uuid : *it) {
        const auto found = m_measurements.constFind(uuid);
        if (found != m_measurements.cend())
            result.append(*found);
    }
    return result;
}
