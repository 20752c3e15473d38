/*
 * Connects a measuring screen with the devices, the current task and the measurement manager.
 * Observed device changes become the measuring and startable signals, and parameter changes of the
 * current measurement become signals with typed values. Commands of the screen go the other way,
 * to the manager and the task controller. Startable changes wait until the screen is ready, and a
 * true one also stores the HV source's serial number with the report.
 */
#include "viewmodels/measuringviewmodel.h"

#include "core/corecontext.h"
#include "db/databasemanager.h"
#include "db/overviewentities.h"
#include "db/overviewrepository.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "reports/reportmanager.h"

// Built on the first call and shared afterwards, so the returned reference stays valid. Of the
// leading numbers, 7, 16, 18 and 35 return as cases in onParameterChanged.
const QList<ParameterFilter>& MeasuringViewModel::parameterFilters()
{
    static const QList<ParameterFilter> filters{
        ParameterFilter(7, -1, -1, 3),  ParameterFilter(18, -1, -1, 3),
        ParameterFilter(3, -1, -1, 3),  ParameterFilter(16, -1, 2, 3),
        ParameterFilter(35, -1, -1, 3),
    };
    return filters;
}

MeasuringViewModel::MeasuringViewModel(QObject* parent)
    : QObject(parent)
{
    MeasurementManager* manager = measurementManager();
    TaskController* controller = taskController();
    connect(manager, &MeasurementManager::operationModeChanged, this,
            [this](OperationMode mode) { setOperationMode(mode); });
    // Only the relax flag is passed on; the measurement's uuid is dropped.
    connect(manager, &MeasurementManager::finished, this,
            [this](bool relax, MeasurementUuid) { emit measurementFinished(relax); });
    connect(&m_model, &ParameterViewModel::parameterChanged, this,
            &MeasuringViewModel::onParameterChanged);
    // The three observer signals share one slot, which ignores their arguments and asks the
    // observer for the combined state of the devices.
    connect(&m_observer, &DeviceObserver::connectionChanged, this,
            &MeasuringViewModel::onDeviceConnectionChanged);
    connect(&m_observer, &DeviceObserver::measurementChanged, this,
            &MeasuringViewModel::onDeviceConnectionChanged);
    connect(&m_observer, &DeviceObserver::openAndStartableChanged, this,
            &MeasuringViewModel::onDeviceConnectionChanged);
    // Listening to the own signal ties the serial number to the same holding back: nothing is
    // written before the screen is ready.
    connect(this, &MeasuringViewModel::isStartableChanged, this,
            &MeasuringViewModel::writeHvSourceSerialNo);
    connect(&m_observer, &DeviceObserver::phaseMappingChanged, this,
            [this](const QHash<int, int>& mapping, const ManagedDeviceUuid& deviceId) {
                emit phaseMappingChanged(PhaseMapping(mapping), deviceId);
            });
    connect(controller, &TaskController::readyToStartMeasurement, this,
            &MeasuringViewModel::onReadyToStartMeasurement);
    connect(controller, &TaskController::currentMeasurementChanged, this,
            &MeasuringViewModel::onNewMeasurementSet);
    // A measurement that is already current announces no change, so it is picked up here.
    onNewMeasurementSet();
}

// The connections would otherwise last until the QObject base is destroyed, and a signal of the
// observer could reach a slot while the members are being torn down.
MeasuringViewModel::~MeasuringViewModel()
{
    // The observer goes before the model, against the order of the members.
    disconnect(&m_observer, nullptr, this, nullptr);
}

MeasurementManager* MeasuringViewModel::measurementManager() const
{
    return CoreContext::instance()->measurementManager();
}

TaskController* MeasuringViewModel::taskController() const
{
    return CoreContext::instance()->taskController();
}

bool MeasuringViewModel::isStartable() const
{
    return m_screenReady && m_observer.allOpenAndStartable();
}

// Releases a held startable change. Several changes during the wait collapse into one signal that
// carries the state of now, not the states in between.
void MeasuringViewModel::setScreenReady(bool ready)
{
    if (ready == m_screenReady)
        return;
    m_screenReady = ready;
    if (ready && m_startableHeld) {
        // Reset before the signal, so a slot that calls back into this method does not release the
        // same change twice.
        m_startableHeld = false;
        emit isStartableChanged(isStartable());
    }
}

bool MeasuringViewModel::isMeasuring() const
{
    return m_observer.anyMeasuring();
}

void MeasuringViewModel::addDevice(ManagedDevice* device)
{
    // Pointers to destroyed devices have turned null and are dropped before the list grows.
    m_devices.removeAll(nullptr);
    if (device && !m_devices.contains(device))
        m_devices.append(device);
    m_observer.observe(device);
}

// Returns the devices in the order they were added and skips those destroyed since.
QList<ManagedDevice*>
MeasuringViewModel::devicesOfSemantics(const QList<int>& deviceSemantics) const
{
    QList<ManagedDevice*> result;
    for (const QPointer<ManagedDevice>& device : m_devices) {
        if (device && deviceSemantics.contains(device->deviceSemantic()))
            result.append(device);
    }
    return result;
}

int MeasuringViewModel::operationMode() const
{
    return measurementManager()->operationMode();
}

void MeasuringViewModel::setPinpointing(bool pinpointing)
{
    if (pinpointing == m_pinpointing)
        return;
    m_pinpointing = pinpointing;
    emit isPinpointigChanged(pinpointing);
}

void MeasuringViewModel::setRoutineState(int state)
{
    // Only a step between zero and non-zero stops the manager: 0 to 2 and 3 to 0 do, 2 to 3 does
    // not. It happens before the new state is stored, so anything reacting to the stop still sees
    // the old one.
    if ((m_routineState == 0) != (state == 0))
        measurementManager()->stop();
    if (state == m_routineState)
        return;
    m_routineState = state;
    emit isRoutineStateChanged(state);
}

void MeasuringViewModel::requestNextMeasurement()
{
    // Cleared before the request, so whatever the controller triggers already finds it false.
    m_unsavedMeasurement = false;
    taskController()->requestNextMeasurement();
}

void MeasuringViewModel::setOperationMode(int mode)
{
    measurementManager()->setOperationMode(mode);
    // The manager may settle an undefined mode itself (a task without HV source).
    emit operationModeChanged(OperationMode(measurementManager()->operationMode()));
}

void MeasuringViewModel::onStartNextMeasurement()
{
    // The button of a running measurement stops it, also when another device has dropped off:
    // asking for the next measurement instead would leave the running one going.
    if (m_observer.anyMeasuring()) {
        measurementManager()->cancel();
        return;
    }
    emit measurementStartRequested();
}

// Emits without comparing with the previous state, so receivers can get the same value again. The
// measuring state goes out at once, while a startable change is only noted until setScreenReady
// releases it.
void MeasuringViewModel::onDeviceConnectionChanged()
{
    emit isMeasuringChanged(m_observer.anyMeasuring());
    if (!m_screenReady) {
        m_startableHeld = true;
        return;
    }
    emit isStartableChanged(isStartable());
}

// Picks the signal by the parameter's semantic, not by its key. A numeric value that cannot be
// converted, such as an invalid QVariant, is dropped, so receivers do not get a 0 that was not
// measured.
void MeasuringViewModel::onParameterChanged(int key)
{
    const QVariant value = m_model.value(key);
    bool ok = false;
    switch (m_model.parameterInfo(key).semantic) {
    case 7:
        emit overflowChanged(value.toBool());
        break;
    case 16: {
        const double number = value.toDouble(&ok);
        if (ok)
            emit chargeAmplitudeChanged(number);
        break;
    }
    case 18: {
        const double number = value.toDouble(&ok);
        if (ok)
            emit maxChargeChanged(number);
        break;
    }
    case 35: {
        const double number = value.toDouble(&ok);
        if (ok)
            emit testroutineStepCounterChanged(number);
        break;
    }
    default:
        break;
    }
}

void MeasuringViewModel::onReadyToStartMeasurement()
{
    TaskController* controller = taskController();
    // Without a task nothing is started and neither signal is emitted.
    if (!controller->currentTask())
        return;
    controller->startCurrentMeasurement(0);
    emit nextMeasurementRequested();
    emit measuringStarted();
}

// Moves the model to the current measurement, so later parameter signals come from that one.
void MeasuringViewModel::onNewMeasurementSet()
{
    m_model.setDataContainer(taskController()->currentMeasurement(), parameterFilters());
}

// Runs on each startable signal, and the argument is that signal's value. It ends early when the
// task, its report, the overview records or the source is missing.
void MeasuringViewModel::writeHvSourceSerialNo(bool connected)
{
    if (!connected)
        return;
    CoreContext* context = CoreContext::instance();
    Task* task = taskController()->currentTask();
    // Without a task the uuid is null and leads to the return below.
    const QUuid reportUuid = task ? task->reportUuid() : QUuid();
    Db::OverviewRepository* overviews =
        context->databaseManager() ? context->databaseManager()->overviewRepository() : nullptr;
    if (reportUuid.isNull() || !overviews)
        return;
    const QList<Db::TaskInfoEntityPtr> infos = overviews->taskInfoEntities(reportUuid);
    ManagedDevice* hvSource = taskController()->managedDeviceOfSemantic(0);
    if (infos.isEmpty() || !infos.first() || !hvSource)
        return;
    // Each screen of the task becomes startable with the same source: once the number is
    // stored, writing it again would only hold up the screen's opening with database work.
    const QString serialNumber = hvSource->serialNumber();
    // Both conditions are needed: a record with other unsaved changes is written even when the
    // number matches. With "A1" stored and unchanged, "A1" returns here, while an exchanged source
    // "B2" is saved.
    if (infos.first()->isUnchanged() && infos.first()->serialNumber() == serialNumber)
        return;
    infos.first()->setSerialNumber(serialNumber);
    // The report's own record does not carry the task info: without writing the overview records
    // the number would live only in the cache.
    overviews->saveReportData(reportUuid);
    ReportManager* reports = context->reportManager();
    reports->saveReport(reports->report(reportUuid));
}
