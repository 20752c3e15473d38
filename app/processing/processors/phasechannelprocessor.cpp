/*
 * Converts a span of the target channel to phase angles through the phase kernel registered for
 * that channel, and stores the zero crossing time the kernel returns. Only appended spans are
 * handled; a replaced span gives a warning and no changes.
 */
#include "processing/processors/phasechannelprocessor.h"

#include "data/channels/typedchannel.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "processing/kernels/phasekernel.h"

#include <QDebug>

#include <cmath>

namespace Processors {

// Uses m_data without a check, so isValid() must hold before this is called.
ChannelChangeSet PhaseChannelProcessor::processAppended(const Timespan& timespan)
{
    auto* target = dynamic_cast<FloatChannel*>(this->target());
    if (!target) {
        qDebug() << "[PhaseChannelProcessor]:"
                 << "Target Channel not set!";
        return ChannelChangeSet();
    }
    const int phase = target->channelInfo().phaseId;
    // The cast gives null both for a missing kernel and for one of another type.
    const auto kernel =
        m_data->kernel(target->key(), phase, AbstractKernel::Phase).dynamicCast<PhaseKernel>();
    if (!kernel) {
        qDebug() << "[PhaseChannelProcessor]:"
                 << "Phase Kernel not set!";
        return ChannelChangeSet();
    }
    const double zeroCrossing = kernel->phase(timespan, *target, m_operationMode);
    ChannelChangeSet changes;
    // A NaN or infinite result leaves the stored crossing time as it was, while the span is still
    // reported below.
    if (std::isfinite(zeroCrossing))
        changes.merge(ParameterHelper::setZeroCrossingTime(*m_data, target->key().deviceUuid, phase,
                                                           zeroCrossing));
    changes.add(ChannelChange(target->key(), 0, timespan));
    return changes;
}

ChannelChangeSet PhaseChannelProcessor::processReplaced(const Timespan&)
{
    qWarning() << "[PhaseChannelProcessor]:"
               << "Replace not implemented!";
    return ChannelChangeSet();
}

} // namespace Processors
