/*
 * Turns raw PD records into a scaled, filtered PD signal, locates pulse events in it and keeps
 * their amplitudes, positions and test voltages current. PdRawChannelProcessor handles a new
 * record: it appends to the PD channel, updates the running amplitude, then locates events and
 * gives them voltages, both over the span that the append left in lastTimespan().
 * PdEventChannelProcessor starts from existing events instead, reads the raw data around their
 * pulses again and recomputes the events from it. SensitivityChannelProcessor filters its target
 * in up to three stages and can locate events in the result. Channels used by inner processors are
 * handed on in the setters, so outer and inner objects work on the same data.
 */
#include "processing/processors/pdprocessors.h"

#include "data/channels/pdeventchannel.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "processing/kernels/averagekernel.h"
#include "processing/kernels/denoiserkernel.h"
#include "processing/kernels/maxamplitudekernel.h"
#include "processing/kernels/pdfilterkernel.h"
#include "processing/kernels/pdlocatorkernel.h"
#include "processing/kernels/scalekernel.h"
#include "processing/processors/parameterprocessing.h"

#include <QDebug>

#include <cmath>

namespace Processors {

namespace {

// Compared with the container semantic as well as with the operation mode; both use the same
// number for this check.
constexpr int SensitivityCheck = 10;

} // namespace

// A factor of 0 is reported only; no condition makes this check fail.
bool PdChannelProcessor::isValid()
{
    if (m_calibrationFactor == 0.0)
        qWarning() << "[PdChannelProcessor]:"
                   << "Pd Data will be scaled to 0!";
    return true;
}

ChannelChangeSet PdChannelProcessor::processAppended(const Timespan& timespan)
{
    return processReplaced(timespan);
}

// Scales, then filters, then measures, so the maximum belongs to the calibrated and filtered
// signal. The scaling applies to whatever the target holds, so the span must contain unscaled
// samples on entry.
ChannelChangeSet PdChannelProcessor::processReplaced(const Timespan& timespan)
{
    auto* target = dynamic_cast<FloatChannel*>(this->target());
    if (!target)
        return ChannelChangeSet();
    ScaleKernel().scale(*target, timespan, m_calibrationFactor);
    PdFilterKernel().filter(*target, timespan, m_lowFrequency, m_highFrequency);
    m_maxAmplitude = MaxAmplitudeKernel().maxAmplitude(*target, timespan);
    ChannelChangeSet changes;
    changes.add(ChannelChange(target->key(), 0, timespan));
    return changes;
}

PdEventChannelProcessor::~PdEventChannelProcessor() = default;

// Both uses need the same channel: updateEvents() reads the amplitudes from the samples that
// m_pdProcessor has just rewritten.
void PdEventChannelProcessor::setPdChannel(FloatChannel* channel)
{
    m_pdChannel = channel;
    m_pdProcessor.setTarget(channel);
}

void PdEventChannelProcessor::setPdRawChannel(FloatChannel* channel)
{
    m_pdRawChannel = channel;
    m_pdProcessor.setSource(channel);
}

// The span counts event indices, not time. Cable data are calibrated first where the container
// asks for it, because the event positions further down depend on length and velocity.
ChannelChangeSet PdEventChannelProcessor::process(const Timespan& indices)
{
    // All five are needed; the first one missing in this order is named and nothing is changed.
    const char* missing = !m_data                      ? "Data not set!"
                          : !m_pdChannel               ? "Pd Channel not set!"
                          : !m_pdEventChannel          ? "Pd Event Channel not set!"
                          : !m_pdRawChannel            ? "Pd Raw Channel not set!"
                          : !m_voltageAmplitudeChannel ? "Voltage Amplitude Channel not set!"
                                                       : nullptr;
    if (missing) {
        qDebug() << "[PdEventChannelProcessor]:" << missing;
        return ChannelChangeSet();
    }
    ChannelChangeSet changes;
    // Local copies, so a calibration affects this run and the stored parameters but not the
    // configured members. Without a located pair the configured values remain in use.
    double length = m_cableLength;
    double velocity = m_cableVelocity;
    if (m_containerSemantic == 2 || m_containerSemantic == 3) {
        CalibrationLocation input;
        input.phase = m_pdEventChannel->channelInfo().phaseId;
        input.containerSemantic = m_containerSemantic;
        input.cableLength = length;
        input.cableVelocity = velocity;
        const CalibrationLocation result =
            ParameterProcessing::calibrationLocation(*m_pdEventChannel, input);
        if (result.calibrated) {
            ParameterProcessing::writeCalibratedCableData(result, *m_data, changes);
            length = result.cableLength;
            velocity = result.cableVelocity;
            // Starts from the configured parameters, so that everything except length and velocity
            // is written back unchanged.
            PdLocatorParams params = m_params;
            params.cableLength = length;
            params.cableVelocity = velocity;
            bool ok = false;
            changes.merge(
                ParameterHelper::setPdLocatorParams(*m_data, m_pdRawChannel->key(), params, &ok));
            if (!ok)
                qWarning() << "[PdEventChannelProcessor]:"
                           << "Can't set pd locator params" << params;
        }
    }
    for (const PdEventAt& entry : m_pdEventChannel->eventsIn(indices)) {
        Timespan pulses(entry.first->time(), entry.first->secondTime());
        // The second pulse may lie before the first, so the ends are put in order before the span
        // is read.
        pulses.normalize();
        if (!m_pdRawChannel->read(pulses))
            qWarning() << "[PdEventChannelProcessor]:"
                       << "Could not read pdRaw channel!";
        // Has to come after the raw read and before updateEvents(), which takes the amplitudes
        // from the renewed PD samples.
        changes.merge(m_pdProcessor.replace(pulses));
        // Covers all events of the index span on each pass. An event whose samples are not
        // available yet keeps its amplitude until its own pulses have been read.
        changes.merge(updateEvents(indices, length, velocity));
        // Loads the voltages for the look-up in the next step; an event without a value there is
        // skipped and keeps its test voltage.
        m_voltageAmplitudeChannel->read(pulses);
        changes.merge(updateVoltageAmplitudes(indices, true));
    }
    changes.add(ChannelChange(m_pdEventChannel->key(), 0, indices));
    return changes;
}

// Recomputes the geometry of each event from its time difference and takes its amplitudes from the
// PD channel where there are samples.
ChannelChangeSet PdEventChannelProcessor::updateEvents(const Timespan& indices, double cableLength,
                                                       double velocity)
{
    ChannelChangeSet changes;
    if (!m_pdEventChannel)
        return changes;
    for (const PdEventAt& entry : m_pdEventChannel->eventsIn(indices)) {
        PdLocEvent* event = m_pdEventChannel->writableEvent(entry.second);
        if (!event)
            continue;
        // velocity is the full propagation velocity; the pulse travels the distance twice.
        const double fromFarEnd = event->timeDifference() * velocity * 0.5;
        // With a cable of 1000 m, 4 µs and 1.6e8 m/s the distance is 320 m and the position 680 m;
        // an event flagged as from the far end swaps the two. Their sum stays the cable length.
        double distance = fromFarEnd;
        double position = cableLength - fromFarEnd;
        if (event->fromFarEnd())
            std::swap(distance, position);
        event->setDistanceFromFarEnd(distance);
        event->setPosition(position);
        float value = 0.0f;
        // The second amplitude is looked up only if the first was found. A missing sample leaves
        // the stored amplitude alone.
        if (m_pdChannel && m_pdChannel->valueAt(event->time(), value)) {
            event->setAmplitude(value);
            if (m_pdChannel->valueAt(event->secondTime(), value))
                event->setSecondAmplitude(value);
        }
    }
    changes.add(ChannelChange(m_pdEventChannel->key(), 0, indices));
    return changes;
}

// The flag tells how to read the span: process() passes event indices, while updateEventVoltages()
// passes the time of the appended record.
ChannelChangeSet PdEventChannelProcessor::updateVoltageAmplitudes(const Timespan& timespan,
                                                                  bool byIndex)
{
    if (!m_voltageAmplitudeChannel) {
        qDebug() << "[PdEventChannelProcessor]:"
                 << "Voltage Amplitude Channel not set!";
        return ChannelChangeSet();
    }
    if (!m_pdEventChannel) {
        qDebug() << "[PdEventChannelProcessor]:"
                 << "Pd Event Channel not set!";
        return ChannelChangeSet();
    }
    const PdEventAtList events =
        byIndex ? m_pdEventChannel->eventsIn(timespan) : m_pdEventChannel->eventsInTime(timespan);
    // Stays invalid until an event is written, so a run that finds no voltage reports no change.
    Timespan changed;
    for (const PdEventAt& entry : events) {
        if (!entry.second.isValid())
            continue;
        float value = 0.0f;
        if (!m_voltageAmplitudeChannel->valueAt(entry.first->time(), value))
            continue;
        if (PdLocEvent* event = m_pdEventChannel->writableEvent(entry.second)) {
            event->setTestVoltage(value);
            // One span is widened over the written events: after writing indices 2 and 7 it also
            // takes in those between.
            changed.unite(entry.second);
        }
    }
    ChannelChangeSet changes;
    if (changed.isValid())
        changes.add(ChannelChange(m_pdEventChannel->key(), 0, changed));
    return changes;
}

void PdRawChannelProcessor::setContainerSemantic(int semantic)
{
    m_containerSemantic = semantic;
    m_pdEvent.setContainerSemantic(semantic);
}

// The PD and raw channels are not handed to m_pdEvent: the voltage update run on it needs just the
// event and voltage channels.
void PdRawChannelProcessor::setPdChannel(FloatChannel* channel)
{
    m_pdChannel = channel;
    m_pdProcessor.setTarget(channel);
}

void PdRawChannelProcessor::setPdRawChannel(FloatChannel* channel)
{
    m_pdRawChannel = channel;
    m_pdProcessor.setSource(channel);
}

void PdRawChannelProcessor::setPdEventChannel(PdEventChannel* channel)
{
    m_pdEventChannel = channel;
    m_pdEvent.setPdEventChannel(channel);
}

void PdRawChannelProcessor::setVoltageAmplitudeChannel(FloatChannel* channel)
{
    m_voltageAmplitudeChannel = channel;
    m_pdEvent.setVoltageAmplitudeChannel(channel);
}

// The voltage channel is not demanded, since updateEventVoltages() simply returns without it and
// the events are located all the same.
bool PdRawChannelProcessor::isValid()
{
    const char* missing = !m_controllerData   ? "Controller Data not set!"
                          : !m_data           ? "Data not set!"
                          : !m_pdChannel      ? "Pd Channel not set!"
                          : !m_pdRawChannel   ? "Pd Raw Channel not set!"
                          : !m_pdEventChannel ? "Pd Event Channel not set!"
                                              : nullptr;
    if (missing) {
        qDebug() << "[PdRawChannelProcessor]:" << missing;
        return false;
    }
    return true;
}

ChannelChangeSet PdRawChannelProcessor::process(const Timespan& timespan)
{
    ChannelChangeSet changes;
    changes.add(ChannelChange(m_pdRawChannel->key(), 0, timespan));
    // The returned changes are not merged; the PD channel is reported below for a sensitivity
    // check only. The call must come first, because it sets the maximum and the last span used
    // from here on.
    m_pdProcessor.append(timespan);
    // A sensitivity check derives its sensitivity signal (linked to the PD signal) from every
    // record, not only from the records that a view happens to show.
    if (m_containerSemantic == SensitivityCheck && m_pdProcessor.lastTimespan().isValid())
        changes.add(ChannelChange(m_pdChannel->key(), 0, m_pdProcessor.lastTimespan()));
    // A record below the stored maximum does not lower the amplitude: 30 after a stored 50 keeps
    // 50.
    const double running = m_pdProcessor.maxAmplitude() > m_storedMaximum
                               ? m_pdProcessor.maxAmplitude()
                               : m_storedMaximum;
    bool ok = false;
    changes.merge(ParameterHelper::setAmplitude(*m_data, m_pdChannel->key(), running, &ok));
    if (!ok)
        qWarning() << "[PdRawChannelProcessor]:"
                   << "Can't set amplitude for pd channel!";
    if (isCalibration()) {
        const ChannelKey& key = m_pdRawChannel->key();
        const int phase = m_pdRawChannel->channelInfo().phaseId;
        const double nominal =
            ParameterHelper::nominalCharge(*m_controllerData, key.deviceUuid, phase);
        // A nominal charge of 100 and a running maximum of 20 give 5; a maximum of 0 gives 1
        // instead of a division by zero. The nominal charge is read from the controller data, the
        // factor is written to m_data.
        const double factor = running == 0.0 ? 1.0 : std::fabs(nominal / running);
        ok = false;
        changes.merge(ParameterHelper::setCalibrationFactor(*m_data, key, factor, &ok));
        if (!ok)
            qWarning() << "[PdRawChannelProcessor]:"
                       << "Can't set calibration factor for pd raw channel!" << factor;
    }
    // Events have to be located before the voltage step, which looks for events inside the
    // appended span.
    changes.merge(locateEvents());
    changes.merge(updateEventVoltages());
    return changes;
}

// Reads the locator parameters from the controller data and runs the locator over the appended
// span. Outside a calibration only the events change; in a calibration the resulting cable data
// are stored as well.
ChannelChangeSet PdRawChannelProcessor::locateEvents()
{
    const Timespan appended = m_pdProcessor.lastTimespan();
    if (!appended.isValid()) {
        qDebug() << "[PdRawChannelProcessor]:"
                 << "Appended timespan not valid.";
        return ChannelChangeSet();
    }
    const PdLocatorParams in =
        ParameterHelper::pdLocatorParams(*m_controllerData, m_pdRawChannel->key());
    PdLocatorParams out = in;
    ChannelChangeSet changes = locate(appended, in, out);
    if (isCalibration()) {
        // Without a located pulse pair the record shows no reflection: the cable data stay as
        // they are rather than taking a length or velocity from an unrelated peak.
        if (!ParameterProcessing::hasLocatedPair(*m_pdEventChannel)) {
            ParameterProcessing::warnNoReflection();
            // The changes made so far are still returned, because locate() has already cleared and
            // refilled the event channel.
            return changes;
        }
        CalibrationLocation location;
        location.phase = m_pdRawChannel->channelInfo().phaseId;
        location.containerSemantic = m_containerSemantic;
        location.cableLength = out.cableLength;
        location.cableVelocity = out.cableVelocity;
        // The locator has done the calculation here, so the mark is set by hand;
        // writeCalibratedCableData() writes nothing without it.
        location.calibrated = true;
        ParameterProcessing::writeCalibratedCableData(location, *m_data, changes);
        bool ok = false;
        changes.merge(
            ParameterHelper::setPdLocatorParams(*m_data, m_pdRawChannel->key(), out, &ok));
        if (!ok)
            qWarning() << "[PdRawChannelProcessor]:"
                       << "Can't set pd locator params" << out;
    }
    return changes;
}

ChannelChangeSet PdRawChannelProcessor::locate(const Timespan& timespan, const PdLocatorParams& in,
                                               PdLocatorParams& out)
{
    ChannelChangeSet changes;
    if (isCalibration()) {
        // A calibration keeps only the events of its latest delivery.
        const Timespan whole = m_pdEventChannel->timespan();
        // The span is taken before this call, since the emptied channel can no longer tell which
        // events were removed.
        m_pdEventChannel->clear();
        changes.add(ChannelChange(m_pdEventChannel->key(), 1, whole));
    }
    const int mode = ParameterHelper::operationMode(*m_data);
    PdLocatorParams params = in;
    // Set on a copy, so the caller's input stays as read. In other modes the stored value applies.
    if (mode == SensitivityCheck)
        params.measuredAtFarEnd = m_sensitivityCheckLocation;
    out = PdLocatorKernel().locate(*m_pdChannel, timespan, *m_pdEventChannel, isCalibration(),
                                   params, m_containerSemantic, mode);
    // Reports the whole event channel, because the time span of the record does not say which
    // event indices were added.
    changes.add(ChannelChange(m_pdEventChannel->key(), 0, m_pdEventChannel->timespan()));
    return changes;
}

ChannelChangeSet PdRawChannelProcessor::updateEventVoltages()
{
    const Timespan appended = m_pdProcessor.lastTimespan();
    if (!appended.isValid()) {
        qDebug() << "[PdRawChannelProcessor]:"
                 << "Pd timespan is not valid!";
        return ChannelChangeSet();
    }
    if (!m_voltageAmplitudeChannel)
        return ChannelChangeSet();
    // The voltages must be in memory before the look-up; a failed read ends the step and the
    // events keep the test voltage they have.
    if (!m_voltageAmplitudeChannel->read(appended)) {
        qDebug() << "[PdRawChannelProcessor]:"
                 << "Could not read Voltage Amplitude chunk at" << appended;
        return ChannelChangeSet();
    }
    return m_pdEvent.updateVoltageAmplitudes(appended, false);
}

void SensitivityChannelProcessor::setBandPass0(bool enabled, double low, double high)
{
    m_bandPass0Enabled = enabled;
    m_bandPass0Low = low;
    m_bandPass0High = high;
}

void SensitivityChannelProcessor::setFft(bool enabled, double a, double b, double c)
{
    m_fftEnabled = enabled;
    m_fftParameterA = a;
    m_fftParameterB = b;
    m_fftParameterC = c;
}

// These limits go to AverageKernel, while those of setBandPass0() go to PdFilterKernel, so the two
// stages are not interchangeable.
void SensitivityChannelProcessor::setBandPass1(bool enabled, double low, double high)
{
    m_bandPass1Enabled = enabled;
    m_bandPass1Low = low;
    m_bandPass1High = high;
}

ChannelChangeSet SensitivityChannelProcessor::processAppended(const Timespan& timespan)
{
    return processReplaced(timespan);
}

// Each enabled stage works in place on the output of the one before, so their order affects the
// result. With all three off, the samples stay as they are.
ChannelChangeSet SensitivityChannelProcessor::processReplaced(const Timespan& timespan)
{
    auto* target = dynamic_cast<FloatChannel*>(this->target());
    if (!target)
        return ChannelChangeSet();
    // Written into the member, so the value also holds for later runs.
    if (m_operationMode == SensitivityCheck)
        m_params.measuredAtFarEnd = m_sensitivityCheckLocation;
    if (m_bandPass0Enabled)
        PdFilterKernel().filter(*target, timespan, m_bandPass0Low, m_bandPass0High);
    if (m_fftEnabled)
        DenoiserKernel().filter(*target, timespan, m_fftParameterA, m_fftParameterB,
                                m_fftParameterC);
    if (m_bandPass1Enabled)
        AverageKernel().filter(*target, timespan, m_bandPass1Low, m_bandPass1High);
    ChannelChangeSet changes;
    changes.add(ChannelChange(target->key(), 0, timespan));
    // Comes after the filters, so the locator sees the filtered signal. The event channel must be
    // set whenever this option is on, as it is used without a check.
    if (m_reprocessPdEvents) {
        // Passes false for calibration and does not clear the channel beforehand; the returned
        // parameters are not used.
        PdLocatorKernel().locate(*target, timespan, *m_pdEventChannel, false, m_params,
                                 SensitivityCheck, m_operationMode);
        changes.add(ChannelChange(m_pdEventChannel->key(), 0, timespan));
    }
    return changes;
}

} // namespace Processors
