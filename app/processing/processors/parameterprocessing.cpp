/*
 * Derives parameters from other parameters and from located PD events and writes them through
 * ParameterHelper. The methods are static and keep no state: they look up their inputs in Data by
 * semantic, phase or device and merge what they wrote into the caller's change set. A calibration
 * takes two steps: calibrationLocation() computes a cable length or velocity from a located pulse
 * pair and marks the result, then writeCalibratedCableData() stores it if it is marked. Writes
 * that report failure are logged and the work goes on.
 */
#include "processing/processors/parameterprocessing.h"

#include "data/channels/parameter.h"
#include "data/channels/pdeventchannel.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "data/parameters/parametersemantic.h"
#include "data/parameters/pdlocatorparams.h"
#include "processing/pdanalysis/pdtestvoltage.h"

#include <QCoreApplication>
#include <QDebug>

#include <cmath>

namespace {

constexpr const char* Tag = "[ParameterProcessing]: ";
constexpr int PdRawSemantic = 1;
constexpr int ChargeRawSemantic = 2;
constexpr int VoltageRawSemantic = 3;
constexpr int VoltageAmplitudeSemantic = 10005;

// Tests one bit instead of comparing the whole value, so an event may carry other class flags as
// well.
bool isLocatedPair(const PdLocEvent& event)
{
    return (event.classFlags() & MappingEventClass::SystemHigh) != 0;
}

} // namespace

void ParameterProcessing::updateChargeCalibrationFactor(const Parameter& parameter,
                                                        const Data& data, ChannelChangeSet& changes)
{
    const ParameterInfo& info = parameter.parameterInfo();
    const ManagedDeviceUuid device(parameter.key().deviceUuid);
    const double actual = ParameterHelper::actualCharge(data, device, info.phaseId);
    const double nominal = ParameterHelper::nominalCharge(data, device, info.phaseId);
    // Nominal 100 with actual 50 gives 2, and so does actual -50, since the sign is dropped. An
    // actual charge of 0 gives 1, which avoids the division and leaves the raw charge unscaled.
    const double factor = actual == 0.0 ? 1.0 : std::fabs(nominal / actual);
    // The device decides only where the two charges are read; the channels are searched by phase,
    // and each one found gets the same factor.
    for (const AbstractChannel* channel : data.findChannels(2, ChargeRawSemantic, info.phaseId)) {
        bool ok = false;
        changes.merge(ParameterHelper::setCalibrationFactor(data, channel->key(), factor, &ok));
        if (!ok)
            qWarning().noquote() << Tag << "Can't set calibration factor for charge raw channel!"
                                 << factor;
    }
}

// Looks up the voltage amplitude at the stored extinction time. If that part of the channel is not
// in memory, it is read for this purpose and freed again at the end.
void ParameterProcessing::updatePdExtinctionVoltage(const Parameter& parameter, const Data& data,
                                                    ChannelChangeSet& changes)
{
    const int phase = parameter.parameterInfo().phaseId;
    const ManagedDeviceUuid device(parameter.key().deviceUuid);
    QList<AbstractChannel*> all;
    data.findChannel(device, VoltageAmplitudeSemantic, -1, phase, &all);
    auto* channel = all.isEmpty() ? nullptr : dynamic_cast<FloatChannel*>(all.first());
    if (!channel)
        return;
    const double t = ParameterHelper::pdExtinctionVoltageTime(data, device, phase);
    bool cached = false;
    // Called for the cached flag alone; the flag decides both whether to read and whether to free.
    channel->chunkAt(t, &cached);
    const Timespan point(t, t);
    if (!cached && !channel->read(point))
        qWarning().noquote() << Tag << "Can't read chunk from voltageAmplitudeChannel for time"
                             << t;
    float value = 0.0f;
    // Without a sample at t, for instance after a failed read, the stored voltage is left as it
    // was.
    if (channel->valueAt(t, value))
        changes.merge(ParameterHelper::setPdExtinctionVoltage(data, device, phase, value));
    // A chunk read only for this look-up does not stay in memory.
    if (!cached)
        channel->free(point);
}

void ParameterProcessing::updateCableElectricalData(const Parameter& parameter, const Data& data,
                                                    ChannelChangeSet& changes)
{
    const int phase = parameter.parameterInfo().phaseId;
    QList<const Parameter*> collected =
        data.findParameters(3, ParameterSemanticDeviceQuantity21, phase);
    collected += data.findParameters(3, ParameterSemanticCapacitance, phase);
    // The count runs over both semantics together. It also guarantees that first() below has an
    // element; parameters of the first semantic lead the list, so the device comes from one of
    // them if there is any.
    if (collected.size() < 2)
        return;
    const ManagedDeviceUuid device(collected.first()->key().deviceUuid);
    for (const AbstractChannel* channel : data.findChannels(2, VoltageRawSemantic, phase)) {
        // The first two values belong to the device and phase, the next two to the single voltage
        // channel, so each channel gets a capacitance of its own.
        const double inductance = ParameterHelper::deviceQuantity21(data, device, phase);
        const double internal = ParameterHelper::deviceQuantity22(data, device, phase);
        const double frequency = ParameterHelper::frequency(data, channel->key());
        const double attenuation = ParameterHelper::channelQuantity23(data, channel->key());
        const double capacitance = cableCapacitance(inductance, internal, frequency, attenuation);
        // A negative, infinite or NaN result is not written, so the previous capacitance stays.
        // Zero is accepted.
        if (std::isfinite(capacitance) && capacitance >= 0.0)
            changes.merge(ParameterHelper::setCapacitance(data, channel->key(), capacitance));
        bool hasResistance = false;
        const double resistance =
            ParameterHelper::deviceQuantity20(data, device, phase, &hasResistance);
        // The resistance is optional: without it the capacitance has still been written, but this
        // channel gets no dielectric loss.
        if (!hasResistance)
            continue;
        const double loss = dissipationFactor(inductance, internal, resistance, frequency,
                                              attenuation, capacitance);
        // The capacitance went in unfiltered, so the loss needs its own range check. It is stored
        // times 100: a factor of 0.002 becomes 0.2.
        if (std::isfinite(loss) && loss >= 0.0)
            changes.merge(ParameterHelper::setDielectricLoss(data, channel->key(), loss * 100.0));
    }
}

void ParameterProcessing::setupPdLocatorParams(const Data& data, ChannelChangeSet& changes,
                                               bool polarityCheck)
{
    for (const AbstractChannel* channel : data.findChannels(3, PdRawSemantic, -1)) {
        const int phase = channel->channelInfo().phaseId;
        // A new object for each channel, so members not set below hold their defaults and not what
        // was stored before.
        PdLocatorParams params;
        params.additionalCableLength = ParameterHelper::additionalLength(data, phase);
        params.cableLength = ParameterHelper::cableLength(data, phase);
        params.cableVelocity = ParameterHelper::cableVelocity(data, phase);
        params.setPolarityCheck(polarityCheck);
        bool ok = false;
        changes.merge(ParameterHelper::setPdLocatorParams(data, channel->key(), params, &ok));
        if (!ok)
            qDebug().noquote() << Tag
                               << "Pd Locator parmaters where not set! Maybe DeviceUuid is "
                                  "missing.";
    }
}

// Searches the whole channel and stops at the first match; a channel without events gives false.
bool ParameterProcessing::hasLocatedPair(const PdEventChannel& channel)
{
    const PdEventAtList events = channel.eventsIn(channel.timespan());
    return std::any_of(events.cbegin(), events.cend(),
                       [](const PdEventAt& entry) { return isLocatedPair(*entry.first); });
}

void ParameterProcessing::warnNoReflection()
{
    qWarning().noquote() << "[UI]"
                         << QCoreApplication::translate(
                                "ParameterProcessing",
                                "No reflection was found in the calibration record. The cable "
                                "data were not calibrated.");
}

CalibrationLocation ParameterProcessing::calibrationLocation(const PdEventChannel& channel,
                                                             const CalibrationLocation& input)
{
    CalibrationLocation result = input;
    // Cleared even if the input was already marked, so that each early return reports an
    // uncalibrated location.
    result.calibrated = false;
    if (channel.isEmpty() || channel.chunkCount() == 0)
        return result;
    if (channel.chunkCount() > 1)
        qWarning().noquote()
            << Tag
            << "Pd event channel contains more than 1 event. Taking first event for "
               "calibration!";
    // Only a located pulse pair measures the round trip; the stand-in event that a run without a
    // pair leaves behind would give a wrong length or velocity.
    const PdEventAtList events = channel.eventsIn(channel.timespan());
    const auto pair = std::find_if(events.cbegin(), events.cend(), [](const PdEventAt& entry) {
        return isLocatedPair(*entry.first);
    });
    if (pair == events.cend()) {
        warnNoReflection();
        return result;
    }
    const double dt = pair->first->timeDifference();
    if (dt > 0.0 && input.containerSemantic == 2) {
        // The time difference covers the way to the cable end and back, hence the half: 10 µs at
        // 1.6e8 m/s gives 800 m.
        result.cableLength = dt * input.cableVelocity * 0.5;
        result.calibrated = true;
    } else if (dt > 0.0 && input.containerSemantic == 3) {
        // The same relation solved for the velocity: 800 m and 10 µs give 1.6e8 m/s. The check for
        // dt above 0 also protects this division.
        result.cableVelocity = input.cableLength * 2.0 / dt;
        result.calibrated = true;
    } else {
        // Reached with a time difference of 0 or less, or with a container kind other than 2 and
        // 3; the input values are returned unmarked.
        qCritical().noquote() << Tag
                              << "Can't calculate new location parameter, input arguments are" << dt
                              << input.cableLength << input.cableVelocity;
    }
    return result;
}

void ParameterProcessing::writeCalibratedCableData(const CalibrationLocation& location,
                                                   const Data& data, ChannelChangeSet& changes)
{
    if (!location.calibrated)
        return;
    bool ok = false;
    // Only the value that was calibrated is written. The other one was an input of the calculation
    // and stays as stored.
    if (location.containerSemantic == 2) {
        changes.merge(
            ParameterHelper::setCableLength(data, location.phase, location.cableLength, &ok));
        if (!ok)
            qWarning().noquote() << Tag << "Can't set calibrated cable length"
                                 << location.cableLength;
    } else if (location.containerSemantic == 3) {
        changes.merge(
            ParameterHelper::setCableVelocity(data, location.phase, location.cableVelocity, &ok));
        if (!ok)
            qWarning().noquote() << Tag << "Can't set calibrated cable velocity"
                                 << location.cableVelocity;
    }
}
