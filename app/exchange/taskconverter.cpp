/*
 * Builds the exchange tree of one measurement task: a task node with the task's plain data, and
 * attached to it cable, evaluation, station, report and measurement nodes. toTaskNode drives the
 * sequence; taskRecord fills the plain data first and takes IEC levels and device information from
 * the overview data of the newest report. Station and report nodes are looked up in the caller's
 * registries before new ones are made, so the same registries must be passed for every task of one
 * export. Managers and the repository are fetched through the core context at each use; when one
 * is absent, the data it would supply is left out and the export goes on.
 */
#include "exchange/taskconverter.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "db/databasemanager.h"
#include "db/overviewentities.h"
#include "db/overviewrepository.h"
#include "db/reportentity.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "exchange/cableconverter.h"
#include "exchange/dataexchangenode.h"
#include "reports/report.h"
#include "reports/reportmanager.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char* const Tag = "[TaskConverter]: ";

// Null without a core context, so callers must test the result; toTaskNode then exports neither
// cable nor station.
CableManager* cableManager()
{
    CoreContext* core = CoreContext::existingInstance();
    return core ? core->cableManager() : nullptr;
}

ReportManager* reportManager()
{
    CoreContext* core = CoreContext::existingInstance();
    return core ? core->reportManager() : nullptr;
}

// Core, database manager and repository may each be absent. A null at any step ends in null here,
// and both collectors then leave their output at its defaults.
Db::OverviewRepository* overviewRepository()
{
    CoreContext* core = CoreContext::existingInstance();
    Db::DatabaseManager* database = core ? core->databaseManager() : nullptr;
    return database ? database->overviewRepository() : nullptr;
}

// The id of the task's newest report; null without one.
QUuid newestReportId(const Task* task)
{
    ReportManager* reports = reportManager();
    if (!task || !reports)
        return QUuid();
    const Report* newest = nullptr;
    // Only a strictly later date replaces the current choice, so of two reports with the same date
    // the one listed first stays.
    for (const Report* report : reports->reportsOfTask(task->entityId())) {
        if (report && (!newest || report->date() > newest->date()))
            newest = report;
    }
    return newest ? QUuid(newest->uuid()) : QUuid();
}

} // namespace

// A null task still gives a node, with a default record and nothing attached. Without a cable both
// evaluation and station are left out, because the station's termination and switchgear are read
// from the cable's end. Reports and measurements do not depend on the cable and are added in
// either case.
QSharedPointer<TaskNode> TaskConverter::toTaskNode(Task* task, DataExchangeNode& registries)
{
    CableManager* cables = cableManager();
    const Station* station = cables && task ? cables->station(task->stationId()) : nullptr;
    const Cable* cable = cables && task ? cables->cable(task->cableId()) : nullptr;
    auto node = QSharedPointer<TaskNode>::create(taskRecord(task));
    if (!task)
        return node;
    if (cable) {
        addCableNode(node, cable, registries);
        toEvaluationNode(registries, node, task, cable);
        if (station) {
            const Station* endB = cable->stationB();
            // The end the task's station sits at decides which termination and switchgear travel
            // with it. Only a match with end B selects B's pair; everything else, a cable without
            // an end B included, takes A's. When both ends are the same station, B's pair is used.
            const bool atB = endB && endB->id() == station->id();
            addStationNode(node, station, atB ? cable->terminationB() : cable->terminationA(),
                           atB ? cable->switchgearB() : cable->switchgearA(), registries);
        } else {
            qWarning() << Tag << "Can't create station node from task" << task->entityId()
                       << "with station" << static_cast<const void*>(station);
        }
    } else {
        // The pointers are logged only to show which lookup gave null.
        qWarning() << Tag << "Can't create station and cable node from task" << task->entityId()
                   << "with station" << static_cast<const void*>(station) << "and cable"
                   << static_cast<const void*>(cable);
    }
    addReportNodes(registries, node, task);
    addMeasurementNodes(task, node);
    return node;
}

TaskRecord TaskConverter::taskRecord(const Task* task)
{
    TaskRecord record;
    if (!task)
        return record;
    record.uuid = task->entityId();
    record.createdAt = task->createdAt();
    record.tester = task->tester();
    record.path = task->taskPath();
    record.comment = task->comment();
    // The device set has no order of its own; sorted, exports of one task repeat exactly.
    for (const ManagedDeviceUuid& device : task->deviceUuidList())
        record.deviceUuids.append(device);
    std::sort(record.deviceUuids.begin(), record.deviceUuids.end(),
              [](const QUuid& a, const QUuid& b) { return a.toString() < b.toString(); });
    // A null measurement keeps its place as an empty path instead of shortening the list.
    for (const Measurement* measurement : task->sortedMeasurementList())
        record.measurementPaths.append(measurement ? measurement->path() : QString());
    // The newest report is chosen once and handed to both collectors, so levels and device
    // information come from the same report. Without a report the id is null and both leave the
    // record's fields empty.
    const QUuid report = newestReportId(task);
    record.sensitivityLevels = collectIecCharges(report);
    collectReportInfo(report, record);
    return record;
}

MeasurementInfo TaskConverter::measurementRecord(const Measurement* measurement)
{
    MeasurementInfo info;
    if (!measurement)
        return info;
    info.createdAt = measurement->createdAt();
    // The path travels as the name, the same text that taskRecord lists in measurementPaths.
    info.name = measurement->path();
    info.semantic = measurement->semantic();
    info.uuid = measurement->entityId();
    return info;
}

ReportRecord TaskConverter::reportRecord(const Report* report)
{
    ReportRecord record;
    if (!report)
        return record;
    record.uuid = report->uuid();
    record.createdAt = report->date();
    record.filePath = report->path();
    // The task ids have two sources: the id stored with the report and the report's task list. The
    // stored id goes first and is kept even when no task object stands for it; the contains check
    // stops it from being listed twice. A stored A with tasks A and B gives A, B.
    const QUuid stored = report->reportEntity().taskId();
    if (!stored.isNull())
        record.taskUuids.append(stored);
    for (const Task* task : report->tasks()) {
        if (task && !record.taskUuids.contains(task->entityId()))
            record.taskUuids.append(task->entityId());
    }
    return record;
}

void TaskConverter::addCableNode(const QSharedPointer<TaskNode>& taskNode, const Cable* cable,
                                 DataExchangeNode& registries)
{
    if (!taskNode || !cable)
        return;
    // The full node, so that the task's cable is written with its phases even when the cable
    // itself was not chosen; a later cable export of the same cable finds it.
    taskNode->setCable(CableConverter::toCableNode(cable, registries));
}

void TaskConverter::addStationNode(const QSharedPointer<TaskNode>& taskNode, const Station* station,
                                   const Terminator* terminator, const SwitchGear* switchGear,
                                   DataExchangeNode& registries)
{
    if (!taskNode)
        return;
    // The record is built before the lookup because the registries are searched with the whole
    // record, termination and switchgear included, not with the station's uuid alone.
    const StationRecord record = CableConverter::stationRecord(station, terminator, switchGear);
    QSharedPointer<StationNode> node = registries.findStationNode(record);
    if (!node)
        node = registries.createStationNode(record);
    taskNode->setStation(node);
}

void TaskConverter::toEvaluationNode(DataExchangeNode& registries,
                                     const QSharedPointer<TaskNode>& taskNode, const Task* task,
                                     const Cable* cable)
{
    if (!taskNode || !task)
        return;
    taskNode->setEvaluation(
        CableConverter::evaluationNode(registries, task->taskEntity().rating(), cable));
}

void TaskConverter::addReportNodes(DataExchangeNode& registries,
                                   const QSharedPointer<TaskNode>& taskNode, const Task* task)
{
    ReportManager* reports = reportManager();
    if (!taskNode || !task || !reports)
        return;
    for (const Report* report : reports->reportsOfTask(task->entityId())) {
        if (!report)
            continue;
        // One report can belong to several tasks. A node made here must be registered at once, or
        // the next task with this report would get a second node for it. The node is attached to
        // the task whether it was found or made.
        QSharedPointer<ReportNode> node = registries.findReportNode(report->uuid());
        if (!node) {
            node = QSharedPointer<ReportNode>::create(reportRecord(report));
            registries.registerReportNode(node);
        }
        taskNode->addChild(node);
    }
}

// Measurement nodes are made fresh and do not pass through the registries. They follow the order
// of sortedMeasurementList, as measurementPaths in the task record does, and a null measurement
// gives a node with default info, so both lists stay in step.
void TaskConverter::addMeasurementNodes(const Task* task, const QSharedPointer<TaskNode>& taskNode)
{
    if (!task || !taskNode)
        return;
    for (const Measurement* measurement : task->sortedMeasurementList()) {
        auto node = QSharedPointer<MeasurementNode>::create();
        node->setInfo(measurementRecord(measurement));
        taskNode->addMeasurement(node);
    }
}

QMap<int, int> TaskConverter::collectIecCharges(const QUuid& reportId)
{
    QMap<int, int> levels;
    Db::OverviewRepository* overview = overviewRepository();
    if (reportId.isNull() || !overview)
        return levels;
    // The level is stored in coulombs; the divisor is the single-precision picocoulomb the
    // files were always written with.
    const double picoCoulomb = double(1e-12f);
    for (const Db::IecEntityPtr& entry : overview->iecEntities(reportId)) {
        if (!entry)
            continue;
        // Adding 0.5 before floor rounds to the nearest whole picocoulomb: a quotient of 4.9999998
        // gives 5, where a plain cast would give 4. Anything below half a picocoulomb becomes 0
        // and is left out. The range is checked on the double, before the cast, because converting
        // a NaN or a too large value to int is undefined.
        const double charge = std::floor(entry->sensitivityLevel() / picoCoulomb + 0.5);
        // Rows come in no set order; of two rows of one phase the higher level is kept, so
        // the file never claims a better sensitivity than was checked.
        if (std::isfinite(charge) && charge > 0.0 &&
            charge <= double(std::numeric_limits<int>::max()))
            levels.insert(entry->phaseIndex(),
                          qMax(levels.value(entry->phaseIndex(), 0), int(charge)));
    }
    return levels;
}

void TaskConverter::collectReportInfo(const QUuid& reportId, TaskRecord& record)
{
    Db::OverviewRepository* overview = overviewRepository();
    if (reportId.isNull() || !overview)
        return;
    const QList<Db::TaskInfoEntityPtr> infos = overview->taskInfoEntities(reportId);
    if (infos.isEmpty() || !infos.first())
        return;
    // This reference points into the local list, so infos must stay alive and unchanged while it
    // is used.
    const Db::TaskInfoEntityPtr& info = infos.first();
    record.softwareVersion = info->softwareVersion();
    record.systemType = info->systemType();
    record.serialNumber = info->serialNumber();
    record.calibrationDate = info->calibrationDate();
}
