/*
 * Prepares the channels of measurement containers and submits the jobs that change them. setupData
 * adds the parameters, derived channels and kernels that the raw channels still lack, linkChannels
 * then connects sources with derived channels, and createBackend decides whether a channel's data
 * goes to a file or stays in memory. Parameter changes take the inherited path and are followed by
 * a recomputation job. Folder verdicts can be shared by many createBackend calls on one thread
 * while a FolderJudgementScope is open.
 */
#include "data/jobs/measurementcontroller.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channelfilter.h"
#include "data/channelhelper.h"
#include "data/channelinfo.h"
#include "data/channels/nullbackend.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/jobs/channelchangejobs.h"
#include "data/jobs/jobhandle.h"
#include "data/jobs/measurementjobs.h"
#include "data/jobs/prpdjobs.h"
#include "data/parameters/parameterhelper.h"
#include "data/parameters/parametersemantic.h"
#include "data/parameters/pdlocatorparams.h"
#include "data/pathguard.h"
#include "data/storage/floatchannelfilebackend.h"
#include "data/storage/pdeventchannelfilebackend.h"
#include "data/uuidtext.h"
#include "db/datacontainerentity.h"

#include <QDir>
#include <QHash>
#include <QPair>
#include <qxtlogger.h>

namespace {

// Passed to both file backends, so a change here concerns float and event channel files alike.
constexpr int ChannelFileVersion = 6;

QSharedPointer<JobHandle> submit(AbstractJob* job)
{
    return CoreContext::instance()->addJob(job);
}

// The judgements of the thread's open folder-judgement scope, by data folder and stored path.
struct FolderJudgements
{
    QHash<QPair<QString, QString>, PathGuard::Verdict> verdicts;
};
// Null means that no scope is open and nothing is remembered. Each thread has its own pointer, so
// the table needs no lock.
thread_local FolderJudgements* openJudgements = nullptr;

// Without an open scope, each call asks the path guard anew. Within one, the first verdict for a
// pair of data folder and path is reused, refusals included: ten file channels of one measurement
// cost one check. A folder that changes while the scope is open is therefore judged by its earlier
// state.
PathGuard::Verdict judgeMeasurementFolder(const QString& dataFolder, const QString& path)
{
    if (!openJudgements)
        return PathGuard::checkMeasurementFolder(dataFolder, path);
    const QPair<QString, QString> key(dataFolder, path);
    const auto it = openJudgements->verdicts.constFind(key);
    if (it != openJudgements->verdicts.constEnd())
        return it.value();
    const PathGuard::Verdict verdict = PathGuard::checkMeasurementFolder(dataFolder, path);
    openJudgements->verdicts.insert(key, verdict);
    return verdict;
}

// The existence tests of one set-up pass, all against the snapshot taken at its start.
class SetupChecks
{
public:
    explicit SetupChecks(const QSharedPointer<Data>& data)
        : m_data(data)
    {}

    // The reference is valid as long as this object lives, since it shares the ownership of the
    // store.
    const Data& data() const { return *m_data; }

    bool hasChannelParameter(const QUuid& device, int channelSemantic, int semantic,
                             int phase) const
    {
        // The search wants a list to fill, but only the returned pointer matters here.
        QList<const Parameter*> all;
        return m_data->channelParameter(device, channelSemantic, semantic, phase, &all) != nullptr;
    }
    bool hasChannel(const QUuid& device, int semantic, int phase) const
    {
        return m_data->hasChannel(device, semantic, phase);
    }
    bool hasDeviceParameter(const QUuid& device, int semantic, int phase) const
    {
        QList<const Parameter*> all;
        return m_data->findParameterBySemantic(device, semantic, -1, phase, &all) != nullptr;
    }
    // The device parameters (scope 2) of the phase whose semantic is in the set.
    int deviceParameterCount(const QSet<int>& semantics, int phase) const
    {
        // Adds up parameters, not semantics: two parameters of one semantic give 2, just like one
        // each of two semantics.
        int count = 0;
        for (const int semantic : semantics)
            count += m_data->findParameters(Parameter::DeviceScope, semantic, phase).size();
        return count;
    }

private:
    QSharedPointer<Data> m_data;
};

// The first channel of the semantic for the device and phase in the store, or null.
AbstractChannel* channelOf(const Data& data, const QUuid& device, int semantic, int phase)
{
    // The result points into the store, so the caller must keep the store alive while using it.
    QList<AbstractChannel*> all;
    data.findChannel(device, semantic, -1, phase, &all);
    return all.isEmpty() ? nullptr : all.first();
}

// Without a matching channel nothing is registered and nothing is logged, so the channel has to be
// created before this is called.
void registerKernelOn(DataContainer* container, const QUuid& device, int semantic, int phase,
                      int kind)
{
    // Renewed for each registration, so that channels made just before are found.
    const QSharedPointer<Data> current = container->data();
    if (const AbstractChannel* channel = channelOf(*current, device, semantic, phase))
        container->registerKernel(channel->key(), channel->channelInfo().phaseId, kind);
}

using ChannelDefinition = AbstractChannel* (*)(DataContainer&, const ChannelKey&, int, double);

// Creates, in the given order, each derived channel of the raw channel that is still missing.
void addMissingChannels(DataContainer* container, const SetupChecks& checks,
                        const AbstractChannel& raw,
                        std::initializer_list<QPair<int, ChannelDefinition>> definitions)
{
    // Device, phase and sample rate all come from the raw channel, so a device with three raw
    // channels on three phases gets a set of derived channels for each phase.
    const int phase = raw.channelInfo().phaseId;
    for (const auto& definition : definitions) {
        if (!checks.hasChannel(raw.key().deviceUuid, definition.first, phase))
            definition.second(*container, raw.key(), phase, raw.sampleRate());
    }
}

// What exists is left alone, so running the set-up again does not put the defaults over values
// that were set in the meantime.
void setupPdRaw(DataContainer* container, const SetupChecks& checks, const AbstractChannel& raw)
{
    const ChannelKey key = raw.key();
    const QUuid device = key.deviceUuid;
    const int phase = raw.channelInfo().phaseId;
    const double rate = raw.sampleRate();
    const int semantic = raw.semantic();

    if (!checks.hasChannelParameter(device, semantic, ParameterSemanticCalibrationFactor, phase))
        ParameterHelper::addCalibrationFactor(container, key, 1.0);
    if (!checks.hasChannelParameter(device, semantic, ParameterSemanticPdLocatorParams, phase))
        ParameterHelper::addPdLocatorParams(container, key, PdLocatorParams());
    if (!checks.hasChannel(device, ChannelSemantic::Pd, phase)) {
        // The amplitude belongs to the new PD channel, not to the raw one, and is added only if
        // that channel could be created.
        if (AbstractChannel* pd = ChannelHelper::addPdChannel(*container, key, phase, rate))
            ParameterHelper::addAmplitude(container, pd->key(), QObject::tr("Max. PD"), -1);
    }
    if (!checks.hasChannel(device, ChannelSemantic::Sensitivity, phase)) {
        if (ChannelHelper::addSensitivityChannel(*container, key, phase, rate))
            ParameterHelper::addPdLocatorParams(container, key, PdLocatorParams());
    }
    if (!checks.hasChannel(device, ChannelSemantic::PdEvents, phase))
        ChannelHelper::addPdEventsChannel(*container, key, phase);
}

// The two charges are parameters of the device and phase, while amplitude and calibration factor
// belong to the raw channel itself. That is why they are looked up and added by different calls.
void setupChargeRaw(DataContainer* container, const SetupChecks& checks, const AbstractChannel& raw)
{
    const ChannelKey key = raw.key();
    const QUuid device = key.deviceUuid;
    const ManagedDeviceUuid managed(device);
    const int phase = raw.channelInfo().phaseId;
    const int semantic = raw.semantic();

    if (!checks.hasDeviceParameter(device, ParameterSemanticActualCharge, phase))
        ParameterHelper::addActualCharge(container, managed, phase, 0.0);
    if (!checks.hasDeviceParameter(device, ParameterSemanticNominalCharge, phase))
        ParameterHelper::addNominalCharge(container, managed, phase, 0.0);
    if (!checks.hasChannelParameter(device, semantic, ParameterSemanticAmplitude, phase))
        ParameterHelper::addAmplitude(container, key, QObject::tr("Max. Charge"), 2);
    if (!checks.hasChannelParameter(device, semantic, ParameterSemanticCalibrationFactor, phase))
        ParameterHelper::addCalibrationFactor(container, key, 1.0);
    addMissingChannels(
        container, checks, raw,
        {{ChannelSemantic::Charge, &ChannelHelper::addChargeChannel},
         {ChannelSemantic::ChargeVwd, &ChannelHelper::addChargeVwdChannel},
         {ChannelSemantic::ChargeVwdFiltered, &ChannelHelper::addChargeVwdFilteredChannel}});
    // Made apart from the list above because its creation function takes no sample rate and so
    // does not fit ChannelDefinition.
    if (!checks.hasChannel(device, ChannelSemantic::PrPd, phase))
        ChannelHelper::addPrPdChannel(*container, key, phase);

    // The kernels come last because registerKernelOn skips channels it cannot find. They are
    // registered in each pass, also when the channels already existed, and the PRPD channel gets
    // two of them.
    registerKernelOn(container, device, ChannelSemantic::Charge, phase,
                     AbstractKernel::ChargeFilter);
    registerKernelOn(container, device, ChannelSemantic::ChargeRaw, phase, AbstractKernel::MaxHold);
    registerKernelOn(container, device, ChannelSemantic::PrPd, phase, AbstractKernel::PrPdMerge);
    registerKernelOn(container, device, ChannelSemantic::PrPd, phase, AbstractKernel::LsPrPdMerge);
}

// Works in steps that build on each other: parameters of the voltage channel and its device, then
// the derived channels, then the kernels on them, and last the two quantities that need other
// parameters as input.
void setupVoltageRaw(DataContainer* container, const SetupChecks& checks,
                     const AbstractChannel& raw)
{
    const ChannelKey key = raw.key();
    const QUuid device = key.deviceUuid;
    const ManagedDeviceUuid managed(device);
    const int phase = raw.channelInfo().phaseId;
    const double rate = raw.sampleRate();
    const int semantic = raw.semantic();
    // Looks in the store that checks has held since the start of the pass. Do not rely on it to
    // show parameters added further up in this method.
    const auto hasOwn = [&](int parameterSemantic) {
        return checks.hasChannelParameter(device, semantic, parameterSemantic, phase);
    };

    if (!hasOwn(ParameterSemanticCalibrationFactor))
        ParameterHelper::addCalibrationFactor(container, key, 1.0);
    if (!hasOwn(ParameterSemanticAmplitude))
        ParameterHelper::addAmplitude(container, key, QObject::tr("Test Voltage"), 1);
    if (!hasOwn(ParameterSemanticFrequency))
        ParameterHelper::addFrequency(container, key);
    if (!checks.hasDeviceParameter(device, ParameterSemanticPdExtinctionVoltageTime, phase))
        ParameterHelper::addPdExtinctionVoltageTime(container, managed, phase, 0.0);
    if (!checks.hasDeviceParameter(device, ParameterSemanticPdExtinctionVoltage, phase))
        ParameterHelper::addPdExtinctionVoltage(container, managed, phase, 0.0);
    addMissingChannels(
        container, checks, raw,
        {{ChannelSemantic::Voltage, &ChannelHelper::addVoltageChannel},
         {ChannelSemantic::Phase, &ChannelHelper::addPhaseChannel},
         {ChannelSemantic::VoltageVwd, &ChannelHelper::addVoltageVwdChannel},
         {ChannelSemantic::VoltageVwdFiltered, &ChannelHelper::addVoltageVwdFilteredChannel}});
    if (!checks.hasDeviceParameter(device, ParameterSemanticZeroCrossingTime, phase))
        ParameterHelper::addZeroCrossingTime(container, managed, phase, 0.0);

    // The phase channel comes from the list above, so this must stay behind addMissingChannels.
    registerKernelOn(container, device, ChannelSemantic::Phase, phase, AbstractKernel::Phase);

    // Not part of the list above because the new channel's key is needed for its amplitude
    // parameter.
    if (!checks.hasChannel(device, ChannelSemantic::VoltageAmplitude, phase)) {
        if (AbstractChannel* amplitude =
                ChannelHelper::addVoltageAmplitudeChannel(*container, key, phase, rate))
            ParameterHelper::addAmplitude(container, amplitude->key(),
                                          QObject::tr("Max. Voltage Amplitude"), 1);
    }
    // Outside the condition, so that an amplitude channel from an earlier pass gets its kernel
    // too.
    registerKernelOn(container, device, ChannelSemantic::VoltageAmplitude, phase,
                     AbstractKernel::VoltageAmplitude);

    // Both need the frequency and parameter 23 of the voltage channel and enough of the device
    // quantities of the phase.
    const bool inputs =
        hasOwn(ParameterSemanticFrequency) && hasOwn(ParameterSemanticChannelQuantity23);
    // With one parameter each of quantities 21 and 22, this count is 2 and passes the test for
    // more than 1, while the loss count is also 2 and fails the test for more than 2. Adding
    // quantity 20 raises only the loss count, to 3, and then the dielectric loss is added as well.
    const int capacitanceInputs = checks.deviceParameterCount(
        {ParameterSemanticDeviceQuantity21, ParameterSemanticDeviceQuantity22}, phase);
    const int lossInputs = checks.deviceParameterCount({ParameterSemanticDeviceQuantity20,
                                                        ParameterSemanticDeviceQuantity21,
                                                        ParameterSemanticDeviceQuantity22},
                                                       phase);
    if (!hasOwn(ParameterSemanticCapacitance) && inputs && capacitanceInputs > 1)
        ParameterHelper::addCapacitance(container, key);
    if (!hasOwn(ParameterSemanticDielectricLoss) && inputs && lossInputs > 2)
        ParameterHelper::addDielectricLoss(container, key);
}

// Adds a single parameter, which starts as false; no channel is derived from this one.
void setupChargeOverflow(DataContainer* container, const SetupChecks& checks,
                         const AbstractChannel& raw)
{
    if (!checks.hasChannelParameter(raw.key().deviceUuid, raw.semantic(), ParameterSemanticOverflow,
                                    raw.channelInfo().phaseId))
        ParameterHelper::addOverflow(container, raw.key(), false);
}

// The first key of every pair, in list order.
template <typename Second>
QList<ParameterKey> firstKeys(const QList<QPair<ParameterKey, Second>>& pairs)
{
    // Duplicate keys are kept, and an empty list of pairs gives an empty list.
    QList<ParameterKey> keys;
    for (const auto& pair : pairs)
        keys.append(pair.first);
    return keys;
}

} // namespace

// The two calibrations, the sensitivity check and pinpointing get the PD device alone. Any other
// semantic, including one added later, falls to the default and gets the HV source as well.
QSet<int> MeasurementController::deviceSemantics(const DataContainer& container)
{
    switch (container.semantic()) {
    case DataContainerSemanticCalibrationLength:
    case DataContainerSemanticCalibrationVelocity:
    case DataContainerSemanticSensitivityCheck:
    case DataContainerSemanticPinpointing:
        return {DeviceSemanticPdDevice};
    default:
        return {DeviceSemanticPdDevice, DeviceSemanticHvSource};
    }
}

// Adds what is missing for each raw channel and then queues the job that sets up the data. A null
// container is ignored.
void MeasurementController::setupData(DataContainer* container)
{
    if (!container)
        return;
    // Also keeps the store alive for the whole loop: the channel pointers below point into it
    // while the container is being extended.
    const SetupChecks checks(container->data());
    // Opens a bracket around all additions that endAddParameters closes. Nothing between the two
    // returns early, and it should stay that way, or the container would be left with the bracket
    // open.
    container->beginAddParameters();
    // The list is complete before the loop starts, so channels created on the way are not visited
    // themselves.
    const QList<const AbstractChannel*> channels = checks.data().findChannels(3, -1, -1);
    for (const AbstractChannel* channel : channels) {
        switch (channel->semantic()) {
        case ChannelSemantic::PdRaw:
            setupPdRaw(container, checks, *channel);
            break;
        case ChannelSemantic::ChargeRaw:
            setupChargeRaw(container, checks, *channel);
            break;
        case ChannelSemantic::VoltageRaw:
            setupVoltageRaw(container, checks, *channel);
            break;
        case ChannelSemantic::ChargeOverflow:
            setupChargeOverflow(container, checks, *channel);
            break;
        default:
            // The HV source's own channels (10012 to 10015) already are what a derived channel
            // of theirs would be, so nothing is made for them.
            break;
        }
    }
    container->endAddParameters();
    // Both stores are fetched only now, after the additions are closed, instead of taking the
    // container's store from checks, which dates from before them.
    submit(new Jobs::MeasurementSetupData(container->data(), controllerData(),
                                          GlobalConfiguration::instance()->isPolarityCheck()));
}

// Links each source channel with the channel derived from it on the same device and phase. Pairs
// whose derived channel does not exist are skipped, so channels made by setupData are linked only
// if that ran before.
void MeasurementController::linkChannels(DataContainer* container)
{
    if (!container)
        return;
    const QSharedPointer<Data> data = container->data();
    // Maps the source semantic to the derived one. PD stands on both sides, which gives a chain
    // from raw PD over PD to sensitivity.
    const QHash<int, int> derived = {{ChannelSemantic::PdRaw, ChannelSemantic::Pd},
                                     {ChannelSemantic::ChargeRaw, ChannelSemantic::Charge},
                                     {ChannelSemantic::VoltageRaw, ChannelSemantic::Voltage},
                                     {ChannelSemantic::Pd, ChannelSemantic::Sensitivity}};
    // The pointers belong to the store that the local variable data keeps alive; the cast selects
    // the const overload.
    const QList<const AbstractChannel*> sources =
        static_cast<const Data&>(*data).findChannels(2, -1, -1);
    for (const AbstractChannel* source : sources) {
        const auto it = derived.constFind(source->semantic());
        if (it == derived.constEnd())
            continue;
        // The destination is the first match for device and phase, and its key goes first in the
        // call.
        if (const AbstractChannel* destination = channelOf(
                *data, source->key().deviceUuid, it.value(), source->channelInfo().phaseId))
            container->linkChannels(destination->key(), source->key());
    }
}

// Sorts out the channels that get no file first, then checks the folder, and only then picks one
// of the two file backends. Each path returns a new object.
AbstractChannelBackend* MeasurementController::createBackend(const Db::DataContainerEntity& entity,
                                                             const ManagedDeviceUuid& device,
                                                             const ChannelInfo& info)
{
    const ChannelKey key(DataContainerUuid(entity.id()), device, info.id);
    // Comes before the look at the type, so a transient float channel gets no file either.
    if (info.isTransient)
        return new NullBackend(key, true, 0);
    constexpr int FloatType = 2;
    constexpr int PdEventType = 3;
    constexpr int PrPdType = 10;
    if (info.type == PrPdType)
        return new NullBackend(key, true, 0);
    // Passes false like the base controller does for channels whose data must stay in memory, as
    // no file will hold a copy of it.
    if (info.type != FloatType && info.type != PdEventType)
        return new NullBackend(key, false, 0);

    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // Asked only for channels that would get a file. An open FolderJudgementScope spares the
    // repeated check when many channels of one measurement are created.
    const PathGuard::Verdict folder =
        judgeMeasurementFolder(configuration->dataPath(), entity.path());
    if (!folder.allowed) {
        // The data stays in memory: nothing may be written outside the data folder.
        qxtLog->warning("[UI]:", "Channel data is kept in memory only, the measurement folder",
                        entity.path(), "is not usable:", folder.reason);
        return new NullBackend(key, false, 0);
    }
    // Built from the absolute path in the verdict, not from the stored path, so the file lands in
    // the very folder that was judged.
    const QString path = QDir(folder.absolutePath).filePath(channelFileName(device, info.id));
    // Only the float backend takes the configured data file size. After the type test above,
    // anything that is not a float channel here is a PD event channel.
    if (info.type == FloatType)
        return new FloatChannelFileBackend(key, path, configuration->channelCacheTimeout(),
                                           ChannelFileVersion, configuration->dataFileSize());
    return new PdEventChannelFileBackend(key, path, configuration->channelCacheTimeout(),
                                         ChannelFileVersion);
}

// Scopes can be nested: an inner one finds the table in place, uses it and leaves it alone. With
// two nested scopes, the verdicts live until the outer one ends.
MeasurementController::FolderJudgementScope::FolderJudgementScope()
    : m_outermost(!openJudgements)
{
    if (m_outermost)
        openJudgements = new FolderJudgements;
}

// Must run on the thread that opened the scope, because openJudgements is a different pointer on
// each thread.
MeasurementController::FolderJudgementScope::~FolderJudgementScope()
{
    if (!m_outermost)
        return;
    delete openJudgements;
    // Back to null, so that later calls ask the path guard again instead of reading the deleted
    // table.
    openJudgements = nullptr;
}

void MeasurementController::addParameters(DataContainer* container)
{
    // The base call must come first: it replaces the controller's store, and the reset job below
    // has to get the new one. With a null container it still empties the store, but no job
    // follows.
    DataContainerController::addParameters(container);
    if (!container)
        return;
    submit(new Jobs::MeasurementResetController(container->data(), controllerData(),
                                                isCalibration(container->semantic())));
}

// The base ignores the semantic; here it tells the recomputation whether the container is a
// calibration.
void MeasurementController::assignParameters(QSharedPointer<Data> containerData,
                                             DataContainer* source,
                                             const QList<QPair<ParameterKey, ParameterKey>>& pairs,
                                             int containerSemantic)
{
    DataContainerController::assignParameters(containerData, source, pairs, containerSemantic);
    // Only the first key of each pair goes on, as the recomputation works on containerData and is
    // not given the source.
    updateParameters(containerData, firstKeys(pairs), containerSemantic);
}

void MeasurementController::assignParameter(QSharedPointer<Data> containerData,
                                            const ParameterKey& key, DataContainer* source,
                                            const ParameterKey& sourceKey, int containerSemantic)
{
    DataContainerController::assignParameter(containerData, key, source, sourceKey,
                                             containerSemantic);
    updateParameters(containerData, {key}, containerSemantic);
}

// A list leads to one job that sets the values and one that recomputes: three values in one call
// need two jobs, while three calls of setParameter need six.
void MeasurementController::setParameters(QSharedPointer<Data> containerData,
                                          const QList<QPair<ParameterKey, QVariant>>& values,
                                          int containerSemantic)
{
    DataContainerController::setParameters(containerData, values, containerSemantic);
    updateParameters(containerData, firstKeys(values), containerSemantic);
}

void MeasurementController::setParameter(QSharedPointer<Data> containerData,
                                         const ParameterKey& key, const QVariant& value,
                                         int containerSemantic)
{
    DataContainerController::setParameter(containerData, key, value, containerSemantic);
    updateParameters(containerData, {key}, containerSemantic);
}

// Submits the job itself and then runs the channelChanged hook by hand, in the same order as
// queueChange. The caller gets no handle and so cannot cancel the move.
void MeasurementController::moveEventsTo(const Db::DataContainerEntity& entity,
                                         QSharedPointer<Data> containerData, const ChannelKey& key,
                                         const QList<PdEventId>& events, bool end)
{
    submit(new Jobs::ChannelMoveEventTo(containerData, controllerData(), key, events, end,
                                        containerSemantic(entity)));
    channelChanged(entity, containerData, key);
}

void MeasurementController::removeEvents(const Db::DataContainerEntity& entity,
                                         QSharedPointer<Data> containerData, const ChannelKey& key,
                                         const QList<PdEventId>& events)
{
    submit(new Jobs::ChannelRemoveEvent(containerData, controllerData(), key, events,
                                        containerSemantic(entity)));
    // After the job, so that whatever the hook queues comes behind the removal.
    channelChanged(entity, containerData, key);
}

void MeasurementController::setEventClass(const Db::DataContainerEntity& entity,
                                          QSharedPointer<Data> containerData, const ChannelKey& key,
                                          const QList<PdEventId>& events, int setBits, int keepMask)
{
    // Each event gets a job of its own, but the hook runs once after all of them: three events
    // give three jobs and one hook call. An empty list queues no job here, yet the hook still
    // runs.
    for (const PdEventId& event : events)
        submit(new Jobs::ChannelSetEventClass(containerData, controllerData(), key, {event},
                                              setBits, keepMask, containerSemantic(entity)));
    channelChanged(entity, containerData, key);
}

// Takes a single event, unlike the other event changes, so moving several means one job and one
// hook call for each.
void MeasurementController::setEventPosition(const Db::DataContainerEntity& entity,
                                             QSharedPointer<Data> containerData,
                                             const ChannelKey& key, PdEventId event,
                                             double position, bool first)
{
    submit(new Jobs::ChannelSetEventPosition(containerData, controllerData(), key, event,
                                             containerSemantic(entity), position, first));
    channelChanged(entity, containerData, key);
}

// Runs no channelChanged hook, and returns the handle so that the caller can cancel the
// processing.
QSharedPointer<JobHandle> MeasurementController::processLsPrPd(QSharedPointer<Data> containerData,
                                                               const ChannelKey& key,
                                                               const PrPdDataFilter& filter)
{
    return submit(new Jobs::LsPrPdProcess(containerData, controllerData(), key, filter));
}

// Like processLsPrPd, but controlled by a window instead of a filter; the handle allows cancelling
// here too.
QSharedPointer<JobHandle> MeasurementController::processPrPd(QSharedPointer<Data> containerData,
                                                             const ChannelKey& key, double window)
{
    return submit(new Jobs::PrPdProcess(containerData, controllerData(), key, window));
}

void MeasurementController::updateParameters(const QSharedPointer<Data>& containerData,
                                             const QList<ParameterKey>& keys, int containerSemantic)
{
    // Queued behind the job that sets the values, so the recomputation sees them.
    submit(new Jobs::MeasurementUpdateParameter(containerData, keys,
                                                isCalibration(containerSemantic)));
}

QString MeasurementController::channelFileName(const ManagedDeviceUuid& device, int channelId)
{
    // Channel 7 of a device is stored as "ch_", the device's text and "_7.dat".
    // DirectoryDelete::holdsMeasuredData recognises these files by the ending "*.dat", so another
    // ending would have to be added there, or the automatic clean-up would no longer see them as
    // measured data.
    return QStringLiteral("ch_%1_%2.dat").arg(uuidToText(device)).arg(channelId);
}

// Sets the flag for both the reset job and the update job. Sensitivity check and pinpointing share
// the device choice of the calibrations in deviceSemantics but do not count as calibrations here.
bool MeasurementController::isCalibration(int containerSemantic)
{
    return containerSemantic == DataContainerSemanticCalibrationLength ||
           containerSemantic == DataContainerSemanticCalibrationVelocity;
}
