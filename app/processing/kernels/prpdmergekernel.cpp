#include "processing/kernels/prpdmergekernel.h"

#include "data/channels/prpdchannel.h"
#include "data/data.h"
#include "processing/kernels/concurrentmerger.h"

namespace {

// The span clipped to every cached chunk span of the channel it intersects; null when it
// meets none or shrinks to nothing.
Timespan clipToChunks(const Timespan& span, const AbstractChannel& channel)
{
    Timespan clipped = span;
    bool intersected = false;
    for (const Timespan& chunkSpan : channel.cachedChunkTimespans()) {
        if (!clipped.intersects(chunkSpan))
            continue;
        intersected = true;
        clipped = clipped.intersected(chunkSpan);
        if (clipped.isEmpty())
            return Timespan();
    }
    return intersected ? clipped : Timespan();
}

} // namespace

PrPdMergeKernel::PrPdMergeKernel()
    : m_axes(PrPdAxes::standard())
{}

PrPdMergeKernel::Matrix PrPdMergeKernel::ensureResult(bool second)
{
    QMutexLocker locker(&m_mutex);
    Matrix& result = m_results[second ? 1 : 0];
    if (!result || result->cols != m_axes.chargeEdges.size() ||
        result->rows != m_axes.phaseEdges.size()) {
        result = Matrix(
            new SpbMatrix<unsigned int>(m_axes.chargeEdges.size(), m_axes.phaseEdges.size()));
        updateFlag();
    }
    return result;
}

Timespan PrPdMergeKernel::merge(const Timespan& span, const Data& data,
                                const PrPdChannel& prpdChannel, bool second)
{
    const int phaseId = prpdChannel.channelInfo().phaseId;
    FloatChannel* charge = data.chargeChannel(prpdChannel.key(), phaseId);
    FloatChannel* phase = data.phaseChannel(prpdChannel.key(), phaseId);
    if (!charge || !phase)
        return Timespan();

    // Charge and voltage arrive in chunks of their own lengths, so the charge part of the span
    // is binned against every phase chunk it meets, not only the first one.
    const Timespan clipped = clipToChunks(span, *charge);
    if (!clipped.isValid() || clipped.isEmpty())
        return Timespan();
    Timespan merged;
    for (const Chunk* phaseChunk : qAsConst(*phase).chunksIn(clipped)) {
        if (!phaseChunk || !clipped.intersects(phaseChunk->timespan()))
            continue;
        const Timespan part = clipped.intersected(phaseChunk->timespan());
        const Matrix result = ensureResult(second);
        for (const Chunk* chunk : qAsConst(*charge).chunksIn(part)) {
            if (!chunk)
                continue;
            const Matrix counts =
                ConcurrentMerger::mergeChunkWith(m_axes, part, charge, phase, chunk, phaseChunk);
            *result += *counts;
        }
        merged = merged.isValid() ? merged.unite(part) : part;
    }
    return merged;
}
