/*
 * Brings tasks from an external source into the local task store, in three stages: prepare, load
 * and commit. Preparing creates new tasks and proposes known ones as updates; startDataImport then
 * queues the chosen tasks, and the head of the queue is loaded in two passes, calibrations before
 * the other measurements. Answers arrive by query id: m_requests holds the state of each request,
 * m_outstanding those the running pass still waits for, and m_deliveries the totals per task.
 * Passes and tasks are chained through markers queued to the event loop, which do nothing once
 * resetLoading has raised the generation. commitTasks stores only tasks whose loading ended, and
 * cleanUp comes last because it clears the records the commit reads.
 */
#include "exchange/importsteps.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/jobs/taskjobs.h"
#include "data/pathguard.h"
#include "db/taskentity.h"
#include "devices/interface/channeldata.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "exchange/cablenode.h"
#include "exchange/dataimporter.h"
#include "exchange/dataimportsession.h"
#include "exchange/importcontext.h"
#include "exchange/measurementnode.h"
#include "exchange/stagedfoldercommit.h"
#include "exchange/taskconverter.h"
#include "exchange/tasknode.h"
#include "exchange/taskreaderinterface.h"
#include "processing/mapping/pdeventdata.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/pdeventchannelview.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include <qxtlogger.h>

namespace {

const char Tag[] = "[DataImporter]:";
const QString TempFolder = QStringLiteral("temp");
// The two sets do not overlap, so a measurement is asked for in one pass at most. A semantic in
// neither set, 8 for example, is requested by no pass.
const QSet<int> CalibrationSemantics{2, 3};
const QSet<int> MeasurementSemantics{4, 5, 6, 7, 10, 11};
const int PdEventChannels = 10001;

// Null when no core context exists; callers test the result before they use it.
TaskManager* taskManager()
{
    CoreContext* core = CoreContext::existingInstance();
    return core ? core->taskManager() : nullptr;
}

CableManager* cableManager()
{
    CoreContext* core = CoreContext::existingInstance();
    return core ? core->cableManager() : nullptr;
}

QString dataFolder()
{
    return GlobalConfiguration::instance()->dataPath();
}

// Orders ids by their text form. The ids come from hashes and sets, whose order is not fixed, so
// sorting makes tasks run, commit and clean up in a repeatable order.
QList<QUuid> sorted(QList<QUuid> ids)
{
    std::sort(ids.begin(), ids.end(),
              [](const QUuid& a, const QUuid& b) { return a.toString() < b.toString(); });
    return ids;
}

// The task's own folder, when its stored path passes the guard.
PathGuard::Verdict taskFolder(const Task* task)
{
    // A missing task is passed on as an empty path, which leaves the decision to the guard.
    return PathGuard::checkStored(dataFolder(), task ? task->taskPath() : QString());
}

// "temp" of the task's folder, judged as a folder of its own.
PathGuard::Verdict stagingFolder(const Task* task)
{
    const QString path = task ? task->taskPath() : QString();
    // Without this return an empty task path would be joined to "/temp", a folder that belongs to
    // no task.
    if (path.isEmpty())
        return PathGuard::Verdict();
    return PathGuard::checkStored(dataFolder(), path + QLatin1Char('/') + TempFolder);
}

// True when the path holds at least one real subfolder, hidden ones included. Symbolic links and
// loose files do not count, so a staging folder with nothing but a report file gives false, as
// does a folder that does not exist.
bool holdsFolder(const QString& path)
{
    return !QDir(path)
                .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)
                .isEmpty();
}

} // namespace

// Drops the state of the running load, but neither the queue nor the per-task totals:
// startDataImport clears the queue, and cleanUp clears the totals after the commit has read them.
void TaskImportStep::resetLoading()
{
    currentTask = QUuid();
    remainingCalibrations = 0;
    remainingMeasurements = 0;
    calibrationViews.clear();
    m_outstanding.clear();
    m_requests.clear();
    m_issuing = false;
    m_toPrepare.clear();
    m_loadingEndAwaitsReports = false;
    // Cancels whatever is still queued. A marker or timer set up at generation 4 finds 5 when it
    // fires and returns without touching the new state.
    ++m_generation;
    if (m_importer)
        m_importer->reportStep().forgetCopies();
}

ImportContext* TaskImportStep::context() const
{
    return m_importer ? m_importer->context() : nullptr;
}

// Translates a source id into the id of the local task. New tasks go through importedTasks; a task
// being updated has the same id on both sides. Any other id gives a null id, which callers treat
// as not found.
QUuid TaskImportStep::localId(const QUuid& importId) const
{
    const ImportContext* ctx = context();
    if (!ctx)
        return QUuid();
    const auto found = ctx->importedTasks.constFind(importId);
    if (found != ctx->importedTasks.constEnd())
        return found.value();
    return ctx->tasksToUpdate.contains(importId) ? importId : QUuid();
}

QUuid TaskImportStep::currentImportId() const
{
    const ImportContext* ctx = context();
    if (!ctx || currentTask.isNull())
        return QUuid();
    // importedTasks is keyed by source id, so the way back from the local id is a search through
    // its values. A task being updated is not in that map and is answered by its own id below.
    for (auto it = ctx->importedTasks.constBegin(); it != ctx->importedTasks.constEnd(); ++it) {
        if (it.value() == currentTask)
            return it.key();
    }
    return ctx->tasksToUpdate.contains(currentTask) ? currentTask : QUuid();
}

// Runs the step later from the event loop instead of inside the caller, which keeps passes and
// tasks from nesting into each other. With a core context the step follows the end of a marker
// job; without one a zero timer stands in. The generation is captured here and compared when the
// step is due.
void TaskImportStep::queueMarker(const QVariant& data, std::function<void(const QVariant&)> step)
{
    CoreContext* core = CoreContext::existingInstance();
    const int generation = m_generation;
    if (!core) {
        QTimer::singleShot(0, m_importer, [this, data, step, generation] {
            if (generation == m_generation)
                step(data);
        });
        return;
    }
    auto* marker = new Jobs::MarkerJob(data);
    // The queued connection makes the step run in the importer's thread, whichever thread the job
    // finishes in.
    QObject::connect(
        marker, &Jobs::MarkerJob::finished, m_importer,
        [this, step, generation](const QVariant& value) {
            if (generation == m_generation)
                step(value);
        },
        Qt::QueuedConnection);
    core->addJob(marker);
}

// The id travels only as the marker's data. The onTaskLoadingFinished of this class takes the
// finished task from the head of taskQueue, so the head must stay in place until then.
void TaskImportStep::queueTaskLoadingFinished(const QUuid& id)
{
    DataImporter* importer = m_importer;
    queueMarker(QVariant(id), [importer](const QVariant& data) {
        importer->onTaskLoadingFinished(data);
    });
}

void TaskImportStep::queueImportFinished()
{
    DataImporter* importer = m_importer;
    queueMarker(QVariant(), [importer](const QVariant&) { emit importer->importFinished(); });
}

// Gives up the task at the head of the queue without removing it. The removal and the move to the
// next task happen in onTaskLoadingFinished, the same way as for a task that was loaded.
void TaskImportStep::skipTask()
{
    m_outstanding.clear();
    queueTaskLoadingFinished(taskQueue.isEmpty() ? QUuid() : taskQueue.first());
}

// Prepares all tasks in one go. A caller that wants to return to its event loop between tasks can
// call beginTaskImport once and then prepareNextTask until it gives false.
bool TaskImportStep::prepareTaskImport()
{
    if (!beginTaskImport())
        return false;
    while (prepareNextTask()) {
    }
    return m_prepared;
}

// Sets m_prepared to true; from here on a problem can only turn it to false. A source without
// tasks still returns true, and the first prepareNextTask then reports that nothing is left.
bool TaskImportStep::beginTaskImport()
{
    m_toPrepare.clear();
    m_prepared = true;
    ImportContext* ctx = context();
    if (!ctx || !ctx->taskReader) {
        qxtLog->warning(Tag, "Can't read task data without initialized reader.");
        m_prepared = false;
        return false;
    }
    const QList<QUuid> ids = ctx->taskReader->takeTasks();
    m_toPrepare.assign(ids.cbegin(), ids.cend());
    return true;
}

// The return value says whether more tasks wait, not whether this one went well. Failures are kept
// in m_prepared, so one refused task does not stop those behind it.
bool TaskImportStep::prepareNextTask()
{
    ImportContext* ctx = context();
    if (m_toPrepare.empty() || !ctx || !ctx->taskReader) {
        m_toPrepare.clear();
        return false;
    }
    const QUuid id = m_toPrepare.front();
    m_toPrepare.pop_front();
    TaskManager* tasks = taskManager();
    // A task the source describes but cannot hand over is refused by name, new or update.
    if (const QSharedPointer<TaskNode> node = ctx->taskReader->takeTask(id);
        node && !node->problem().isEmpty()) {
        qxtLog->warning(Tag, "Task of the source cannot be taken:", node->record().path,
                        QStringLiteral("(%1)").arg(node->problem()), id.toString());
        ctx->taskRejected = true;
        m_prepared = false;
        emit m_importer->taskImportRejected();
    } else if (!id.isNull() && tasks && tasks->task(id)) {
        const QSharedPointer<TaskNode> node = ctx->taskReader->takeTask(id);
        if (!node) {
            qxtLog->warning(Tag, "Task not found in the source:", id.toString());
            ctx->taskRejected = true;
            m_prepared = false;
            emit m_importer->taskImportRejected();
        } else {
            // An id that already exists locally is only proposed as an update. The local task is
            // changed later, in updateNextTask, and only when startDataImport receives its id
            // among the chosen updates.
            m_importer->reportStep().registerTaskReport(node);
            ctx->updateCandidates.insert(id);
            // A node with an id of its own marks the task as copied: its data are then requested
            // through the source's measurement queries, not through the local measurements.
            if (!node->uuid().isNull())
                ctx->copiedTasks.insert(id);
            emit m_importer->taskUpdateNeeded(id);
        }
    } else if (!importTask(id)) {
        m_prepared = false;
    }
    return !m_toPrepare.empty();
}

// Makes a local task from a source task that is not known here. The caller has checked the context
// and the reader. The node and its cable are verified before anything is registered or created, so
// those refusals leave no task behind.
bool TaskImportStep::importTask(const QUuid& id)
{
    ImportContext* ctx = context();
    const QSharedPointer<TaskNode> node = ctx->taskReader->takeTask(id);
    const auto reject = [&](const char* why, const QString& what) {
        qxtLog->warning(Tag, why, what);
        ctx->taskRejected = true;
        emit m_importer->taskImportRejected();
        return false;
    };
    if (!node)
        return reject("Task not found in the source:", id.toString());
    if (!node->cable())
        return reject("Task without cable refused:",
                      node->record().path + QLatin1Char(' ') + id.toString());
    const QUuid cableId = m_importer->taskCableId(node);
    CableManager* cables = cableManager();
    if (cableId.isNull() || !cables || !cables->cable(cableId))
        return reject("Task refused, its cable is unknown:", id.toString());

    m_importer->reportStep().registerTaskReport(node);
    // A failed cable sync does not stop the import. The task is still created and announced, and
    // the failure comes back only through the return value, which clears m_prepared in
    // prepareNextTask.
    const bool synced = m_importer->cableStep().syncTaskCables({id});

    // The converter refuses (and logs) a path that leads out of the data folder, a folder that
    // is there already and one that another task holds, before anything is made.
    Task* task = TaskConverter::createTask(node, *ctx);
    if (!task) {
        // The converter logged why; this line names the task.
        return reject("Task refused, it could not be made from the source:",
                      node->record().path + QLatin1Char(' ') + id.toString());
    }
    // The import note only fills an empty comment; text that is already there is kept.
    if (task->comment().isEmpty())
        task->setComment(m_importer->importNote());
    // importedTasks leads from source id to local id, while copiedTasks holds local ids. Mixing
    // the two up would make requestMeasurements miss the task and take the wrong path.
    ctx->importedTasks.insert(id, task->entityId());
    if (!node->uuid().isNull())
        ctx->copiedTasks.insert(task->entityId());
    emit m_importer->taskImported(id);
    return synced;
}

// Removes the new tasks that were not kept, queues the rest and starts the first one. With A and B
// prepared, A kept and C chosen as update, B is removed and the queue is A, C. The result tells
// only how the first task started; the others follow from onTaskLoadingFinished.
bool TaskImportStep::startDataImport(const QSet<QUuid>& keptTasks,
                                     const QSet<QUuid>& chosenUpdates)
{
    ImportContext* ctx = context();
    if (!ctx)
        return false;
    taskQueue.clear();
    m_deliveries.clear();
    bool result = true;
    // A sorted copy of the keys, because the loop removes entries from importedTasks while it
    // runs.
    const QList<QUuid> staged = sorted(ctx->importedTasks.keys());
    for (const QUuid& importId : staged) {
        const QUuid local = ctx->importedTasks.value(importId);
        // Only source ids choose: a local id that happens to equal another task's source id
        // never keeps that task.
        if (!keptTasks.contains(importId)) {
            // The import made the task's folder (the converter takes no folder that is there
            // already), so it goes with the task.
            if (TaskManager* tasks = taskManager(); tasks && tasks->task(local))
                tasks->removeTask(local);
            ctx->importedTasks.remove(importId);
            ctx->copiedTasks.remove(local);
            ctx->measurementQueries.remove(local);
        } else {
            taskQueue.append(importId);
        }
    }
    // Taken before the updates are appended, so it tells whether the head of the queue is a new
    // task. That decides which of the two loaders has to start.
    const bool loadingStaged = !taskQueue.isEmpty();
    for (const QUuid& id : sorted(chosenUpdates.values())) {
        taskQueue.append(id);
        // From here on the id counts as an update: localId resolves it, the commit applies the
        // stricter rules for existing data, and cleanUp leaves the task's own folders alone.
        ctx->tasksToUpdate.insert(id);
    }
    if (loadingStaged) {
        result = loadNextTask();
    } else if (!taskQueue.isEmpty()) {
        result = updateNextTask();
    } else {
        // With nothing to load the import still ends with importFinished, and still through the
        // event loop, so the caller gets its return value before the signal.
        queueImportFinished();
    }
    return result;
}

// Loads the new task at the head of the queue. The head is only read here; it leaves the queue in
// onTaskLoadingFinished, which skipTask also leads to.
bool TaskImportStep::loadNextTask()
{
    ImportContext* ctx = context();
    if (!ctx || taskQueue.isEmpty()) {
        queueImportFinished();
        return false;
    }
    remainingCalibrations = 0;
    remainingMeasurements = 0;
    const QUuid id = taskQueue.first();
    const QSharedPointer<TaskNode> node =
        ctx->taskReader ? ctx->taskReader->takeTask(id) : nullptr;
    if (!node) {
        qxtLog->warning(Tag, "Unknown task.", id.toString());
        skipTask();
        return false;
    }
    TaskManager* tasks = taskManager();
    const QUuid local = ctx->importedTasks.value(id);
    if (!tasks || !tasks->task(local)) {
        qxtLog->warning(Tag, "Could not find task for queryId", id.toString());
        skipTask();
        return false;
    }
    // Holds the local id although the queue holds source ids; currentImportId turns it back when
    // the next pass needs the source id.
    currentTask = local;
    return loadTaskData(id);
}

// Loads the data for a local task that the source also holds. Source and local id are the same
// here, so the queue entry is used directly for both lookups.
bool TaskImportStep::updateNextTask()
{
    ImportContext* ctx = context();
    remainingCalibrations = 0;
    remainingMeasurements = 0;
    if (!ctx || !ctx->taskReader) {
        qxtLog->warning(Tag, "Can't read task data without initialized reader.");
        skipTask();
        return false;
    }
    const QUuid id = taskQueue.isEmpty() ? QUuid() : taskQueue.first();
    // Failing to match the cable ids is only logged; the update goes on.
    if (!m_importer->cableStep().syncTaskCables({id}))
        qxtLog->warning(
            Tag, "Cable segment ids and rating ids could not be synchronized during task update!");
    const QSharedPointer<TaskNode> node = ctx->taskReader->takeTask(id);
    TaskManager* tasks = taskManager();
    Task* task = tasks ? tasks->task(id) : nullptr;
    // Besides reporting the refusal, this records the id so that commitTasks passes over the local
    // task, and calls skipTask so that the queue moves on.
    const auto reject = [&](const char* why, const QString& what) {
        qxtLog->warning(Tag, why, what);
        ctx->taskRejected = true;
        m_rejectedUpdates.insert(id);
        emit m_importer->taskImportRejected();
        skipTask();
        return false;
    };
    if (!node || !task)
        return reject("Task to update not found:", id.toString());
    // The update lands in the local task's own folder: a source that names another one is
    // not followed, and the local task is left untouched.
    if (node->record().path != task->taskPath())
        return reject("Unsafe task path refused:", node->record().path);
    if (task->comment().isEmpty())
        task->setComment(m_importer->importNote());
    if (!TaskConverter::referenceTask(task, node, *ctx))
        return reject("Task update refused:", id.toString());
    currentTask = id;
    return loadTaskData(id);
}

// Starts the first of the two passes. The second is not requested here; it follows from done()
// once the last calibration is finished, by way of onCalibrationMeasurementsLoaded.
bool TaskImportStep::loadTaskData(const QUuid& id)
{
    ImportContext* ctx = context();
    const QUuid local = localId(id);
    TaskManager* tasks = taskManager();
    Task* task = tasks && !local.isNull() ? tasks->task(local) : nullptr;
    if (!ctx || !task) {
        qxtLog->warning(Tag, "Task with id", local.toString(), " with queryId", id.toString(),
                        "not found!");
        skipTask();
        return false;
    }
    emit m_importer->taskDataLoadingStarted(local);
    m_importer->reportStep().copyReports();
    int accepted = 0;
    requestMeasurements(id, CalibrationSemantics, &accepted);
    // Without an accepted calibration request no answer will come to end the pass, so the end of
    // the task is queued here. The measurement pass is not started in that case.
    if (accepted == 0) {
        qxtLog->warning(Tag, "Dataset has no calibrations!");
        queueTaskLoadingFinished(id);
        return false;
    }
    return true;
}

// Sends out the requests of one pass. A local measurement is asked for through its mapped query id
// with request type 0; a copied task uses the source's own queries with type 1. Early returns
// leave accepted at 0, and the callers take 0 as the sign that they must end the task themselves.
bool TaskImportStep::requestMeasurements(const QUuid& id, const QSet<int>& semantics,
                                         int* accepted)
{
    *accepted = 0;
    m_outstanding.clear();
    ImportContext* ctx = context();
    TaskManager* tasks = taskManager();
    if (!ctx || !ctx->taskReader || !tasks)
        return false;
    QUuid local = localId(id);
    Task* task = local.isNull() ? nullptr : tasks->task(local);
    if (!task) {
        // An id that localId cannot translate is tried as a local id before the pass is given up.
        task = tasks->task(id);
        local = id;
    }
    if (!task) {
        qxtLog->warning(Tag, "No task found for query id", id.toString());
        return false;
    }
    if (task->cableId().isNull()) {
        qxtLog->warning(Tag, "Task has no cable referenced", id.toString());
        return false;
    }
    CableManager* cables = cableManager();
    const Cable* cable = cables ? cables->cable(task->cableId()) : nullptr;
    CoreContext* core = CoreContext::existingInstance();
    MeasurementManager* measurements = core ? core->measurementManager() : nullptr;
    if (!cable || !measurements) {
        qxtLog->warning(Tag, "Could not update cable parameters for task", local.toString());
        return false;
    }
    // Cable parameters are applied to the local measurements of a copied task too, although those
    // measurements are not requested below.
    const QList<Measurement*> chosen = task->measurementList(semantics);
    for (Measurement* measurement : chosen)
        measurements->applyCableParameters(measurement, cable);

    const bool copied = ctx->copiedTasks.contains(local);
    if (!copied) {
        // The latest calibration of each phase serves as reference, keyed by phase. Calibrations
        // are prepared without references, other measurements with all of them; having none is
        // logged but does not stop the request.
        QHash<int, const Measurement*> references;
        const QHash<int, Measurement*> latest = task->latestMeasurementsPerPhase(
            [](const Measurement* candidate) { return candidate->isCalibration(); });
        for (auto it = latest.cbegin(); it != latest.cend(); ++it)
            references.insert(it.key(), it.value());
        for (Measurement* measurement : chosen) {
            if (measurement->isCalibration()) {
                measurement->prepare({});
                continue;
            }
            if (references.isEmpty())
                qxtLog->warning(Tag, "Measurement", measurement->uuid().toString(),
                                "has no calibration!");
            measurement->prepare(references);
        }
    }

    // Answers that come at once must not end the pass before every request is out.
    m_issuing = true;
    QList<int> copies;
    // A copied task's data come from the source's own measurements alone: the local task's
    // measurements have no query in the source and are never asked for.
    for (Measurement* measurement : copied ? QList<Measurement*>() : chosen) {
        const int queryId = ctx->queryIdByMeasurement.value(measurement->uuid(), 0);
        // The id is entered and tracked before the request goes out, since the reader may answer
        // from inside the call and that answer must find its entry. A refused request is taken
        // back and counted as failed, so the pass does not wait for it.
        m_outstanding.insert(queryId);
        track(queryId, local, 0);
        if (ctx->taskReader->requestMeasurementData(queryId)) {
            ++*accepted;
            ++m_deliveries[local].requested;
        } else {
            m_outstanding.remove(queryId);
            m_requests.remove(queryId);
            ++m_deliveries[local].failed;
            qxtLog->warning(Tag, "measurementDataRequest failed for measurement", queryId);
        }
    }
    if (copied) {
        // Sorting sends the requests out in ascending query id, the same way on every run.
        QList<int> queries = ctx->measurementQueries.value(local).values();
        std::sort(queries.begin(), queries.end());
        for (int queryId : qAsConst(queries)) {
            const QSharedPointer<MeasurementNode> info = ctx->taskReader->measurementInfo(queryId);
            // One the source could not hand over and of no kind a pass asks for (an undefined
            // semantic) is named with the first pass and counts as not imported.
            if (info && !info->problem().isEmpty() && semantics == CalibrationSemantics &&
                !CalibrationSemantics.contains(info->semantic()) &&
                !MeasurementSemantics.contains(info->semantic())) {
                ++m_deliveries[local].failed;
                nameLostMeasurement(queryId, local);
                emit m_importer->measurementImportFailed(queryId, 1);
                continue;
            }
            // A measurement of the other kind is left for its own pass; a query the reader has no
            // information on is passed over.
            if (!info || !semantics.contains(info->semantic()))
                continue;
            m_outstanding.insert(queryId);
            track(queryId, local, 1);
            if (ctx->taskReader->requestMeasurementData(queryId)) {
                copies.append(queryId);
                ++*accepted;
                ++m_deliveries[local].requested;
            } else {
                m_outstanding.remove(queryId);
                m_requests.remove(queryId);
                ++m_deliveries[local].failed;
                qxtLog->warning(Tag, "measurementDataRequest failed for measurment", queryId);
            }
        }
        // Copying starts only after all requests have been made. A copy that cannot start is
        // reported as failed only while the query is still awaited, because an answer may already
        // have settled it.
        for (int queryId : qAsConst(copies)) {
            if (!ctx->taskReader->copyMeasurementData(queryId) && m_outstanding.contains(queryId))
                onMeasurementLoadingFailed(queryId, 1);
        }
    }
    m_issuing = false;
    // Everything was answered while the requests went out.
    if (*accepted > 0 && m_outstanding.isEmpty()) {
        // Suppose three requests are each answered inside the call. Each done() removes its id but
        // returns early because m_issuing is set, which leaves an empty set and nobody to end the
        // pass. The call with -1 does that, and does it once.
        const bool calibrations = semantics == CalibrationSemantics;
        done(-1, calibrations);
    }
    return *accepted > 0;
}

// Looks at the local measurement first and at the source's description second. When neither exists
// known stays false, and the returned false then means undecided, not "no calibration".
bool TaskImportStep::isCalibrationQuery(int queryId, bool* known) const
{
    const ImportContext* ctx = context();
    *known = false;
    if (!ctx)
        return false;
    if (Measurement* measurement = m_importer->measurementForQuery(queryId)) {
        *known = true;
        return CalibrationSemantics.contains(measurement->semantic());
    }
    if (ctx->taskReader) {
        const QSharedPointer<MeasurementNode> info = ctx->taskReader->measurementInfo(queryId);
        if (info) {
            *known = true;
            return CalibrationSemantics.contains(info->semantic());
        }
    }
    return false;
}

// A measurement of the running pass is done. The pass ends when its last one is done; a
// completion for a measurement that is not awaited changes nothing. Query id -1 ends a pass
// whose answers all came while its requests went out.
void TaskImportStep::done(int queryId, bool calibration)
{
    if (queryId != -1) {
        if (!m_outstanding.contains(queryId)) {
            qxtLog->warning(Tag,
                            calibration ? "More calibrations than expected."
                                        : "More measurements than expected.",
                            "query", queryId);
            return;
        }
        m_outstanding.remove(queryId);
        // The counters follow accepted requests for information only; the end of the pass depends
        // on m_outstanding. The lower bound of 0 covers a completion whose acceptance was never
        // counted.
        int& remaining = calibration ? remainingCalibrations : remainingMeasurements;
        remaining = std::max(0, remaining - 1);
        if (m_issuing || !m_outstanding.isEmpty())
            return;
    }
    remainingCalibrations = 0;
    remainingMeasurements = 0;
    // The end of the calibration pass leads to the measurement pass, and the end of the
    // measurement pass to the end of the task. Both go through a marker, so the next requests are
    // not sent from inside a reader's callback.
    if (calibration) {
        DataImporter* importer = m_importer;
        queueMarker(QVariant(),
                    [importer](const QVariant&) { importer->onCalibrationMeasurementsLoaded(); });
    } else {
        queueTaskLoadingFinished(currentImportId());
    }
}

// Counts a request as failed once, however many ways it fails. A calibration block without bytes
// followed by a silent source adds 1 to the task's total, not 2. Queries that are not tracked are
// ignored.
void TaskImportStep::failed(int queryId)
{
    const auto request = m_requests.find(queryId);
    if (request == m_requests.end() || request->failed)
        return;
    request->failed = true;
    ++m_deliveries[request->task].failed;
}

// Starts the bookkeeping for one request. An earlier record under the same query id is replaced,
// so no ended or failed flag carries over, and the silence clock starts now. The watchdog is
// created on first use and belongs to the importer.
void TaskImportStep::track(int queryId, const QUuid& localTask, int requestType)
{
    Request& request = m_requests[queryId];
    request = Request();
    request.task = localTask;
    request.type = requestType;
    request.heard.start();
    if (!m_watchdog) {
        m_watchdog = new QTimer(m_importer);
        QObject::connect(m_watchdog, &QTimer::timeout, m_importer, [this] { checkSilence(); });
    }
    // The check runs four times per timeout, but between 10 and 1000 ms apart: a timeout of 400 ms
    // is checked every 100 ms, one of 20000 ms every 1000 ms, one of 20 ms every 10 ms. Silence is
    // therefore noticed about one interval late at most.
    m_watchdog->setInterval(std::clamp(deliveryTimeoutMs / 4, 10, 1000));
    if (!m_watchdog->isActive())
        m_watchdog->start();
}

// Each sign of life restarts the clock, so the timeout measures silence and not total duration. A
// long delivery is not cut off while data or progress keep coming.
void TaskImportStep::heard(int queryId)
{
    const auto request = m_requests.find(queryId);
    if (request != m_requests.end() && !request->ended)
        request->heard.restart();
}

// Lets the first end of a delivery through and drops repeated ones, whether they report success or
// failure. A query that is not tracked passes, which leaves the decision to the caller.
bool TaskImportStep::deliveryEnds(int queryId, bool calibration)
{
    const auto request = m_requests.find(queryId);
    if (request == m_requests.end())
        return true;
    if (request->ended) {
        qxtLog->warning(Tag,
                        calibration ? "More calibrations than expected."
                                    : "More measurements than expected.",
                        "query", queryId);
        return false;
    }
    request->ended = true;
    return true;
}

// Only marks the request and does not end it. The source may still be delivering, so the failure
// is carried out when the delivery finishes, or when checkSilence gives it up.
void TaskImportStep::spoil(int queryId, const char* why, int channelId)
{
    qxtLog->warning(Tag, why, "channel", channelId, "query", queryId);
    const auto request = m_requests.find(queryId);
    if (request != m_requests.end())
        request->spoiled = true;
}

// Collects the silent queries first and handles them afterwards. Handling one emits signals, and
// their receivers may change m_requests, so the map is not iterated meanwhile and each query is
// looked up again before use.
void TaskImportStep::checkSilence()
{
    QList<int> silent;
    bool waiting = false;
    for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it) {
        if (it->ended)
            continue;
        if (it->heard.elapsed() >= deliveryTimeoutMs)
            silent.append(it.key());
        else
            waiting = true;
    }
    std::sort(silent.begin(), silent.end());
    for (int queryId : qAsConst(silent)) {
        const auto request = m_requests.find(queryId);
        if (request == m_requests.end() || request->ended)
            continue;
        // Set before the failure is handled, so that an answer arriving later is stopped by
        // deliveryEnds or dropped as late channel data.
        request->ended = true;
        qxtLog->warning(Tag, "Source silent, measurement data not delivered in time:", "query",
                        queryId);
        loadingFailed(queryId, request->type);
    }
    // Nothing is left to watch when no unfinished request was still within its time; track()
    // starts the timer again with the next request.
    if (!waiting && m_watchdog)
        m_watchdog->stop();
}

// The type reported by the reader replaces the one noted by track(), provided it is 0 or 1.
// checkSilence uses it later to fail the request along the right path.
void TaskImportStep::onMeasurementDataRequestAccepted(int queryId, int requestType)
{
    heard(queryId);
    if (const auto request = m_requests.find(queryId);
        request != m_requests.end() && (requestType == 0 || requestType == 1))
        request->type = requestType;
    bool known = false;
    const bool calibration = isCalibrationQuery(queryId, &known);
    // A query whose kind cannot be determined is left out of both counters.
    if (known && (requestType == 0 || requestType == 1)) {
        if (calibration)
            ++remainingCalibrations;
        else
            ++remainingMeasurements;
    }
    emit m_importer->measurementDataRequested(queryId, requestType);
}

void TaskImportStep::onMeasurementDataProgress(int queryId, qint64 bytesCopied,
                                               qint64 bytesTotal)
{
    const auto request = m_requests.constFind(queryId);
    if (request == m_requests.constEnd() || request->ended)
        return;
    // Progress keeps the request alive even after its measurement has been judged, but it is
    // passed on only while the pass still waits for the query.
    heard(queryId);
    if (m_outstanding.contains(queryId))
        emit m_importer->measurementImportProgress(queryId, bytesCopied, bytesTotal);
}

// Takes up the task end that onTaskLoadingFinished put off because report files were still being
// copied. The flag is cleared first, since that call sets it again if another copy is running.
void TaskImportStep::reportCopiesEnded()
{
    if (!m_loadingEndAwaitsReports)
        return;
    m_loadingEndAwaitsReports = false;
    onTaskLoadingFinished();
}

// Handles the normal end of a delivery. Copied measurements, type 1, are done at once. Type 0
// needs a local measurement, and if that is a calibration its PD events are judged before it
// counts as done.
void TaskImportStep::onMeasurementDataRequestFinished(int queryId, int requestType)
{
    bool known = false;
    const bool calibration = isCalibrationQuery(queryId, &known);
    if (!deliveryEnds(queryId, calibration))
        return;
    // A delivery that ended with data that are not whole failed.
    if (m_requests.value(queryId).spoiled) {
        loadingFailed(queryId, requestType);
        return;
    }
    // A completion that is not awaited (repeated, late) is reported nowhere.
    const bool awaited = m_outstanding.contains(queryId);
    if (requestType == 1) {
        if (known)
            done(queryId, calibration);
        if (awaited)
            emit m_importer->measurementImportFinished(queryId, 1);
    } else if (requestType == 0) {
        if (!m_importer->measurementForQuery(queryId))
            return;
        // A delivered calibration is not finished yet, so this branch leaves both done() and the
        // signal to calibrationDelivered and the judgement that follows it.
        if (calibration) {
            calibrationDelivered(queryId);
            return;
        }
        done(queryId, false);
        if (awaited)
            emit m_importer->measurementImportFinished(queryId, 0);
    } else {
        qxtLog->warning(Tag, "Unkown request type.");
    }
}

// The way in for failures reported from outside, where a repeated end has to be filtered out.
// checkSilence calls loadingFailed directly because it has already marked the request as ended.
void TaskImportStep::onMeasurementLoadingFailed(int queryId, int requestType)
{
    bool known = false;
    if (deliveryEnds(queryId, isCalibrationQuery(queryId, &known)))
        loadingFailed(queryId, requestType);
}

// Settles a failed request: it is counted, taken out of the running pass if it was still awaited,
// and reported. What the decisions depend on is read into locals first, because failed() and
// done() change that state.
void TaskImportStep::loadingFailed(int queryId, int requestType)
{
    bool known = false;
    const bool calibration = isCalibrationQuery(queryId, &known);
    const bool outstanding = m_outstanding.contains(queryId);
    const auto request = m_requests.constFind(queryId);
    const bool ours = request != m_requests.constEnd();
    // The request remembers its own task, so a failure is named correctly even when another task
    // has become current. currentTask only serves queries that were never tracked.
    const QUuid task = ours ? request->task : currentTask;
    // Awaited, or judged already while the source went on delivering.
    const bool report = outstanding || (ours && !request->failed);
    failed(queryId);
    // One judged already is done already.
    if (outstanding || !ours) {
        if (requestType == 0) {
            if (m_importer->measurementForQuery(queryId)) {
                calibrationViews.remove(queryId);
                done(queryId, calibration);
                finishMeasurement(queryId);
            }
        } else if (requestType == 1 && known) {
            done(queryId, calibration);
        }
    }
    if (report) {
        nameLostMeasurement(queryId, task);
        emit m_importer->measurementImportFailed(queryId, requestType);
    }
}

// Named as the source names it, so that the operator finds the bad measurement.
void TaskImportStep::nameLostMeasurement(int queryId, const QUuid& task) const
{
    const ImportContext* ctx = context();
    const QSharedPointer<MeasurementNode> node =
        ctx && ctx->taskReader ? ctx->taskReader->measurementInfo(queryId) : nullptr;
    // The path stays empty when the reader has no node for the query; the query and task ids added
    // below still identify the measurement.
    QVariantList line{Tag, "Measurement data could not be imported:",
                      node ? node->path() : QString()};
    // The reader's reason, when it gave one.
    if (node && !node->problem().isEmpty())
        line << QStringLiteral("(%1)").arg(node->problem());
    if (node && !node->uuid().isNull())
        line << node->uuid().toString();
    line << "query" << queryId << "task" << task.toString();
    qxtLog->warning(line);
}

// Checks one block of channel data and appends it to the local measurement. A block that does not
// fit spoils the request instead of failing it at once, so the pass does not move on while the
// source is still sending.
void TaskImportStep::onChannelDataAvailable(int queryId, int channelId, int token)
{
    ImportContext* ctx = context();
    if (!ctx || !ctx->taskReader)
        return;
    // Only the data of a measurement this import asked for: another caller's stay with the
    // reader for it.
    Measurement* measurement = m_importer->measurementForQuery(queryId);
    if (!measurement)
        return;
    ChannelData channelData;
    // Taken from the reader before the check for an ended request, so blocks that arrive late are
    // fetched as well and then dropped.
    if (!ctx->taskReader->takeChannelData(queryId, token, &channelData)) {
        qxtLog->warning(Tag, "Error retrieving channel data for token", token);
        spoil(queryId, "Channel data could not be taken from the source,", channelId);
        return;
    }
    const auto request = m_requests.find(queryId);
    if (request != m_requests.end() && request->ended) {
        qxtLog->warning(Tag, "Channel data after the end of its delivery dropped:", "channel",
                        channelId, "query", queryId);
        return;
    }
    heard(queryId);
    const bool empty = !channelData.data || channelData.data->isEmpty();
    if (measurement->isCalibration() || CalibrationSemantics.contains(measurement->semantic())) {
        // An empty calibration block settles the calibration immediately instead of at the end of
        // its delivery. A second empty block no longer finds the query awaited and falls through
        // to the general check below.
        if (empty && m_outstanding.contains(queryId)) {
            qxtLog->warning(Tag, "Calibration data without bytes:", "channel", channelId, "query",
                            queryId);
            failed(queryId);
            calibrationViews.remove(queryId);
            done(queryId, true);
            finishMeasurement(queryId);
            emit m_importer->measurementImportFailed(queryId, 0);
            return;
        }
        // The view is set up before the block is appended further down, so it is already
        // registered when the data reach the measurement.
        if (!empty)
            watchCalibration(queryId);
    }
    // Data the measurement cannot take whole fail it at its end; the appending itself would
    // drop them without a word.
    if (empty) {
        spoil(queryId, "Channel data without bytes,", channelId);
        return;
    }
    const ChannelKey key(measurement->dataContainerUuid(), ManagedDeviceUuid(ctx->deviceUuid),
                         channelId);
    const AbstractChannel* channel = measurement->data()->findChannel(key);
    if (!channel) {
        spoil(queryId, "Channel data for a channel the measurement does not have,", channelId);
        return;
    }
    const int sampleBytes = channel->byteSize(1);
    // A block must divide evenly into samples. At 4 bytes per sample, 4096 bytes are 1024 samples
    // and pass, while 4098 leave 2 over and spoil the request. Testing for a size of 0 or less
    // first also keeps the remainder from dividing by zero.
    if (sampleBytes <= 0 || channelData.data->size() % sampleBytes != 0) {
        spoil(queryId, "Channel data not a whole number of samples,", channelId);
        return;
    }
    const Timespan span = channel->timespanOf(channelData.data->size(), channelData.time);
    // The span of the last block appended to the same channel. A new block may begin exactly where
    // that one ended but not earlier: after 0 to 10, a block from 10 to 20 is taken and one from 5
    // to 15 is refused.
    const Timespan previous =
        request != m_requests.end() ? request->appended.value(channelId) : Timespan();
    if (!span.isValid() || (previous.isValid() && span.begin() < previous.end())) {
        spoil(queryId, "Channel data not after the data the channel holds,", channelId);
        return;
    }
    if (!measurement->appendChannelData(key, channelData)) {
        spoil(queryId, "Channel data could not be appended,", channelId);
        return;
    }
    // Recorded only after the append succeeded. One span per channel is enough, since accepted
    // blocks never begin before the end of the previous one.
    if (request != m_requests.end())
        request->appended.insert(channelId, span);
}

// Sets up the view whose first report decides whether the calibration passes. Nothing is done when
// the query is no longer awaited, a verdict exists already or the measurement has no matching
// channel; calibrationDelivered handles a missing view.
void TaskImportStep::watchCalibration(int queryId)
{
    Measurement* measurement = m_importer->measurementForQuery(queryId);
    CoreContext* core = CoreContext::existingInstance();
    if (!measurement || !core || !core->channelViewRepository() || !m_outstanding.contains(queryId) ||
        m_requests.value(queryId).verdict != 0)
        return;
    const QList<AbstractChannel*> channels =
        measurement->data()->findChannels(3, PdEventChannels, -1);
    if (channels.isEmpty())
        return;
    // Connected before it is registered: registering queues its first content, which the
    // worker may report at once.
    ChannelViewRepository* repository = core->channelViewRepository();
    // The query id is handed to the view as its number. The number that dataChanged delivers is
    // used as a query id again in onCalibrationDataAvailable, so the two must stay the same.
    const QSharedPointer<PdEventChannelView> view = repository->createPdEventChannelView(
        measurement->data()->channel(channels.first()->key()), queryId);
    if (!view)
        return;
    DataImporter* importer = m_importer;
    QObject::connect(view.data(), &AbstractChannelView::dataChanged, m_importer,
                     [importer](int number) { importer->onCalibrationDataAvailable(number); });
    // The entry means that a verdict is pending. onCalibrationDataAvailable takes it out, so later
    // reports of the same view find nothing and are ignored.
    calibrationViews.insert(queryId, view);
    repository->addView(measurement, view);
}

// The delivery of a calibration ended: it is judged by its PD-event view's first report. Without
// a view, or when the view stays silent, the calibration failed.
void TaskImportStep::calibrationDelivered(int queryId)
{
    if (!m_outstanding.contains(queryId))
        return;
    // A verdict of 1 means passed, -1 failed and 0 not judged yet. It is non-zero here when the
    // view reported while the source was still delivering.
    if (const int verdict = m_requests.value(queryId).verdict; verdict != 0) {
        judgeCalibration(queryId, verdict > 0);
        return;
    }
    const QSharedPointer<PdEventChannelView> view = calibrationViews.value(queryId);
    if (!view) {
        qxtLog->warning(Tag, "Calibration without PD events:", "query", queryId);
        failed(queryId);
        done(queryId, true);
        finishMeasurement(queryId);
        emit m_importer->measurementImportFailed(queryId, 0);
        return;
    }
    const int generation = m_generation;
    // A weak pointer, so the timer does not keep the view alive. When it fires it acts only if the
    // same import is running, the same view is still registered and the query is still awaited; a
    // verdict in the meantime has removed the entry and makes the timer harmless.
    const QWeakPointer<PdEventChannelView> watched = view;
    QTimer::singleShot(calibrationTimeoutMs, m_importer, [this, queryId, watched, generation] {
        if (generation != m_generation || !watched ||
            calibrationViews.value(queryId) != watched.toStrongRef() ||
            !m_outstanding.contains(queryId))
            return;
        qxtLog->warning(Tag, "Calibration not evaluated in time:", "query", queryId);
        calibrationViews.remove(queryId);
        failed(queryId);
        done(queryId, true);
        finishMeasurement(queryId);
        emit m_importer->measurementImportFailed(queryId, 0);
    });
}

// Receives the report of a calibration's view. If the delivery has ended the calibration is
// settled now; otherwise only the verdict is stored, and calibrationDelivered picks it up at the
// end.
void TaskImportStep::onCalibrationDataAvailable(int queryId)
{
    if (!m_importer->measurementForQuery(queryId))
        return;
    const QSharedPointer<PdEventChannelView> view = calibrationViews.take(queryId);
    if (!view || !m_outstanding.contains(queryId))
        return;
    const QList<PdEventData> events = view->events();
    // A single event with classification 0 fails the calibration: classes 3, 0, 5 give a verdict
    // of -1, while 3, 5 give 1. An empty list also counts as passed, since any_of finds nothing in
    // it.
    const bool classless = std::any_of(events.cbegin(), events.cend(), [](const PdEventData& event) {
        return event.classification() == 0;
    });
    // Judged on the view's first report; done only once the source has delivered all of it.
    const auto request = m_requests.find(queryId);
    if (request != m_requests.end() && !request->ended) {
        if (request->verdict == 0)
            request->verdict = classless ? -1 : 1;
        return;
    }
    judgeCalibration(queryId, !classless);
}

// Announces the result while the query is still awaited; done() then removes it and, if it was the
// last one, ends the calibration pass.
void TaskImportStep::judgeCalibration(int queryId, bool passed)
{
    if (passed) {
        emit m_importer->measurementImportFinished(queryId, 0);
    } else {
        failed(queryId);
        emit m_importer->measurementImportFailed(queryId, 0);
    }
    done(queryId, true);
    finishMeasurement(queryId);
}

// Runs for failed calibrations as well as passed ones. The matching parameters are set to 1.0 in a
// single call, and no call is made when there are none.
void TaskImportStep::finishMeasurement(int queryId)
{
    Measurement* measurement = m_importer->measurementForQuery(queryId);
    if (!measurement)
        return;
    QList<QPair<ParameterKey, QVariant>> values;
    for (const Parameter* parameter : measurement->data()->findParameters(2, 4, -1))
        values.append(qMakePair(parameter->key(), QVariant(1.0f)));
    if (!values.isEmpty())
        measurement->setParameterValues(values);
}

// Starts the second pass for the current task. If no request is accepted nothing will call done(),
// so the end of the task is queued here instead.
void TaskImportStep::onCalibrationMeasurementsLoaded()
{
    if (!context()) {
        qxtLog->debug(Tag, "Cannot import without context.");
        return;
    }
    const QUuid id = currentImportId();
    int accepted = 0;
    requestMeasurements(id, MeasurementSemantics, &accepted);
    if (accepted == 0)
        queueTaskLoadingFinished(id);
}

void TaskImportStep::onTaskLoadingFinished()
{
    // A report file still on its way is part of the task's data: the commit must not find it
    // half there.
    if (m_importer->reportStep().copying()) {
        // reportCopiesEnded calls this method again once the copies are through. The queue has not
        // been touched yet, so the same task is finished then.
        m_loadingEndAwaitsReports = true;
        return;
    }
    const QUuid finished = taskQueue.isEmpty() ? QUuid() : taskQueue.takeFirst();
    const QUuid finishedLocal = localId(finished);
    // commitTasks stores a task only with this flag set. Skipped tasks get it too, as their
    // loading is over; a refused update is kept out of the commit by m_rejectedUpdates instead.
    // The null check avoids an entry under a null id.
    if (!finishedLocal.isNull())
        m_deliveries[finishedLocal].ended = true;
    m_outstanding.clear();
    calibrationViews.clear();
    currentTask = QUuid();
    remainingCalibrations = 0;
    remainingMeasurements = 0;
    // Announced under the local id, as its start was.
    emit m_importer->taskDataLoadingFinished(finishedLocal.isNull() ? finished : finishedLocal);
    const ImportContext* ctx = context();
    const QUuid next = taskQueue.isEmpty() ? QUuid() : taskQueue.first();
    if (!ctx || next.isNull()) {
        queueImportFinished();
    } else if (ctx->importedTasks.contains(next)) {
        loadNextTask();
    } else if (ctx->tasksToUpdate.contains(next)) {
        updateNextTask();
    } else {
        // An id that is neither new nor an update is skipped, which queues another call of this
        // method and so moves on to the task behind it.
        skipTask();
    }
}

// Stores the loaded tasks, new ones first and updates after them. A failure makes the result false
// but does not stop the remaining tasks, so false can still mean that some tasks were stored.
bool TaskImportStep::commitTasks()
{
    ImportContext* ctx = context();
    if (!ctx) {
        qxtLog->warning(Tag, "No importContext found", __LINE__);
        return false;
    }
    QList<QUuid> ids = sorted(ctx->importedTasks.values());
    ids.append(sorted(ctx->tasksToUpdate.values()));
    CoreContext* core = CoreContext::existingInstance();
    // Happens before any record is saved or data folder replaced, so the controller does not hold
    // a loaded task while its files change.
    if (!ids.isEmpty() && core && core->taskController())
        core->taskController()->unloadTask();
    TaskManager* tasks = taskManager();
    // What the source held is not all stored: the rejected tasks were logged when they were
    // refused.
    bool result = !ctx->taskRejected;
    if (ctx->taskRejected)
        qxtLog->warning(Tag, "Not every task of the source was imported.");
    for (const QUuid& id : qAsConst(ids)) {
        Task* task = tasks ? tasks->task(id) : nullptr;
        // A rejected update brought nothing: the local task stays as it is stored.
        if (!task || m_rejectedUpdates.contains(id))
            continue;
        // Half-loaded data are never stored.
        if (!m_deliveries.value(id).ended) {
            qxtLog->warning(Tag, "Task not stored, the loading of its data did not end",
                            id.toString());
            m_importer->reportStep().dropCopiedReports(id);
            result = false;
            continue;
        }
        // A new task is stored with what came; that was not all the source described.
        if (!ctx->tasksToUpdate.contains(id) && m_deliveries.value(id).failed > 0) {
            // Only lowers the result; the task is still stored below. A copied update with
            // failures is turned down in commitMeasurementData, where its old data are kept.
            qxtLog->warning(Tag, "Not every measurement of the task was imported:", id.toString());
            result = false;
        }
        // Analysis stays off while record and data are being written. It is switched on again at
        // once when saving fails, otherwise by the marker queued at the end of the loop body.
        task->disableAnalyze();
        // The record first: a task whose record cannot be stored takes in none of its data, so
        // nothing of it lies in the data folder without a record to reach it (a new task), and
        // an update keeps its folders and report as they belong to the stored record.
        if (!task->save()) {
            task->enableAnlayze();
            qxtLog->warning(Tag, "Could not save imported task", id.toString(), task->taskPath());
            m_importer->reportStep().dropCopiedReports(id);
            // Remembered for cleanUp, which removes what the import created for a new task that
            // has no stored record.
            m_unstoredTasks.insert(id);
            result = false;
            continue;
        }
        // Data that were appended to local measurements are saved one by one. Those of a copied
        // task lie as files in the staging folder and are taken over as a whole.
        if (!ctx->copiedTasks.contains(id)) {
            for (Measurement* measurement : task->sortedMeasurementList()) {
                if (!measurement->save()) {
                    qxtLog->warning(Tag, "Could not save imported measurement",
                                    measurement->uuid().toString());
                    result = false;
                }
            }
        } else if (!commitMeasurementData(id)) {
            // Named, so that the operator knows which task kept its old data.
            qxtLog->warning(Tag, " Failed to commit (all) measurement data! Line: ", __LINE__,
                            "task", id.toString(), task->taskPath());
            result = false;
        }
        // The marker runs later, and the task may have been deleted by then. QPointer turns null
        // in that case and the step does nothing.
        QPointer<Task> saved(task);
        queueMarker(QVariant(), [saved](const QVariant&) {
            if (saved) {
                saved->enableAnlayze();
                saved->analyze();
            }
        });
    }
    return result;
}

// Moves the staged data of a copied task into its folder. All conditions are checked before the
// commit call, and once the task has been found each refusal also drops the reports copied for it.
bool TaskImportStep::commitMeasurementData(const QUuid& taskId)
{
    ImportContext* ctx = context();
    TaskManager* tasks = taskManager();
    Task* task = tasks ? tasks->task(taskId) : nullptr;
    if (!ctx || !task)
        return false;
    const PathGuard::Verdict folder = taskFolder(task);
    if (!folder.allowed) {
        qxtLog->warning(Tag, "Unsafe task path refused:", task->taskPath());
        m_importer->reportStep().dropCopiedReports(taskId);
        return false;
    }
    const Delivery delivery = m_deliveries.value(taskId);
    if (!delivery.ended) {
        qxtLog->warning(Tag, "Measurement data of task not committed, its loading did not end",
                        taskId.toString());
        m_importer->reportStep().dropCopiedReports(taskId);
        return false;
    }
    const QString staging = QDir(folder.absolutePath).filePath(TempFolder);
    const bool update = ctx->tasksToUpdate.contains(taskId);
    // An update replaces existing data, so it must be complete: at least one accepted request, no
    // failure and a measurement folder in staging. With 4 requests accepted and 1 failure the old
    // data stay. A new task has nothing to lose and is allowed to be partial.
    if (update && (!holdsFolder(staging) || delivery.failed > 0 || delivery.requested == 0)) {
        qxtLog->warning(Tag,
                        "Measurement data of task not replaced, the import did not deliver all "
                        "of it",
                        taskId.toString());
        m_importer->reportStep().dropCopiedReports(taskId);
        return false;
    }
    if (!QFileInfo(staging).isDir()) {
        qxtLog->warning(Tag, "Couldn't find measurement data to commit! Looked for data at path: ",
                        folder.absolutePath, " Line: ", __LINE__);
        m_importer->reportStep().dropCopiedReports(taskId);
        return false;
    }
    // A report file whose copy was given up is not the report the accept stores: the task's
    // own "Report.pdf" stays.
    if (m_importer->reportStep().copyGivenUp(taskId)) {
        const PathGuard::Verdict late = PathGuard::checkStored(
            dataFolder(), task->taskPath() + QLatin1Char('/') + TempFolder +
                              QStringLiteral("/Report.pdf"));
        const QFileInfo file(late.absolutePath);
        // The link is tested separately because exists() follows it and gives false when its
        // target is missing; such a link would otherwise stay in staging.
        if (late.allowed && (file.exists() || file.isSymLink())) {
            qxtLog->warning(Tag, "Report file not taken in, its copy was given up:",
                            late.absolutePath);
            // If the file cannot be removed the commit is called off, since it would take over the
            // staging folder with the incomplete report still in it.
            if (!QFile::remove(late.absolutePath)) {
                qxtLog->warning(Tag, "Measurement data of task not committed, a report file "
                                     "whose copy was given up could not be removed",
                                taskId.toString());
                m_importer->reportStep().dropCopiedReports(taskId);
                return false;
            }
        }
    }
    const StagedFolderCommit::Result committed =
        StagedFolderCommit::commit(dataFolder(), task->taskPath(), fileOperations);
    // A new task that brought nothing keeps its empty folder.
    if (StagedFolderCommit::succeeded(committed) ||
        (!update && committed == StagedFolderCommit::Result::NothingStaged))
        return true;
    m_importer->reportStep().dropCopiedReports(taskId);
    return false;
}

// Lists the tasks this import created that still exist. Updates are left out, so the discard
// methods built on this list do not reach folders of tasks that were there before.
QList<const Task*> TaskImportStep::newTasks() const
{
    QList<const Task*> result;
    const ImportContext* ctx = context();
    TaskManager* tasks = taskManager();
    if (!ctx || !tasks)
        return result;
    for (const QUuid& id : sorted(ctx->importedTasks.values())) {
        if (const Task* task = tasks->task(id))
            result.append(task);
    }
    return result;
}

void TaskImportStep::discardNewMeasurementFolders()
{
    for (const Task* task : newTasks())
        discardMeasurementFoldersOf(task);
}

void TaskImportStep::discardMeasurementFoldersOf(const Task* task) const
{
    // The import made every folder of a new task: the converter takes no folder that is there
    // already.
    if (!taskFolder(task).allowed)
        return;
    for (const Measurement* measurement : task->sortedMeasurementList()) {
        // Once stored (an accept came first), the folder is the task's data.
        if (measurement->isStored() || measurement->isSaved() || measurement->isSaveInFlight())
            continue;
        // Each measurement path is checked on its own, because a permitted task folder does not
        // vouch for the paths stored in its measurements.
        const PathGuard::Verdict folder =
            PathGuard::checkMeasurement(dataFolder(), task->taskPath(), measurement->path());
        if (folder.allowed && QFileInfo(folder.absolutePath).isDir() &&
            !PathGuard::removeFolder(folder))
            qxtLog->warning(Tag, "Measurement folder of a rejected task not removed:",
                            measurement->path());
    }
}

void TaskImportStep::discardEmptyNewTaskFolders()
{
    for (const Task* task : newTasks())
        discardFolderIfEmpty(task);
}

// Removes the task's folder once no file is left in it. A folder that is a link, is missing or is
// refused by the guard is left as it is.
void TaskImportStep::discardFolderIfEmpty(const Task* task) const
{
    const PathGuard::Verdict folder = taskFolder(task);
    if (!folder.allowed || folder.isLink || !QFileInfo(folder.absolutePath).isDir())
        return;
    // Whatever still holds a file (data an accept stored first) stays, with its folders.
    QDirIterator files(folder.absolutePath, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    // Only files count, hidden and system files included, at any depth. A folder with nothing but
    // empty subfolders is therefore treated as empty and removed.
    if (files.hasNext())
        return;
    if (!PathGuard::removeFolder(folder))
        qxtLog->warning(Tag, "Folder of a rejected task not removed:", task->taskPath());
}

// Ends an import, whether it was accepted or rejected: staging folders go for new and updated
// tasks alike, then the bookkeeping is cleared. The folders come first because finding them needs
// the id sets that the last lines empty.
void TaskImportStep::cleanUp()
{
    ImportContext* ctx = context();
    TaskManager* tasks = taskManager();
    if (ctx && tasks) {
        QList<QUuid> ids = sorted(ctx->importedTasks.values());
        ids.append(sorted(ctx->tasksToUpdate.values()));
        for (const QUuid& id : qAsConst(ids)) {
            Task* task = tasks->task(id);
            if (!task || task->taskPath().isEmpty())
                continue;
            const PathGuard::Verdict staging = stagingFolder(task);
            if (staging.allowed && QFileInfo(staging.absolutePath).isDir() &&
                !PathGuard::removeFolder(staging))
                qxtLog->warning(Tag, "Failure discarding temporary measurement data!");
        }
        // A new task whose record could not be stored is gone with the next reload: what the
        // import made of it goes too, as for a reject, so the same source imports again.
        for (const QUuid& id : sorted(m_unstoredTasks.values())) {
            // An update whose record could not be saved is left out: its task existed before the
            // import, so its folders are not the import's to remove.
            const Task* task = ctx->tasksToUpdate.contains(id) ? nullptr : tasks->task(id);
            if (task) {
                // The order matters: measurement files still in place would make the task's folder
                // count as not empty, and it would stay.
                discardMeasurementFoldersOf(task);
                discardFolderIfEmpty(task);
            }
        }
    }
    // Also raises the generation, so that markers and timers still pending from this import do not
    // act on the next one.
    resetLoading();
    m_deliveries.clear();
    m_rejectedUpdates.clear();
    m_unstoredTasks.clear();
}
