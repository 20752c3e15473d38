/*
 * Builds test data through the running core context: a cable with stations and sections, a task
 * that names the cable by id, and a measurement with channels, samples and events. Sample chunks
 * are appended directly by the calling thread, while adding events and reading back run as jobs on
 * the worker, so waitForWorker() has to succeed before their results are used. A failed step shows
 * as a null pointer or as unset fields in the returned struct, which a test has to check before it
 * goes on. readBack() finds what buildMeasurement() saved by the measurement's path.
 */
#include "guifixtures.h"

#include "../core/coretestsupport.h"
#include "../data/containertestsupport.h"
#include "../devices/fakeplugins/fakedevicecontrol.h"

#include "cables/cable.h"
#include "cables/cablebuilder.h"
#include "cables/cablemanager.h"
#include "cables/segmentdescription.h"
#include "cables/segmentisolation.h"
#include "cables/segmenttype.h"
#include "cables/station.h"
#include "cables/terminator.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "data/channelhelper.h"
#include "data/channelinfo.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/chunk.h"
#include "data/channels/pdeventchannel.h"
#include "data/data.h"
#include "data/jobs/measurementfetchallresult.h"
#include "data/jobs/measurementstoragejobs.h"
#include "data/parameters/parameterhelper.h"
#include "db/segmenttypeentity.h"
#include "db/taskentity.h"
#include "devices/devicemanager.h"
#include "devices/interface/abstractdevice.h"
#include "devices/interface/channeldata.h"
#include "devices/interface/deviceplugininterface.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"
#include "devices/operationmode.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QLibrary>
#include <QPluginLoader>
#include <QSignalSpy>

#include <cmath>

namespace GuiTest {

namespace {

CableManager* cables()
{
    return CoreContext::instance()->cableManager();
}

// Returns the station only once it is saved. buildCable() hands a null result straight to the
// cable's end and carries on, so a station that failed does not fail the cable.
Station* newStation(const QString& name)
{
    Station* station = cables()->addStation(QUuid::createUuid());
    if (!station)
        return nullptr;
    station->setName(name);
    return cables()->saveStation(station) ? station : nullptr;
}

// A cable type of the catalogue's cable segment type, with or without an insulation.
SegmentDescription* cableType(bool insulated)
{
    SegmentDescription* type = cables()->addSegmentDescription();
    if (!type)
        return nullptr;
    type->setName(insulated ? QStringLiteral("Fixture XLPE") : QStringLiteral("Fixture bare"));
    type->setSegmentType(cables()->segmentType(Db::SegmentTypeEntity::CableTypeId));
    // A bare type is expressed by a null isolation, not by a catalogue entry of its own.
    type->setSegmentIsolation(insulated ? cables()->defaultSegmentIsolation() : nullptr);
    // The same figure as the default velocity in MeasurementSpec, so a default cable and a default
    // measurement agree on propagation speed.
    type->setVelocity(1.6e8);
    return cables()->saveSegmentDescription(type) ? type : nullptr;
}

ChannelData floatDelivery(const ChunkSpec& chunk)
{
    ChannelData data;
    data.time = chunk.begin;
    // The samples travel as their in-memory float bytes, so 1000 samples become 4000 bytes.
    // QByteArray copies them here, which lets the chunk go away after the call.
    data.data =
        makeSharedByteArray(QByteArray(reinterpret_cast<const char*>(chunk.samples.constData()),
                                       int(chunk.samples.size() * int(sizeof(float)))));
    return data;
}

// Fields not passed in keep the defaults of ChannelInfo; recordRawPhase() sets the unit afterwards
// for that reason.
ChannelInfo channelInfo(int id, int type, int semantic, int phase, double rate, const QString& name)
{
    ChannelInfo info;
    info.id = id;
    info.name = name;
    info.type = type;
    info.semantic = semantic;
    info.phaseId = phase;
    info.sampleRate = rate;
    return info;
}

} // namespace

// Sets the cable's own data first, then adds the first section of each phase, then the jointed
// sections, and saves last so that the stored cable holds all of them.
Cable* buildCable(const CableSpec& spec)
{
    Cable* cable = cables()->addCable(QUuid::createUuid());
    if (!cable)
        return nullptr;
    cable->setCableNumber(spec.number);
    cable->setLocation(spec.location);
    cable->setOperationVoltage(spec.operationVoltage);
    if (spec.withStationA)
        cable->setStationA(newStation(spec.stationAName));
    if (spec.withStationB)
        cable->setStationB(newStation(spec.stationBName));
    if (spec.withTerminations) {
        // The first terminator of the catalogue steps in when there is no default. With an empty
        // catalogue the cable is still built, just without terminations.
        const Terminator* termination = cables()->defaultTerminator();
        if (!termination && !cables()->terminators().isEmpty())
            termination = cables()->terminators().first();
        if (termination) {
            cable->setTerminationA(termination->id());
            cable->setTerminationB(termination->id());
        }
    }
    SegmentDescription* type = cableType(spec.insulated);
    // Looked up even when no phase asks for a joint, so a catalogue without a default joint
    // description makes the build return null for every spec.
    SegmentDescription* joint = cables()->defaultJointDescription();
    if (!type || !joint)
        return nullptr;
    // The position in the list is the phase: lengths {250, 0, 250} give sections on phases 0 and 2
    // and leave phase 1 empty.
    for (int phase = 0; phase < spec.sectionLengths.size(); ++phase) {
        if (spec.sectionLengths.at(phase) <= 0.0)
            continue;
        CableBuilder::SegmentData section;
        section.phase = phase;
        section.cableDescriptionId = type->id();
        section.length = spec.sectionLengths.at(phase);
        section.installationDate = QDate(2019, 4, 1);
        if (!CableBuilder::addSegment(cable, section))
            return nullptr;
    }
    // Follows the loop above because the joint connects to a first section already in place. With
    // the default lengths, a phase named here ends up 250 + 310 = 560 m long. The value 1000 is
    // passed on unchanged.
    for (int phase : spec.jointPhases) {
        CableBuilder::SegmentData jointed;
        jointed.phase = phase;
        jointed.cableDescriptionId = type->id();
        jointed.jointDescriptionId = joint->id();
        jointed.length = spec.jointedLength;
        // A later date than the first sections carry, so the two can be told apart by it.
        jointed.installationDate = QDate(2022, 9, 1);
        if (!CableBuilder::addSegment(cable, jointed))
            return nullptr;
    }
    return cables()->saveCable(cable) ? cable : nullptr;
}

// Loads the plugin, lets the device manager create a device of it, then picks the object behind
// that device from the plugin's live devices. The result can be partly filled: without a usable
// plugin it stays empty, and otherwise the uuid is set while managed or control may still be null.
FakeDevice addFakeDevice(const QString& pluginName, const QString& name,
                         const QString& serialNumber)
{
    FakeDevice fake;
    const QDir folder(GlobalConfiguration::devicePluginPath());
    QString file;
    for (const QString& candidate :
         folder.entryList({QStringLiteral("*") + pluginName + QStringLiteral(".*")}, QDir::Files)) {
        // isLibrary() goes by the file name's suffix, so other files that match the pattern, such
        // as fakepd.pdb, are passed over. If several libraries match, the last one listed is
        // taken.
        if (QLibrary::isLibrary(candidate))
            file = folder.absoluteFilePath(candidate);
    }
    // Loaders opened on the same file share one root object, so the live devices asked for below
    // include those the core made from this file. The plugin stays loaded when this loader goes
    // out of scope.
    QPluginLoader loader(file);
    auto* plugin = qobject_cast<DevicePluginInterface*>(loader.instance());
    auto* devices = qobject_cast<FakePluginControl*>(loader.instance());
    if (!plugin || !devices)
        return fake;
    DeviceManager* manager = CoreContext::instance()->deviceManager();
    fake.uuid = ManagedDeviceUuid(QUuid::createUuid());
    // Stored under the uuid before the device with that uuid is created, because the search below
    // recognises the device object by this serial number.
    manager->saveDeviceSettings(fake.uuid, {{QStringLiteral("SerialNumber"), serialNumber}});
    manager->createManagedDevice(plugin->uuid(), fake.uuid, name);
    manager->refreshManagedDeviceSettings();
    fake.managed = manager->managedDevice(fake.uuid);
    // The serial number is the only link between the managed device and its object here. Two
    // devices with the same number would make the last one in the list win, so give each its own.
    for (QObject* object : devices->liveDevices()) {
        auto* device = qobject_cast<AbstractDevice*>(object);
        if (device && device->serialNumber() == serialNumber)
            fake.control = qobject_cast<FakeDeviceControl*>(object);
    }
    return fake;
}

// Does nothing without a control, so a device that addFakeDevice() could not set up leaves the
// mode unchanged instead of crashing the test.
void setHvOperationMode(const FakeDevice& hvSource, int mode)
{
    if (hvSource.control)
        hvSource.control->changeParameter(FakePlugins::hvOperatingModeParameter, mode);
}

Task* buildTask(const TaskSpec& spec)
{
    Task* task = CoreContext::instance()->taskManager()->createTask();
    if (!task)
        return nullptr;
    // A null cable id means a task without a cable and is no failure; a cable that the task
    // refuses is one.
    if (!spec.cableId.isNull() && !task->setCable(spec.cableId))
        return nullptr;
    task->setDeviceUuidList(spec.devices);
    if (spec.current) {
        TaskController* controller = CoreContext::instance()->taskController();
        controller->setCurrentMeasurementTask(task->taskEntity().id());
        // Comparing with the controller's current task is how a refused switch is noticed, since
        // the setter is called by id and its outcome is not reported here.
        if (controller->currentTask() != task)
            return nullptr;
    }
    return task;
}

// For example, pdEvent(0.5, 120.0, 5e-12) is a 5 pC event at 120 m, half a second in, with class
// flag 0x01.
PdLocEvent pdEvent(double time, double position, double charge, int classFlags)
{
    PdLocEvent event;
    event.setTime(time);
    event.setPosition(position);
    event.setAmplitude(charge);
    event.setClassFlags(classFlags);
    return event;
}

// Works in a fixed order: parameters, channels, samples, events on the worker, then the save. The
// measurement pointer is set early and stays set when a later step fails, so only the saved flag
// tells whether everything went through.
BuiltMeasurement buildMeasurement(Task* task, const MeasurementSpec& spec, int timeoutMs)
{
    BuiltMeasurement built;
    if (!task)
        return built;
    Measurement* measurement = task->addNewMeasurement();
    if (!measurement)
        return built;
    built.measurement = measurement;
    measurement->setSemantic(spec.semantic);
    ParameterHelper::addOperationMode(measurement, spec.operationMode);
    ParameterHelper::addCableLength(measurement, spec.phase, spec.cableLength);
    ParameterHelper::addCableVelocity(measurement, spec.phase, spec.velocity);
    // Further parameters are numbered by their place in the list: the first gets id 900, the
    // second 901. Their names come from the semantic instead.
    int parameterId = 900;
    for (const auto& parameter : spec.parameters) {
        ParameterInfo info;
        info.id = parameterId++;
        info.semantic = parameter.first;
        info.name = QStringLiteral("Fixture %1").arg(parameter.first);
        ParameterHelper::addOrSetParameter(measurement, info, spec.device, parameter.second);
    }

    using namespace ChannelSemantic;
    // A refused channel gives a default key, which is why the calibration steps below check
    // isValid() before they attach a factor.
    const auto add = [&](const ChannelInfo& info) {
        AbstractChannel* channel = measurement->addChannel(info, spec.device);
        return channel ? channel->key() : ChannelKey();
    };
    built.charge =
        add(channelInfo(1, 2, Charge, spec.phase, spec.chargeRate, QStringLiteral("Charge")));
    built.voltage =
        add(channelInfo(2, 2, Voltage, spec.phase, spec.voltageRate, QStringLiteral("Voltage")));
    built.events = add(channelInfo(3, 3, PdEvents, spec.phase, 1.0, QStringLiteral("PD events")));
    // The raw channel receives no samples, only the factor tied to its key. Exactly 0.0 leaves the
    // channel out altogether.
    if (spec.pdCalibrationFactor != 0.0) {
        const ChannelKey pdRaw =
            add(channelInfo(4, 2, PdRaw, spec.phase, 1.25e8, QStringLiteral("PD raw")));
        if (pdRaw.isValid())
            ParameterHelper::addCalibrationFactor(measurement, pdRaw, spec.pdCalibrationFactor);
    }
    if (spec.chargeCalibrationFactor != 0.0) {
        const ChannelKey chargeRaw = add(channelInfo(5, 2, ChargeRaw, spec.phase, spec.chargeRate,
                                                     QStringLiteral("Charge raw")));
        if (chargeRaw.isValid())
            ParameterHelper::addCalibrationFactor(measurement, chargeRaw,
                                                  spec.chargeCalibrationFactor);
    }
    for (const ChunkSpec& chunk : spec.charge)
        measurement->appendChannelData(built.charge, floatDelivery(chunk));
    for (const ChunkSpec& chunk : spec.voltage)
        measurement->appendChannelData(built.voltage, floatDelivery(chunk));
    if (!spec.events.isEmpty()) {
        // Events reach their channel on the worker, where the locator kernel adds them, and are
        // written to the channel's file there.
        const QSharedPointer<Data> data = measurement->data();
        const ChannelKey key = built.events;
        const QList<PdLocEvent> events = spec.events;
        // The job holds the shared data, the key and the events by value, so it does not rely on
        // this function's locals while it waits in the queue.
        CoreContext::instance()->addJob(new FunctionJob([data, key, events](FunctionJob*) {
            auto* channel = dynamic_cast<PdEventChannel*>(data->findChannel(key));
            if (!channel)
                return false;
            // addEvents() returns the span the new events cover, and just that span is written. An
            // invalid span makes the job report failure.
            const Timespan added = channel->addEvents(events);
            return added.isValid() && channel->write(added);
        }));
    }
    // The save must not overtake the event job, otherwise the events might not yet be in the
    // channel's file.
    if (!waitForWorker())
        return built;

    // Created before save(), so a signal sent while save() is still running is caught too.
    QSignalSpy saved(measurement, &Measurement::saved);
    if (!measurement->save())
        return built;
    // wait() returns only on a new signal, so one that has already arrived is checked first.
    // timeoutMs bounds this wait alone; waitForWorker() keeps its own limit.
    built.saved = !saved.isEmpty() || saved.wait(timeoutMs);
    built.saved = built.saved && waitForWorker();
    return built;
}

// Loads all measurements of the task in one job and copies out the one whose path matches. The
// copies are plain values, so they remain usable after the job and its channels are gone.
StoredMeasurement readBack(Task* task, const QString& measurementPath, int timeoutMs)
{
    StoredMeasurement stored;
    if (!task)
        return stored;
    auto* job = new Jobs::MeasurementFetchAll(GlobalConfiguration::instance()->dataPath(),
                                              task->taskEntity());
    // Read on the worker, where the loaded channels live.
    QObject::connect(
        job, &Jobs::MeasurementFetchAll::finished, job,
        [&stored, measurementPath](const Jobs::MeasurementFetchAllResult& result) {
            for (const Jobs::MeasurementFetchAllEntry& entry : result.entries) {
                if (entry.entity.path() != measurementPath)
                    continue;
                // Set before the channels are read: a channel whose readAll() fails is skipped,
                // yet the measurement still counts as found.
                stored.found = true;
                stored.incomplete = entry.incomplete;
                stored.semantic = entry.entity.semantic();
                for (const auto& shared : entry.data->channels()) {
                    AbstractChannel* channel = shared.data();
                    if (!channel->readAll())
                        continue;
                    const int semantic = channel->semantic();
                    if (auto* events = dynamic_cast<PdEventChannel*>(channel)) {
                        for (const auto& event : events->events())
                            stored.events.append(*event.first);
                        continue;
                    }
                    // The span is far wider than any time a test uses, so it takes in every chunk.
                    for (const Chunk* chunk : channel->chunksIn(Timespan(-1e12, 1e12))) {
                        if (!chunk)
                            continue;
                        // Grouped by semantic, so channels that share one are joined. Two chunks
                        // of 3 and 2 samples give 2 begins and 5 samples in a row.
                        stored.chunkBegins[semantic].append(chunk->timespan().begin());
                        // A chunk that does not hold floats gives null here; its begin is kept,
                        // but the loop adds no samples.
                        const auto* floats = dynamic_cast<const FloatChunk*>(chunk);
                        for (int i = 0; floats && i < floats->count(); ++i)
                            stored.samples[semantic].append(*floats->element(i));
                    }
                }
            }
        },
        Qt::DirectConnection);
    CoreContext::instance()->addJob(job);
    // Without a finished queue the result may be incomplete, so it is reported as not found.
    if (!waitForWorker())
        stored.found = false;
    Q_UNUSED(timeoutMs)
    return stored;
}

Measurement* recordRawPhase(Task* task, const ManagedDeviceUuid& device, int phase,
                            const QList<RecordedPulse>& pulses, int semantic)
{
    Measurement* measurement = task ? task->addNewMeasurement() : nullptr;
    if (!measurement)
        return nullptr;
    measurement->setSemantic(semantic);
    // A continuous sine test voltage, as the HV source reports its operation mode.
    ParameterHelper::addOperationMode(measurement, OperationModeSinusAc);
    // Id and name stay the same whichever phase is recorded; the phase id alone tells recordings
    // apart.
    ChannelInfo charge = channelInfo(1018, 2, ChannelSemantic::ChargeRaw, phase,
                                     RecordedChargeRate, QStringLiteral("Charge phase 0"));
    charge.unit = QStringLiteral("C");
    ChannelInfo voltage = channelInfo(1021, 2, ChannelSemantic::VoltageRaw, phase,
                                      RecordedVoltageRate, QStringLiteral("Test voltage"));
    voltage.unit = QStringLiteral("V");
    AbstractChannel* chargeChannel = measurement->addChannel(charge, device);
    AbstractChannel* voltageChannel = measurement->addChannel(voltage, device);
    if (!chargeChannel || !voltageChannel)
        return nullptr;
    const ChannelKey chargeKey = chargeChannel->key();
    const ChannelKey voltageKey = voltageChannel->key();
    // Comes after both channels are added and before the first data is delivered.
    measurement->prepare({});
    for (int i = 0; i < RecordedChunks; ++i) {
        // The chunks begin at 0, 0.1 and 0.2 s, so a recording lasts 0.3 s, with 10000 voltage and
        // 20000 charge samples in each chunk.
        const double begin = i * RecordedChunkSeconds;
        ChunkSpec volts{begin, QVector<float>(int(RecordedChunkSeconds * RecordedVoltageRate))};
        // The sine is computed from absolute time, so it runs on smoothly across chunks. In the
        // first chunk, sample 500 lies at 5 ms, a quarter period of 50 Hz, and holds the 10000 V
        // peak.
        for (int n = 0; n < volts.samples.size(); ++n)
            volts.samples[n] = float(10000.0 * std::sin(2.0 * M_PI * RecordedFrequency *
                                                         (begin + n / RecordedVoltageRate)));
        ChunkSpec charges{begin,
                          QVector<float>(int(RecordedChunkSeconds * RecordedChargeRate), 0.0f)};
        for (const RecordedPulse& pulse : pulses) {
            // Each pulse is tried against each chunk and lands where its index fits. A pulse at
            // 0.15 s gives 30000 in the first chunk (outside), 10000 in the second (stored) and
            // -10000 in the third. Pulses beyond the recording drop out, and of two on the same
            // sample the later in the list stays.
            const int n = int(std::lround((pulse.time - begin) * RecordedChargeRate));
            if (n >= 0 && n < charges.samples.size())
                charges.samples[n] = pulse.charge;
        }
        measurement->appendChannelData(voltageKey, floatDelivery(volts));
        measurement->appendChannelData(chargeKey, floatDelivery(charges));
    }
    return measurement;
}

} // namespace GuiTest
