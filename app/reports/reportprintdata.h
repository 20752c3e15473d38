#pragma once

#include "db/cableentity.h"
#include "db/channelplotentity.h"
#include "db/measuremententity.h"
#include "db/reportentity.h"
#include "db/segmentdescriptionentity.h"
#include "db/segmentinsulationentity.h"
#include "db/segmenttypeentity.h"
#include "db/stationentity.h"
#include "db/taskentity.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QUuid>

class Cable;
class Data;
class Report;
class Task;

// A value copy of one report, taken in the GUI thread when a print starts, that the print job
// takes onto the background worker: the records of the report, its tasks with their
// measurements, its channel plots and its cables, and shared pointers to the data stores, so the
// job's containers read the same channels and parameters and the stores live for the whole print.
class ReportPrintData
{
public:
    template <typename Entity> struct Item
    {
        Entity entity;
        QSharedPointer<Data> data;
    };
    using ReportItem = Item<Db::ReportEntity>;
    using TaskItem = Item<Db::TaskEntity>;
    using MeasurementItem = Item<Db::MeasurementEntity>;
    using ChannelPlotItem = Item<Db::ChannelPlotEntity>;

    explicit ReportPrintData(const Report& report);
    ReportPrintData(const ReportPrintData& other);
    virtual ~ReportPrintData();

    // Adds the task and those of its measurements that no earlier task recorded.
    void addTask(const Task& task);

    const Db::ReportEntity& reportEntity() const { return m_report.entity; }
    QList<TaskItem> tasks() const { return m_tasks; }
    // The measurements recorded for the task; empty for a task the snapshot does not know.
    QList<MeasurementItem> measurements(const QUuid& taskUuid) const;
    QList<ChannelPlotItem> channelPlots() const { return m_channelPlots.values(); }
    QList<Db::CableEntity> cables() const { return m_cables; }
    QList<Db::SegmentDescriptionEntity> segmentDescriptions() const
    {
        return m_segmentDescriptions;
    }
    QList<Db::SegmentInsulationEntity> segmentInsulations() const { return m_segmentInsulations; }
    QList<Db::SegmentTypeEntity> segmentTypes() const { return m_segmentTypes; }
    QList<Db::StationEntity> stations() const { return m_stations; }

private:
    void addCable(const Cable& cable);

    QHash<QUuid, MeasurementItem> m_measurements;
    QList<TaskItem> m_tasks;
    QHash<QUuid, ChannelPlotItem> m_channelPlots;
    ReportItem m_report;
    QHash<QUuid, QSet<QUuid>> m_taskMeasurements;
    QList<Db::CableEntity> m_cables;
    QList<Db::SegmentDescriptionEntity> m_segmentDescriptions;
    QList<Db::SegmentInsulationEntity> m_segmentInsulations;
    QList<Db::SegmentTypeEntity> m_segmentTypes;
    QList<Db::StationEntity> m_stations;
};
