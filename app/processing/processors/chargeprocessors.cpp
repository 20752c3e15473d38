/*
 * Turns deliveries of raw charge and overflow samples into derived channels and parameters. A raw
 * charge delivery first runs through the inner charge processor, which scales the span, zeroes
 * charge below the detect level and keeps the largest magnitude and the extinction time as
 * members. The outer processor then reads those members to write parameters, one VWD sample and,
 * outside calibrations, the PRPD, so the charge step has to come first. What changed is merged
 * into one change set per delivery. isValid() is to be asked before process(), which uses the data
 * and channel pointers unchecked.
 */
#include "processing/processors/chargeprocessors.h"

#include "data/channels/prpdchannel.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "processing/kernels/chargefilterkernel.h"
#include "processing/kernels/findkernel.h"
#include "processing/kernels/maxamplitudekernel.h"
#include "processing/kernels/maxelementkernel.h"
#include "processing/kernels/maxholdkernel.h"
#include "processing/kernels/scalekernel.h"
#include "processing/kernels/setvaluekernel.h"

#include <QDebug>

#include <cmath>

namespace Processors {

namespace {

// A null channel and a channel of another sample type both give null, so callers need a single
// check.
FloatChannel* asFloat(AbstractChannel* channel)
{
    return dynamic_cast<FloatChannel*>(channel);
}

} // namespace

ChannelChangeSet pushVwdValue(AbstractChannel* channel, const Timespan& timespan, double value)
{
    if (!channel)
        return ChannelChangeSet();
    // The chunk takes raw float bytes, so the value is narrowed first. QByteArray copies these
    // bytes, so the chunk does not depend on the local variable.
    const float sample = float(value);
    const ChunkPtr chunk =
        channel->createChunk(timespan,
                             makeSharedByteArray(QByteArray(reinterpret_cast<const char*>(&sample),
                                                            int(sizeof(sample)))),
                             Metadata());
    channel->appendChunk(chunk);
    ChannelChangeSet changes;
    changes.add(ChannelChange(channel->key(), 0, timespan));
    return changes;
}

ChargeChannelProcessor::ChargeChannelProcessor(bool computeMaxAmplitude, bool computePdevTime)
    : m_computeMaxAmplitude(computeMaxAmplitude)
    , m_computePdevTime(computePdevTime)
{}

// A factor of 0 is reported but accepted. The check fails only when the extinction time is wanted
// without data, because its filter kernel is looked up there.
bool ChargeChannelProcessor::isValid()
{
    if (m_calibrationFactor == 0.0)
        qWarning() << "[ChargeChannelProcessor]:"
                   << "Charge Data will be scaled to 0!";
    if (m_computePdevTime && !m_data) {
        qWarning() << "[ChargeChannelProcessor]:"
                   << "PDEV-Timestamp can't be calculated when data is not set!";
        return false;
    }
    return true;
}

ChannelChangeSet ChargeChannelProcessor::processAppended(const Timespan& timespan)
{
    return processReplaced(timespan);
}

// Works in place on the samples the target holds in the span, so they must still be unscaled when
// this runs; a second pass over the same values would apply the factor twice.
ChannelChangeSet ChargeChannelProcessor::processReplaced(const Timespan& timespan)
{
    FloatChannel* target = asFloat(this->target());
    if (!target)
        return ChannelChangeSet();
    ScaleKernel().scale(*target, timespan, m_calibrationFactor);
    // Scaling first: the detect level is compared with calibrated charge.
    SetValueKernel().setValue(*target, timespan, float(m_detectLevel), 0.0f);
    // Reset first, so that a run without the maximum switched on does not show the value of an
    // earlier span.
    m_maxAmplitude = 0.0;
    if (m_computeMaxAmplitude)
        m_maxAmplitude = MaxAmplitudeKernel().maxAmplitude(*target, timespan);
    computePdevTimeOver(timespan);
    ChannelChangeSet changes;
    changes.add(ChannelChange(target->key(), 0, timespan));
    return changes;
}

// Filters a copy of the span to get a charge level, derives a threshold from it and searches the
// unfiltered target with that threshold. The early returns leave the time at 0.
void ChargeChannelProcessor::computePdevTimeOver(const Timespan& timespan)
{
    m_pdevTime = 0.0;
    FloatChannel* target = asFloat(this->target());
    if (!m_computePdevTime || !target || !m_data)
        return;
    const auto kernel =
        m_data->kernel(target->key(), target->channelInfo().phaseId, AbstractKernel::ChargeFilter)
            .dynamicCast<ChargeFilterKernel>();
    if (!kernel)
        return;
    // The filter works in place, so it runs on a copy that exists for this call only.
    FloatChannel copy(target->channelInfo(), DataContainerUuid(), ManagedDeviceUuid());
    copy.initialize();
    copy.appendFrom(*target, timespan);
    const double q = kernel->filter(timespan, copy, 1);
    // A filter result of 10 gives a threshold of 18. A result of 0, below 0 or NaN gives 1e-10
    // instead, which keeps the threshold above zero.
    const float threshold = float(q > 0.0 ? q * 1.8 : 1e-10);
    const double found = FindKernel().find(*target, timespan, 6, threshold, 0.0f);
    // A hit within the last one and a half sample intervals does not count: at a sample rate of
    // 1000 the limit lies 0.0015 before the end. Later or non-finite hits are replaced by the
    // centre of the span.
    const double latest = timespan.end() - 1.5 / target->sampleRate();
    double time = std::isfinite(found) && found <= latest ? found : timespan.center();
    if (!std::isfinite(time))
        time = 0.0;
    m_pdevTime = time;
}

// Both results are switched on because process() reads maxAmplitude() and pdevTime() after each
// append.
ChargeRawChannelProcessor::ChargeRawChannelProcessor()
    : m_charge(true, true)
{}

void ChargeRawChannelProcessor::setChargeRawChannel(AbstractChannel* channel)
{
    m_chargeRawChannel = channel;
    m_charge.setSource(channel);
}

void ChargeRawChannelProcessor::setChargeChannel(AbstractChannel* channel)
{
    m_charge.setTarget(channel);
}

// A null channel still reaches m_prPd, while m_prPdPush keeps its previous key and phase because
// there is no channel to read them from.
void ChargeRawChannelProcessor::setPrPdChannel(PrPdChannel* channel)
{
    m_prPd.setPrPdChannel(channel);
    if (channel) {
        m_prPdPush.setChannelKey(channel->key());
        m_prPdPush.setPhase(channel->channelInfo().phaseId);
    } else {
        qDebug() << "[ChargeRawChannelProcessor]:"
                 << "PrPd Channel is null!";
    }
}

// The three processors share one level, so the charge channel and the PRPD work with the same
// limit.
void ChargeRawChannelProcessor::setDetectLevel(double level)
{
    m_charge.setDetectLevel(level);
    m_prPd.setDetectLevel(level);
    m_prPdPush.setDetectLevel(level);
}

void ChargeRawChannelProcessor::setData(const Data* data)
{
    m_data = data;
    m_prPd.setData(data);
    m_prPdPush.setData(data);
    m_charge.setData(data);
}

// The VWD channel is not required here: pushVwdValue() returns an empty change set without it.
bool ChargeRawChannelProcessor::isValid()
{
    if (!m_chargeRawChannel) {
        qDebug() << "[ChargeRawChannelProcessor]:"
                 << "Charge Raw Channel not set!";
        return false;
    }
    if (!m_data) {
        qDebug() << "[ChargeRawChannelProcessor]:"
                 << "Data not set!";
        return false;
    }
    return true;
}

ChannelChangeSet ChargeRawChannelProcessor::process(const Timespan& timespan)
{
    ChannelChangeSet changes;
    const ChannelKey& key = m_chargeRawChannel->key();
    const int phase = m_chargeRawChannel->channelInfo().phaseId;
    changes.add(ChannelChange(key, 0, timespan));
    // Has to precede the steps below, which use the maximum and the extinction time of this span.
    changes.merge(m_charge.append(timespan));
    changes.merge(updateIecMaximum(timespan));
    if (m_isCalibration) {
        // The stored maximum keeps a smaller delivery from lowering the result: 80 after a stored
        // 100 writes 100.
        const double actual = std::max(m_charge.maxAmplitude(), m_storedMaximum);
        changes.merge(ParameterHelper::setActualCharge(*m_data, key.deviceUuid, phase, actual));
    }
    changes.merge(ParameterHelper::setPdExtinctionVoltageTime(*m_data, key.deviceUuid, phase,
                                                              m_charge.pdevTime()));
    if (!m_isCalibration) {
        // The histogram takes in this span before the push, so the pushed PRPD includes the
        // current delivery.
        m_prPd.mergeHistogram(timespan);
        changes.merge(m_prPdPush.push());
    }
    return changes;
}

ChannelChangeSet ChargeRawChannelProcessor::updateIecMaximum(const Timespan& timespan)
{
    double x = 0.0;
    // The first group takes the maximum of this span alone, the second the held maximum. Other
    // modes, including the initial -1, take the larger of span and stored maximum: with 40 in the
    // span and 55 stored, the first group writes 40 and the default 55.
    switch (m_operationMode) {
    case 0:
    case 1:
    case 8:
    case 9:
    case 2:
    case 5:
        x = m_charge.maxAmplitude();
        break;
    case 3:
    case 6:
    case 7:
        x = maxHoldValue(timespan);
        break;
    default:
        x = std::max(m_charge.maxAmplitude(), m_storedMaximum);
        break;
    }
    bool ok = false;
    ChannelChangeSet changes =
        ParameterHelper::setAmplitude(*m_data, m_chargeRawChannel->key(), x, &ok);
    if (!ok)
        qWarning() << "[ChargeRawChannelProcessor]:"
                   << "Can't set Q_IEC_MAX for measurement!" << x;
    changes.merge(pushMaximum(timespan, x));
    return changes;
}

// One period of the test voltage for frequencies strictly between 0.005 and 0.2: 0.1 gives 10 and
// 0.05 gives 20. Other values, such as 0 or 50, give 10, so there is no division by zero.
double ChargeRawChannelProcessor::maxHoldWindow(double voltageFrequency)
{
    return voltageFrequency > 0.005 && voltageFrequency < 0.2 ? 1.0 / voltageFrequency : 10.0;
}

double ChargeRawChannelProcessor::maxHoldValue(const Timespan& timespan)
{
    const double amplitude = m_charge.maxAmplitude();
    const auto kernel =
        m_data
            ->kernel(m_chargeRawChannel->key(), m_chargeRawChannel->channelInfo().phaseId,
                     AbstractKernel::MaxHold)
            .dynamicCast<MaxHoldKernel>();
    if (!kernel) {
        qDebug() << "[ChargeRawChannelProcessor]:"
                 << "Max Hold Kernel not found!";
        return 0.0;
    }
    // The amplitude is entered with the end time of its span, and the window limits how far back
    // the maximum is held.
    return kernel->maxHold(amplitude, timespan.end(), maxHoldWindow(m_voltageFrequency));
}

ChannelChangeSet ChargeRawChannelProcessor::pushMaximum(const Timespan& timespan, double value)
{
    return pushVwdValue(m_chargeVwdChannel, timespan, value);
}

bool ChargeOverflowChannelProcessor::isValid()
{
    if (!m_data) {
        qDebug() << "[ChargeOverflowChannelProcessor]:"
                 << "Data not set!";
        return false;
    }
    if (!m_overflowChannel) {
        qDebug() << "[ChargeOverflowChannelProcessor]:"
                 << "Chargeoverflow Channel not set!";
        return false;
    }
    return true;
}

ChannelChangeSet ChargeOverflowChannelProcessor::process(const Timespan& timespan)
{
    ChannelChangeSet changes;
    auto* channel = dynamic_cast<CharChannel*>(m_overflowChannel);
    // -128 is the lowest signed char, so a channel of another type counts as no overflow. A
    // maximum of 0 gives false, 1 gives true, and the flag is written in both cases.
    const signed char maximum = channel ? MaxElementKernel().maxElement(*channel, timespan) : -128;
    bool ok = false;
    changes.merge(
        ParameterHelper::setOverflow(*m_data, m_overflowChannel->key(), maximum > 0, &ok));
    if (!ok)
        qWarning() << "[ChargeOverflowChannelProcessor]:"
                   << "Can't set parameter charge overflow";
    changes.add(ChannelChange(m_overflowChannel->key(), 0, timespan));
    return changes;
}

} // namespace Processors
