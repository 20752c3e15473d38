/*
 * Binds one measurement of a task to the task's devices and runs it. setTaskAndMeasurement
 * connects the devices and describes their channels and parameters in the recording; start queues
 * small steps that describe it afresh, and finishStart then starts the devices. From there the
 * devices' signals drive the run: their reports move the state on, their data blocks become append
 * jobs of the measurement, and the run ends when the last device has reported its stop. m_state,
 * m_preparing and the started, stopped and ready sets are shared by nearly every slot, so a change
 * to one of them has to be checked against the others. A new binding needs reset() first.
 */
#include "devices/measurementmanager.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channelinfo.h"
#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "data/datacontainerobserver.h"
#include "data/deviceplugininfo.h"
#include "data/jobs/jobhandle.h"
#include "data/jobs/measurementcontroller.h"
#include "data/jobs/taskjobs.h"
#include "data/measurementqueryobject.h"
#include "data/parameterinfo.h"
#include "data/parameters/parameterhelper.h"
#include "data/phaseroute.h"
#include "devices/devicemanager.h"
#include "devices/devicepluginuuid.h"
#include "devices/devicesemantic.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "processing/vwd/vwddataintervalfilter.h"
#include "viewmodels/channelview.h"
#include "viewmodels/channelviewrepository.h"

#include <qxtlogger.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int ManagerKind = 4;
// Of the two device kinds, a PD device is bound to any measurement, an HV source just to kinds
// that acceptsHvSource() lets through. Devices of other kinds on the task are left out of the run.
constexpr int HvSourceSemantic = 0;
constexpr int PdDeviceSemantic = 1;
// A device in either of these two states makes start() refuse: it is not connected, or it is
// already measuring.
constexpr int StateClosed = 0;
constexpr int StateMeasuring = 2;
constexpr int OperatingModeSemantic = 3;
constexpr int NominalChargeSemantic = 14;
constexpr int ZeroCrossingTimeSemantic = 10029;
constexpr int VoltageSemantic = 10004;
constexpr int ChargeVwdSemantic = 10009;
constexpr int VoltageVwdSemantic = 10010;
constexpr int ChargeVwdFilteredSemantic = 10016;
constexpr int VoltageVwdFilteredSemantic = 10017;
constexpr int DeviceScope = 2;
constexpr int AnyScope = 3;
constexpr int ObserverFilterKey = 2;
constexpr double Largest = std::numeric_limits<double>::max();
constexpr int HvSourceTypeSemantic = 25;
constexpr int AdditionalLengthSemantic = 8;
constexpr int CableLengthSemantic = 9;
constexpr int CableVelocitySemantic = 10;
constexpr int CableOperatingVoltageSemantic = 11;
// Stands for the cable as a whole. applyCableParameters falls back to it for a phase that has no
// segments of its own.
constexpr int AllPhases = 1000;
constexpr double PdFilterLowFrequency = 100000.0;
constexpr double PdFilterMinHighFrequency = 1e6;
constexpr double PdFilterMaxHighFrequency = 2.5e7;
// How long one pass of the event loop describes a recording for its run before it lets the
// screens have their turn; parameters are added so many at a time.
constexpr qint64 PreparationSliceMs = 4;
// A device with 60 parameters is described in three steps of 24, 24 and 12.
constexpr int ParametersPerStep = 24;

// The upper PD filter edge for a cable of that length: long cables damp high frequencies, so
// the band narrows with the length when the bandwidth follows the cable.
double pdFilterHighFrequency(double length, bool dynamicBandwidth)
{
    // With a bandwidth that follows the cable, a length of 1000 gives 10^-4.5 * 1.6e11, about
    // 5.06e6. A length of 100 gives 1.6e8 and is cut to 2.5e7; 10000 gives 1.6e5 and is raised to
    // 1e6. So the edge really moves between lengths of about 345 and 2947.
    double frequency = PdFilterMaxHighFrequency;
    // Keeps zero and negative lengths away from the logarithm. A length up to 1 gets the full
    // band, as does any length when the bandwidth is fixed.
    if (dynamicBandwidth && length > 1.0)
        frequency = std::pow(10.0, -1.5 * std::log10(length)) * 1.6e11;
    frequency = std::min(frequency, PdFilterMaxHighFrequency);
    return std::max(frequency, PdFilterMinHighFrequency);
}

// Calibrations, the sensitivity check and pinpointing run without the HV source.
bool acceptsHvSource(int measurementKind)
{
    return measurementKind != 2 && measurementKind != 3 && measurementKind != 10 &&
           measurementKind != 11;
}

const char Tag[] = "[MeasurementManager]:";

// A device phase becomes the cable phase it is wired to; false when it is wired to none. Items
// without phase stay so.
bool toCablePhase(const ManagedDevice* device, qint32& phaseId)
{
    if (phaseId == -1)
        return true;
    // With device phase 0 wired to cable phase 2, phaseId goes in as 0 and comes out as 2. It is
    // written just on success, so a caller that gets false still holds the device phase and must
    // not record the item.
    const int phase = device->phaseOfChannel(phaseId);
    if (phase == -1)
        return false;
    phaseId = phase;
    return true;
}

} // namespace

// The timers and the observer are children of the manager and go with it. Of the four timers only
// the one for parameter updates starts here; the others are armed by the steps of a start.
MeasurementManager::MeasurementManager(QObject* parent, DeviceManager* deviceManager)
    : AbstractManager(ManagerKind, parent)
    , m_startTimer(new QTimer(this))
    , m_preparationTimer(new QTimer(this))
    , m_partnerWaitTimer(new QTimer(this))
    , m_parameterUpdateTimer(new QTimer(this))
    , m_observer(new DataContainerObserver(-1, this))
    , m_deviceManager(deviceManager)
{
    m_startTimer->setSingleShot(true);
    connect(m_startTimer, &QTimer::timeout, this, &MeasurementManager::onStartTimeout);
    // A 0 ms timer, not a posted call: the next step waits for the screens' input and paints.
    m_preparationTimer->setSingleShot(true);
    m_preparationTimer->setInterval(0);
    connect(m_preparationTimer, &QTimer::timeout, this, &MeasurementManager::runPreparation);
    m_partnerWaitTimer->setSingleShot(true);
    m_partnerWaitTimer->setInterval(PartnerWaitNoticeMs);
    connect(m_partnerWaitTimer, &QTimer::timeout, this, &MeasurementManager::onPartnerWaitTimeout);
    // The timer repeats. Parameter changes are gathered between its ticks and written together, so
    // this interval sets how late a device value may reach the recording. A negative setting is
    // taken as 0.
    m_parameterUpdateTimer->setInterval(
        qMax(0, GlobalConfiguration::instance()->parameterUpdateInterval()));
    connect(m_parameterUpdateTimer, &QTimer::timeout, this,
            &MeasurementManager::onDeviceParameterUpdateTimer);
    m_parameterUpdateTimer->start();

    // The second parameter filter, for the zero crossing time, is added in setTaskAndMeasurement,
    // because it needs the phase of the recording's first channel.
    m_observer->addParameterFilter(NominalChargeSemantic, -1, -1, DeviceScope, ObserverFilterKey);
    connect(m_observer, &DataContainerObserver::parameterChanged, this,
            [this](ParameterKey key, ParameterInfo info, QVariant value, int) {
                onMeasurementParameterChanged(key, info, value);
            });
    // The voltage, the raw VWD pair and the filtered VWD pair. When one of these channels is added
    // to the watched measurement, configureVwdFilterWithChannel connects it to the VWD filter.
    for (int semantic : {VoltageSemantic, VoltageVwdSemantic, ChargeVwdSemantic,
                         ChargeVwdFilteredSemantic, VoltageVwdFilteredSemantic})
        m_observer->addChannelFilter(semantic, -1, AnyScope);
    connect(m_observer, &DataContainerObserver::channelAdded, this,
            &MeasurementManager::configureVwdFilterWithChannel);
}

void MeasurementManager::setParameterUpdateInterval(int milliseconds)
{
    m_parameterUpdateTimer->setInterval(qMax(0, milliseconds));
}

MeasurementManager::~MeasurementManager()
{
    // QObject would cut these connections in its own destructor, after the members of this class
    // are gone. Cutting them here keeps a late device signal from reaching a half-destroyed
    // manager.
    for (const QPointer<ManagedDevice>& device : qAsConst(m_devices)) {
        if (device)
            disconnectDevice(device);
    }
}

bool MeasurementManager::initialize()
{
    return true;
}

void MeasurementManager::shutdown() {}

void MeasurementManager::notificationAcknowledged(int) {}

DeviceManager* MeasurementManager::deviceManager() const
{
    // A device manager given to the constructor wins over the one of the core, which is looked up
    // anew on each call.
    if (m_deviceManager)
        return m_deviceManager;
    return CoreContext::instance()->deviceManager();
}

Cable* MeasurementManager::taskCable() const
{
    CoreContext* core = CoreContext::existingInstance();
    CableManager* cables = core ? core->cableManager() : nullptr;
    // A missing core, cable manager or task and an unknown cable id all end in the same null
    // result and warning, so callers need a single test.
    Cable* cable = (m_task && cables) ? cables->cable(m_task->cableId()) : nullptr;
    if (!cable)
        qxtLog->warning(Tag, "Cable does not exist!");
    return cable;
}

MeasurementUuid MeasurementManager::measurementUuid() const
{
    return m_measurement ? m_measurement->uuid() : MeasurementUuid();
}

Task* MeasurementManager::task() const
{
    return m_task;
}

Measurement* MeasurementManager::measurement() const
{
    return m_measurement;
}

int MeasurementManager::startTimeout() const
{
    return m_startTimer->interval();
}

// Both pointers must be empty, which reset() sees to. With a null measurement just the task is
// bound, and since the task is then set, adding a measurement later takes another reset() first.
void MeasurementManager::setTaskAndMeasurement(Task* task, Measurement* measurement)
{
    if (m_task) {
        qxtLog->warning(Tag, "Manager must be reset before new task can be set!");
        return;
    }
    m_task = task;
    if (m_measurement) {
        qxtLog->warning(Tag, "Manager must be reset before new measurement can be set!");
        return;
    }
    if (!measurement)
        return;
    m_measurement = measurement;
    const MeasurementController::FolderJudgementScope folderJudgement;

    // -1 means that no mode is known yet. reset() does not clear the mode, so this block is
    // skipped for a later measurement, which gets the kept mode further down instead.
    if (m_operationMode == -1) {
        m_operationMode = OperationModeNoise;
        ParameterHelper::setOperationMode(measurement, m_operationMode);
        emit operationModeChanged(OperationMode(m_operationMode));
        updateDeviceEnvironmentLater();
    }

    // Without a cable the measurement stays bound but no device is, so a following start() ends
    // with the notice that no device is available.
    Cable* cable = taskCable();
    if (!cable)
        return;

    DeviceManager* devices = deviceManager();
    if (task && devices) {
        const QSet<ManagedDeviceUuid> uuids = task->deviceUuidList();
        for (const ManagedDeviceUuid& uuid : uuids) {
            if (uuid.isNull())
                continue;
            ManagedDevice* device = devices->managedDevice(uuid);
            if (!device)
                continue;
            const int kind = device->deviceSemantic();
            if (kind != PdDeviceSemantic &&
                !(kind == HvSourceSemantic && acceptsHvSource(measurement->semantic())))
                continue;
            m_devices.insert(uuid, device);
            // Keeps a device that is bound again from calling the slots twice. Qt cannot compare
            // lambdas, so the destroyed connection below goes without it and relies on
            // disconnectDevice() having cut the old one. That lambda carries the uuid because the
            // device can no longer be asked for it while it is being destroyed.
            const auto unique = Qt::UniqueConnection;
            connect(device, &ManagedDevice::opened, this, &MeasurementManager::onDeviceOpened,
                    unique);
            connect(device, &ManagedDevice::started, this, &MeasurementManager::onDeviceStarted,
                    unique);
            connect(device, &ManagedDevice::readyChanged, this,
                    &MeasurementManager::onDeviceReadyChanged, unique);
            connect(device, &ManagedDevice::stopped, this, &MeasurementManager::onDeviceStopped,
                    unique);
            connect(device, &ManagedDevice::channelDataAvailable, this,
                    &MeasurementManager::onDeviceChannelDataAvailable, unique);
            connect(device, &ManagedDevice::parameterChanged, this,
                    &MeasurementManager::onDeviceParameterChanged, unique);
            connect(device, &ManagedDevice::phaseMappingChanged, this,
                    &MeasurementManager::onDevicePhaseMappingChanged, unique);
            // A device the device manager deletes while bound leaves the run.
            connect(device, &QObject::destroyed, this, [this, uuid]() { onDeviceDestroyed(uuid); });
            applyDeviceDescription(measurement, device);
        }
    }

    if (m_operationMode != -1)
        ParameterHelper::setOperationMode(measurement, m_operationMode);
    if (m_hvSourceType != -1)
        ParameterHelper::setHvSourceType(measurement, m_hvSourceType);
    // Comes after the devices are described: the cable values are added per phase, and the phases
    // are taken from what the recording holds by then. prepare() follows, when both are in place.
    applyCableParameters(measurement, cable);
    measurement->prepare({});
    // Replaces a request made further up for the default mode: the request number has moved on, so
    // the earlier marker does nothing when it finishes.
    updateDeviceEnvironmentLater();

    // Stays -1 when the recording has no channel.
    int firstPhase = -1;
    if (const QSharedPointer<Data> data = measurement->data()) {
        const QList<AbstractChannel*> channels = data->findChannels(AnyScope, -1, -1);
        if (!channels.isEmpty() && channels.first())
            firstPhase = channels.first()->channelInfo().phaseId;
    }
    m_observer->addParameterFilter(ZeroCrossingTimeSemantic, firstPhase, -1, AnyScope,
                                   ObserverFilterKey);
    // Dropped before the observer turns to the new measurement, so the filter of the previous one
    // gets nothing from it. configureVwdFilterWithChannel builds a new filter when the next
    // watched channel is reported.
    delete m_vwdFilter;
    m_vwdFilter = nullptr;
    m_observer->setDataContainer(measurement);
    emit measurementChanged();
}

// Describes a device in one go, for binding and for a changed phase mapping; a start does the same
// work in steps. What the recording held of this device is removed first, so the call can be
// repeated without leaving channels of an earlier mapping behind.
void MeasurementManager::applyDeviceDescription(Measurement* measurement, ManagedDevice* device)
{
    if (!measurement || !device)
        return;
    const ManagedDeviceUuid uuid = device->uuid();
    measurement->removeChannels(uuid);
    measurement->removeParameters(uuid);
    measurement->clearKernels();

    addDeviceIdentity(measurement, device);
    // Collects the channels that were really taken, so that parameters of a channel left out, for
    // instance one wired to no cable phase, are left out too.
    QSet<int> addedChannels;
    for (int channelId : device->channels()) {
        if (addDeviceChannel(measurement, device, channelId))
            addedChannels.insert(channelId);
    }
    addDeviceParameters(measurement, device, device->parameters(), addedChannels);
}

// Shared by the description in one go and the one in steps. These entries belong to the device as
// a whole and depend on no channel or phase.
void MeasurementManager::addDeviceIdentity(Measurement* measurement, const ManagedDevice* device)
{
    const ManagedDeviceUuid uuid = device->uuid();
    const DevicePluginInfo plugin = device->pluginInfo();
    ParameterHelper::addDevicePluginName(measurement, uuid, plugin.name);
    ParameterHelper::addDevicePluginUuid(measurement, uuid, DevicePluginUuid(plugin.uuid));
    ParameterHelper::addPluginVersion(measurement, uuid, plugin.version);
    ParameterHelper::addDeviceName(measurement, uuid, device->name());
    ParameterHelper::addSerialNumber(measurement, uuid, device->serialNumber());
    ParameterHelper::addDeviceSemantic(measurement, uuid, DeviceSemantic(device->deviceSemantic()));
}

// False when the device gives no information on the channel, its phase is wired to nothing, or the
// measurement did not take it. The info is stored with the cable phase in place of the device
// phase.
bool MeasurementManager::addDeviceChannel(Measurement* measurement, ManagedDevice* device,
                                          int channelId)
{
    ChannelInfo info;
    if (!device->channelInfo(channelId, info))
        return false;
    if (!toCablePhase(device, info.phaseId))
        return false;
    return measurement->addChannel(info, device->uuid()) != nullptr;
}

void MeasurementManager::addDeviceParameters(Measurement* measurement, ManagedDevice* device,
                                             const QList<int>& parameterIds,
                                             const QSet<int>& addedChannels)
{
    const ManagedDeviceUuid uuid = device->uuid();
    // The loop skips items with continue and has no return, so the closing endAddParameters() is
    // reached whatever the device reports. An early return added in between would leave the batch
    // open.
    measurement->beginAddParameters();
    for (int parameterId : parameterIds) {
        ParameterInfo info;
        if (!device->parameterInfo(parameterId, info))
            continue;
        if (!toCablePhase(device, info.phaseId))
            continue;
        // A channelId of -1 marks a parameter of the device itself, which needs no channel. Any
        // other must name a channel from addedChannels, or it would describe something the
        // recording does not have.
        if (info.channelId != -1 && !addedChannels.contains(info.channelId))
            continue;
        bool alreadyAdded = false;
        measurement->addParameter(info, uuid, &alreadyAdded, device->parameterValue(parameterId));
    }
    measurement->endAddParameters();
}

void MeasurementManager::applyCableParameters(Measurement* measurement, const Cable* cable)
{
    if (!measurement || !cable)
        return;
    // Removed for all phases first, so that a repeated call, after a new phase mapping for
    // instance, leaves no length or velocity on a phase that is no longer there.
    measurement->removeParameters({AdditionalLengthSemantic, CableLengthSemantic,
                                   CableOperatingVoltageSemantic, CableVelocitySemantic},
                                  -1);
    const QSharedPointer<Data> data = measurement->data();
    if (!data)
        return;
    const GlobalConfiguration* settings = GlobalConfiguration::instance();
    const double additionalLength = settings->preMeasuringCableLength();
    const bool dynamicBandwidth = settings->isDynamicBandwidth();
    const QSet<int> phases = data->phaseIds();
    for (int phase : phases) {
        // If phase 2 has no segments of its own, length and velocity are read from the entry for
        // phase 1000 but still recorded under phase 2.
        const int cablePhase = cable->segments(phase).isEmpty() ? AllPhases : phase;
        const double length = cable->phaseLength(cablePhase);
        ParameterHelper::addAdditionalLength(measurement, phase, additionalLength);
        ParameterHelper::addCableLength(measurement, phase, length);
        ParameterHelper::addCableOperatingVoltage(measurement, cable->operationVoltage());
        // The stored full velocity v goes in unchanged; only screens show v/2.
        ParameterHelper::addCableVelocity(measurement, phase, cable->velocity(cablePhase));
        ParameterHelper::addPdFilterLowFrequency(measurement, PdFilterLowFrequency);
        ParameterHelper::addPdFilterHighFrequency(measurement,
                                                  pdFilterHighFrequency(length, dynamicBandwidth));
    }
}

// An empty filter means every bound device; otherwise just the devices named in it get a new
// environment. A call that comes in while a hand-over is running returns at once, so a device that
// reacts to its new environment cannot start a second round inside the first.
void MeasurementManager::updateDeviceEnvironment(const QSet<ManagedDeviceUuid>& filter)
{
    // A recording still being described would give a partial environment; the end of the
    // start hands over the whole one.
    if (m_environmentUpdating || m_preparing)
        return;
    // A full hand-over settles a request that is still waiting. A filtered one does not, because
    // the devices outside the filter would miss it.
    if (filter.isEmpty())
        m_environmentDue = false;
    m_environmentUpdating = true;
    const GlobalConfiguration* settings = GlobalConfiguration::instance();
    for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it) {
        if (!filter.isEmpty() && !filter.contains(it.key()))
            continue;
        // Tested on each turn, since what a device does on its new environment may clear the
        // measurement while the loop is running.
        if (!m_measurement)
            break;
        if (!it.value())
            continue;
        // The shot limit is kept between 50 and 5000: a setting of 20 gives 50, one of 8000 gives
        // 5000.
        MeasurementQueryObject environment(
            m_measurement, MeasurementQueryObject::measurementModeOf(m_measurement->semantic()),
            qBound(50, settings->maxShotsWavor(), 5000), it.value());
        environment.registerRawChannels();
        it.value()->setEnvironment(environment);
    }
    m_environmentUpdating = false;
}

void MeasurementManager::updateDeviceEnvironmentLater()
{
    BackgroundWorker* worker = CoreContext::instance()->backgroundWorker();
    // Without a running worker no marker job would report back, so the hand-over is made at once.
    if (!worker || worker->isStopped() || worker->isWorkerThread()) {
        updateDeviceEnvironment({});
        return;
    }
    // One hand-over serves every request made before it runs; a later start or a full update
    // finds nothing due.
    m_environmentDue = true;
    // Numbers the requests so that the latest one counts. With requests 1 and 2 made before the
    // first marker is done, marker 1 finds the number at 2 and returns, and marker 2 hands the
    // environment over.
    const quint64 request = ++m_environmentRequest;
    auto* marker = new Jobs::MarkerJob(QVariant());
    connect(marker, &AbstractJob::finished, this, [this, request](quint64) {
        if (!m_environmentDue || request != m_environmentRequest)
            return;
        // What the devices reported since their last update tick is newer than what the
        // measurement holds: handed over without it, the environment would take back what the
        // operator has just chosen on a device, its operation mode above all. The tick's own
        // hand-over serves this request when the reports change the mode.
        onDeviceParameterUpdateTimer();
        if (m_environmentDue)
            updateDeviceEnvironment({});
    });
    // Queued after the connection is made; a marker that finished first would go unheard and the
    // request would stay due.
    CoreContext::instance()->addJob(marker);
}

// Looks at the devices of the task and not at m_devices, because an HV source is not bound for
// measurement kinds that run without it and would seem to be missing.
bool MeasurementManager::taskHasHvSource() const
{
    DeviceManager* devices = deviceManager();
    if (!m_task || !devices)
        return false;
    const QSet<ManagedDeviceUuid> uuids = m_task->deviceUuidList();
    return std::any_of(uuids.cbegin(), uuids.cend(), [devices](const ManagedDeviceUuid& uuid) {
        const ManagedDevice* device = uuid.isNull() ? nullptr : devices->managedDevice(uuid);
        return device && device->deviceSemantic() == HvSourceSemantic;
    });
}

void MeasurementManager::setOperationMode(int mode)
{
    // An undefined mode leaves it to the HV source, which reports the mode it runs in. On a task
    // without one nobody would: the voltage then comes from a source the program does not drive,
    // which the PD device still measures. The run takes it for a continuous sine, what such a
    // source most often gives (at power or very low frequency, measured either way), so the test
    // voltage is scaled, its amplitude, frequency and phase found and the PRPD pattern built.
    if (mode == OperationModeUndefined && m_task && !taskHasHvSource())
        mode = OperationModeSinusAc;
    // Setting the same mode again ends here, without a signal or a hand-over, so listeners that
    // answer operationModeChanged with the mode they were given cause no loop.
    if (mode == m_operationMode)
        return;
    // Kept even when no measurement is bound; setTaskAndMeasurement writes it into the next one.
    m_operationMode = mode;
    if (m_measurement)
        ParameterHelper::setOperationMode(m_measurement, mode);
    emit operationModeChanged(OperationMode(mode));
    updateDeviceEnvironment({});
}

void MeasurementManager::start(int dataContainerSemantic)
{
    start(dataContainerSemantic, DefaultStartTimeoutMs);
}

// Returns before any device is started. It checks, queues the steps and arms the timer; success
// shows in the started signal from finishStart. A refused call leaves the state at stopped.
void MeasurementManager::start(int dataContainerSemantic, int timeout)
{
    if (!m_state.isStopped()) {
        qxtLog->warning(Tag, "Measurement must be stopped before start!");
        return;
    }
    // Sets just the interval. The clock begins to run in finishStart, so the time spent describing
    // the recording does not count against the devices.
    m_startTimer->setInterval(timeout > 0 ? timeout : 0);
    if (!m_task) {
        qxtLog->warning(Tag, "No task defined!");
        return;
    }
    if (!m_measurement) {
        qxtLog->warning(Tag, "No measurement defined!");
        return;
    }
    // 0 keeps the kind the measurement already has.
    if (dataContainerSemantic != 0)
        m_measurement->setSemantic(dataContainerSemantic);
    m_measurement->setCreatedAt(QDateTime::currentDateTime());
    m_measurement->clearKernels();

    // Without any device nobody could ever report, and the run would hang in stopping.
    if (m_devices.isEmpty()) {
        qxtLog->warning(Tag, "No device available for this measurement!");
        emit notification(StatusType(2), tr("No device available for this measurement!"),
                          ManagerKind, -1);
        return;
    }
    // Refused before anything of the recording changes: the last run's records stay.
    const QStringList refused = devicesThatCannotStart();
    if (!refused.isEmpty()) {
        qxtLog->warning(Tag,
                        "Can't start measurement because device not connected or already started:",
                        refused.join(QStringLiteral(", ")));
        return;
    }

    // The recording is emptied and described afresh for every device, then prepared against
    // the latest calibrations; only then are the devices started, so their first records find
    // every channel in place. That work is done in steps in the following passes of the event
    // loop, none of them longer than a frame.
    m_state.setStarting();
    // Begins as true and can only be lowered by the stop reports, so a single device that stops
    // without relax decides it for the run.
    m_state.setRelax(true);
    m_endedByFault = false;
    m_preparing = true;
    // What a hand-over still due would bring, the end of the start brings.
    m_environmentDue = false;
    m_startWithdrawn = false;
    m_withdrawnRelax = false;
    m_preparation.clear();
    const QList<ManagedDeviceUuid> uuids = m_devices.keys();
    // The queue takes all removals first, then the kernels, then the descriptions and last the
    // preparation. Two devices give eight entries: two removals each, one for the kernels, one
    // description each and one for prepare(). Several of these put smaller steps in their own
    // place when they run.
    for (const ManagedDeviceUuid& uuid : uuids) {
        m_preparation.push_back({[this, uuid] { removeDeviceChannelsInSteps(uuid); }, false});
        m_preparation.push_back({[this, uuid] { removeDeviceParametersInSteps(uuid); }, false});
    }
    m_preparation.push_back({[this] {
                                 if (m_measurement)
                                     m_measurement->clearKernels();
                             },
                             true});
    for (const ManagedDeviceUuid& uuid : uuids)
        m_preparation.push_back({[this, uuid] { describeDeviceInSteps(uuid); }, false});
    m_preparation.push_back(
        {[this] {
             if (!m_measurement || !m_task)
                 return;
             // Stays empty for a calibration, which must not take its values from an older one.
             // Any other kind gets the latest calibration of each phase. The lookup is done when
             // the step runs, not when start() is called.
             QHash<int, const Measurement*> references;
             if (!m_measurement->isCalibration()) {
                 const QHash<int, Measurement*> latest = m_task->latestMeasurementsPerPhase(
                     [](const Measurement* candidate) { return candidate->isCalibration(); });
                 for (auto it = latest.cbegin(); it != latest.cend(); ++it)
                     references.insert(it.key(), it.value());
             }
             m_measurement->prepare(references);
         },
         true});
    m_preparationTimer->start();
}

// Asked twice, in start() before the recording is touched and in finishStart() before the devices
// are started. A device that no longer exists is passed over and does not block the start.
QStringList MeasurementManager::devicesThatCannotStart() const
{
    QStringList names;
    for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it) {
        const ManagedDevice* device = it.value();
        if (!device)
            continue;
        qxtLog->debug("Using", device->name(), device->uuid().toString());
        if (device->testState(ManagedDevice::State(StateClosed)) ||
            device->testState(ManagedDevice::State(StateMeasuring)))
            names.append(device->name());
    }
    return names;
}

// Goes through the steps backwards so that they keep their order: a and b put before a waiting x
// are pushed as b, then a, and the queue reads a, b, x. This way a step can replace itself with
// smaller ones that still run before what was queued behind it.
void MeasurementManager::queuePreparationFront(std::vector<PreparationStep> steps)
{
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        m_preparation.push_front(std::move(*it));
}

void MeasurementManager::runPreparation()
{
    if (!m_preparing)
        return;
    // The devices are started in a pass of its own, after the last step.
    if (m_preparation.empty()) {
        finishStart();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    // m_preparing is tested on each turn because a step can set off code that ends the
    // preparation.
    while (m_preparing && !m_preparation.empty()) {
        // Moved out and taken from the queue before it runs, since its work may push new steps to
        // the front of the same queue.
        PreparationStep step = std::move(m_preparation.front());
        m_preparation.pop_front();
        step.work();
        // Tested after the work, so a pass does at least one step and the queue moves on even when
        // a single step takes longer than the slice. endsPass marks work that should not share a
        // pass with what follows.
        if (step.endsPass || slice.elapsed() >= PreparationSliceMs)
            break;
    }
    // Armed again even when the queue has just run empty; the next pass then finds nothing left
    // and calls finishStart().
    if (m_preparing)
        m_preparationTimer->start();
}

// Used by reset(). Runs the remaining steps in one go, without regard to the time slice, so the
// recording is not left with half of its channels. The timer is stopped first, and m_preparing
// falls last because the loop depends on it.
void MeasurementManager::completePreparationWithoutStart()
{
    m_preparationTimer->stop();
    while (m_preparing && !m_preparation.empty()) {
        PreparationStep step = std::move(m_preparation.front());
        m_preparation.pop_front();
        step.work();
    }
    m_preparation.clear();
    m_preparing = false;
}

// Makes one step per channel of the device. The keys are collected beforehand, as the removals
// change the set they come from, and each step tests the measurement again because other events
// are handled between passes.
void MeasurementManager::removeDeviceChannelsInSteps(const ManagedDeviceUuid& uuid)
{
    if (!m_measurement)
        return;
    std::vector<PreparationStep> steps;
    const QList<ChannelKey> keys = m_measurement->data()->channelKeys();
    for (const ChannelKey& key : keys) {
        if (key.deviceUuid != uuid)
            continue;
        steps.push_back({[this, key] {
                             if (m_measurement)
                                 m_measurement->removeChannel(key);
                         },
                         false});
    }
    queuePreparationFront(std::move(steps));
}

void MeasurementManager::removeDeviceParametersInSteps(const ManagedDeviceUuid& uuid)
{
    if (!m_measurement)
        return;
    std::vector<PreparationStep> steps;
    // Read when this step runs, which is after the channel removals of the same device, so the
    // list holds the parameters that are left by then.
    const QList<ParameterKey> keys = m_measurement->data()->parameterKeysOfDevice(uuid);
    for (const ParameterKey& key : keys) {
        steps.push_back({[this, key] {
                             if (m_measurement)
                                 m_measurement->removeParameter(key);
                         },
                         false});
    }
    queuePreparationFront(std::move(steps));
}

void MeasurementManager::describeDeviceInSteps(const ManagedDeviceUuid& uuid)
{
    ManagedDevice* device = m_devices.value(uuid);
    if (!m_measurement || !device)
        return;
    addDeviceIdentity(m_measurement, device);
    // The channels one by one, then the parameters of the channels that were taken.
    const auto added = QSharedPointer<QSet<int>>::create();
    std::vector<PreparationStep> steps;
    const QList<int> channels = device->channels();
    for (int channelId : channels) {
        steps.push_back({[this, uuid, channelId, added] {
                             ManagedDevice* owner = m_devices.value(uuid);
                             if (m_measurement && owner &&
                                 addDeviceChannel(m_measurement, owner, channelId))
                                 added->insert(channelId);
                         },
                         false});
    }
    steps.push_back({[this, uuid, added] {
                         ManagedDevice* owner = m_devices.value(uuid);
                         if (!m_measurement || !owner)
                             return;
                         const QList<int> ids = owner->parameters();
                         std::vector<PreparationStep> parts;
                         // With 60 ids the parts start at 0, 24 and 48, and the last holds 12.
                         // They are put at the front of the queue and so run before the next
                         // device is described.
                         for (int from = 0; from < ids.size(); from += ParametersPerStep) {
                             const QList<int> part = ids.mid(from, ParametersPerStep);
                             parts.push_back({[this, uuid, added, part] {
                                                  ManagedDevice* device = m_devices.value(uuid);
                                                  if (m_measurement && device)
                                                      addDeviceParameters(m_measurement, device,
                                                                          part, *added);
                                              },
                                              false});
                         }
                         if (!parts.empty())
                             parts.back().endsPass = true;
                         queuePreparationFront(std::move(parts));
                     },
                     false});
    queuePreparationFront(std::move(steps));
}

void MeasurementManager::stopDevicesWhilePreparing(bool relax)
{
    // Their reports of it are not waited for: the run ends when the preparation has.
    const QList<QPointer<ManagedDevice>> devices = m_devices.values();
    // Goes through a copy of the device list, because a slot that runs while a device stops may
    // change m_devices.
    for (const QPointer<ManagedDevice>& device : devices) {
        if (device)
            device->stop(relax);
    }
}

void MeasurementManager::finishStart()
{
    // Cleared before anything else: updateDeviceEnvironment, onDeviceStarted and onDeviceStopped
    // return at once while it is set, and they are needed from here on.
    m_preparing = false;
    m_preparation.clear();
    // finished is emitted here without a started before it, so a listener must not count on the
    // pair. Its relax value is true after a stop and false after a cancel.
    if (m_startWithdrawn) {
        // Stopped or cancelled while the recording was described: it is whole and empty, and
        // no device was started.
        m_startWithdrawn = false;
        m_state.setStopped();
        emit finished(m_withdrawnRelax, measurementUuid());
        return;
    }
    if (!m_task || !m_measurement) {
        qxtLog->warning(Tag, "No measurement defined!");
        m_state.setStopped();
        return;
    }
    if (std::none_of(m_devices.cbegin(), m_devices.cend(),
                     [](const QPointer<ManagedDevice>& device) { return !device.isNull(); })) {
        qxtLog->warning(Tag, "No device available for this measurement!");
        emit notification(StatusType(2), tr("No device available for this measurement!"),
                          ManagerKind, -1);
        m_state.setStopped();
        return;
    }
    // A device may have gone away or been started by hand meanwhile.
    const QStringList refused = devicesThatCannotStart();
    if (!refused.isEmpty()) {
        qxtLog->warning(Tag,
                        "Can't start measurement because device not connected or already started:",
                        refused.join(QStringLiteral(", ")));
        m_state.setStopped();
        return;
    }

    updateDeviceEnvironment({});
    // Stays set after the run has ended, until reset(), so that measuringDevicesWithoutData() can
    // still be asked about it.
    m_runStarted = true;
    m_devicesWithData.clear();
    m_partnerWaitTimer->stop();
    // The sets of started and stopped devices begin empty, but the ready set is left alone: a
    // ready report that came in while the recording was described still counts.
    m_deviceSets.clearStarted();
    m_deviceSets.clearStopped();
    // Runs before the devices are told to start. A device may report at once, and onDeviceStarted
    // then has to find the timer running to stop it; started afterwards, it would time out in a
    // run that is under way.
    m_startTimer->start();
    // A device still holding the last run's "partners ready" would hand on data recorded
    // before the sources of this run are ready; it learns afresh with their reports.
    tellPartnersReady(m_deviceSets.allReady(deviceList()));
    const QList<QPointer<ManagedDevice>> devices = m_devices.values();
    for (const QPointer<ManagedDevice>& device : devices) {
        if (device)
            device->start();
    }
    emit started(measurementUuid());
}

void MeasurementManager::onDeviceOpened(const ManagedDeviceUuid& managedDeviceUuid)
{
    // Names just the opened device, so the others keep the environment they have.
    updateDeviceEnvironment({managedDeviceUuid});
}

void MeasurementManager::onDeviceStarted(const ManagedDeviceUuid& managedDeviceUuid)
{
    // While preparing no device has been started by this run.
    if (!m_state.isStarting() || m_preparing)
        return;
    // The run counts as running once the last device has reported. Until then the start timer goes
    // on, and onStartTimeout deals with those that did not.
    m_deviceSets.markStarted(managedDeviceUuid);
    if (!m_deviceSets.allStarted(deviceList()))
        return;
    m_startTimer->stop();
    m_state.setRunning();
    if (!m_deviceSets.allReady(deviceList()))
        m_partnerWaitTimer->start();
    // A device may have started and stopped again while another was still starting.
    // onDeviceStopped does not stop the others before all have started, so this is made good here,
    // and the data recorded so far is kept.
    if (m_deviceSets.anyStopped())
        stopDevices(m_state.relax(), ManagedDeviceUuid(), true);
}

void MeasurementManager::onDeviceReadyChanged(bool ready,
                                              const ManagedDeviceUuid& managedDeviceUuid)
{
    if (!m_state.isActive())
        return;
    // Ready has to hold for the whole set: when one device takes its report back, all are told
    // that their partners are no longer ready.
    m_deviceSets.setReady(managedDeviceUuid, ready);
    tellPartnersReady(m_deviceSets.allReady(deviceList()));
}

void MeasurementManager::tellPartnersReady(bool ready)
{
    const QList<QPointer<ManagedDevice>> devices = m_devices.values();
    for (const QPointer<ManagedDevice>& device : devices) {
        if (device)
            device->setPartnerReady(ready);
    }
}

void MeasurementManager::onDeviceStopped(bool relax, const ManagedDeviceUuid& managedDeviceUuid)
{
    if (m_state.isStopped() || m_preparing)
        return;
    // Not told to stop: the device ended the run by itself.
    if (!relax && m_state.isActive())
        m_endedByFault = true;
    // Once one report comes without relax the value stays false, whatever the later ones say: true
    // and false give false, false and true give false.
    m_state.setRelax(m_state.relax() && relax);
    m_deviceSets.markStopped(managedDeviceUuid);
    if (m_deviceSets.allStopped(deviceList())) {
        // Emptied before the signal, because a listener may start or reset at once. The empty
        // started set also tells the test below that the run is over and nobody is left to stop.
        m_deviceSets.clearAll();
        // Between runs nobody's data is wanted: a PD device still believing its partners
        // ready would fetch the blocks it holds after the stop and hand them on outside a run.
        tellPartnersReady(false);
        m_state.setStopped();
        emit finished(m_state.relax(), measurementUuid());
    }
    // A device that failed ends the run for all, but what they recorded until then is kept.
    if (m_deviceSets.allStarted(deviceList()) && !m_deviceSets.started.isEmpty())
        stopDevices(relax, managedDeviceUuid, true);
}

void MeasurementManager::onPartnerWaitTimeout()
{
    // The devices may have become ready, or the run may have ended, since the timer was armed.
    if (!m_state.isRunning() || m_deviceSets.allReady(deviceList()))
        return;
    QStringList waitingFor;
    for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it) {
        if (it.value() && !m_deviceSets.ready.contains(it.key()))
            waitingFor.append(it.value()->name());
    }
    if (waitingFor.isEmpty())
        return;
    // Sorted by name, so that the text does not depend on the order of the uuids.
    waitingFor.sort();
    const QString list = QLocale().createSeparatedList(waitingFor);
    qxtLog->info(Tag, "Measured data is discarded while waiting for", list);
    // No colon in the text: the main window takes what stands before one as the title.
    //: %1 - the devices that have not reported ready
    emit notification(
        StatusType(0),
        tr("Waiting for %1 to be ready. The measured data is discarded until then.").arg(list),
        ManagerKind, -1);
}

// Names the PD devices of the last started run of which no block has been passed on to the
// measurement. Blocks that were dropped do not count as data. The list is empty before the first
// start and after reset().
QStringList MeasurementManager::measuringDevicesWithoutData() const
{
    QStringList names;
    if (!m_runStarted)
        return names;
    for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it) {
        const ManagedDevice* device = it.value();
        if (device && device->deviceSemantic() == PdDeviceSemantic &&
            !m_devicesWithData.contains(it.key()))
            names.append(device->name());
    }
    names.sort();
    return names;
}

void MeasurementManager::onStartTimeout()
{
    QStringList names;
    QList<ManagedDeviceUuid> hanging;
    for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it) {
        if (m_deviceSets.isStarted(it.key()))
            continue;
        // Taken by uuid even when the device object is gone, so that it too is marked as stopped
        // below and does not hold up the end of the run.
        hanging.append(it.key());
        if (it.value())
            names.append(it.value()->name());
    }
    const QString list = QLocale().createSeparatedList(names);
    //: %1 - Placeholder of hanging devices
    const QString text = tr("Timeout while starting measurement because of: %1").arg(list);
    emit notification(StatusType(2), text, ManagerKind, -1);
    qxtLog->warning(Tag, "Couldn't start devices before timeout:", list);
    m_endedByFault = true;
    // A device that did not start may not report a stop either. If A has started and B hangs, B is
    // marked here, and the report from A is then enough to end the run. B is told to stop all the
    // same, as no device is excepted.
    for (const ManagedDeviceUuid& uuid : qAsConst(hanging))
        m_deviceSets.markStopped(uuid);
    stopDevices(false, ManagedDeviceUuid());
}

void MeasurementManager::stopDevices(bool relax, const ManagedDeviceUuid& except, bool keepChunks)
{
    if (!m_state.isActive())
        return;
    // Set before the devices are told: one that reports its stop at once comes back through
    // onDeviceStopped, and the test above then ends the nested call.
    m_state.setStopping();
    m_startTimer->stop();
    const QList<ManagedDeviceUuid> uuids = m_devices.keys();
    for (const ManagedDeviceUuid& uuid : uuids) {
        // Looked up again for each uuid, since stopping one device may lead to another being
        // removed from m_devices.
        QPointer<ManagedDevice> device = m_devices.value(uuid);
        if (device && (except.isNull() || uuid != except))
            device->stop(relax);
    }
    // Pending data jobs are dropped just when the run is given up. A relaxed stop keeps them, and
    // so does a device failure, where callers pass keepChunks to save what was recorded until
    // then.
    if (!relax && !keepChunks) {
        qxtLog->debug("Cancelling old chunk jobs");
        for (const QSharedPointer<JobHandle>& handle : qAsConst(m_chunkJobs)) {
            if (handle)
                handle->cancel();
        }
    }
    m_chunkJobs.clear();
}

void MeasurementManager::cancel()
{
    if (m_preparing) {
        // The preparation itself goes on to its last step, which leaves the recording fully
        // described. finishStart() reads the flag and ends the run without starting a device.
        m_startWithdrawn = true;
        m_withdrawnRelax = false;
        // None was started by this run; told to stop all the same, as a cancel always does.
        stopDevicesWhilePreparing(false);
        return;
    }
    // Also while starting: a start that is cancelled must not leave the HV source running.
    if (!m_state.isActive())
        return;
    // Set before the devices are stopped, so that finished carries false even if they all report
    // with relax.
    m_state.setRelax(false);
    stopDevices(false, ManagedDeviceUuid());
}

void MeasurementManager::stop()
{
    if (m_preparing) {
        // A cancel before wins: the run ends without relax.
        m_withdrawnRelax = !m_startWithdrawn || m_withdrawnRelax;
        // Has to come after the line above, which reads the old value. A first stop gives true; a
        // stop after a cancel gives false, as the flag is already set and relax is false; a second
        // stop keeps true.
        m_startWithdrawn = true;
        stopDevicesWhilePreparing(true);
        return;
    }
    // The state is not changed here: the run goes on taking data until the devices report, and
    // onDeviceStopped closes it.
    m_state.setRelax(true);
    for (const QPointer<ManagedDevice>& device : qAsConst(m_devices)) {
        if (device)
            device->stop(true);
    }
    m_chunkJobs.clear();
}

void MeasurementManager::disconnectDevice(ManagedDevice* device)
{
    // Cuts every connection from this device to the manager, the destroyed lambda included, so the
    // device must be bound anew to be heard again.
    disconnect(device, nullptr, this, nullptr);
}

void MeasurementManager::reset()
{
    // The recording is left whole; its devices were not started.
    if (m_preparing) {
        completePreparationWithoutStart();
        m_startWithdrawn = false;
        // Set before the devices are told to stop, so their reports find a stopped run and are
        // ignored, and the test for an active run below is passed over.
        m_state.setStopped();
        stopDevicesWhilePreparing(false);
    }
    if (m_state.isActive()) {
        qxtLog->warning(Tag, "Measurement is running!");
        // Unbinding alone would leave the devices measuring with nobody watching them.
        for (const QPointer<ManagedDevice>& device : qAsConst(m_devices)) {
            if (device)
                device->stop(false);
        }
    }
    // Follows the stop calls. What the devices report from here on no longer reaches the manager,
    // so a new binding starts without leftovers from this one.
    for (const QPointer<ManagedDevice>& device : qAsConst(m_devices)) {
        if (device)
            disconnectDevice(device);
    }
    m_state.setStopped();
    m_state.setRelax(false);
    m_deviceSets.clearAll();
    m_startTimer->stop();
    m_partnerWaitTimer->stop();
    m_runStarted = false;
    m_devicesWithData.clear();
    // A marker job still on its way then finds nothing due and does not hand over an environment
    // for the next binding.
    m_environmentDue = false;
    // The operation mode and the HV source type are left as they are; setTaskAndMeasurement writes
    // them into the next measurement.
    m_task.clear();
    m_measurement.clear();
    m_devices.clear();
    m_pendingParameters.clear();
}

void MeasurementManager::onDeviceDestroyed(const ManagedDeviceUuid& uuid)
{
    if (!m_devices.contains(uuid))
        return;
    const bool active = !m_state.isStopped();
    // Taken out of the list and of the three sets, so that the tests on them from here on ask just
    // for the devices that remain.
    m_devices.remove(uuid);
    m_deviceSets.ready.remove(uuid);
    m_deviceSets.started.remove(uuid);
    m_deviceSets.stopped.remove(uuid);
    // A start still preparing goes on with the devices left, or ends when none is left.
    if (!active || m_preparing)
        return;
    // A vanished device can report nothing more: it counts as stopped without relax.
    m_state.setRelax(false);
    m_endedByFault = true;
    // The vanished device may have been the last one the run was waiting for. No further report
    // would come to end it, so the run is closed here in the same order as in onDeviceStopped.
    if (m_deviceSets.allStopped(deviceList())) {
        m_deviceSets.clearAll();
        tellPartnersReady(false);
        m_state.setStopped();
        emit finished(false, measurementUuid());
        return;
    }
    if (!m_deviceSets.allStarted(deviceList()))
        return; // the start time-out or the remaining devices settle it
    // The vanished device may have been the one still starting. If A has started and B disappears,
    // all that are left have started: the run moves on to running and A is stopped with its data
    // kept.
    if (m_state.isStarting()) {
        m_startTimer->stop();
        m_state.setRunning();
    }
    stopDevices(false, ManagedDeviceUuid(), true);
}

void MeasurementManager::onDeviceChannelDataAvailable(int channelId, int token,
                                                      const ManagedDeviceUuid& managedDeviceUuid)
{
    ManagedDevice* device = m_devices.value(managedDeviceUuid);
    if (!device) {
        if (!m_state.isStopped())
            qxtLog->warning(Tag, "ManagedDevice", managedDeviceUuid.toString(), "not found!");
        return;
    }
    ChannelInfo info;
    const bool known = device->channelInfo(channelId, info);
    // Data that is not wanted is still taken: a plugin keeps every untaken delivery for the
    // whole run.
    const bool wanted =
        !m_state.isStopped() && !m_preparing && known && device->phaseOfChannel(info.phaseId) != -1;
    // The block is fetched by channel and token before the decision to drop it, and ok tells
    // whether the device still had it.
    bool ok = false;
    ChannelData data = device->takeChannelData(channelId, token, &ok);
    if (!ok) {
        qxtLog->warning(Tag, "No channel data found in device", device->name(), "for channel",
                        channelId, "and token", token);
        return;
    }
    if (!wanted) {
        qxtLog->debug(Tag, "Dropped channel data of", device->name(), "for channel", channelId,
                      "outside a run or of an unmapped phase");
        return;
    }
    if (!m_measurement) {
        qxtLog->debug(Tag, "Channel data available but measurement is 0!");
        return;
    }
    // When the worker is too far behind, the block is given up instead of queued, which keeps the
    // backlog from growing without limit. The recording has a gap there, and the device is not
    // counted as having delivered.
    if (CoreContext::instance()->isWorkerThreadBusy()) {
        qxtLog->warning("[UI]", tr("Processing pipeline limit reached!"));
        return;
    }
    const ChannelKey key(m_measurement->dataContainerUuid(), managedDeviceUuid, channelId);
    // The handle is kept so that stopDevices can cancel the append while it is still waiting.
    m_chunkJobs.append(m_measurement->appendChannelData(key, data));
    m_devicesWithData.insert(managedDeviceUuid);
}

ManagedDevice* MeasurementManager::registeredDevice(const ManagedDeviceUuid& uuid) const
{
    // Warns about a uuid that was not bound. A device that is bound but already gone gives null
    // without a warning, so callers have to test the result in either case.
    if (!m_devices.contains(uuid)) {
        qxtLog->warning(Tag, "Device", uuid.toString(), "not registered!");
        return nullptr;
    }
    return m_devices.value(uuid);
}

void MeasurementManager::onDeviceParameterChanged(const QList<int>& parameterIds,
                                                  const ManagedDeviceUuid& managedDeviceUuid)
{
    if (!m_measurement)
        return;
    ManagedDevice* device = registeredDevice(managedDeviceUuid);
    if (!device)
        return;
    const QSharedPointer<Data> data = m_measurement->data();
    for (int id : parameterIds) {
        ParameterInfo info;
        if (!device->parameterInfo(id, info))
            continue;
        const ParameterKey key(m_measurement->dataContainerUuid(), managedDeviceUuid, id);
        // Parameters that were left out of the recording, such as those of an unwired phase, are
        // passed over here.
        if (!data || !data->hasParameter(key))
            continue;
        // Stored by key, so of three changes between two ticks just the last is written. The value
        // is read now and not at the tick.
        m_pendingParameters.insert(key, qMakePair(info, device->parameterValue(id)));
    }
}

void MeasurementManager::onDeviceParameterUpdateTimer()
{
    // While the recording is described the changes wait; they follow in the first tick after.
    if (!m_measurement || m_pendingParameters.isEmpty() || m_preparing)
        return;
    QList<QPair<ParameterKey, QVariant>> values;
    bool changed = false;
    for (auto it = m_pendingParameters.cbegin(); it != m_pendingParameters.cend(); ++it) {
        ManagedDevice* device = m_devices.value(it.key().deviceUuid);
        if (!device)
            continue;
        const QVariant& value = it.value().second;
        values.append(qMakePair(it.key(), value));
        // The values of every device go into the recording, but the mode and the source type
        // follow the HV source alone.
        if (device->deviceSemantic() != HvSourceSemantic)
            continue;
        const int semantic = it.value().first.semantic;
        if (semantic == OperatingModeSemantic) {
            const int mode = value.canConvert<int>() ? value.toInt() : 0;
            // Only a real change raises the signal and a new hand-over. Without this test, a
            // device that reports its mode again after each new environment would keep the two
            // going in circles.
            if (mode != m_operationMode) {
                m_operationMode = mode;
                ParameterHelper::setOperationMode(m_measurement, mode);
                emit operationModeChanged(OperationMode(mode));
                changed = true;
            }
        } else if (semantic == HvSourceTypeSemantic) {
            const int type = value.canConvert<int>() ? value.toInt() : 0;
            ParameterHelper::setHvSourceType(m_measurement, type);
            if (type != m_hvSourceType) {
                m_hvSourceType = type;
                changed = true;
            }
        }
    }
    m_measurement->setParameterValues(values);
    // Emptied before the hand-over, so that what the devices report in answer to it is gathered
    // for the next tick and not thrown away.
    m_pendingParameters.clear();
    if (changed)
        updateDeviceEnvironment({});
}

// Carries a new mapping over to the devices that are routed to this one, then describes all of
// them again. With a route from source 1 to target 2 of a partner and a new mapping of 1 to cable
// phase 3, the partner gets 2 mapped to 3.
void MeasurementManager::onDevicePhaseMappingChanged(const QHash<int, int>& phaseMapping,
                                                     const ManagedDeviceUuid& managedDeviceUuid)
{
    ManagedDevice* device = registeredDevice(managedDeviceUuid);
    if (!device)
        return;

    QHash<ManagedDeviceUuid, QHash<int, int>> partnerMappings;
    DeviceManager* manager = deviceManager();
    const QList<PhaseRoute*> routes =
        manager ? manager->phaseRoutes(managedDeviceUuid) : QList<PhaseRoute*>();
    for (const PhaseRoute* route : routes) {
        if (!route)
            continue;
        const int source = route->sourceIndex();
        const int target = route->targetIndex();
        const ManagedDeviceUuid partnerUuid(route->targetDeviceUuid());
        // A route counts just when it joins two single phases; an end at -1 or at 1000, which
        // stands for all phases, gives no pair to carry over.
        if (source == -1 || source == 1000 || target == -1 || target == 1000 ||
            partnerUuid.isNull())
            continue;
        ManagedDevice* partner = m_devices.value(partnerUuid);
        if (!partner)
            continue;
        // Begins with the partner's current mapping, so phases without a route keep theirs, and
        // several routes to the same partner add up in one table.
        if (!partnerMappings.contains(partnerUuid))
            partnerMappings.insert(partnerUuid, partner->phaseMapping());
        // A source phase that is not mapped, or mapped to -1, leaves the partner's entry as it
        // was.
        const int mapped = phaseMapping.value(source, -1);
        if (phaseMapping.contains(source) && mapped != -1)
            partnerMappings[partnerUuid].insert(target, mapped);
    }

    QList<ManagedDevice*> changedDevices{device};
    for (auto it = partnerMappings.cbegin(); it != partnerMappings.cend(); ++it) {
        ManagedDevice* partner = m_devices.value(it.key());
        // The partner's own report of this change must not come back here.
        disconnect(partner, &ManagedDevice::phaseMappingChanged, this,
                   &MeasurementManager::onDevicePhaseMappingChanged);
        partner->setPhaseMapping(it.value());
        connect(partner, &ManagedDevice::phaseMappingChanged, this,
                &MeasurementManager::onDevicePhaseMappingChanged, Qt::UniqueConnection);
        changedDevices.append(partner);
    }

    if (!m_task)
        return;
    Cable* cable = taskCable();
    if (!cable || !m_measurement)
        return;
    // The same order as in binding: first the channels with their new phases, then the cable
    // values, which depend on these phases, and then prepare().
    for (ManagedDevice* each : qAsConst(changedDevices))
        applyDeviceDescription(m_measurement, each);
    applyCableParameters(m_measurement, cable);
    m_measurement->prepare({});
    updateDeviceEnvironment({});
}

void MeasurementManager::onMeasurementParameterChanged(const ParameterKey& /*parameterKey*/,
                                                       const ParameterInfo& paramInfo,
                                                       const QVariant& value)
{
    // The value arrives from the worker, often just after a save or a binding while the worker
    // still has jobs queued; building the environment at once would wait behind all of them.
    if (paramInfo.semantic == NominalChargeSemantic)
        updateDeviceEnvironmentLater();
    else if (paramInfo.semantic == ZeroCrossingTimeSemantic)
        emit zeroCrossingTimeChanged(value.toDouble());
}

// Runs for each watched channel that is added. The first one builds the filter, later ones reset
// it to the current mode, and the channel's view is then handed over according to its semantic.
void MeasurementManager::configureVwdFilterWithChannel(const ChannelKey& channelKey,
                                                       int observerKey)
{
    if (!m_vwdFilter) {
        m_vwdFilter = new VwdDataIntervalFilter(m_operationMode, m_observer->observerKey(), this);
        connect(m_vwdFilter, &VwdDataIntervalFilter::dataChanged, this,
                &MeasurementManager::writeVwdFilteredDataToChannels);
        connect(this, &MeasurementManager::zeroCrossingTimeChanged, m_vwdFilter,
                &VwdDataIntervalFilter::handleZeroCrossingTime);
    } else {
        m_vwdFilter->reset(m_operationMode);
    }
    if (!m_measurement || !m_measurement->data())
        return;
    const AbstractChannelPtr channel = m_measurement->data()->channel(channelKey);
    if (!channel)
        return;
    const int semantic = channel->semantic();
    ChannelViewRepository* repository = CoreContext::instance()->channelViewRepository();
    if (!repository)
        return;
    const QSharedPointer<ChannelView> view =
        repository->channelView(m_measurement, channelKey, observerKey);
    if (!view)
        return;
    switch (semantic) {
    case VoltageSemantic:
        // The map shares ownership of the view, so it lives on after this call. There is one entry
        // per semantic; a channel added later with the same semantic takes its place.
        m_vwdViews.insert(semantic, view);
        m_vwdFilter->setTestVoltageView(view, observerKey);
        break;
    case ChargeVwdSemantic:
        m_vwdViews.insert(semantic, view);
        m_vwdFilter->setChargeView(view, observerKey);
        break;
    case VoltageVwdSemantic:
        m_vwdViews.insert(semantic, view);
        m_vwdFilter->setVoltageView(view, observerKey);
        break;
    // These two are not inputs: the manager writes the filter's results into them. Their views are
    // kept so that writeVwdFilteredDataToChannels can see which intervals already have a value.
    case ChargeVwdFilteredSemantic:
    case VoltageVwdFilteredSemantic:
        view->setViewTimespan(Timespan(0.0, Largest));
        m_vwdViews.insert(semantic, view);
        break;
    default:
        break;
    }
}

// Packs one maximum as a block with a single float, the voltage or the charge depending on the
// channel. A null channel or one with another semantic gives an empty block.
ChannelData MeasurementManager::makeVwdChannelData(const AbstractChannel* channel,
                                                   const VwdDataPoint& point)
{
    if (!channel || (channel->semantic() != ChargeVwdFilteredSemantic &&
                     channel->semantic() != VoltageVwdFilteredSemantic))
        return ChannelData();
    const float value =
        float(channel->semantic() == VoltageVwdFilteredSemantic ? point.voltage : point.charge);
    ChannelData data;
    data.channel = channel->key().id;
    data.time = point.time;
    data.data = ByteArrayPtr(new QByteArray(sizeof(float), Qt::Uninitialized));
    std::memcpy(data.data->data(), &value, sizeof(float));
    // The span begins and ends at the same time, so the block covers one instant.
    data.metadata[2].insert(Timespan(point.time, point.time), point.time);
    return data;
}

void MeasurementManager::writeVwdFilteredDataToChannels(int observerKey)
{
    if (observerKey != m_observer->observerKey())
        return;
    if (!m_measurement || !m_vwdFilter || !m_measurement->data()) {
        qxtLog->warning(Tag, "Failed to handle a change in the VwdDataIntervalFilter: No "
                             "measurement set or filter unavailble!");
        return;
    }
    const int phase = m_vwdFilter->testVoltagePhaseId();
    const QSharedPointer<Data> data = m_measurement->data();
    const QList<AbstractChannel*> voltageChannels =
        data->findChannels(AnyScope, VoltageVwdFilteredSemantic, phase);
    const QList<AbstractChannel*> chargeChannels =
        data->findChannels(AnyScope, ChargeVwdFilteredSemantic, phase);
    // The phase must have exactly one channel of each kind; with none or several there would be no
    // clear place to write to.
    if (voltageChannels.size() != 1 || chargeChannels.size() != 1)
        return;

    const QVector<Timespan> spans =
        m_vwdFilter->intervalTimespans(m_vwdFilter->recentIntervalCount(), true);
    // Reaches from the begin of the first recent interval to the end of the last, which relies on
    // the list being in time order. Maxima and existing chunks are then looked up within it just
    // once.
    const Timespan window =
        spans.isEmpty() ? Timespan() : Timespan(spans.first().begin(), spans.last().end());
    const QVector<VwdDataPoint> points = m_vwdFilter->maxDataPoints(window);

    const QSharedPointer<ChannelView> chargeView = m_vwdViews.value(ChargeVwdFilteredSemantic);
    if (!chargeView) {
        qxtLog->warning(Tag, "ChargeVwdFiltered ChannelView not accessible!");
        return;
    }
    const QSharedPointer<ChannelView> voltageView = m_vwdViews.value(VoltageVwdFilteredSemantic);
    if (!voltageView) {
        qxtLog->warning(Tag, "VoltageVwdFiltered ChannelView not accessible!");
        return;
    }
    auto within = [&window](const QList<Timespan>& all) {
        QList<Timespan> result;
        for (const Timespan& span : all) {
            if (window.contains(span))
                result.append(span);
        }
        return result;
    };
    const QList<Timespan> chargeSpans = within(chargeView->chunkTimeSpans());
    const QList<Timespan> voltageSpans = within(voltageView->chunkTimeSpans());
    auto firstContained = [](const QList<Timespan>& list, const Timespan& span) {
        for (const Timespan& each : list) {
            if (span.contains(each))
                return each;
        }
        // An interval without a chunk gives a default Timespan, and the isValid() tests below read
        // that as nothing written yet.
        return Timespan();
    };

    for (const Timespan& span : spans) {
        // The maximum of this interval is the point whose time it contains; an interval without
        // points gets nothing, so no later maximum slides onto the wrong interval.
        const VwdDataPoint* point = nullptr;
        for (const VwdDataPoint& candidate : points) {
            if (span.contains(candidate.time)) {
                point = &candidate;
                break;
            }
        }
        if (!point)
            continue;
        const Timespan pointSpan(point->time, point->time);
        const Timespan chargeChunk = firstContained(chargeSpans, span);
        const Timespan voltageChunk = firstContained(voltageSpans, span);
        // For an interval from 10 to 20 whose chunk lies at 12, a new maximum at 17 makes the
        // chunk outdated and it is replaced. On the next call the chunk lies at 17 and nothing is
        // written. An interval without a charge chunk is filled in. The charge channel decides for
        // both, so the pair stays in step.
        const bool chargeOutdated =
            chargeChunk.isValid() && !chargeChunk.contains(point->time) && chargeChunk != pointSpan;
        const bool replace = chargeOutdated;
        const bool append = !chargeChunk.isValid();
        if (!replace && !append)
            continue;
        const ChannelData charge = makeVwdChannelData(chargeChannels.first(), *point);
        const ChannelData voltage = makeVwdChannelData(voltageChannels.first(), *point);
        // Nothing is lost for good here: the interval stays empty or outdated and is tried again
        // on a later change, as long as it is among the recent ones.
        if (CoreContext::instance()->isWorkerThreadBusy())
            continue;
        const ChannelKey chargeKey = chargeChannels.first()->key();
        const ChannelKey voltageKey = voltageChannels.first()->key();
        if (append) {
            m_chunkJobs.append(m_measurement->insertChannelData(chargeKey, charge));
            m_chunkJobs.append(m_measurement->insertChannelData(voltageKey, voltage));
        } else {
            m_chunkJobs.append(m_measurement->replaceChannelData(chargeKey, charge, chargeChunk));
            // The charge decided on the replacement, so the voltage channel may have no chunk in
            // this interval; there is then nothing to replace.
            if (voltageChunk.isValid())
                m_chunkJobs.append(
                    m_measurement->replaceChannelData(voltageKey, voltage, voltageChunk));
        }
    }
}
