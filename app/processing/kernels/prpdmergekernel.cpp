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

void PrPdMergeKernel::publish(bool second, const SpbMatrix<unsigned int>* counts)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    Matrix& result = m_results[second ? 1 : 0];
    const int cols = m_axes.chargeEdges.size();
    const int rows = m_axes.phaseEdges.size();
    // Views and the PRPD channel may hold the published matrix and read it on their own
    // threads, so it is never written again: the sum goes into a new matrix that replaces it.
    Matrix next;
    if (result && result->cols == cols && result->rows == rows)
        next = Matrix(new SpbMatrix<unsigned int>(*result));
    else
        next = Matrix(new SpbMatrix<unsigned int>(cols, rows));
    if (counts)
        *next += *counts;
    result = next;
    updateFlag();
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
    Matrix sum;
    for (const Chunk* phaseChunk : qAsConst(*phase).chunksIn(clipped)) {
        if (!phaseChunk || !clipped.intersects(phaseChunk->timespan()))
            continue;
        const Timespan part = clipped.intersected(phaseChunk->timespan());
        for (const Chunk* chunk : qAsConst(*charge).chunksIn(part)) {
            if (!chunk)
                continue;
            const Matrix counts =
                ConcurrentMerger::mergeChunkWith(m_axes, part, charge, phase, chunk, phaseChunk);
            if (!sum)
                sum = counts;
            else
                *sum += *counts;
        }
        merged = merged.isValid() ? merged.unite(part) : part;
    }
    // A merge that met a phase chunk leaves a result, even without counts.
    if (merged.isValid())
        publish(second, sum.data());
    return merged;
}
