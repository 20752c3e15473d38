/*
 * Turns one raw voltage delivery into the channels derived from it and gathers what changed in a
 * single ChannelChangeSet. The setters of VoltageRawChannelProcessor wire its member processors
 * together, so the Voltage channel is the target of m_voltage and the source of m_voltageAmplitude
 * and m_phase. process() runs them in order of dependency: voltage, then amplitude and its VWD
 * value, then the PD events, and last charge, phase and PRPD. The operation mode and the container
 * semantic decide which of these steps run.
 */
#include "processing/processors/voltageprocessors.h"

#include "data/channels/prpdchannel.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "processing/kernels/maxamplitudekernel.h"
#include "processing/kernels/scalekernel.h"
#include "processing/kernels/voltageamplitudekernel.h"

#include <QDebug>

namespace Processors {

namespace {

// In this mode the Voltage target is erased over the span and the amplitude and VWD steps are left
// out.
constexpr int DisturbanceLevel = 4;

} // namespace

ChannelChangeSet VoltageChannelProcessor::processAppended(const Timespan& timespan)
{
    // Append and replace share one path, because the result depends only on the target, the span,
    // the mode and the factor.
    return processReplaced(timespan);
}

ChannelChangeSet VoltageChannelProcessor::processReplaced(const Timespan& timespan)
{
    auto* target = dynamic_cast<FloatChannel*>(this->target());
    // The cast gives null both for a missing target and for a channel that is not a FloatChannel;
    // the empty change set then reports that nothing was touched.
    if (!target)
        return ChannelChangeSet();
    // A disturbance-level measurement keeps no voltage.
    if (m_operationMode == DisturbanceLevel)
        target->erase(timespan);
    else
        ScaleKernel().scale(*target, timespan, m_calibrationFactor);
    ChannelChangeSet changes;
    // Reported in both cases, since an erased span changes the channel as much as a scaled one.
    changes.add(ChannelChange(target->key(), 0, timespan));
    return changes;
}

ChannelChangeSet VoltageAmplitudeProcessor::processAppended(const Timespan& timespan)
{
    auto* target = dynamic_cast<FloatChannel*>(this->target());
    if (!target)
        return ChannelChangeSet();
    const auto kernel =
        m_data
            ->kernel(target->key(), target->channelInfo().phaseId, AbstractKernel::VoltageAmplitude)
            .dynamicCast<VoltageAmplitudeKernel>();
    // Null when no kernel was found for this key and phase, and also when the one found is of
    // another type.
    if (!kernel) {
        qDebug() << "[VoltageAmplitudeProcessor]:"
                 << "Voltage Amplitude Kernel not found!";
        return ChannelChangeSet();
    }
    kernel->filter(*target, timespan, m_operationMode);
    // Measured after the filter has run on the target, and kept for maxAmplitude(), which
    // process() reads for the VWD value.
    m_maxAmplitude = MaxAmplitudeKernel().maxAmplitude(*target, timespan);
    ChannelChangeSet changes;
    if (isReady()) {
        // m_maxAmplitude covers this span only, so a quiet span must not pull the parameter below
        // the stored maximum. With 12.0 stored and 9.5 measured, 12.0 is written while
        // maxAmplitude() still returns 9.5.
        const double running = m_maxAmplitude > m_storedMaximum ? m_maxAmplitude : m_storedMaximum;
        bool ok = false;
        changes.merge(ParameterHelper::setAmplitude(*m_data, target->key(), running, &ok));
        if (!ok)
            qWarning() << "[VoltageAmplitudeProcessor]:"
                       << "Can't set amplitude for voltage amplitude channel!";
    } else {
        qDebug() << "Could not set update amplitude!";
    }
    changes.add(ChannelChange(target->key(), 0, timespan));
    return changes;
}

ChannelChangeSet VoltageAmplitudeProcessor::processReplaced(const Timespan&)
{
    qWarning() << "[VoltageAmplitudeProcessor]:"
               << "Replace not implemented!";
    return ChannelChangeSet();
}

VoltageRawChannelProcessor::VoltageRawChannelProcessor() = default;

void VoltageRawChannelProcessor::setData(const Data* data)
{
    m_voltageAmplitude.setData(data);
    m_phase.setData(data);
    m_prPd.setData(data);
    m_prPdPush.setData(data);
}

void VoltageRawChannelProcessor::setVoltageRawChannel(AbstractChannel* channel)
{
    m_voltageRawChannel = channel;
    m_voltage.setSource(channel);
}

void VoltageRawChannelProcessor::setVoltageChannel(AbstractChannel* channel)
{
    m_voltage.setTarget(channel);
    m_phase.setSource(channel);
    m_voltageAmplitude.setSource(channel);
}

void VoltageRawChannelProcessor::setVoltageAmplitudeChannel(AbstractChannel* channel)
{
    m_voltageAmplitude.setTarget(channel);
    m_pdEvent.setVoltageAmplitudeChannel(dynamic_cast<FloatChannel*>(channel));
}

void VoltageRawChannelProcessor::setOperationMode(int mode)
{
    // The copy kept here gates the steps in process(), the others steer the members, so all of
    // them have to change together.
    m_operationMode = mode;
    m_phase.setOperationMode(mode);
    m_voltage.setOperationMode(mode);
    m_voltageAmplitude.setOperationMode(mode);
}

void VoltageRawChannelProcessor::setChargeCalibrationFactor(double factor)
{
    m_charge.setCalibrationFactor(factor);
    m_prPd.setCalibrationFactor(factor);
}

void VoltageRawChannelProcessor::setDetectLevel(double level)
{
    m_charge.setDetectLevel(level);
    m_prPd.setDetectLevel(level);
    m_prPdPush.setDetectLevel(level);
}

void VoltageRawChannelProcessor::setChargeRawChannel(AbstractChannel* channel)
{
    m_charge.setSource(channel);
}

void VoltageRawChannelProcessor::setChargeChannel(AbstractChannel* channel)
{
    m_charge.setTarget(channel);
}

void VoltageRawChannelProcessor::setPhaseChannel(AbstractChannel* channel)
{
    m_phase.setTarget(channel);
}

void VoltageRawChannelProcessor::setPrPdChannel(PrPdChannel* channel)
{
    m_prPd.setPrPdChannel(channel);
    // A null channel is passed on to m_prPd, while m_prPdPush keeps the key and phase it had.
    if (channel) {
        m_prPdPush.setChannelKey(channel->key());
        m_prPdPush.setPhase(channel->channelInfo().phaseId);
    } else {
        qDebug() << "[VoltageRawChannelProcessor]:"
                 << "PrPd Channel is null!";
    }
}

bool VoltageRawChannelProcessor::isValid()
{
    // process() dereferences this pointer without testing it, so a true result here is its
    // precondition.
    if (!m_voltageRawChannel) {
        qDebug() << "[VoltageRawChannelProcessor]:"
                 << "Voltage Raw Channel not set!";
        return false;
    }
    return true;
}

ChannelChangeSet VoltageRawChannelProcessor::process(const Timespan& timespan)
{
    ChannelChangeSet changes;
    changes.merge(m_voltage.append(timespan));
    // The span m_voltage handled in the append above. Amplitude, VWD value and phase follow it; PD
    // events, charge and PRPD use the delivery's own span.
    const Timespan appended = m_voltage.lastTimespan();
    // The raw chunk is stored by the span reported here: without a Voltage channel nothing was
    // appended, and the delivery's own span keeps the raw data from being left unstored.
    changes.add(
        ChannelChange(m_voltageRawChannel->key(), 0, appended.isValid() ? appended : timespan));
    if (m_operationMode != DisturbanceLevel) {
        changes.merge(m_voltageAmplitude.append(appended));
        changes.merge(pushMaximum(appended, m_voltageAmplitude.maxAmplitude()));
    }
    // Has to come after the amplitude append, because m_pdEvent works with that amplitude channel.
    changes.merge(m_pdEvent.updateVoltageAmplitudes(timespan, false));
    if (m_containerSemantic != 2 && m_containerSemantic != 3) {
        // Charge that arrived before this voltage is derived again with the current settings.
        m_charge.setComputeMaxAmplitude(false);
        // Both flags must be cleared before replace() runs.
        m_charge.setComputePdevTime(false);
        m_charge.replace(timespan);
        changes.merge(m_phase.append(appended));
        // The histogram is merged first, so that the push that follows comes after this delivery's
        // data.
        m_prPd.mergeHistogram(timespan);
        changes.merge(m_prPdPush.push());
    }
    return changes;
}

ChannelChangeSet VoltageRawChannelProcessor::pushMaximum(const Timespan& timespan, double value)
{
    return pushVwdValue(m_voltageVwdChannel, timespan, value);
}

} // namespace Processors
