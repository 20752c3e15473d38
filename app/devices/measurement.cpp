/*
 * Holds one measurement, either newly created for a folder or rebuilt from a database entity, and
 * that origin decides how prepare() fills it. For a new one prepare() also takes cable and
 * calibration values from reference measurements, phase by phase. save() turns the structure into
 * a node tree and hands it with the data to a background job, whose result comes back in
 * onMeasurementUpdateFinished(). Flags and settings are kept as parameters through
 * ParameterHelper, channels are looked up by semantic and phase, and reprocessing and event edits
 * are delegated to the MeasurementController installed by the constructors.
 */
#include "devices/measurement.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/jobs/measurementcontroller.h"
#include "data/jobs/measurementstoragejobs.h"
#include "data/parameters/parameterhelper.h"
#include "db/measuremententity.h"
#include "exchange/channelnode.h"
#include "exchange/devicenode.h"
#include "exchange/measurementnode.h"
#include "exchange/parameternode.h"

#include <qxtlogger.h>

#include <QDebug>
#include <QDir>
#include <QSet>

namespace {

// Origin of the measurement, set by the constructors. A successful save sets m_saved but leaves
// the origin alone, so isStored() stays false for a measurement created in this session.
constexpr int FromEntity = 1;
constexpr int NewMeasurement = 0;
constexpr int MeasurementFileVersion = 6;

// Parameter semantics.
constexpr int CalibrationFactor = 4;
constexpr int CurrentTestVoltage = 5;
constexpr int AdditionalLength = 8;
constexpr int CableLength = 9;
constexpr int Velocity = 10;
constexpr int ChargeToVoltageFactor = 27;
constexpr int PdLocatorParamsSemantic = 10011;

// Channel semantics.
constexpr int VwdCharge = 10009;
constexpr int VwdVoltage = 10010;
constexpr int VwdFilteredCharge = 10016;
constexpr int VwdFilteredVoltage = 10017;
constexpr int PrPd = 10008;

constexpr int PinpointingPhase = 4;
// Key in the references passed to prepare() for a reference that covers the whole cable. As a
// target phase it is translated to -1.
constexpr int AllPhases = 1000;

constexpr int DeviceScope = 2;
constexpr int AnyScope = 3;

// The entity is allocated here and passed on to the DataContainer constructor; nothing in this
// code deletes it.
Db::MeasurementEntity* newEntity(const QString& path)
{
    auto* entity = new Db::MeasurementEntity;
    entity->setPath(path);
    entity->setSemantic(DataContainerSemanticMeasurement);
    return entity;
}

} // namespace

Measurement::Measurement(const QString& path, QObject* parent)
    : DataContainer(new MeasurementController, newEntity(path), parent)
    , m_dataSource(NewMeasurement)
    , m_saved(false)
{
    // Done in the constructor, so the placeholders exist even before prepare() has run.
    addNewMeasurementParameters();
}

Measurement::Measurement(const Db::MeasurementEntity& entity, QObject* parent)
    : Measurement(entity, Data(), parent)
{}

// Copies the entity, so the caller's object need not outlive the measurement. Coming from an
// entity, it counts as saved from the start.
Measurement::Measurement(const Db::MeasurementEntity& entity, const Data& data, QObject* parent)
    : DataContainer(new MeasurementController, new Db::MeasurementEntity(entity), data, parent)
    , m_dataSource(FromEntity)
    , m_saved(true)
{}

Measurement::~Measurement()
{
    // Emitted here, while the object is still a complete Measurement; once the base destructors
    // run, receivers could no longer use it as one.
    emit destroyed(this);
}

void Measurement::addNewMeasurementParameters()
{
    // Unknown until the run starts; readers must never find these missing.
    ParameterHelper::addOperationMode(this, -1);
    ParameterHelper::addHvSourceType(this, -1);
    ParameterHelper::addDetectLevel(this, 0.0);
}

bool Measurement::isStored() const
{
    return m_dataSource == FromEntity;
}

// Expects the references keyed by phase, with 1000 for all phases. Data is set up and channels are
// linked first, since the phases that need calibration are read from the data afterwards.
void Measurement::prepare(const QHash<int, const Measurement*>& references)
{
    DataContainerController* control = controller();
    // A stored measurement ignores the references: borrowed calibration must not replace what
    // belongs to it.
    if (m_dataSource == FromEntity) {
        control->setupData(this);
        control->linkChannels(this);
        control->addParameters(this);
        return;
    }
    if (m_dataSource != NewMeasurement) {
        qDebug() << Q_FUNC_INFO << "Data source not supported!";
        return;
    }

    control->setupData(this);
    control->linkChannels(this);

    const QSet<int> phases = data()->phaseIds();
    // The whole-cable target comes first, then the phases in no particular order. Phases 0 and 2
    // give the targets 1000, 0 and 2, passed on as -1, 0 and 2 where a reference exists.
    QList<int> targets{AllPhases};
    for (int phase : phases)
        targets.append(phase);
    for (int target : targets) {
        int source = target;
        const Measurement* reference = references.value(target);
        // Pinpointing has no calibration of its own; it borrows the first one there is.
        if (!reference && phases.contains(PinpointingPhase) && !references.isEmpty()) {
            for (int fallback : {AllPhases, 0, 1, 2}) {
                reference = references.value(fallback);
                // The source has to follow the fallback, because the values lie under the
                // reference's phase, not the target's. With phase 4 present and a single reference
                // under key 1, targets 1000 and 4 both find it at fallback 1 and copy from phase 1
                // to -1 and to 4.
                source = fallback;
                if (reference)
                    break;
            }
        }
        // A target without any reference is skipped and gets no borrowed values.
        if (reference)
            takeCalibrationFrom(*reference, source, target == AllPhases ? -1 : target);
    }
    control->addParameters(this);
}

// Works in two steps: cable values are matched by semantic and copied as key pairs, then the
// values bound to channels and devices are handed to assignParameters(). Both only need the
// reference's keys or the reference itself, so no value is read here.
void Measurement::takeCalibrationFrom(const Measurement& reference, int sourcePhase,
                                      int targetPhase)
{
    // The cable values are the container's own per phase and move to the target phase as
    // they are; the velocity stays the full v. The reference's values belong to the worker: only
    // which parameters there are is looked at here, and the worker copies the values.
    const Data& source = *reference.data();
    const Data& target = *data();
    const DataContainerUuid self = dataContainerUuid();
    // The order within a pair matters: target key first, source key second.
    QList<QPair<ParameterKey, ParameterKey>> pairs;
    // Additions are bracketed by begin and end; the loop may skip a semantic but must not return
    // early, or the end call would be missed.
    beginAddParameters();
    for (int semantic : {AdditionalLength, CableLength, Velocity}) {
        QList<const Parameter*>* noList = nullptr;
        const Parameter* found = source.findParameterBySemantic(
            QUuid(), semantic, -1, sourcePhase == AllPhases ? -1 : sourcePhase, noList);
        // Whole-cable values can lie under phase -1 or under 1000; -1 is tried first. A search for
        // a single phase has no second try.
        if (!found && sourcePhase == AllPhases)
            found = source.findParameterBySemantic(QUuid(), semantic, -1, AllPhases, noList);
        if (!found)
            continue;
        // A parameter that is already there is reused as the target, so the same semantic does not
        // appear twice for one phase.
        const Parameter* existing =
            target.findParameterBySemantic(QUuid(), semantic, -1, targetPhase, noList, &self);
        ParameterKey targetKey;
        if (existing) {
            targetKey = existing->key();
        } else {
            ParameterInfo info = found->parameterInfo();
            // Everything else in the description is taken over; the reference's id and phase must
            // not be, as they belong to the other container.
            info.id = -1;
            info.phaseId = targetPhase;
            if (const Parameter* added = addParameter(info, ManagedDeviceUuid(), nullptr, {}))
                targetKey = added->key();
        }
        // If adding failed, the key is still the default one and this semantic is left out of the
        // copy.
        if (targetKey.isValid())
            pairs.append({targetKey, found->key()});
    }
    endAddParameters();
    // Comes after endAddParameters() so that the target parameters exist when their keys are used.
    copyParameterValues(const_cast<Measurement*>(&reference), pairs);
    // Channel-bound values (calibration factor, PD-locator parameters) and the device's charge
    // factor follow their channels and devices.
    static const QSet<int> channelValues{CalibrationFactor, PdLocatorParamsSemantic,
                                         ChargeToVoltageFactor};
    // The cast is needed because the call takes a non-const container.
    assignParameters(const_cast<Measurement*>(&reference), channelValues, targetPhase);
}

// Builds a tree of measurement, devices, channels and parameters that describes structure only:
// parameter nodes get an empty QVariant, and save() passes data() alongside. A parameter bound to
// a channel goes below that channel, others below their device, and transient ones are left out.
QSharedPointer<MeasurementNode> Measurement::createNode() const
{
    auto node = QSharedPointer<MeasurementNode>::create();
    MeasurementInfo info;
    info.createdAt = createdAt();
    info.name = path();
    info.semantic = semantic();
    info.uuid = entityId();
    node->setInfo(info);
    node->setFileVersion(MeasurementFileVersion);

    const Data& store = *data();
    const QUuid self = entityId();
    // Keys already put below a channel. addChannels must therefore run before addParameters for
    // the same device, or channel parameters would appear a second time at device level.
    QSet<ParameterKey> placed;

    auto addChannels = [&](BaseNode& parent, const ManagedDeviceUuid& device) {
        for (AbstractChannel* channel : store.channelsOfDevice(device)) {
            auto channelNode =
                QSharedPointer<ChannelNode>::create(self, QUuid(device), channel->channelInfo());
            for (Parameter* parameter : store.parametersOfChannel(channel->key())) {
                if (parameter->parameterInfo().isTransient)
                    continue;
                channelNode->addChild(QSharedPointer<ParameterNode>::create(
                    self, QUuid(device), parameter->parameterInfo(), QVariant()));
                placed.insert(parameter->key());
            }
            parent.addChild(channelNode);
        }
    };
    auto addParameters = [&](BaseNode& parent, const ManagedDeviceUuid& device) {
        for (Parameter* parameter : store.parametersOfDevice(device)) {
            if (parameter->parameterInfo().isTransient || placed.contains(parameter->key()))
                continue;
            parent.addChild(QSharedPointer<ParameterNode>::create(
                self, QUuid(device), parameter->parameterInfo(), QVariant()));
        }
    };

    for (const ManagedDeviceUuid& device : store.deviceUuids()) {
        // The null uuid stands for the container's own channels and parameters; they go directly
        // below the root after the loop instead of into a device node.
        if (device.isNull())
            continue;
        auto deviceNode = QSharedPointer<DeviceNode>::create(QUuid(device));
        addChannels(*deviceNode, device);
        addParameters(*deviceNode, device);
        node->addChild(deviceNode);
    }
    addChannels(*node, ManagedDeviceUuid());
    addParameters(*node, ManagedDeviceUuid());
    return node;
}

// Returning true means that the job was queued, not that anything is on disk. The outcome shows
// later in the saved signal or in m_saveFailed.
bool Measurement::save()
{
    auto* job = new Jobs::MeasurementUpdate(GlobalConfiguration::instance()->dataPath(),
                                            createNode(), data());
    // With this object as context the connection ends when the measurement is destroyed, so a late
    // result cannot call into a deleted object.
    connect(job, &Jobs::MeasurementUpdate::finished, this,
            [this](bool result) { onMeasurementUpdateFinished(result); });
    // Connection and flag are in place before the job is queued; a job finishing quickly could
    // otherwise be missed or leave the flag set for good.
    m_saveInFlight = true;
    CoreContext::instance()->addJob(job);
    return true;
}

void Measurement::onMeasurementUpdateFinished(bool result)
{
    m_saveInFlight = false;
    // Overwritten by each result, so a later successful save clears an earlier failure. A failure
    // does not touch m_saved.
    m_saveFailed = !result;
    if (result) {
        m_saved = true;
        emit saved(uuid());
        return;
    }
    // The operator must learn that this measurement is not on disk; its folder stays for
    // recovery and the automatic clean-up leaves it alone.
    qWarning() << Q_FUNC_INFO << "Couldn't save measurement!";
    qxtLog->error("[UI]:", tr("The measurement in %1 could not be saved. Its folder is kept.")
                               .arg(QDir::toNativeSeparators(path())));
}

bool Measurement::isCalibration() const
{
    return semantic() == DataContainerSemanticCalibrationLength ||
           semantic() == DataContainerSemanticCalibrationVelocity;
}

bool Measurement::isSensitivityCheck() const
{
    return semantic() == DataContainerSemanticSensitivityCheck;
}

// Returns -1 when the parameter cannot be read, the same value a new measurement starts with, so
// callers have one value for unknown.
int Measurement::operationMode() const
{
    bool ok = false;
    const int mode = ParameterHelper::operationMode(*data(), &ok);
    return ok ? mode : -1;
}

bool Measurement::isVwd() const
{
    return ParameterHelper::vwdFlag(*data());
}

void Measurement::setVwd(int vwd)
{
    // Any non-zero number, negative ones included, sets the flag.
    ParameterHelper::addVwdFlag(this, vwd != 0);
}

bool Measurement::isLeakCurrent() const
{
    return ParameterHelper::leakCurrentFlag(*data());
}

void Measurement::setLeakCurrent(bool leakCurrent)
{
    ParameterHelper::addLeakCurrentFlag(this, leakCurrent);
}

void Measurement::setRoutineState(int state)
{
    ParameterHelper::addRoutineState(this, state);
}

void Measurement::setTestRoutineSteps(const QList<QPair<int, double>>& steps)
{
    ParameterHelper::addTestRoutineStepList(this, steps);
}

// Null when no such parameter is found, so callers must check; with several matches the first one
// is returned.
Parameter* Measurement::testVoltageParameter() const
{
    const QList<Parameter*> found = data()->findParameters(DeviceScope, CurrentTestVoltage, -1);
    return found.isEmpty() ? nullptr : found.first();
}

// Chooses between raw and filtered channels as a pair, so charge and voltage never come from
// different sources. Either pointer of the raw pair may be null.
QPair<AbstractChannel*, AbstractChannel*> Measurement::vwdChannels(int phase) const
{
    Data& store = *data();
    auto first = [&](int semantic) -> AbstractChannel* {
        const QList<AbstractChannel*> found = store.findChannels(DeviceScope, semantic, phase);
        return found.isEmpty() ? nullptr : found.first();
    };
    const QPair<AbstractChannel*, AbstractChannel*> raw(first(VwdCharge), first(VwdVoltage));
    const QPair<AbstractChannel*, AbstractChannel*> filtered(first(VwdFilteredCharge),
                                                             first(VwdFilteredVoltage));
    // Filtered channels can exist without data yet. If the filtered charge has 3 chunks but the
    // filtered voltage is empty, the raw pair is returned.
    if (filtered.first && filtered.second && filtered.first->chunkCount() > 0 &&
        !filtered.first->isEmpty() && !filtered.second->isEmpty())
        return filtered;
    return raw;
}

// Same choice for callers that have only a const Data and no Measurement. Both versions must
// follow the same rule, or the two would show different channels for the same data.
QPair<const AbstractChannel*, const AbstractChannel*> Measurement::vwdChannels(const Data& store,
                                                                               int phase)
{
    auto first = [&](int semantic) -> const AbstractChannel* {
        const QList<const AbstractChannel*> found =
            store.findChannels(DeviceScope, semantic, phase);
        return found.isEmpty() ? nullptr : found.first();
    };
    const QPair<const AbstractChannel*, const AbstractChannel*> raw(first(VwdCharge),
                                                                    first(VwdVoltage));
    const QPair<const AbstractChannel*, const AbstractChannel*> filtered(first(VwdFilteredCharge),
                                                                         first(VwdFilteredVoltage));
    if (filtered.first && filtered.second && filtered.first->chunkCount() > 0 &&
        !filtered.first->isEmpty() && !filtered.second->isEmpty())
        return filtered;
    return raw;
}

// When there is no such channel the key has null uuids and id -1; the reprocessing methods test it
// with isValid() before use.
ChannelKey Measurement::prPdChannelKey(int phase) const
{
    const QList<AbstractChannel*> found = data()->findChannels(AnyScope, PrPd, phase);
    return found.isEmpty() ? ChannelKey(DataContainerUuid(), ManagedDeviceUuid(), -1)
                           : found.first()->key();
}

// Takes pairs of setting id and value and stores the ones it knows as parameters: (39, 100.0) sets
// the lower frequency of band pass 0 to 100.0. Settings absent from the list are not touched, and
// for a repeated id the later entry is applied last.
void Measurement::applySensitivityFilterSettings(const QList<QPair<int, QVariant>>& settings)
{
    for (const auto& setting : settings) {
        // Both conversions are made up front and the case picks one. A value that cannot be read
        // as a number becomes 0.0, not an error.
        const double number = setting.second.toDouble();
        const bool flag = setting.second.toBool();
        switch (setting.first) {
        case 37:
            ParameterHelper::addSensitivityLevel(this, number);
            break;
        case 38:
            ParameterHelper::addBandPass0Enabled(this, flag);
            break;
        case 39:
            ParameterHelper::addBandPass0LowFrequency(this, number);
            break;
        case 40:
            ParameterHelper::addBandPass0HighFrequency(this, number);
            break;
        case 41:
            ParameterHelper::addBandPass1Enabled(this, flag);
            break;
        case 42:
            ParameterHelper::addBandPass1LowFrequency(this, number);
            break;
        case 43:
            ParameterHelper::addBandPass1HighFrequency(this, number);
            break;
        case 44:
            ParameterHelper::addFftEnabled(this, flag);
            break;
        case 45:
            ParameterHelper::addFftParameterA(this, number);
            break;
        case 46:
            ParameterHelper::addFftParameterB(this, number);
            break;
        case 47:
            ParameterHelper::addFftParameterC(this, number);
            break;
        case 50:
            ParameterHelper::addReprocessPdEvents(this, flag);
            break;
        case 51:
            ParameterHelper::addSensitivityCheckLocation(this, flag);
            break;
        // Other ids, 48 and 49 among them, are ignored, so a list with further settings can be
        // passed as it is.
        default:
            break;
        }
    }
}

namespace {

// Calibrations and sensitivity checks are not in this list, so reprocessing them yields a null
// handle.
bool offersPrPd(int semantic)
{
    return semantic == DataContainerSemanticPdInceptionVoltage ||
           semantic == DataContainerSemanticPdExtinctionVoltage ||
           semantic == DataContainerSemanticMeasurement ||
           semantic == DataContainerSemanticPinpointing;
}

// Mask of the six lowest bits, 63 in decimal.
constexpr int SixClassBits = 0x3f;

} // namespace

// A null handle means that no job was started, because the measurement's semantic does not offer
// it or the phase has no matching channel; callers must check before using it.
QSharedPointer<JobHandle> Measurement::reprocessPrPd(int phase, double value)
{
    const ChannelKey key = prPdChannelKey(phase);
    if (!offersPrPd(semantic()) || !key.isValid())
        return QSharedPointer<JobHandle>();
    return measurementController()->processPrPd(data(), key, value);
}

QSharedPointer<JobHandle> Measurement::reprocessLsPrPd(int phase, const PrPdDataFilter& settings)
{
    const ChannelKey key = prPdChannelKey(phase);
    if (!offersPrPd(semantic()) || !key.isValid())
        return QSharedPointer<JobHandle>();
    return measurementController()->processLsPrPd(data(), key, settings);
}

// The number is reduced to a flag: anything but 0 counts as true.
void Measurement::setEventPosition(const ChannelKey& key, PdEventId event, double position,
                                   int first)
{
    measurementController()->setEventPosition(entity(), data(), key, event, position, first != 0);
}

// Limits both masks to the six class bits: setBits 0x45 arrives as 0x05, and a keepMask of -1
// arrives as 63. Higher bits can thus be neither set nor listed as kept through this method.
void Measurement::setEventClass(const ChannelKey& key, const QList<PdEventId>& events, int setBits,
                                int keepMask)
{
    measurementController()->setEventClass(entity(), data(), key, events, setBits & SixClassBits,
                                           keepMask & SixClassBits);
}

// Calls the same controller method as setEventClass() but without the six-bit limit, so value and
// keepMask arrive unchanged and the caller is responsible for their range.
void Measurement::setEventClassification(const ChannelKey& key, const QList<PdEventId>& events,
                                         int value, int keepMask)
{
    measurementController()->setEventClass(entity(), data(), key, events, value, keepMask);
}

void Measurement::moveEventsTo(const ChannelKey& key, const QList<PdEventId>& events, bool end)
{
    measurementController()->moveEventsTo(entity(), data(), key, events, end);
}

void Measurement::removeEvents(const ChannelKey& key, const QList<PdEventId>& events)
{
    measurementController()->removeEvents(entity(), data(), key, events);
}

MeasurementController* Measurement::measurementController() const
{
    // The unchecked cast holds because the constructors install a MeasurementController; a
    // constructor that passes another controller type to the base would break it.
    return static_cast<MeasurementController*>(controller());
}
