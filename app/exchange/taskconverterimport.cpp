// The import half of the task converter: task nodes of an import source become tasks.

#include "exchange/taskconverter.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "cables/terminator.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "data/parameters/parameterhelper.h"
#include "data/pathguard.h"
#include "db/databasemanager.h"
#include "db/overviewentities.h"
#include "db/overviewrepository.h"
#include "db/ratingentity.h"
#include "devices/abstracttaskdatasource.h"
#include "devices/devicemanager.h"
#include "devices/hvsourceinfo.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "exchange/cableconverter.h"
#include "exchange/cablenode.h"
#include "exchange/channelnode.h"
#include "exchange/evaluationnode.h"
#include "exchange/importcontext.h"
#include "exchange/parameternode.h"
#include "exchange/stationnode.h"
#include "reports/report.h"
#include "reports/reportmanager.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <qxtlogger.h>

namespace {

const char Tag[] = "[TaskConverter]:";
// Refused paths are the importer's finding: its log names them like its other rejections.
const char ImporterTag[] = "[DataImporter]:";

CoreContext* core()
{
    return CoreContext::existingInstance();
}

CableManager* cableManager()
{
    return core() ? core()->cableManager() : nullptr;
}

TaskManager* taskManager()
{
    return core() ? core()->taskManager() : nullptr;
}

ReportManager* reportManager()
{
    return core() ? core()->reportManager() : nullptr;
}

Db::OverviewRepository* overviewRepository()
{
    Db::DatabaseManager* database = core() ? core()->databaseManager() : nullptr;
    return database ? database->overviewRepository() : nullptr;
}

// The root that stored task paths are relative to. The guard checks and the existence test in
// acceptNewTaskPath have to use the same one.
QString dataPath()
{
    return GlobalConfiguration::instance()->dataPath();
}

// Logs the refusal and marks the task as rejected in one step, so a caller only has to return
// false or null afterwards.
void refusePath(const QString& path, const QString& reason, ImportContext& context)
{
    qxtLog->warning(ImporterTag, "Unsafe task path refused:", path, reason);
    context.taskRejected = true;
}

bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a link whose target is gone. The second test makes
    // such a link count as an existing entry too.
    return info.exists() || info.isSymLink();
}

// One folder lies in or is the other, compared as the paths are written.
bool overlaps(const QString& a, const QString& b)
{
    // Cleaning first makes different spellings of one folder equal, such as "a//b/" and "a/b".
    const QString x = QDir::cleanPath(a);
    const QString y = QDir::cleanPath(b);
    // The appended slash makes only whole folder names match: "a/b" overlaps "a/b/c" but not
    // "a/bc". Both directions are tested, since either path may be the outer one.
    return x == y || x.startsWith(y + QLatin1Char('/')) || y.startsWith(x + QLatin1Char('/'));
}

// A new task's folder from a source: passes the guard, does not exist yet (so that removing the
// task again removes only what the import made) and shares no folder with a task the program
// holds. Refusals are logged.
bool acceptNewTaskPath(const QString& path, ImportContext& context)
{
    const PathGuard::Verdict verdict = PathGuard::checkStored(dataPath(), path);
    if (!verdict.allowed) {
        refusePath(path, verdict.reason, context);
        return false;
    }
    // The path is joined to the data folder only after the guard has accepted it.
    if (verdict.isLink || entryExists(QDir(dataPath()).filePath(path))) {
        refusePath(path, QStringLiteral("the folder exists already"), context);
        return false;
    }
    // The folder of a task the program holds may be missing on disk, so the existence test above
    // does not reveal every clash. A path is refused here as well when it would contain another
    // task's folder: "a" is refused while a task lies in "a/b".
    if (TaskManager* tasks = taskManager()) {
        for (const Task* task : tasks->tasks()) {
            if (task && overlaps(task->taskPath(), path)) {
                refusePath(path,
                           QStringLiteral("it is the folder of task %1 or shares one with it")
                               .arg(task->entityId().toString()),
                           context);
                return false;
            }
        }
    }
    return true;
}

// Removes a task made by this import, with the folder the import made for it.
void removeCreatedTask(Task* task)
{
    if (task && task->dataSource())
        task->dataSource()->removeTask(task->entityId());
}

} // namespace

// Translates the semantic numbers of an import node into those of a measurement. Only 2 and 5 keep
// their number, so the node's value must not be passed on untranslated: 1 becomes 3 and 3 becomes
// 6. Anything outside 1 to 7, zero and negative values included, becomes 0.
int TaskConverter::importedSemantic(int nodeSemantic)
{
    switch (nodeSemantic) {
    case 1:
        return 3;
    case 2:
        return 2;
    case 3:
        return 6;
    case 4:
        return 7;
    case 5:
        return 5;
    case 6:
        return 4;
    case 7:
        return 10;
    default:
        return 0;
    }
}

// The node's id and path decide the route. With both empty the task manager makes a task of its
// own choosing; with both set the path is checked and the task made under that id; with only one
// of them the node is refused. Each failure sets taskRejected and returns null, and once a task
// exists, a failing step must also remove it.
Task* TaskConverter::createTask(const QSharedPointer<TaskNode>& node, ImportContext& context)
{
    if (!node) {
        qxtLog->critical(Tag, "Could not create task with uuid", QUuid().toString(), "and path",
                         QString());
        context.taskRejected = true;
        return nullptr;
    }
    const QUuid id = node->record().uuid;
    const QString path = node->record().path;
    TaskManager* tasks = taskManager();
    Task* task = nullptr;
    if (tasks && id.isNull() && path.isEmpty()) {
        task = tasks->createTask();
    } else if (!id.isNull() && !path.isEmpty()) {
        // The path check has to run before the task is made: it demands that the folder does not
        // exist and that no held task uses it, and afterwards it would meet the new task itself.
        if (tasks && acceptNewTaskPath(path, context))
            task = tasks->createTaskIfAbsent(id, path);
    } else if (id.isNull() != path.isEmpty()) {
        qxtLog->critical(Tag, "Can't import task because it has no uuid and path!");
    }
    // All ways of ending up without a task meet here: no task manager, a refused path, an
    // incomplete identity or a failed creation. A refused path has then been logged with its
    // reason already.
    if (!task) {
        qxtLog->critical(Tag, "Could not create task with uuid", id.toString(), "and path", path);
        context.taskRejected = true;
        return nullptr;
    }
    // applyTaskNode can fail late, for example on a missing station, when fields are set and
    // folders are made. That is why the whole task is removed and not just the last step undone.
    if (!applyTaskNode(*node, task, context)) {
        removeCreatedTask(task);
        context.taskRejected = true;
        return nullptr;
    }
    if (!applyReport(*node, task)) {
        // A task handed back as not created must not stay behind half made.
        removeCreatedTask(task);
        context.taskRejected = true;
        return nullptr;
    }
    return task;
}

// Id and path are both compared before applyTaskNode changes anything, so a node meant for another
// task or folder leaves the local task as it was.
Task* TaskConverter::referenceTask(Task* task, const QSharedPointer<TaskNode>& node,
                                   ImportContext& context)
{
    const QUuid id = node ? node->record().uuid : QUuid();
    if (!node || !task || task->entityId() != id) {
        qxtLog->critical(Tag, "Could not reference task with uuid", id.toString());
        context.taskRejected = true;
        return nullptr;
    }
    // The folder of an update is the local one; a source naming another would have the import
    // stage and commit data in a folder the task does not own.
    if (node->record().path != task->taskPath()) {
        refusePath(node->record().path,
                   QStringLiteral("the local task %1 lies in %2")
                       .arg(id.toString(), task->taskPath()),
                   context);
        return nullptr;
    }
    // A refused path inside applyTaskNode has set taskRejected already; setting it here covers the
    // failures that do not, such as a missing station.
    if (!applyTaskNode(*node, task, context) || !applyReport(*node, task)) {
        context.taskRejected = true;
        return nullptr;
    }
    return task;
}

// Shared by new and updated tasks. The folder checks come before devices, levels, cable and
// measurements, so a refused path leaves those alone. The station is resolved last, so a false
// result for want of one comes after everything else has been applied.
bool TaskConverter::applyTaskNode(const TaskNode& node, Task* task, ImportContext& context)
{
    if (!task)
        return false;
    const TaskRecord& record = node.record();
    task->setComment(record.comment);
    // The document keeps minutes: a local time within that minute is the same time, finer, and
    // stays.
    const QDateTime local = task->createdAt();
    // Whole-number division by 60 drops the seconds. A local 10:15:42 and a document time of
    // 10:15:00 fall in the same minute, so the local time with its 42 seconds stays; a document
    // time of 10:16:00 replaces it.
    if (!local.isValid() || !record.createdAt.isValid() ||
        local.toSecsSinceEpoch() / 60 != record.createdAt.toSecsSinceEpoch() / 60)
        task->setCreatedAt(record.createdAt);
    task->setImportedRecommendation(record.recommendation);
    task->setTester(record.tester);

    // The task folder and its staging folder; what they hold already stays untouched.
    const QString path = task->taskPath();
    // The path is checked here although acceptNewTaskPath did so for a new task with a given path:
    // the stored path of an updated task and the path of a task the manager made by itself have
    // not been through the guard in this import.
    const PathGuard::Verdict folder = PathGuard::checkStored(dataPath(), path);
    // The staging name must stay equal to StagedFolderCommit::StagingFolderName, because the
    // commit takes its entries from that subfolder.
    const PathGuard::Verdict staging = PathGuard::checkStored(
        dataPath(), path + QLatin1Char('/') + QStringLiteral("temp"));
    // The guard can allow a path and still report it as a link, so links are tested separately.
    // Through a link the staged data would land outside the folder the task path names.
    if (!folder.allowed || folder.isLink || !staging.allowed || staging.isLink) {
        // The reason comes from the first verdict that refused. When both paths are allowed and
        // one is a link, it comes from a verdict that allowed its path, so the additional warning
        // below names the link.
        refusePath(path, folder.allowed ? staging.reason : folder.reason, context);
        if (folder.allowed && (folder.isLink || staging.isLink))
            qxtLog->warning(ImporterTag, "The task folder or its staging folder is a link:",
                            path);
        return false;
    }
    // The task folder has to be made first, as the staging folder lies inside it. The short
    // circuit keeps the second call from running when the first one fails.
    if (!PathGuard::makeFolder(folder) || !PathGuard::makeFolder(staging)) {
        qxtLog->warning(Tag, "Could not make the task folder", folder.absolutePath);
        return false;
    }

    applyDeviceUuids(record, task);
    // This may already create the node's report through ensureReport; applyReport, which runs
    // after this method, then finds it.
    applyIecCharges(node, task);

    if (const QSharedPointer<CableNode> cableNode = node.cable()) {
        CableManager* cables = cableManager();
        const QUuid cableId = cableNode->uuid();
        // The first branch needs the cable to be in the cable manager already, so cables of the
        // same import have to be taken in before the tasks. For a cable that is not known only the
        // id is noted, and a null id is skipped so that it cannot clear the cable the task has.
        if (cables && cables->cable(cableId)) {
            task->setCableId(cableId);
            task->setCable(cableId);
        } else if (!cableId.isNull()) {
            task->setCableId(cableId);
        }
    }

    importMeasurements(node, context, task);
    // This must follow the cable step above, because applyEvaluation finds the cable through the
    // task's cable id.
    applyEvaluation(node, task);

    const QSharedPointer<StationNode> stationNode = node.station();
    CableManager* cables = cableManager();
    const Station* station = nullptr;
    if (stationNode && cables) {
        // The uuid decides; the name is the fallback for a station held locally under another
        // uuid.
        station = cables->station(stationNode->uuid());
        if (!station)
            station = cables->stationByName(stationNode->record().location);
    }
    if (!station) {
        qxtLog->warning(Tag, "Could not find station for task!");
        return false;
    }
    // The id is taken from the station that was found, not from the node: after a match by name
    // the two differ.
    task->setStationId(station->id());
    return true;
}

void TaskConverter::applyDeviceUuids(const TaskRecord& record, Task* task)
{
    if (!task)
        return;
    // The set is built from the record alone. Devices the task had before are not merged in, an
    // empty list gives an empty set, and duplicates collapse.
    QSet<ManagedDeviceUuid> devices;
    for (const QUuid& device : record.deviceUuids)
        devices.insert(ManagedDeviceUuid(device));
    task->setDeviceUuidList(devices);
}

void TaskConverter::applyIecCharges(const TaskNode& node, Task* task)
{
    const QMap<int, int>& levels = node.record().sensitivityLevels;
    // Without levels the method returns before ensureReport, so a document that carries none
    // neither creates a report at this point nor logs a missing one.
    if (!task || levels.isEmpty() || !ensureReport(node, task))
        return;
    Db::OverviewRepository* overview = overviewRepository();
    // Read only after ensureReport, which may just have added the task to a new report.
    const QUuid reportId = task->reportUuid();
    if (!overview || reportId.isNull())
        return;
    for (auto it = levels.constBegin(); it != levels.constEnd(); ++it) {
        // pC to C in single precision, as the levels were always stored.
        const float coulomb = static_cast<float>(it.value()) * 1e-12f;
        // Widening a float to double is exact, so the single-precision product is what gets
        // stored. On export collectIecCharges divides by the same single-precision factor and
        // rounds, so a level of 5 comes back as 5.
        const double level = static_cast<double>(coulomb);
        Db::IecEntityPtr entry = overview->iecEntity(reportId, it.key());
        if (!entry) {
            entry = Db::IecEntityPtr::create();
            entry->setReportId(reportId);
            entry->setPhaseIndex(it.key());
            entry->setSensitivityLevel(level);
            overview->addIecEntity(entry);
        } else if (level > 0.0) {
            // Documents older than 4.1 carry a zero level for want of one: it must not wipe the
            // level the program measured.
            entry->setSensitivityLevel(level);
        }
    }
}

// There are two routes. For a node whose record has a uuid, only the query ids are noted in the
// context under the task's id. For a node without one, the measurements are made right here from
// the node's own data. A measurement that cannot be taken is logged and skipped, and the rest go
// on.
void TaskConverter::importMeasurements(const TaskNode& node, ImportContext& context, Task* task)
{
    if (!task)
        return;
    const TaskRecord& record = node.record();
    QList<int> queryIds = node.measurementIds();
    // Sorting makes new measurements get added in ascending query id, whatever order the node
    // lists them in.
    std::sort(queryIds.begin(), queryIds.end());
    DeviceManager* devices = core() ? core()->deviceManager() : nullptr;
    for (int queryId : qAsConst(queryIds)) {
        const QSharedPointer<MeasurementNode> m = node.measurement(queryId);
        if (!m)
            continue;
        // The record's uuid tells the routes apart, not the task's id.
        if (!record.uuid.isNull()) {
            // Copied later from the source's folders.
            context.measurementQueries[task->entityId()].insert(queryId);
            continue;
        }
        // Only a measurement with neither uuid nor path is made new; having one of the two is
        // enough to be skipped.
        if (!m->uuid().isNull() || !m->path().isEmpty()) {
            qxtLog->warning(Tag, "Could not create measurement with uuid", m->uuid().toString(),
                            "and path", m->path());
            continue;
        }
        Measurement* measurement = task->addNewMeasurement();
        if (!measurement) {
            qxtLog->warning(Tag, "Could not create measurement with uuid", m->uuid().toString(),
                            "and path", m->path());
            continue;
        }
        const ManagedDeviceUuid deviceUuid(context.deviceUuid);
        // The one import device of the context stands for all measurements made here. When it is
        // not known, name, plugin and serial number stay unset, but the measurement is still
        // imported with its channels and parameters filed under the device's uuid.
        ManagedDevice* device = devices ? devices->managedDevice(deviceUuid) : nullptr;
        if (device) {
            ParameterHelper::setDeviceName(measurement, device->uuid(), device->name());
            ParameterHelper::setDevicePluginUuid(measurement, device->uuid(),
                                                 DevicePluginUuid(device->pluginInfo().uuid));
            ParameterHelper::setSerialNumber(measurement, device->uuid(), device->serialNumber());
        } else {
            qxtLog->warning(Tag, "Could not find import device with uuid",
                            context.deviceUuid.toString());
        }
        measurement->setCreatedAt(m->creationTime());
        measurement->setSemantic(importedSemantic(m->semantic()));
        for (const QSharedPointer<const ChannelNode>& channel : m->childrenOfType<ChannelNode>(true))
            measurement->addChannel(channel->info(), deviceUuid);
        applyParameters(*m, measurement, context);
        const QUuid measurementUuid = measurement->entityId();
        // The two maps are inverses of each other and must be filled together, so that a query id
        // and its measurement can each be found from the other.
        context.measurementByQueryId.insert(queryId, measurementUuid);
        context.queryIdByMeasurement.insert(measurementUuid, queryId);
    }
}

void TaskConverter::applyParameters(const MeasurementNode& node, Measurement* measurement,
                                    const ImportContext& context)
{
    if (!measurement)
        return;
    const ManagedDeviceUuid deviceUuid(context.deviceUuid);
    for (const QSharedPointer<const ParameterNode>& parameter :
         node.childrenOfType<ParameterNode>(true)) {
        // A parameter with this semantic also sets the operation mode, and is then added below
        // like the others. The text "2" gives mode 2; text that is not a whole number gives 0.
        if (parameter->info().semantic == 3) {
            bool ok = false;
            const int mode = parameter->value().toInt(&ok);
            ParameterHelper::setOperationMode(measurement, ok ? mode : 0);
        }
        measurement->addParameter(parameter->info(), deviceUuid, nullptr, parameter->value());
    }
}

void TaskConverter::applyEvaluation(const TaskNode& node, Task* task)
{
    const QSharedPointer<EvaluationNode> evaluation = node.evaluation();
    // An evaluation whose record has a null taskID is passed over and leaves the task's rating
    // unchanged.
    if (!task || !evaluation || evaluation->record().taskID.isNull())
        return;
    CableManager* cables = cableManager();
    // A null cable can mean that the task has no cable id or that the id is not known here. The
    // third argument of the call below tells the two cases apart.
    const Cable* cable =
        cables && !task->cableId().isNull() ? cables->cable(task->cableId()) : nullptr;
    CableConverter::applyEvaluationRecord(*evaluation, cable, !task->cableId().isNull(),
                                          task->rating());
}

// Can run twice for one task, from applyIecCharges and from applyReport; the second call finds the
// report the first one made. False means that the node names no report, that there is no report
// manager, or that creating the report or adding the task to it failed.
bool TaskConverter::ensureReport(const TaskNode& node, Task* task)
{
    const QSharedPointer<ReportNode> reportNode = node.latestReport();
    ReportManager* reports = reportManager();
    bool ok = false;
    if (reportNode && reports) {
        if (reports->report(reportNode->uuid())) {
            ok = true;
        } else {
            Report* created = reports->createReport(reportNode->uuid());
            ok = created && created->addTask(task);
        }
    }
    if (!ok)
        qxtLog->warning(
            Tag, "Failed to import task: The required report could neither be found nor created!");
    return ok;
}

bool TaskConverter::applyReport(const TaskNode& node, Task* task)
{
    if (!task)
        return false;
    ReportManager* reports = reportManager();
    const QSharedPointer<ReportNode> reportNode = node.latestReport();
    const QUuid n = reportNode ? reportNode->uuid() : QUuid();
    QUuid r = task->reportUuid();
    if (r.isNull())
        r = n;
    // r is the task's own report, or the node's when the task has none. Only the node's report may
    // be created. If the task has report A and the node brings B, A is looked up and B is not
    // created here; if neither has one, both ids are null and ensureReport logs the failure.
    const bool ok = r == n ? ensureReport(node, task) : (reports && reports->report(r));
    // A missing report is no failure: the result is true, so createTask keeps the task. The same
    // goes for a report that counts as deletable, which gets no task info. After this point the
    // result is that of createTaskInfo.
    if (!ok || !reports || reports->isReportDeletable(r))
        return true;
    const TaskRecord& record = node.record();
    // One filled field is enough to use all four values as they are, empty ones included. The
    // placeholder for an unknown source is used only when all four are empty, so the two sets are
    // not mixed.
    if (!record.softwareVersion.isEmpty() || !record.systemType.isEmpty() ||
        !record.serialNumber.isEmpty() || !record.calibrationDate.isNull())
        return reports->createTaskInfo(r, record.softwareVersion, record.systemType,
                                       record.serialNumber, record.calibrationDate);
    const HvSourceInfo unknown = GlobalConfiguration::unknownHvSourceInfo();
    return reports->createTaskInfo(r, unknown.softwareVersion, unknown.name, QString(),
                                   QDateTime());
}
