/*
 * Works out what has to be recomputed when a channel span or a parameter changes, and returns the
 * resulting changes. For a channel, the semantic number selects a step, which looks up the related
 * channels in the container store, reads most settings from the controller store, fills a
 * processor created for this one call and starts it. For a parameter, its semantic selects the
 * derived quantities to update. Test processors can replace either path; they are the state kept
 * between calls here and are guarded by the mutex. Two further entry points prepare the locator
 * parameters and copy container parameters to the controller.
 */
#include "processing/processors/processingservice.h"

#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/channels/pdeventchannel.h"
#include "data/channels/prpdchannel.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "data/parameters/parametersemantic.h"
#include "data/parameters/pdlocatorparams.h"
#include "processing/processors/chargeprocessors.h"
#include "processing/processors/parameterprocessing.h"
#include "processing/processors/pdprocessors.h"
#include "processing/processors/processingcontext.h"
#include "processing/processors/voltageprocessors.h"

#include <QDebug>

namespace {

// These are channel semantics, numbered as in the switch of processChannel(): 3 leads to
// processVoltageRaw() and 10002 to processPd(). 10008 has no case there, so a change of such a
// channel yields an empty set.
constexpr int VoltageRawSemantic = 3;
constexpr int PdSemantic = 10002;
constexpr int PrPdSemantic = 10008;

// A parameter that cannot be read counts as the neutral value.
double orDefault(double value, bool ok, double fallback)
{
    return ok ? value : fallback;
}

// Accepts a null channel, so callers can pass the result of a lookup unchecked. A missing channel
// and an unreadable factor both give 1.0, which leaves a product unchanged.
double calibrationFactorOf(const Data& controllerData, const AbstractChannel* channel)
{
    if (!channel)
        return 1.0;
    bool ok = false;
    const double factor = ParameterHelper::calibrationFactor(controllerData, channel->key(), &ok);
    return orDefault(factor, ok, 1.0);
}

// Mostly used to seed a stored maximum. With 0.0 for a missing channel or value, the first
// magnitude above zero becomes the new maximum.
double amplitudeOf(const Data& data, const AbstractChannel* channel)
{
    if (!channel)
        return 0.0;
    bool ok = false;
    const double amplitude = ParameterHelper::amplitude(data, channel->key(), &ok);
    return orDefault(amplitude, ok, 0.0);
}

// -1 stands for an unknown mode and equals the initial value of the operation mode in the phase
// and sensitivity processors.
int operationModeOf(const Data& data)
{
    bool ok = false;
    const int mode = ParameterHelper::operationMode(data, &ok);
    return ok ? mode : -1;
}

// The level comes from the container store in each of the callers, unlike the operation mode,
// which they read from the controller store.
double detectLevelOf(const Data& data)
{
    bool ok = false;
    const double level = ParameterHelper::detectLevel(data, &ok);
    return orDefault(level, ok, 0.0);
}

// Keeps the PD settings the same for raw deliveries, events and recomputed Pd spans. pdRaw may be
// null, which gives the factor 1.0; the two filter limits are passed on as the helper returns
// them, with no fallback here.
void configurePdProcessor(Processors::PdChannelProcessor& processor, const Data& controllerData,
                          const AbstractChannel* pdRaw)
{
    processor.setCalibrationFactor(calibrationFactorOf(controllerData, pdRaw));
    processor.setLowFrequency(ParameterHelper::pdFilterLowFrequency(controllerData));
    processor.setHighFrequency(ParameterHelper::pdFilterHighFrequency(controllerData));
}

} // namespace

// The timespan is handed unchanged to the chosen step, which interprets it: for PD events it is a
// range of event indices. An empty result means that nothing was processed or nothing changed.
ChannelChangeSet ProcessingService::processChannel(const QSharedPointer<Data>& controllerData,
                                                   const Timespan& timespan,
                                                   AbstractChannel& channel,
                                                   const QSharedPointer<Data>& containerData,
                                                   int containerSemantic)
{
    // The entry is copied under the lock and called after the lock is released. Long processing
    // therefore does not block setTestProcessor(), and replacing the entry does not disturb a call
    // already under way.
    Processor processor;
    {
        QMutexLocker locker(&m_mutex);
        processor = m_testProcessors.value(channel.semantic());
    }
    // Comes before the null check below, so a test processor may be called with null stores and
    // has to cope with them.
    if (processor)
        return processor(controllerData, timespan, channel, containerData, containerSemantic);
    // The steps dereference both stores without checking, so this test has to stay ahead of the
    // switch.
    if (!controllerData || !containerData)
        return ChannelChangeSet();

    // The context holds plain pointers. The caller's shared pointers keep the stores alive during
    // the call, so the context must not be kept beyond it.
    ProcessingContext context;
    context.controllerData = controllerData.data();
    context.data = containerData.data();
    context.channel = &channel;
    context.timespan = timespan;
    context.containerSemantic = containerSemantic;
    switch (channel.semantic()) {
    case 1:
        return processPdRaw(context);
    case 2:
        return processChargeRaw(context);
    case 3:
        return processVoltageRaw(context);
    case 5:
        return processChargeOverflow(context);
    case 10000:
        return processCharge(context);
    case 10001:
        return processPdEvents(context);
    case 10002:
        return processPd(context);
    case 10004:
        return processVoltage(context);
    case 10011:
        return processSensitivity(context);
    // Nothing is computed for these semantics; their span is only passed on as changed.
    case 10009:
    case 10010:
    case 10012:
    case 10013:
    case 10014:
    case 10015:
        return reportChannel(context);
    default:
        return ChannelChangeSet();
    }
}

// The changed channel is the source here, and the Pd, event and voltage amplitude channels are
// looked up by its key and phase. A lookup that finds nothing is not checked here; the processor
// receives the result as it is.
ChannelChangeSet ProcessingService::processPdRaw(ProcessingContext& context)
{
    const Data& data = *context.data;
    const Data& controller = *context.controllerData;
    AbstractChannel& channel = *context.channel;
    const ChannelKey& key = channel.key();
    const int phase = channel.channelInfo().phaseId;
    Processors::PdRawChannelProcessor processor;
    // The cast gives null for a channel of another type, and the processor then has no raw
    // channel.
    processor.setPdRawChannel(dynamic_cast<FloatChannel*>(&channel));
    processor.setPdChannel(data.pdChannel(key, phase));
    processor.setPdEventChannel(data.pdEventChannel(key, phase));
    processor.setVoltageAmplitudeChannel(data.voltageAmplitudeChannel(key, phase));
    configurePdProcessor(processor.pdProcessor(), controller, &channel);
    processor.setContainerSemantic(context.containerSemantic);
    processor.setControllerData(&controller);
    processor.setData(&data);
    // The maximum is filed under the key of the Pd channel, not of the raw channel.
    // processChargeRaw() differs: it reads the amplitude under the raw channel's own key.
    processor.setStoredMaximum(amplitudeOf(data, data.pdChannel(key, phase)));
    processor.setSensitivityCheckLocation(ParameterHelper::sensitivityCheckLocation(controller));
    context.changes.merge(processor.run(context.timespan));
    return context.changes;
}

// Mixes both stores: calibration factor and operation mode come from the controller, while detect
// level, stored maximum and voltage frequency come from the container.
ChannelChangeSet ProcessingService::processChargeRaw(ProcessingContext& context)
{
    const Data& data = *context.data;
    const Data& controller = *context.controllerData;
    AbstractChannel& channel = *context.channel;
    const ChannelKey& key = channel.key();
    const int phase = channel.channelInfo().phaseId;
    Processors::ChargeRawChannelProcessor processor;
    processor.setChargeRawChannel(&channel);
    processor.setChargeChannel(data.chargeChannel(key, phase));
    processor.setChargeVwdChannel(data.chargeVwdChannel(key, phase));
    processor.setData(&data);
    processor.setPrPdChannel(data.prPdChannel(key, phase));
    processor.setCalibrationFactor(calibrationFactorOf(controller, &channel));
    processor.setStoredMaximum(amplitudeOf(data, &channel));
    processor.setDetectLevel(detectLevelOf(data));
    processor.setOperationMode(operationModeOf(controller));
    processor.setIsCalibration(context.isCalibration());
    // Looked up for the device as a whole and not for the phase of this channel; 0.0 means that no
    // frequency is known.
    processor.setVoltageFrequency(voltageFrequency(data, key.deviceUuid));
    context.changes.merge(processor.run(context.timespan));
    return context.changes;
}

// Needs the most channels of all steps, because a voltage delivery is also handed the PD event,
// charge, phase and PRPD channels of the same key and phase. It therefore carries two calibration
// factors, one for voltage and one for charge.
ChannelChangeSet ProcessingService::processVoltageRaw(ProcessingContext& context)
{
    const Data& data = *context.data;
    const Data& controller = *context.controllerData;
    AbstractChannel& channel = *context.channel;
    const ChannelKey& key = channel.key();
    const int phase = channel.channelInfo().phaseId;
    Processors::VoltageRawChannelProcessor processor;
    processor.setData(&data);
    processor.setVoltageAmplitudeChannel(data.voltageAmplitudeChannel(key, phase));
    processor.setVoltageRawChannel(&channel);
    processor.setVoltageChannel(data.voltageChannel(key, phase));
    processor.setOperationMode(operationModeOf(controller));
    processor.setVoltageCalibrationFactor(calibrationFactorOf(controller, &channel));
    processor.setStoredVoltageAmplitude(
        amplitudeOf(data, data.voltageAmplitudeChannel(key, phase)));
    processor.setPdEventChannel(data.pdEventChannel(key, phase));
    // Passes the raw semantic number, whereas processChargeRaw() passes the finished calibration
    // flag.
    processor.setContainerSemantic(context.containerSemantic);
    // Taken from the raw charge channel, not from the voltage channel being processed. Without a
    // raw charge channel the factor is 1.0.
    processor.setChargeCalibrationFactor(
        calibrationFactorOf(controller, data.chargeRawChannel(key, phase)));
    processor.setDetectLevel(detectLevelOf(data));
    processor.setChargeChannel(data.chargeChannel(key, phase));
    processor.setChargeRawChannel(data.chargeRawChannel(key, phase));
    processor.setPhaseChannel(data.phaseChannel(key, phase));
    processor.setPrPdChannel(data.prPdChannel(key, phase));
    processor.setVoltageVwdChannel(data.voltageVwdChannel(key, phase));
    context.changes.merge(processor.run(context.timespan));
    return context.changes;
}

// Uses the container store alone; no controller setting or calibration factor enters this step.
ChannelChangeSet ProcessingService::processChargeOverflow(ProcessingContext& context)
{
    Processors::ChargeOverflowChannelProcessor processor;
    processor.setOverflowChannel(context.channel);
    processor.setData(context.data);
    context.changes.merge(processor.run(context.timespan));
    return context.changes;
}

// The changed channel is the target here, and its raw channel is the source. The span is therefore
// computed again with replace(), while the raw steps start from a new delivery with run().
ChannelChangeSet ProcessingService::processCharge(ProcessingContext& context)
{
    const Data& data = *context.data;
    AbstractChannel& channel = *context.channel;
    FloatChannel* raw = data.chargeRawChannel(channel.key(), channel.channelInfo().phaseId);
    Processors::ChargeChannelProcessor processor(false, false);
    processor.setSource(raw);
    processor.setTarget(&channel);
    // Read under the raw channel's key, as in processChargeRaw(), so that a recomputed span is
    // scaled like the delivered one.
    processor.setCalibrationFactor(calibrationFactorOf(*context.controllerData, raw));
    processor.setDetectLevel(detectLevelOf(data));
    context.changes.merge(processor.replace(context.timespan));
    return context.changes;
}

// Starts the processor with process() and a range of event indices, not with a time span as in the
// other steps.
ChannelChangeSet ProcessingService::processPdEvents(ProcessingContext& context)
{
    const Data& data = *context.data;
    const Data& controller = *context.controllerData;
    AbstractChannel& channel = *context.channel;
    const ChannelKey& key = channel.key();
    const int phase = channel.channelInfo().phaseId;
    // May be null; the calibration factor then falls back to 1.0 and the locator parameters are
    // not read.
    FloatChannel* pdRaw = data.pdRawChannel(key, phase);
    Processors::PdEventChannelProcessor processor;
    configurePdProcessor(processor.pdProcessor(), controller, pdRaw);
    processor.setCableLength(ParameterHelper::cableLength(controller, phase));
    processor.setCableVelocity(ParameterHelper::cableVelocity(controller, phase));
    processor.setContainerSemantic(context.containerSemantic);
    processor.setData(&data);
    processor.setPdEventChannel(dynamic_cast<PdEventChannel*>(&channel));
    processor.setPdChannel(data.pdChannel(key, phase));
    processor.setPdRawChannel(pdRaw);
    processor.setVoltageAmplitudeChannel(data.voltageAmplitudeChannel(key, phase));
    // The null test is needed because the parameters are found through the key of the raw channel.
    if (context.isCalibration() && pdRaw)
        processor.setParams(ParameterHelper::pdLocatorParams(controller, pdRaw->key()));
    context.changes.merge(processor.process(context.timespan));
    return context.changes;
}

// Recomputes a Pd span from PdRaw with the same settings as a raw delivery. The largest magnitude
// found by the processor is not read back here.
ChannelChangeSet ProcessingService::processPd(ProcessingContext& context)
{
    AbstractChannel& channel = *context.channel;
    FloatChannel* pdRaw = context.data->pdRawChannel(channel.key(), channel.channelInfo().phaseId);
    Processors::PdChannelProcessor processor;
    processor.setTarget(&channel);
    processor.setSource(pdRaw);
    configurePdProcessor(processor, *context.controllerData, pdRaw);
    context.changes.merge(processor.replace(context.timespan));
    return context.changes;
}

// Recomputes a voltage span from the raw voltage. Operation mode and factor come from the
// controller, as in processVoltageRaw().
ChannelChangeSet ProcessingService::processVoltage(ProcessingContext& context)
{
    AbstractChannel& channel = *context.channel;
    FloatChannel* raw =
        context.data->voltageRawChannel(channel.key(), channel.channelInfo().phaseId);
    Processors::VoltageChannelProcessor processor;
    processor.setSource(raw);
    processor.setTarget(&channel);
    processor.setOperationMode(operationModeOf(*context.controllerData));
    processor.setCalibrationFactor(calibrationFactorOf(*context.controllerData, raw));
    context.changes.merge(processor.replace(context.timespan));
    return context.changes;
}

// Filters the Pd signal into the changed channel. All settings come from the controller store and
// the channels from the container store; without a Pd channel in the container the step ends with
// no changes.
ChannelChangeSet ProcessingService::processSensitivity(ProcessingContext& context)
{
    const Data& data = *context.data;
    const Data& controller = *context.controllerData;
    // The channels live in the container's store; the controller's store mirrors parameters only.
    if (data.findChannels(3, PdSemantic, -1).isEmpty())
        return ChannelChangeSet();
    AbstractChannel& channel = *context.channel;
    const ChannelKey& key = channel.key();
    const int phase = channel.channelInfo().phaseId;
    // Not the signal source, but the key to the event channel and the locator parameters.
    FloatChannel* pdRaw = data.pdRawChannel(key, phase);
    Processors::SensitivityChannelProcessor processor;
    // The source is Pd, not PdRaw, so the filters work on samples that are already calibrated and
    // band-pass filtered.
    processor.setSource(data.pdChannel(key, phase));
    processor.setTarget(&channel);
    // A null event channel makes SensitivityChannelProcessor::isValid() false, so without a PdRaw
    // channel the processor is not valid.
    processor.setPdEventChannel(pdRaw ? data.pdEventChannel(pdRaw->key(), phase) : nullptr);
    if (pdRaw)
        processor.setParams(ParameterHelper::pdLocatorParams(controller, pdRaw->key()));
    processor.setOperationMode(operationModeOf(controller));
    // Read on each call, so a changed setting takes effect with the next processed span.
    processor.setReprocessPdEvents(ParameterHelper::reprocessPdEvents(controller));
    processor.setSensitivityCheckLocation(ParameterHelper::sensitivityCheckLocation(controller));
    processor.setBandPass0(ParameterHelper::bandPass0Enabled(controller),
                           ParameterHelper::bandPass0LowFrequency(controller),
                           ParameterHelper::bandPass0HighFrequency(controller));
    processor.setFft(
        ParameterHelper::fftEnabled(controller), ParameterHelper::fftParameterA(controller),
        ParameterHelper::fftParameterB(controller), ParameterHelper::fftParameterC(controller));
    processor.setBandPass1(ParameterHelper::bandPass1Enabled(controller),
                           ParameterHelper::bandPass1LowFrequency(controller),
                           ParameterHelper::bandPass1HighFrequency(controller));
    context.changes.merge(processor.replace(context.timespan));
    return context.changes;
}

// Touches no samples: the given span is recorded under the channel's key, and callers see it in
// the same form as a computed change.
ChannelChangeSet ProcessingService::reportChannel(ProcessingContext& context)
{
    context.changes.add(ChannelChange(context.channel->key(), 0, context.timespan));
    return context.changes;
}

// Returns 0.0 both when the device has no raw voltage channel and when the frequency cannot be
// read, so callers cannot tell these cases apart.
double ProcessingService::voltageFrequency(const Data& data, const QUuid& device)
{
    QList<AbstractChannel*> all;
    data.findChannel(device, VoltageRawSemantic, -1, -1, &all);
    if (all.isEmpty())
        return 0.0;
    bool ok = false;
    // Takes the last channel found, whereas floatChannel() and prPdChannel() take the first. With
    // several raw voltage channels the result depends on the order of the search.
    const double frequency = ParameterHelper::frequency(data, all.last()->key(), &ok);
    return orDefault(frequency, ok, 0.0);
}

// An empty processor removes the entry, after which processChannel() uses the built-in step for
// that semantic again.
void ProcessingService::setTestProcessor(int channelSemantic, const Processor& processor)
{
    QMutexLocker locker(&m_mutex);
    if (processor)
        m_testProcessors.insert(channelSemantic, processor);
    else
        m_testProcessors.remove(channelSemantic);
}

// One processor serves all parameter semantics; setting an empty one brings back the built-in
// handling in processParameter().
void ProcessingService::setTestParameterProcessor(const ParameterProcessor& processor)
{
    QMutexLocker locker(&m_mutex);
    m_testParameterProcessor = processor;
}

// The changes are collected through the reference passed to the helper. The store is const, but
// that does not protect parameter values: resetController() also writes through a const store.
ChannelChangeSet ProcessingService::setupData(const Data& containerData, bool polarityCheck)
{
    ChannelChangeSet changes;
    ParameterProcessing::setupPdLocatorParams(containerData, changes, polarityCheck);
    return changes;
}

ChannelChangeSet ProcessingService::resetController(const Data& containerData,
                                                    const Data& controllerData, bool calibration)
{
    ChannelChangeSet changes;
    for (const Parameter* source : containerData.findParameters(3, -1, -1)) {
        Parameter* target = controllerData.findParameter(source->key());
        // A parameter the controller does not have is skipped and not created. Parameters found
        // only in the controller keep their value, apart from the calibration factors below.
        if (!target)
            continue;
        target->setValue(source->value());
        changes.addParameter(target->key());
    }
    if (calibration) {
        // Calibration measurements are processed uncalibrated; the container keeps its factors.
        const QList<const Parameter*> factors =
            controllerData.findParameters(3, ParameterSemanticCalibrationFactor, -1);
        for (const Parameter* factor : factors) {
            // The list holds const pointers, so the writable parameter is fetched again by its
            // key. That key comes from the same store, which is why the result is used without a
            // null test.
            Parameter* target = controllerData.findParameter(factor->key());
            target->setValue(1.0);
            changes.addParameter(target->key());
        }
    }
    return changes;
}

// The edited parameter itself is not added to the changes here; the set holds what the update
// helpers put in. Whether a helper runs depends on both the semantic and the calibration flag.
ChannelChangeSet ProcessingService::processParameter(const ParameterKey& key, const Data& data,
                                                     bool calibration)
{
    if (!key.isValid()) {
        qWarning() << "[ProcessingService]:"
                   << "Key of changed parameter is not valid!";
        return ChannelChangeSet();
    }
    const Parameter* parameter = data.findParameter(key);
    if (!parameter) {
        qWarning() << "[ProcessingService]:"
                   << "Parameter is 0!";
        return ChannelChangeSet();
    }
    // Copied under the lock and called without it, as in processChannel(). Here the checks come
    // first, so a test processor receives only valid keys of existing parameters.
    ParameterProcessor testProcessor;
    {
        QMutexLocker locker(&m_mutex);
        testProcessor = m_testParameterProcessor;
    }
    if (testProcessor)
        return testProcessor(key, data, calibration);
    ChannelChangeSet changes;
    switch (parameter->parameterInfo().semantic) {
    // The charge calibration factor is updated only during calibration; in other measurements a
    // changed charge value has no effect here.
    case ParameterSemanticNominalCharge:
    case ParameterSemanticActualCharge:
        if (calibration)
            ParameterProcessing::updateChargeCalibrationFactor(*parameter, data, changes);
        break;
    // These values feed the cable data in every kind of measurement, so the calibration flag is
    // not consulted.
    case ParameterSemanticFrequency:
    case ParameterSemanticDeviceQuantity20:
    case ParameterSemanticDeviceQuantity21:
    case ParameterSemanticDeviceQuantity22:
    case ParameterSemanticChannelQuantity23:
        ParameterProcessing::updateCableElectricalData(*parameter, data, changes);
        break;
    // The opposite condition to the charge case: calibration measurements leave the extinction
    // voltage alone.
    case ParameterSemanticPdExtinctionVoltageTime:
        if (!calibration)
            ParameterProcessing::updatePdExtinctionVoltage(*parameter, data, changes);
        break;
    default:
        break;
    }
    return changes;
}

// Looks only at the first channel found. The result is null when there is none and also when that
// first one is not a FloatChannel, so callers have to check it.
FloatChannel* ProcessingService::floatChannel(const Data& data, const QUuid& device, int semantic,
                                              int phaseId)
{
    QList<AbstractChannel*> all;
    data.findChannel(device, semantic, -1, phaseId, &all);
    return all.isEmpty() ? nullptr : dynamic_cast<FloatChannel*>(all.first());
}

// Follows the same rule as floatChannel(), with the semantic fixed to 10008; null covers both a
// missing channel and one of another type.
PrPdChannel* ProcessingService::prPdChannel(const Data& data, const QUuid& device, int phaseId)
{
    QList<AbstractChannel*> all;
    data.findChannel(device, PrPdSemantic, -1, phaseId, &all);
    return all.isEmpty() ? nullptr : dynamic_cast<PrPdChannel*>(all.first());
}
