/*
 * Keeps track of the task, measurement, cable and report being worked on, and turns mode changes
 * and operator requests into calls on the managers that own them. Task, cable and report are held
 * as ids and looked up on each use. Entering a measuring mode runs from setMode through
 * enterMeasuringMode to newMeasurement and openDevices; startCurrentMeasurement then records,
 * saveCurrentMeasurement stores, and onCurrentMeasurementSaved reports the end of the save. The
 * current task id changes only in setCurrentMeasurementTask, which cancels an active run and
 * closes devices the next task does not use. Manager signals are passed on only after initialize
 * has run.
 */
#include "devices/taskcontroller.h"

#include "buildinfo.h"
#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "data/jobs/taskjobs.h"
#include "db/stationentity.h"
#include "devices/abstracttaskdatasource.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"
#include "devices/task.h"
#include "reports/report.h"
#include "reports/reportmanager.h"
#include "reports/reporttemplate.h"

#include <qxtlogger.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>

namespace {

const char Tag[] = "[TaskController]:";
constexpr int HvSourceKind = 0;
constexpr int PdDeviceKind = 1;

} // namespace

TaskController::TaskController(QObject* parent, MeasurementManager* measurementManager,
                               DeviceManager* deviceManager, AbstractTaskDataSource* tasks)
    : QObject(parent)
    , m_measurementManager(measurementManager)
    , m_deviceManager(deviceManager)
    , m_tasks(tasks)
{}

// The core context is asked on each call instead of once in the constructor, so a controller built
// without collaborators follows whatever the context holds at that moment. Callers still check the
// result for null.
MeasurementManager* TaskController::measurementManager() const
{
    return m_measurementManager ? m_measurementManager
                                : CoreContext::instance()->measurementManager();
}

DeviceManager* TaskController::deviceManager() const
{
    return m_deviceManager ? m_deviceManager : CoreContext::instance()->deviceManager();
}

AbstractTaskDataSource* TaskController::tasks() const
{
    return m_tasks ? m_tasks : CoreContext::instance()->taskManager();
}

// Uses existingInstance() and accepts its null, so asking for reports without a core context gives
// null. Every caller has to handle that.
ReportManager* TaskController::reportManager() const
{
    CoreContext* core = CoreContext::existingInstance();
    return core ? core->reportManager() : nullptr;
}

// Call this once: the connections are not unique ones, so a second call would make each manager
// signal arrive twice. A manager that is null at this moment is skipped, and its signals are not
// connected later.
bool TaskController::initialize()
{
    if (ReportManager* reports = reportManager()) {
        connect(reports, &ReportManager::printingChanged, this,
                &TaskController::printingReportChanged);
        connect(reports, &ReportManager::reportPrinted, this, &TaskController::reportPrinted);
        connect(reports, &ReportManager::printingProgressChanged, this,
                &TaskController::printingProgressChanged);
        connect(reports, &ReportManager::sharingChanged, this,
                &TaskController::sharingReportChanged);
        connect(reports, &ReportManager::reportShared, this, &TaskController::reportShared);
        connect(reports, &ReportManager::sharingProgressChanged, this,
                &TaskController::sharingProgressChanged);
    }
    MeasurementManager* manager = measurementManager();
    if (manager) {
        connect(manager, &MeasurementManager::started, this,
                [this](MeasurementUuid) { emit currentMeasurementStarted(); });
        connect(manager, &MeasurementManager::finished, this,
                [this](bool relax, MeasurementUuid) { emit currentMeasurementFinished(relax); });
    }
    return true;
}

// Null both when no task is set and when the source does not find the id. The pointer is looked up
// afresh each time, so fetch it again after anything that may remove tasks.
Task* TaskController::currentTask() const
{
    AbstractTaskDataSource* source = tasks();
    return source && !m_currentTaskUuid.isNull() ? source->task(m_currentTaskUuid) : nullptr;
}

::Measurement* TaskController::currentMeasurement() const
{
    return m_currentMeasurement;
}

// Unlike cancelCurrentMeasurement, this stops only the run: m_currentMeasurement stays set and
// nothing is removed from the task.
void TaskController::cancelActiveRun()
{
    MeasurementManager* manager = measurementManager();
    if (manager && manager->state().isActive())
        manager->cancel();
}

// Setting the mode that is already active does nothing, so it does not make a fresh measurement;
// newMeasurement does that. MeasurementTask and Settings have no case of their own and are only
// stored and announced.
void TaskController::setMode(int mode)
{
    if (mode == m_mode)
        return;
    // The mode is stored before the signal, so a directly connected slot already reads the new
    // value from mode(). Such a slot runs before the measurement and the devices of the new mode
    // are prepared. The task is looked up after it, so a task change made there still counts.
    m_mode = mode;
    emit modeChanged(mode);
    Task* task = currentTask();
    DeviceManager* devices = deviceManager();
    switch (mode) {
    case Main:
        if (task && devices) {
            for (const ManagedDeviceUuid& uuid : task->deviceUuidList()) {
                if (ManagedDevice* device = devices->managedDevice(uuid))
                    device->disengage();
            }
        }
        cancelCurrentMeasurement();
        emit mainModeEntered();
        break;
    case Calibration:
        // The -1 keeps the manager's operation mode; the new measurement gets semantic 3, and only
        // the devices of PdDeviceKind are opened.
        enterMeasuringMode(-1, 3, true);
        break;
    case Measurement:
        enterMeasuringMode(4, 7, false);
        break;
    // The report is prepared before the devices are closed because createTaskInfo may open the HV
    // source to read its name and serial number. Closing first would leave that device open in
    // reporting mode.
    case Reporting:
        cancelActiveRun();
        if (!prepareReport())
            qxtLog->warning(Tag, "Can't create new report!");
        closeDevicesOf(task);
        break;
    case SensitivityCheck:
        enterMeasuringMode(10, 10, true);
        break;
    case PinPointing:
        enterMeasuringMode(11, 11, true);
        break;
    default:
        break;
    }
}

// The order matters: newMeasurement first discards the previous measurement and gives the manager
// the new one, and only then are devices opened. Without a current task both of those calls return
// at once, yet an operation mode other than -1 has still been set.
void TaskController::enterMeasuringMode(int operationMode, int measurementKind,
                                        bool measuringDevicesOnly)
{
    MeasurementManager* manager = measurementManager();
    if (manager && operationMode != -1)
        manager->setOperationMode(operationMode);
    newMeasurement(measurementKind);
    openDevices(measuringDevicesOnly);
}

// Changes nothing itself: whoever receives the signal decides and calls setMode. Asking for the
// mode already active sends no signal.
void TaskController::requestMode(int mode)
{
    if (mode != m_mode)
        emit modeChangedRequested(mode);
}

// Takes the task as an argument so that setMode can close the devices of the task it looked up
// before preparing the report.
void TaskController::closeDevicesOf(Task* task)
{
    DeviceManager* devices = deviceManager();
    if (!task || !devices)
        return;
    for (const ManagedDeviceUuid& uuid : task->deviceUuidList()) {
        if (ManagedDevice* device = devices->managedDevice(uuid))
            device->close();
    }
}

// With measuringDevicesOnly set, devices of another semantic, such as an HV source, are left as
// they are, not closed. Ids the device manager does not resolve are passed over.
void TaskController::openDevices(bool measuringDevicesOnly)
{
    Task* task = currentTask();
    DeviceManager* devices = deviceManager();
    if (!task || !devices)
        return;
    for (const ManagedDeviceUuid& uuid : task->deviceUuidList()) {
        ManagedDevice* device = devices->managedDevice(uuid);
        if (!device)
            continue;
        if (!measuringDevicesOnly || device->deviceSemantic() == PdDeviceKind)
            device->open();
    }
}

// If several devices of the task share the semantic, the first in the task's own device order
// wins.
ManagedDevice* TaskController::managedDeviceOfSemantic(int deviceSemantic) const
{
    Task* task = currentTask();
    DeviceManager* devices = deviceManager();
    if (!task || !devices)
        return nullptr;
    for (const ManagedDeviceUuid& uuid : task->deviceUuidList()) {
        ManagedDevice* device = devices->managedDevice(uuid);
        if (device && device->deviceSemantic() == deviceSemantic)
            return device;
    }
    return nullptr;
}

void TaskController::setCurrentMeasurementTask(const QUuid& taskUuid)
{
    // Must be looked up before m_currentTaskUuid changes, since currentTask() goes by that id and
    // the old task's devices are needed below.
    Task* oldTask = currentTask();
    if (taskUuid == m_currentTaskUuid)
        return;
    // The run belongs to the old task: its devices must not keep measuring unwatched.
    cancelActiveRun();
    m_currentTaskUuid = taskUuid;
    emit currentMeasurementTaskChanged(taskUuid);

    DeviceManager* devices = deviceManager();
    if (!oldTask || !devices)
        return;
    // Devices used by both tasks stay as they are. With old devices A and B and new devices B and
    // C, A is closed, B is left alone, and C is not opened here; that is up to openDevices. A null
    // task id gives an empty set, so all of the old task's devices are closed.
    QSet<ManagedDevice*> newDevices;
    if (Task* newTask = currentTask()) {
        for (const ManagedDeviceUuid& uuid : newTask->deviceUuidList())
            newDevices.insert(devices->managedDevice(uuid));
    }
    for (const ManagedDeviceUuid& uuid : oldTask->deviceUuidList()) {
        ManagedDevice* device = devices->managedDevice(uuid);
        if (newDevices.contains(device))
            continue;
        if (device)
            device->close();
        else
            qxtLog->warning("Measurement references unknown device.");
    }
}

// The new task does not become current here; it waits under m_newTaskUuid until saveNewTask or
// cancelNewTask. That id is cleared first, so a failed creation leaves no pending task behind.
Task* TaskController::createNewTask(const QDateTime& creationTime)
{
    if (Task* task = currentTask())
        task->freeMeasurements();
    m_newTaskUuid = QUuid();
    // Only TaskManager can create tasks. With any other data source the cast gives null, and the
    // method ends with a warning and a null result.
    auto* manager = dynamic_cast<TaskManager*>(tasks());
    Task* task = manager ? manager->createTask() : nullptr;
    if (!task) {
        qxtLog->warning(Tag, "Can't create new task!");
        return nullptr;
    }
    task->setCreatedAt(creationTime);
    task->setEvaluationTimestamp(task->createdAt());
    m_newTaskUuid = task->entityId();
    return task;
}

// A failure keeps m_newTaskUuid, so the operator can save again or cancel. Only a stored task
// becomes the current one.
void TaskController::saveNewTask()
{
    if (m_newTaskUuid.isNull()) {
        qxtLog->warning(Tag, "No new task to save!");
        return;
    }
    Task* task = tasks() ? tasks()->task(m_newTaskUuid) : nullptr;
    if (!task) {
        qxtLog->warning(Tag, "Can't save new task because task does not exist!");
        return;
    }
    if (!task->save()) {
        qxtLog->warning(Tag, "Can't save new task!");
        return;
    }
    // The copy is needed because the member is cleared before the switch. Slots of
    // currentMeasurementTaskChanged then find the task as current and no longer as a pending new
    // one.
    const QUuid uuid = m_newTaskUuid;
    m_newTaskUuid = QUuid();
    setCurrentMeasurementTask(uuid);
}

// The id is forgotten only when the removal succeeded, so a failed cancel can be repeated.
void TaskController::cancelNewTask()
{
    if (m_newTaskUuid.isNull())
        return;
    if (tasks() && tasks()->removeTask(m_newTaskUuid))
        m_newTaskUuid = QUuid();
    else
        qxtLog->warning(Tag, "Can't cancel new task!");
}

void TaskController::saveCurrentTask()
{
    if (Task* task = currentTask())
        task->save();
}

void TaskController::loadTask(const QUuid& taskId, bool renew)
{
    Task* current = currentTask();
    Task* task = tasks() ? tasks()->task(taskId) : nullptr;
    if (!task) {
        qxtLog->warning(Tag, "Can't load and set task", taskId.toString(), "because not found!");
        return;
    }
    if (task == current) {
        // A resume of the task already loaded continues it all the same; a plain load of it
        // changes nothing.
        if (renew)
            renewForResume(task);
        return;
    }
    // The run is stopped before the old task's measurements are freed, because it may still be
    // recording into one of them.
    cancelActiveRun();
    if (current) {
        current->freeMeasurements();
        current->setResumed(false);
    }
    // The measurements load in the background; the screens learn of the start and the end of
    // exactly this load.
    dropLoadingRelays();
    // A guarded pointer, so the finished handler reports failure instead of touching the task if
    // it has been destroyed by then.
    QPointer<Task> loading(task);
    m_loadingRelays.append(connect(task, &Task::startLoadingMeasurements, this,
                                   [this, taskId] { emit startLoadingTask(taskId); }));
    // The handler removes its own connection first, so a later reload of the same task is not
    // announced as this load. Qt keeps the running functor alive until it returns, which is why
    // taskId and loading can still be used after the disconnect.
    m_loadingRelays.append(
        connect(task, &Task::finishedLoadingMeasurements, this, [this, taskId, loading] {
            dropLoadingRelays();
            emit finishedLoadingTask(taskId, loading && loading->isValid());
        }));
    // Has to follow the connects above; otherwise a start or finish signalled during this call
    // would be missed.
    task->loadMeasurements();
    task->setResumed(false);
    setCurrentMeasurementTask(taskId);
    if (renew)
        renewForResume(task);
}

void TaskController::renewForResume(Task* task)
{
    // Stored measurements close a task for measuring unless it is continued.
    task->setResumed(true);
    // The original creation time is overwritten, and the evaluation timestamp is set to the same
    // value, just as createNewTask does for a new task.
    task->setCreatedAt(QDateTime::currentDateTime());
    task->setEvaluationTimestamp(task->createdAt());
    task->save();
}

// Disconnects by stored handle rather than by sender, so other connections between a task and this
// controller survive.
void TaskController::dropLoadingRelays()
{
    for (const QMetaObject::Connection& relay : qAsConst(m_loadingRelays))
        disconnect(relay);
    m_loadingRelays.clear();
}

void TaskController::unloadTask()
{
    // Run first, then measurements, then the id: freeing needs currentTask(), which finds nothing
    // once the id is null. Clearing the id also closes the task's devices. taskUnloaded is sent
    // even if no task was loaded.
    cancelActiveRun();
    if (Task* task = currentTask()) {
        task->freeMeasurements();
        task->setResumed(false);
    }
    setCurrentMeasurementTask(QUuid());
    emit taskUnloaded();
}

bool TaskController::deleteTask(const QUuid& taskId)
{
    // Making no task current first stops an active run and closes the devices while the task can
    // still be looked up for its device list.
    if (taskId == m_currentTaskUuid)
        setCurrentMeasurementTask(QUuid());
    return tasks() && tasks()->removeTask(taskId);
}

bool TaskController::cleanupTask(const QUuid& taskId)
{
    if (taskId == m_currentTaskUuid)
        setCurrentMeasurementTask(QUuid());
    return tasks() && tasks()->cleanupTask(taskId);
}

// Nothing is rolled back: when one task cannot be deleted, those deleted before it stay gone while
// the cable and its stations remain. False therefore does not mean that nothing changed.
bool TaskController::removeCable(const QUuid& cableId)
{
    CoreContext* core = CoreContext::existingInstance();
    CableManager* cables = core ? core->cableManager() : nullptr;
    Cable* cable = cables ? cables->cable(cableId) : nullptr;
    if (!cable)
        return false;
    // The record's ids: an end's station may not be registered.
    const QUuid stations[] = {cable->entity().stationAId(), cable->entity().stationBId()};
    // The tasks go first: measurement data must never stay behind for a cable that is gone.
    AbstractTaskDataSource* source = tasks();
    // A copy of the list, so removing tasks inside the loop does not disturb the iteration.
    const QList<Task*> all = source ? source->taskList() : QList<Task*>();
    for (Task* task : all) {
        if (!task || task->cableId() != cableId)
            continue;
        const QUuid taskId = task->entityId();
        // A task being measured must not vanish under a running device.
        if (taskId == m_currentTaskUuid)
            setCurrentMeasurementTask(QUuid());
        if (!source->removeTask(taskId)) {
            qxtLog->warning(Tag, "Could not delete task ", taskId);
            return false;
        }
    }
    if (!cables->removeCable(cableId))
        return false;
    bool removed = true;
    // Runs after the cable is removed, since until then the cable itself could count as a user of
    // its stations. If station A served only this cable and station B also serves another, A is
    // removed, B stays, and the result is still true. A failure at one station does not keep the
    // other from being tried.
    for (const QUuid& stationId : stations) {
        // A station that is not registered may still be used by a cable nobody can see.
        const Station* station = cables->station(stationId);
        if (station && cables->cableIdsOfStation(station).isEmpty() &&
            !cables->removeStation(stationId))
            removed = false;
    }
    return removed;
}

Cable* TaskController::currentCable() const
{
    CoreContext* core = CoreContext::existingInstance();
    CableManager* cables = core ? core->cableManager() : nullptr;
    return cables && !m_currentCableId.isNull() ? cables->cable(m_currentCableId) : nullptr;
}

// An unknown id also clears the current cable, so the previous one does not stay current after a
// failed call.
Cable* TaskController::setCurrentCable(const QUuid& cableId)
{
    CoreContext* core = CoreContext::existingInstance();
    CableManager* cables = core ? core->cableManager() : nullptr;
    Cable* cable = cables ? cables->cable(cableId) : nullptr;
    m_currentCableId = cable ? cableId : QUuid();
    return cable;
}

Cable* TaskController::createNewCable()
{
    // Cleared first and set again only at the very end, so every early return leaves no current
    // cable.
    m_currentCableId = QUuid();
    CoreContext* core = CoreContext::existingInstance();
    CableManager* cables = core ? core->cableManager() : nullptr;
    Cable* cable = cables ? cables->addCable(QUuid()) : nullptr;
    if (!cable)
        return nullptr;
    const QUuid cableId = cable->id();
    cable->setCableType(cables->defaultCableType());
    // Both ids are fixed before any station is made, so the cleanup below can remove by id without
    // knowing which of the two additions failed.
    const QUuid stationIds[] = {QUuid::createUuid(), QUuid::createUuid()};
    Station* stationA = cables->addStation(stationIds[0]);
    Station* stationB = stationA ? cables->addStation(stationIds[1]) : nullptr;
    if (!stationA || !stationB) {
        cables->removeCable(cableId);
        for (const QUuid& station : stationIds)
            cables->removeStation(station);
        return nullptr;
    }
    cable->setStationA(stationA);
    cable->setStationB(stationB);
    m_currentCableId = cableId;
    return cable;
}

bool TaskController::saveCurrentCable()
{
    Cable* cable = currentCable();
    if (!cable)
        return false;
    // The cable's save writes its stations and the cable in one transaction; a failure leaves
    // the edits in memory for another try.
    if (cable->save())
        return true;
    qxtLog->warning(Tag, "Could not save cable ", cable->id());
    return false;
}

// A new cable goes through removeCable, so its tasks, and its stations no other cable uses, go
// with it. The current cable id is not cleared here; a reloaded cable therefore remains the
// current one.
void TaskController::cancelCurrentCable()
{
    Cable* cable = currentCable();
    if (!cable)
        return;
    // Reloading the cable reloads its stored stations with it.
    if (cable->isNew())
        removeCable(cable->id());
    else if (!cable->reload())
        qxtLog->warning(Tag, "Could not reload cable ", cable->id());
}

void TaskController::newMeasurement()
{
    newMeasurement(0);
}

// A semantic of 0 leaves the one the measurement was created with. An unsaved current measurement
// is discarded first, so replacing one sends currentMeasurementChanged twice: once after the
// removal and once at the end.
void TaskController::newMeasurement(int dataContainerSemantic)
{
    Task* task = currentTask();
    if (!task)
        return;
    cancelCurrentMeasurement();
    m_currentMeasurement = task->addNewMeasurement();
    MeasurementManager* manager = measurementManager();
    if (m_currentMeasurement) {
        if (dataContainerSemantic != 0)
            m_currentMeasurement->setSemantic(dataContainerSemantic);
        connect(m_currentMeasurement.data(), &::Measurement::saved, this,
                &TaskController::onCurrentMeasurementSaved);
    } else if (manager) {
        // Without its folder nothing of a recording could be kept: the operator must know
        // before starting one.
        manager->notifyError(
            tr("No folder could be made for a new measurement in %1: nothing can be recorded. "
               "Check the free space and the access rights of the data folder.")
                .arg(QDir::toNativeSeparators(
                    QDir(GlobalConfiguration::instance()->dataPath()).filePath(task->taskPath()))),
            -1);
    }
    // Done even when no measurement could be made: the manager is then handed a null one instead
    // of keeping the discarded measurement.
    if (manager) {
        manager->reset();
        manager->setTaskAndMeasurement(task, m_currentMeasurement);
    }
    emit currentMeasurementChanged();
}

// Discards the measurement instead of storing it. The manager is told to cancel even if there is
// no current measurement, as long as there is a current task.
void TaskController::cancelCurrentMeasurement()
{
    Task* task = currentTask();
    if (!task)
        return;
    if (MeasurementManager* manager = measurementManager())
        manager->cancel();
    if (!m_currentMeasurement)
        return;
    // Disconnected before the removal so that a saved signal from the discarded measurement is not
    // reported as a completed save. The uuid is read before the pointer is cleared because the
    // removal below needs it.
    disconnect(m_currentMeasurement.data(), nullptr, this, nullptr);
    const MeasurementUuid uuid = m_currentMeasurement->uuid();
    m_currentMeasurement.clear();
    task->removeMeasurement(uuid);
    emit currentMeasurementChanged();
}

void TaskController::saveCurrentMeasurement()
{
    saveCurrentMeasurement(0);
}

void TaskController::saveCurrentMeasurement(int dataContainerSemantic)
{
    if (!m_currentMeasurement)
        return;
    if (dataContainerSemantic != 0)
        m_currentMeasurement->setSemantic(dataContainerSemantic);
    MeasurementManager* manager = measurementManager();
    // Must come before both save() and reset(): the saved handler picks this list up by uuid, and
    // the question concerns the manager's present run. If the manager holds a different
    // measurement, nothing is stored and the handler reports an empty list.
    if (manager && manager->measurement() == m_currentMeasurement)
        m_devicesWithoutData.insert(m_currentMeasurement->uuid(),
                                    manager->measuringDevicesWithoutData());
    m_currentMeasurement->save();
    if (manager)
        manager->reset();
    // Clears only the guarded pointer; the measurement object itself is not deleted and can still
    // emit saved later.
    m_currentMeasurement.clear();
    emit currentMeasurementChanged();
}

void TaskController::onCurrentMeasurementSaved()
{
    // The sender is used because m_currentMeasurement may already be null or point to the next
    // measurement when a save ends. Called directly rather than through a signal, this slot does
    // nothing.
    auto* measurement = qobject_cast<::Measurement*>(sender());
    if (!measurement)
        return;
    // One report per measurement: later saves of the same object are not announced as the end of a
    // recording. take() also removes the entry, so the hash does not grow with each save.
    disconnect(measurement, nullptr, this, nullptr);
    emit currentMeasurementSaved(measurement->semantic(),
                                 m_devicesWithoutData.take(measurement->uuid()));
}

// Needs both a current task and a measurement made by newMeasurement. The manager is given
// StartTimeoutMs, 120000 ms or two minutes, as the limit for starting.
void TaskController::startCurrentMeasurement(int dataContainerSemantic)
{
    if (!currentTask())
        return;
    if (!m_currentMeasurement) {
        qxtLog->debug(Q_FUNC_INFO, "No current measurement set!");
        return;
    }
    if (MeasurementManager* manager = measurementManager())
        manager->start(dataContainerSemantic, StartTimeoutMs);
}

// Callers must wait for readyToStartMeasurement, which comes when the marker job finishes. It is
// connected before the job is handed over, so an early finish is not missed.
void TaskController::requestNextMeasurement()
{
    auto* marker = new Jobs::MarkerJob(QVariant());
    connect(marker, &AbstractJob::finished, this,
            [this](quint64) { emit readyToStartMeasurement(); });
    CoreContext::instance()->addJob(marker);
}

Report* TaskController::currentReport() const
{
    ReportManager* reports = reportManager();
    return reports ? reports->report(m_currentReportUuid) : nullptr;
}

bool TaskController::isPrintingReport() const
{
    ReportManager* reports = reportManager();
    return reports && reports->isPrinting();
}

bool TaskController::isSharingReport() const
{
    ReportManager* reports = reportManager();
    return reports && reports->isSharing();
}

// A missing report, or one without a task, yields the null id. It therefore matches no real task,
// but it does match a null taskId.
bool TaskController::reportBelongsToTask(const QUuid& taskId, const QUuid& reportId) const
{
    ReportManager* reports = reportManager();
    Report* report = reports ? reports->report(reportId) : nullptr;
    Task* task = report ? report->task() : nullptr;
    return (task ? task->entityId() : QUuid()) == taskId;
}

bool TaskController::prepareReport()
{
    ReportManager* reports = reportManager();
    if (!reports)
        return false;
    // Three cases follow: without any report for the task one is created; if the current report
    // already belongs to the task it is kept; otherwise the task's first report becomes current.
    const QList<Report*> ofTask = reports->reportsOfTask(m_currentTaskUuid);
    bool result = reportBelongsToTask(m_currentTaskUuid, m_currentReportUuid);
    if (ofTask.isEmpty()) {
        Report* report = reports->createReport(QUuid());
        Task* task = currentTask();
        CoreContext* core = CoreContext::existingInstance();
        CableManager* cables = core ? core->cableManager() : nullptr;
        Cable* cable = (task && cables) ? cables->cable(task->cableId()) : nullptr;
        if (report && task && cable) {
            report->setText(task->importedRecommendation());
            result = report->addCable(cable) && report->addTask(task);
            m_currentReportUuid = report->entityId();
            if (result)
                emit reportCreated(m_currentReportUuid);
        } else {
            // A report that lacks its task or cable is taken out again, so no empty report is left
            // in the manager.
            if (report)
                reports->removeReport(report->entityId());
            result = false;
        }
    } else if (!result) {
        m_currentReportUuid = ofTask.first()->entityId();
        result = reportBelongsToTask(m_currentTaskUuid, m_currentReportUuid);
    }
    Report* report = currentReport();
    // createTaskInfo stands on the left of the && so that it runs even when an earlier step has
    // failed; swapped, the short circuit would skip it.
    if (report && !reports->hasTaskInfo(m_currentReportUuid))
        result = createTaskInfo(report) && result;
    return result;
}

bool TaskController::createTaskInfo(Report* report)
{
    ReportManager* reports = reportManager();
    if (!report || !reports)
        return false;
    QString softwareVersion = QStringLiteral("<v4.3");
    QString systemType = QStringLiteral("Unknown HV source");
    QString serialNumber;
    Task* task = report->task();
    // The running program's version is recorded only if the report's task has no measurements
    // listed. For a task that has some, or a report without a task, the text "<v4.3" stays.
    if (task && task->sortedMeasurementList({}).isEmpty())
        softwareVersion = QStringLiteral(CORVANE_APP_VERSION);

    ManagedDevice* hvSource = nullptr;
    Task* current = currentTask();
    DeviceManager* devices = deviceManager();
    if (current && devices) {
        for (const ManagedDeviceUuid& uuid : current->deviceUuidList()) {
            ManagedDevice* device = devices->managedDevice(uuid);
            if (device && device->deviceSemantic() == 0) {
                hvSource = device;
                break;
            }
        }
    }
    if (hvSource) {
        // The HV source names itself only once it is open; wait a bounded time for it.
        hvSource->open();
        QElapsedTimer waited;
        waited.start();
        // Handling events below can run code that destroys the device, so the pointer is guarded
        // and checked again on every pass.
        QPointer<ManagedDevice> device(hvSource);
        // Reads before waiting, so a device that already knows its name and serial number costs no
        // delay. Otherwise each pass handles events for at most 50 ms and the loop gives up after
        // about 2000 ms, keeping what was read last, even if empty. Other slots of the program can
        // run meanwhile.
        do {
            if (!device)
                break;
            systemType = device->name().remove(QStringLiteral("Brantel ")).trimmed();
            serialNumber = device->serialNumber();
            if (!systemType.isEmpty() && !serialNumber.isEmpty())
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        } while (waited.elapsed() < 2000);
    }
    return reports->createTaskInfo(report->entityId(), softwareVersion, systemType, serialNumber,
                                   QDateTime());
}

void TaskController::printNewReport(ReportTemplate* temp, const QString& targetPath)
{
    ReportManager* reports = reportManager();
    Report* report = currentReport();
    if (!reports || !report)
        return;
    // Without a template the report prints with the one it already has.
    if (temp)
        report->setTemplate(*temp);
    report->setOutputPath(targetPath);
    reports->printReport(m_currentReportUuid);
}

void TaskController::printNewReport(ReportTemplate* temp)
{
    printNewReport(temp, QString());
}

bool TaskController::saveCurrentReport()
{
    ReportManager* reports = reportManager();
    const bool saved = reports && reports->saveReport(currentReport());
    if (!saved)
        qxtLog->warning(Tag, "The current report ", m_currentReportUuid, "could not be saved!");
    return saved;
}

void TaskController::shareCurrentReport()
{
    ReportManager* reports = reportManager();
    Report* report = currentReport();
    if (!reports || !report)
        return;
    // A default-constructed template replaces the one a previous print may have set, so sharing
    // does not depend on what was printed before.
    report->setTemplate(ReportTemplate());
    reports->shareReport(m_currentReportUuid);
}
