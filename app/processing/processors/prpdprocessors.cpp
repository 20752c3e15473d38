/*
 * Turns charge and phase data into PRPD matrices in two separate steps. A processing step makes
 * sure that the needed chunks are loaded and feeds a merge kernel, which the store hands out by
 * channel key, phase and kernel type; a push step later looks up the same kernel and sets its
 * result as the matrix of the PrPd channel. The kernel is thus the state shared between the steps,
 * and only the push reports a change. The free functions at the end build a short-lived processor
 * per call, fill it through its setters and log the call in a mutex-guarded list.
 */
#include "processing/processors/prpdprocessors.h"

#include "data/channels/prpdchannel.h"
#include "data/channels/typedchannel.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "processing/kernels/lsprpdmergekernel.h"
#include "processing/kernels/prpdmergekernel.h"
#include "processing/processors/chargeprocessors.h"

#include <QDebug>
#include <QMutex>

#include <cmath>
#include <limits>

namespace Processors {

namespace {

QMutex& callMutex()
{
    static QMutex mutex;
    return mutex;
}

// The reference is to shared state, so callers hold callMutex for as long as they use it.
QList<PrPdProcessorCall>& callList()
{
    static QList<PrPdProcessorCall> calls;
    return calls;
}

void record(const char* processor, const ChannelKey& key, const Timespan& span, double level)
{
    QMutexLocker locker(&callMutex());
    callList().append({QString::fromLatin1(processor), key, span, level});
}

// Equal within a relative 1e-12.
bool fuzzyEqual(double a, double b)
{
    // Scaling by the smaller magnitude makes the test strict near zero: 0 equals only 0. For 100
    // and 100.00000000005 the difference of 5e-11 becomes 50, which is below 100, so they match; a
    // difference of 2e-10 becomes 200 and they do not.
    return std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}

// The change covers the whole range of double because a push replaces the matrix as a whole and
// not a part of it in time. The lower end is -max(), since min() of a double is the smallest
// positive normal value.
ChannelChangeSet published(const ChannelKey& key)
{
    const double largest = std::numeric_limits<double>::max();
    ChannelChangeSet changes;
    changes.add(ChannelChange(key, 0, Timespan(-largest, largest)));
    return changes;
}

} // namespace

QList<PrPdProcessorCall> prPdProcessorCalls()
{
    // The copy is made while the lock is still held, so the caller can walk it while other threads
    // go on recording.
    QMutexLocker locker(&callMutex());
    return callList();
}

void clearPrPdProcessorCalls()
{
    QMutexLocker locker(&callMutex());
    callList().clear();
}

LsPrPdChannelProcessor::~LsPrPdChannelProcessor() = default;

bool LsPrPdChannelProcessor::preparePhase(const Timespan& timespan, double offset)
{
    if (!m_data) {
        qDebug() << "[LsPrPdChannelProcessor]:"
                 << "Data not set!";
        return false;
    }
    if (!m_phaseChannel) {
        qDebug() << "[LsPrPdChannelProcessor]:"
                 << "Phase Channel not set!";
        return false;
    }
    const QList<Timespan> spans = m_phaseChannel->chunkTimespans();
    if (spans.isEmpty()) {
        qDebug() << "[LsPrPdChannelProcessor]:"
                 << "No phase chunk found!";
        return false;
    }
    // Each matching chunk has to be read, so read() stands on the left of the ||; the other way
    // round, the first success would skip the remaining chunks. The offset is tried in both
    // directions because it carries no sign: with a span beginning at 10 and an offset of 0.5,
    // chunks beginning at 9.5, 10 and 10.5 all match.
    bool read = false;
    for (const Timespan& r : spans) {
        // Charge and voltage chunks need not line up: every phase chunk the span meets is
        // needed to bin all of its charge.
        if (fuzzyEqual(r.begin(), timespan.begin()) ||
            fuzzyEqual(r.begin() + offset, timespan.begin()) ||
            fuzzyEqual(r.begin(), timespan.begin() + offset) || r.intersects(timespan))
            read = m_phaseChannel->read(r) || read;
    }
    return read;
}

// Loads the phase data for every span first and merges once at the end. One span without readable
// phase data abandons the whole merge, while an empty list goes straight to the kernel.
void LsPrPdChannelProcessor::processFilter(const QList<Timespan>& timespans)
{
    if (!m_filter.hasEvents()) {
        qDebug() << "[LsPrPdChannelProcessor]:"
                 << "Can't process without events set!";
        return;
    }
    for (const Timespan& span : timespans) {
        if (!preparePhase(span, 0.0))
            return;
    }
    // The pointers are tested here because preparePhase, which checks m_data, does not run for an
    // empty list, and nothing before this checks m_prPdChannel. A kernel of another type turns
    // into null through the cast.
    const auto kernel = m_data && m_prPdChannel ? m_data
                                                      ->kernel(m_prPdChannel->key(),
                                                               m_prPdChannel->channelInfo().phaseId,
                                                               AbstractKernel::LsPrPdMerge)
                                                      .dynamicCast<LsPrPdMergeKernel>()
                                                : QSharedPointer<LsPrPdMergeKernel>();
    if (!kernel) {
        qDebug() << "[LsPrPdChannelProcessor]:"
                 << "Merge Kernel not found!";
        return;
    }
    kernel->merge(m_filter, m_phaseChannel);
}

PrPdChannelProcessor::PrPdChannelProcessor()
    : m_charge(new ChargeChannelProcessor(false, false))
{}

// Defined here, where ChargeChannelProcessor is a complete type; the header only declares it, and
// QScopedPointer needs the full type to delete it.
PrPdChannelProcessor::~PrPdChannelProcessor() = default;

// The level is kept twice: m_charge gets it for the charge derivation, and mergeHistogram compares
// its own copy with 0.
void PrPdChannelProcessor::setDetectLevel(double level)
{
    m_detectLevel = level;
    m_charge->setDetectLevel(level);
}

void PrPdChannelProcessor::setChargeRawChannel(AbstractChannel* channel)
{
    m_chargeRawChannel = channel;
    m_charge->setSource(channel);
}

void PrPdChannelProcessor::setChargeChannel(AbstractChannel* channel)
{
    m_charge->setTarget(channel);
}

void PrPdChannelProcessor::setCalibrationFactor(double factor)
{
    m_charge->setCalibrationFactor(factor);
}

void PrPdChannelProcessor::setData(const Data* data)
{
    m_data = data;
    m_lsPrPd.setData(data);
    m_charge->setData(data);
}

// Reads each raw chunk that meets the span before the charge is derived from that channel. False
// means that nothing changed or that a read failed; a failed read ends the loop even if earlier
// chunks already brought changes.
bool PrPdChannelProcessor::prepareCharge(const Timespan& timespan)
{
    if (!m_chargeRawChannel) {
        qDebug() << "[PrPdChannelProcessor]:"
                 << "Charge Raw Channel not set!";
        return false;
    }
    bool changed = false;
    for (const Timespan& span : m_chargeRawChannel->chunkTimespans()) {
        if (!span.intersects(timespan))
            continue;
        if (!m_chargeRawChannel->read(span))
            return false;
        // The charge channel keeps nothing in files; replace puts the chunks that a measurement
        // loaded from its files does not have yet in place.
        if (m_charge->replace(timespan).size() > 0)
            changed = true;
    }
    return changed;
}

// Missing charge is only logged and the merge still goes ahead, whereas missing phase data
// prevents it. Success returns early, because all the other branches fall through to the closing
// message.
void PrPdChannelProcessor::process(const Timespan& timespan)
{
    if (!prepareCharge(timespan))
        qDebug() << "[PrPdChannelProcessor]:"
                 << "Could not prepare charge data!";
    if (!m_data) {
        qDebug() << "[PrPdChannelProcessor]:"
                 << "Data not set!";
    } else if (!m_prPdChannel) {
        qDebug() << "[PrPdChannelProcessor]:"
                 << "PrPd Channel not set!";
    } else if (m_lsPrPd.preparePhase(timespan, m_timeOffset)) {
        mergeHistogram(timespan);
        return;
    }
    qDebug() << "[PrPdChannelProcessor]:"
             << "Could not prepare phase data!";
}

// Checks its pointers again because it can be called without process, when charge and phase are
// already in place.
void PrPdChannelProcessor::mergeHistogram(const Timespan& timespan)
{
    if (!m_data) {
        qDebug() << "[PrPdChannelProcessor]:"
                 << "Data not set!";
        return;
    }
    if (!m_prPdChannel) {
        qDebug() << "[PrPdChannelProcessor]:"
                 << "PrPd Channel not set!";
        return;
    }
    const auto kernel = m_data
                            ->kernel(m_prPdChannel->key(), m_prPdChannel->channelInfo().phaseId,
                                     AbstractKernel::PrPdMerge)
                            .dynamicCast<PrPdMergeKernel>();
    if (!kernel) {
        qDebug() << "[PrPdChannelProcessor]:"
                 << "Could not find kernel";
        return;
    }
    // A level of 0 passes false and 5 passes true. PrPdPushProcessor::push makes the same
    // comparison to choose the result, so the levels of a merge and its push need to lie on the
    // same side of 0.
    kernel->merge(timespan, *m_data, *m_prPdChannel, m_detectLevel > 0.0);
}

PrPdPushProcessor::~PrPdPushProcessor() = default;

// Every early exit leaves the channel's matrix as it was and returns an empty set, so a change is
// reported only after the matrix was set.
ChannelChangeSet PrPdPushProcessor::push()
{
    if (!m_data) {
        qDebug() << "[PrPdPushProcessor]:"
                 << "Data not set!";
        return ChannelChangeSet();
    }
    PrPdChannel* channel = m_data->prPdChannel(m_channelKey, m_phase);
    if (!channel) {
        qDebug() << "[PrPdPushProcessor]:"
                 << "Could not find PrPd Channel!";
        return ChannelChangeSet();
    }
    const auto kernel = m_data->kernel(m_channelKey, m_phase, AbstractKernel::PrPdMerge)
                            .dynamicCast<PrPdMergeKernel>();
    if (!kernel) {
        qDebug() << "[PrPdPushProcessor]:"
                 << "Could not find kernel";
        return ChannelChangeSet();
    }
    channel->setPrPdMatrix(kernel->result(m_detectLevel > 0.0));
    return published(m_channelKey);
}

LsPrPdPushProcessor::~LsPrPdPushProcessor() = default;

// Works like the push above, but on the LsPrPdMerge kernel, whose result does not depend on a
// detect level.
ChannelChangeSet LsPrPdPushProcessor::push()
{
    if (!m_data) {
        qDebug() << "[LsPrPdPushProcessor]:"
                 << "Data not set!";
        return ChannelChangeSet();
    }
    PrPdChannel* channel = m_data->prPdChannel(m_channelKey, m_phase);
    if (!channel) {
        qDebug() << "[LsPrPdPushProcessor]:"
                 << "Could not PrPd Channel!";
        return ChannelChangeSet();
    }
    const auto kernel = m_data->kernel(m_channelKey, m_phase, AbstractKernel::LsPrPdMerge)
                            .dynamicCast<LsPrPdMergeKernel>();
    if (!kernel) {
        qDebug() << "[LsPrPdPushProcessor]:"
                 << "Could not find kernel";
        return ChannelChangeSet();
    }
    channel->setPrPdMatrix(kernel->result());
    return published(m_channelKey);
}

// Channels that are not found go into the processor as null, and its own checks log them. The
// returned set is empty even after a merge, since the histogram stays in the kernel until pushPrPd
// publishes it.
ChannelChangeSet processPrPdTimespan(const Data& controllerData, const Data& data,
                                     PrPdChannel& prPdChannel, const Timespan& timespan,
                                     double detectLevel)
{
    record("PrPdChannelProcessor", prPdChannel.key(), timespan, detectLevel);
    const ChannelKey& key = prPdChannel.key();
    const int phase = prPdChannel.channelInfo().phaseId;
    FloatChannel* charge = data.chargeChannel(key, phase);
    FloatChannel* chargeRaw = data.chargeRawChannel(key, phase);
    FloatChannel* phaseChannel = data.phaseChannel(key, phase);
    FloatChannel* voltageRaw = data.voltageRawChannel(key, phase);

    // The offset is the distance between the starts of the two raw channels: 12.0 and 11.5 give
    // 0.5. It stays 0 when either is missing.
    PrPdChannelProcessor processor;
    if (chargeRaw && voltageRaw)
        processor.setTimeOffset(
            std::fabs(chargeRaw->timespan().begin() - voltageRaw->timespan().begin()));
    processor.setDetectLevel(detectLevel);
    bool ok = false;
    const double factor =
        chargeRaw ? ParameterHelper::calibrationFactor(controllerData, chargeRaw->key(), &ok) : 1.0;
    // ok remains false without a raw charge channel, so a missing channel and a failed lookup both
    // end in the neutral factor 1.
    processor.setCalibrationFactor(ok ? factor : 1.0);
    processor.setChargeChannel(charge);
    processor.setChargeRawChannel(chargeRaw);
    processor.setData(&data);
    processor.setPhaseChannel(phaseChannel);
    processor.setPrPdChannel(data.prPdChannel(key, phase));
    processor.process(timespan);
    return ChannelChangeSet();
}

ChannelChangeSet processLsPrPd(const Data& data, PrPdChannel& prPdChannel,
                               const PrPdDataFilter& filter)
{
    record("LsPrPdChannelProcessor", prPdChannel.key(), filter.timespan(), 0.0);
    const ChannelKey& key = prPdChannel.key();
    const int phase = prPdChannel.channelInfo().phaseId;
    LsPrPdChannelProcessor processor;
    processor.setData(&data);
    processor.setPhaseChannel(data.phaseChannel(key, phase));
    processor.setFilter(filter);
    processor.setPrPdChannel(&prPdChannel);
    // Each event selects the voltage chunk that holds its time, and that chunk's span says which
    // phase data to load. Events outside any chunk are dropped; two events in one chunk add its
    // span twice, which only repeats the read.
    QList<Timespan> spans;
    if (FloatChannel* voltageRaw = data.voltageRawChannel(key, phase)) {
        for (const PrPdFilterEvent& event : filter.events()) {
            const Timespan span = voltageRaw->chunkTimespanAt(event.time);
            if (span.isValid())
                spans.append(span);
        }
    }
    processor.processFilter(spans);
    return ChannelChangeSet();
}

// Goes by key and phase, so the matrix is set on the channel that the store finds for them. The
// call is recorded with InfiniteTimespan, as a push has no span of its own.
ChannelChangeSet pushPrPd(const Data& data, const PrPdChannel& prPdChannel, double detectLevel)
{
    record("PrPdPushProcessor", prPdChannel.key(), InfiniteTimespan, detectLevel);
    PrPdPushProcessor processor;
    processor.setChannelKey(prPdChannel.key());
    processor.setDetectLevel(detectLevel);
    processor.setData(&data);
    processor.setPhase(prPdChannel.channelInfo().phaseId);
    return processor.push();
}

ChannelChangeSet pushLsPrPd(const Data& data, const PrPdChannel& prPdChannel)
{
    record("LsPrPdPushProcessor", prPdChannel.key(), InfiniteTimespan, 0.0);
    LsPrPdPushProcessor processor;
    processor.setChannelKey(prPdChannel.key());
    processor.setData(&data);
    processor.setPhase(prPdChannel.channelInfo().phaseId);
    return processor.push();
}

} // namespace Processors
