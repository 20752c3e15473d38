/*
 * Follows a task and a choice of its measurements, hands their channels and parameters to the
 * subclass hooks, and derives the plot's width from the cable's length and velocity. The task has
 * one lasting observer under a fixed key; each measurement gets its own observer and a key from
 * the pool. A report carries that key, m_containerKeys turns it back into the container, and the
 * handler fetches the channel or parameter there before it calls the hook. Changes of the cable,
 * the calibration or the measured figures all end in computeCableParams.
 */
#include "viewmodels/abstractplotviewmodel.h"

#include "viewmodels/channelviewrepository.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskobserver.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/datacontainerobserver.h"
#include "data/parameters/parametersemantic.h"
#include "devices/measurement.h"
#include "devices/task.h"

#include <cmath>

namespace {

// Besides naming the task's observer, this value is the lookup default for "not followed" in the
// measurement handlers, so no measurement may ever have it as its key.
constexpr int TaskKey = -1;
// Phase id for figures that hold for the whole cable. onParameterAdded relies on it being larger
// than the id of a single phase.
constexpr int AllPhases = 1000;
// Parameter filters on the task: container and device parameters, reported and followed.
constexpr int ContainerAndDeviceParameters = 3;
constexpr int ReportAndFollow =
    DataContainerObserver::ReportParameter | DataContainerObserver::FollowValue;

bool isCableParameter(int semantic)
{
    return semantic == ParameterSemanticCableLength || semantic == ParameterSemanticCableVelocity;
}

} // namespace

AbstractPlotViewModel::AbstractPlotViewModel(QObject* parent)
    : AbstractViewModel(parent)
    , m_taskObserver(new TaskObserver(TaskKey, this))
{
    connect(m_taskObserver, &TaskObserver::cableIdChanged, this,
            &AbstractPlotViewModel::onCableIdChanged);
    connect(m_taskObserver, &DataContainerObserver::channelAdded, this,
            &AbstractPlotViewModel::onChannelAdded);
    connect(m_taskObserver, &DataContainerObserver::channelRemoving, this,
            &AbstractPlotViewModel::onChannelRemoving);
    connect(m_taskObserver, &DataContainerObserver::parameterAdded, this,
            &AbstractPlotViewModel::onParameterAdded);
    connect(m_taskObserver, &DataContainerObserver::parameterChanged, this,
            &AbstractPlotViewModel::onParameterChanged);
    connect(m_taskObserver, &DataContainerObserver::parameterRemoving, this,
            &AbstractPlotViewModel::onParameterRemoving);
    connect(m_taskObserver, &TaskObserver::measurementAdded, this,
            &AbstractPlotViewModel::onMeasurementAdded);
    connect(m_taskObserver, &TaskObserver::measurementRemoving, this,
            &AbstractPlotViewModel::onMeasurementRemoving);
}

AbstractPlotViewModel::~AbstractPlotViewModel()
{
    // Nothing is reported to a model that is going; its keys go back to the process's pool.
    m_taskObserver->disconnect(this);
    for (auto it = m_observers.cbegin(); it != m_observers.cend(); ++it) {
        it.value()->disconnect(this);
        releaseObserverKey(it.key());
    }
}

double AbstractPlotViewModel::width() const
{
    return m_width;
}

// Time for the way along the lead and back: a length of 50 at a velocity of 100 gives 2 * 50 / 100
// = 1. Without a known velocity the result is 0 instead of a division by zero.
double AbstractPlotViewModel::preMeasuringCableRuntime() const
{
    if (m_cableVelocity == 0.0)
        return 0.0;
    return 2.0 * GlobalConfiguration::instance()->preMeasuringCableLength() / m_cableVelocity;
}

double AbstractPlotViewModel::runtime() const
{
    return m_runtime;
}

void AbstractPlotViewModel::setPreMeasuringCableIncluded(bool included)
{
    if (included == m_preMeasuringCableIncluded)
        return;
    m_preMeasuringCableIncluded = included;
    computeCableParams();
}

void AbstractPlotViewModel::setViewTimespan(const Timespan& timespan)
{
    setViewTimespan(timespan, 0.0);
}

void AbstractPlotViewModel::parameterAdded(DataContainer&, int, QSharedPointer<const Parameter>,
                                           bool)
{}

void AbstractPlotViewModel::parameterChanged(DataContainer&, int, ParameterKey, ParameterInfo,
                                             QVariant, bool)
{}

void AbstractPlotViewModel::parameterRemoving(int, QSharedPointer<const Parameter>, bool) {}

void AbstractPlotViewModel::measurementAdded(DataContainerObserver&) {}

// Takes the figures from three sources, each overriding the one before: the cable, a plausible
// calibration, a measured pair. If no velocity results, it returns before dividing, and runtime
// and width keep their last values.
void AbstractPlotViewModel::computeCableParams()
{
    if (const Cable* cable = m_cable.data()) {
        m_cableLength = cable->phaseLength(m_phase);
        m_totalCableLength = cable->phaseLength(AllPhases);
        m_cableVelocity = cable->velocity(m_phase);
        // A cable without a length for this phase is drawn with its length over all phases.
        if (m_cableLength == 0.0)
            m_cableLength = m_totalCableLength;
    } else {
        m_cableLength = 0.0;
        m_totalCableLength = 0.0;
        m_cableVelocity = 0.0;
    }

    // A calibration replaces the cable's figures only when both lie within half of them, so a
    // calibration of another cable or a slip of the finger does not stretch the plot.
    if (m_useCalibratedCableData) {
        // For a cable length of 1000, a calibrated 1400 passes (400 is at most 500) and 1600 does
        // not. A cleared calibration of 0 fails too, as 1000 exceeds 500, so the cable's own
        // figures return. Without a cable the limit is 0, and no non-zero calibration is taken.
        const double length = m_cableLength;
        const double velocity = m_cableVelocity;
        if (qAbs(length - m_calibratedLength) <= 0.5 * length &&
            qAbs(velocity - m_calibratedVelocity) <= 0.5 * velocity) {
            m_cableLength = m_calibratedLength;
            m_cableVelocity = m_calibratedVelocity;
        }
    }

    // Measured figures need no plausibility check against the cable; zeros mean that there are
    // none.
    if (m_measuredLength > 0.0 && m_measuredVelocity > 0.0) {
        m_cableLength = m_measuredLength;
        m_cableVelocity = m_measuredVelocity;
    }

    if (m_cableVelocity == 0.0)
        return;
    // The factor 2 covers the way to the far end and back: 1000 at a velocity of 160 gives 6.25 *
    // 2 = 12.5.
    m_runtime = m_cableLength / m_cableVelocity * 2.0;
    double width = m_runtime;
    if (m_preMeasuringCableIncluded)
        width += preMeasuringCableRuntime();
    // The runtime is already updated at this point; only the signal is saved when the total width
    // stays the same.
    if (width == m_width)
        return;
    m_width = width;
    emit widthChanged(width);
}

void AbstractPlotViewModel::followTask(Task* task, int phase)
{
    // -1 means that no cable parameter has been seen yet. It also makes setCalibration ignore
    // removal reports for real phases while the old task is being released.
    m_cableParameterPhase = -1;
    // The old task's calibration must not carry over to a task that has none.
    m_calibratedLength = 0.0;
    m_calibratedVelocity = 0.0;
    // The filters go while the old task is still set: a removal reported meanwhile needs both the
    // task and its key entry to be resolved.
    m_taskObserver->clearMeasurementFilters();
    m_taskObserver->clearParameterFilters();
    m_taskObserver->clearChannelFilters();
    if (Task* old = m_taskObserver->task()) {
        m_taskObserver->setTask(nullptr);
        disconnect(old, &DataContainer::destroyed, this, nullptr);
    }
    // Also the entry of a task that was destroyed while followed.
    for (auto it = m_containerKeys.begin(); it != m_containerKeys.end();) {
        if (it.value() == TaskKey)
            it = m_containerKeys.erase(it);
        else
            ++it;
    }

    if (phase != m_phase) {
        // Set before the new task is attached and the parameter filters are built, as those use
        // the new phase. Receivers of phaseChanged run while the observer has no task.
        m_phase = phase;
        emit phaseChanged();
    }

    if (task) {
        // Entered before the observer gets the task, because reports for the task are resolved
        // through this entry.
        m_containerKeys.insert(task, TaskKey);
        connect(task, &DataContainer::destroyed, this, [this](DataContainer* container) {
            // The default 0 stands for "no entry"; it only has to differ from TaskKey.
            if (m_containerKeys.value(container, 0) == TaskKey)
                m_containerKeys.remove(container);
        });
        m_taskObserver->setTask(task);
    }

    // Makes four filters: length and velocity, each for the model's phase and for all phases.
    // onParameterAdded then settles which phase's figures count.
    for (const int semantic :
         {int(ParameterSemanticCableLength), int(ParameterSemanticCableVelocity)}) {
        m_taskObserver->addParameterFilter(semantic, m_phase, -1, ContainerAndDeviceParameters,
                                           ReportAndFollow);
        m_taskObserver->addParameterFilter(semantic, AllPhases, -1, ContainerAndDeviceParameters,
                                           ReportAndFollow);
    }
}

void AbstractPlotViewModel::setTask(Task* task, int phase, const QSet<MeasurementFilter>& filters)
{
    // Screens set the task again on every recording and save. For the task and phase followed
    // already only the choice of measurements may change, and only the measurements that leave
    // or join it are let go or taken up: what stays keeps its observer and its data.
    if (!task || task != m_taskObserver->task() || phase != m_phase)
        followTask(task, phase);
    // On a newly followed task the old filters are gone by now, so its measurements are taken up
    // after the task and its cable parameters.
    m_taskObserver->setMeasurementFilters(filters);
}

void AbstractPlotViewModel::setTask(Task* task, int phase, const MeasurementFilter& filter)
{
    setTask(task, phase, QSet<MeasurementFilter>{filter});
}

void AbstractPlotViewModel::setTask(Task* task, QSet<Measurement*> measurements, int phase)
{
    QSet<MeasurementFilter> filters;
    // Null entries are skipped, and the rest are matched by entity id. An empty set therefore
    // leaves an empty choice of measurements.
    for (const Measurement* measurement : measurements) {
        if (measurement)
            filters.insert(MeasurementFilter(measurement->entityId()));
    }
    setTask(task, phase, filters);
}

void AbstractPlotViewModel::setUseCalibratedCableData(bool use)
{
    if (use == m_useCalibratedCableData)
        return;
    m_useCalibratedCableData = use;
    computeCableParams();
}

void AbstractPlotViewModel::setMeasuredCableData(double length, double velocity)
{
    // One unusable figure discards both: 500 with a NaN velocity becomes 0 and 0, which means no
    // measured data. Zeroing also lets the comparison below work, since NaN never equals itself
    // and would cause a new computation on every call.
    const bool usable =
        length > 0.0 && velocity > 0.0 && std::isfinite(length) && std::isfinite(velocity);
    if (!usable)
        length = velocity = 0.0;
    if (length == m_measuredLength && velocity == m_measuredVelocity)
        return;
    m_measuredLength = length;
    m_measuredVelocity = velocity;
    computeCableParams();
}

// Knows the measurements' observers only. The task's key gives null here, and so does
// dataContainerOfChannel for a channel of the task; containerOfKey covers the task as well.
DataContainer* AbstractPlotViewModel::dataContainer(int observerKey) const
{
    const DataContainerObserver* followed = observer(observerKey);
    return followed ? followed->dataContainer() : nullptr;
}

DataContainer* AbstractPlotViewModel::dataContainerOfChannel(const ChannelKey& key) const
{
    const auto it = m_channelKeys.constFind(key);
    return it == m_channelKeys.constEnd() ? nullptr : dataContainer(it.value());
}

DataContainerObserver* AbstractPlotViewModel::observer(int observerKey) const
{
    return m_observers.value(observerKey).data();
}

DataContainer* AbstractPlotViewModel::containerOfKey(int observerKey) const
{
    // The map runs from container to key, so the reverse lookup is a search. It holds one entry
    // for the task and one per followed measurement.
    for (auto it = m_containerKeys.cbegin(); it != m_containerKeys.cend(); ++it) {
        if (it.value() == observerKey)
            return it.key();
    }
    return nullptr;
}

ChannelViewRepository* AbstractPlotViewModel::channelViewRepository()
{
    CoreContext* core = CoreContext::existingInstance();
    return core ? core->channelViewRepository() : nullptr;
}

QSharedPointer<const Parameter> AbstractPlotViewModel::parameterOf(DataContainer* container,
                                                                   const ParameterKey& key)
{
    // A missing container, missing data and an unknown key all yield null, on which the handlers
    // drop the report. The shared pointer keeps the parameter alive while a hook uses it.
    const QSharedPointer<Data> data = container ? container->data() : nullptr;
    return data ? data->parameter(key) : nullptr;
}

QSharedPointer<const AbstractChannel> AbstractPlotViewModel::channelOf(DataContainer* container,
                                                                       const ChannelKey& key)
{
    const QSharedPointer<Data> data = container ? container->data() : nullptr;
    return data ? data->channel(key) : nullptr;
}

void AbstractPlotViewModel::setCalibration(const Parameter& parameter, double value)
{
    // Only the phase chosen in onParameterAdded counts: once that is 2, a changed figure for all
    // phases (1000) is ignored.
    if (parameter.phaseId() != m_cableParameterPhase)
        return;
    const int semantic = parameter.parameterInfo().semantic;
    if (semantic == ParameterSemanticCableLength)
        m_calibratedLength = value;
    else if (semantic == ParameterSemanticCableVelocity)
        m_calibratedVelocity = value;
    else
        return;
    computeCableParams();
}

void AbstractPlotViewModel::onCableIdChanged(const QUuid& cableId)
{
    CoreContext* core = CoreContext::existingInstance();
    CableManager* cables = core ? core->cableManager() : nullptr;
    // An id without a cable leads to null, and computeCableParams then works with zero cable
    // figures.
    Cable* cable = cables ? cables->cable(cableId) : nullptr;
    if (cable == m_cable.data())
        return;
    if (Cable* old = m_cable.data()) {
        disconnect(old, nullptr, this, nullptr);
        m_cableLength = 0.0;
        m_totalCableLength = 0.0;
        m_cableVelocity = 0.0;
    }
    // Stored before the computation, which reads the cable from this member; the signals connected
    // below carry no figures it would use.
    m_cable = cable;
    if (cable) {
        connect(cable, &Cable::lengthChanged, this, &AbstractPlotViewModel::computeCableParams,
                Qt::UniqueConnection);
        connect(cable, &Cable::velocityChanged, this, &AbstractPlotViewModel::computeCableParams,
                Qt::UniqueConnection);
    }
    computeCableParams();
}

void AbstractPlotViewModel::onParameterAdded(const ParameterKey& parameterKey, int observerKey)
{
    DataContainer* container = containerOfKey(observerKey);
    const QSharedPointer<const Parameter> parameter = parameterOf(container, parameterKey);
    if (!parameter)
        return;
    const bool isTask = observerKey == TaskKey;
    // If the figure for all phases comes first, the chosen phase becomes 1000, and a later one for
    // phase 2 makes it min(1000, 2) = 2. From then on it stays 2, whatever else is added, until
    // followTask resets it.
    if (isTask && isCableParameter(parameter->parameterInfo().semantic)) {
        // The task's figures for the model's own phase win over those for all phases.
        if (m_cableParameterPhase == -1)
            m_cableParameterPhase = parameter->phaseId();
        else if (m_cableParameterPhase == AllPhases)
            m_cableParameterPhase = qMin(AllPhases, parameter->phaseId());
    }
    parameterAdded(*container, observerKey, parameter, isTask);
}

void AbstractPlotViewModel::onParameterChanged(const ParameterKey& parameterKey,
                                               const ParameterInfo& paramInfo,
                                               const QVariant& value, int observerKey)
{
    DataContainer* container = containerOfKey(observerKey);
    const QSharedPointer<const Parameter> parameter = parameterOf(container, parameterKey);
    if (!parameter)
        return;
    const bool isTask = observerKey == TaskKey;
    // The calibration is applied before the hook, so a subclass already finds the new width there.
    if (isTask)
        setCalibration(*parameter, value.toDouble());
    parameterChanged(*container, observerKey, parameterKey, paramInfo, value, isTask);
}

void AbstractPlotViewModel::onParameterRemoving(const ParameterKey& parameterKey, int observerKey)
{
    DataContainer* container = containerOfKey(observerKey);
    const QSharedPointer<const Parameter> parameter = parameterOf(container, parameterKey);
    if (!parameter)
        return;
    const bool isTask = observerKey == TaskKey;
    // A value of 0 withdraws the calibration, as it fails the comparison with a cable of known
    // length and velocity.
    if (isTask)
        setCalibration(*parameter, 0.0);
    parameterRemoving(observerKey, parameter, isTask);
}

void AbstractPlotViewModel::onChannelAdded(const ChannelKey& channelKey, int observerKey)
{
    DataContainer* container = containerOfKey(observerKey);
    const QSharedPointer<const AbstractChannel> channel = channelOf(container, channelKey);
    if (!channel)
        return;
    // Entered before the hook and, on removal, taken out after it, so the key can be looked up
    // inside both hooks.
    m_channelKeys.insert(channelKey, observerKey);
    channelAdded(*container, observerKey, channel, observerKey == TaskKey);
}

void AbstractPlotViewModel::onChannelRemoving(const ChannelKey& channelKey, int observerKey)
{
    DataContainer* container = containerOfKey(observerKey);
    const QSharedPointer<const AbstractChannel> channel = channelOf(container, channelKey);
    if (!channel)
        return;
    channelRemoving(observerKey, channel, observerKey == TaskKey);
    m_channelKeys.remove(channelKey);
}

void AbstractPlotViewModel::onMeasurementAdded(const MeasurementUuid& measurementUuid, int)
{
    Task* task = m_taskObserver->task();
    Measurement* measurement = task ? task->measurement(measurementUuid) : nullptr;
    if (!measurement)
        return;
    // Checked before a key is drawn: a repeated report must not take a key nobody gives back.
    if (m_containerKeys.contains(measurement))
        return;
    const int key = generateObserverKey();
    const QSharedPointer<DataContainerObserver> observer(new DataContainerObserver(key));
    // The subclass may refuse the measurement. Nothing has been stored or connected yet, so
    // returning the key is all there is to undo.
    if (!addMeasurement(*observer)) {
        releaseObserverKey(key);
        return;
    }
    // Key entry and connections must exist before the container is set: a report raised by
    // setDataContainer would otherwise be lost or find no container.
    m_containerKeys.insert(measurement, key);
    DataContainerObserver* raw = observer.data();
    connect(raw, &DataContainerObserver::channelAdded, this, &AbstractPlotViewModel::onChannelAdded,
            Qt::UniqueConnection);
    connect(raw, &DataContainerObserver::channelRemoving, this,
            &AbstractPlotViewModel::onChannelRemoving, Qt::UniqueConnection);
    connect(raw, &DataContainerObserver::parameterAdded, this,
            &AbstractPlotViewModel::onParameterAdded, Qt::UniqueConnection);
    connect(raw, &DataContainerObserver::parameterChanged, this,
            &AbstractPlotViewModel::onParameterChanged, Qt::UniqueConnection);
    connect(raw, &DataContainerObserver::parameterRemoving, this,
            &AbstractPlotViewModel::onParameterRemoving, Qt::UniqueConnection);
    observer->setDataContainer(measurement);
    // Follows setDataContainer, so observer() still gives null for this key in hooks called from
    // there; they have to use the container they are handed.
    m_observers.insert(key, observer);
    // A measurement destroyed without the task reporting it first must not leave a dangling
    // entry behind, nor a key that is never given back.
    connect(measurement, &DataContainer::destroyed, this, [this](DataContainer* container) {
        // TaskKey as default means the measurement is no longer followed, as after a regular
        // removal.
        const int followed = m_containerKeys.value(container, TaskKey);
        if (followed != TaskKey)
            dropMeasurement(followed);
    });
    measurementAdded(*observer);
}

void AbstractPlotViewModel::onMeasurementRemoving(const MeasurementUuid& measurementUuid, int)
{
    Task* task = m_taskObserver->task();
    // The task must still hold the measurement when it reports the removal, since it is looked up
    // there by its id.
    Measurement* measurement = task ? task->measurement(measurementUuid) : nullptr;
    if (!measurement)
        return;
    const int key = m_containerKeys.value(measurement, TaskKey);
    if (key == TaskKey)
        return;
    dropMeasurement(key);
}

void AbstractPlotViewModel::dropMeasurement(int observerKey)
{
    // Taken out first, so a repeated call for the same key ends at once. The local shared pointer
    // keeps the observer alive for the steps that follow.
    const QSharedPointer<DataContainerObserver> observer = m_observers.take(observerKey);
    if (!observer)
        return;
    // Its removal reports still reach the handlers: the measurement is still followed.
    observer->setDataContainer(nullptr);
    removeMeasurement(*observer);
    for (auto it = m_containerKeys.begin(); it != m_containerKeys.end();) {
        if (it.value() == observerKey) {
            // Without this, destroying the measurement later would still call back into the model.
            disconnect(it.key(), &DataContainer::destroyed, this, nullptr);
            it = m_containerKeys.erase(it);
        } else {
            ++it;
        }
    }
    // Comes last: a released key may be drawn again, so no entry or observer may still use it.
    releaseObserverKey(observerKey);
}
