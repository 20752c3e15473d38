#include "processing/kernels/prpdmergekernel.h"

#include "data/channels/prpdchannel.h"
#include "data/data.h"
#include "processing/kernels/concurrentmerger.h"

#include <QDebug>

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

PrPdMergeKernel::Matrix PrPdMergeKernel::nextResult(const Matrix& current) const
{
    // Views and the PRPD channel may hold the published matrix and read it on their own
    // threads, so it is never written again: the merge counts into a copy that replaces it.
    if (current && current->cols == m_axes.chargeEdges.size() &&
        current->rows == m_axes.phaseEdges.size())
        return Matrix(new SpbMatrix<unsigned int>(*current));
    return Matrix(new SpbMatrix<unsigned int>(m_axes.chargeEdges.size(), m_axes.phaseEdges.size()));
}

void PrPdMergeKernel::publish(bool second, const Matrix& base, const Matrix& next)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    Matrix& result = m_results[second ? 1 : 0];
    const int cols = m_axes.chargeEdges.size();
    const int rows = m_axes.phaseEdges.size();
    const bool fromBase = base && base->cols == cols && base->rows == rows;
    if (result == base || (!fromBase && !result)) {
        result = next;
    } else {
        // The result was replaced or cleared during the merge: the merge's own counts go onto
        // what is there now, as they would have had it been replaced before the merge. Counts
        // wrap as unsigned numbers do, so next - base gives them back exactly.
        if (fromBase) {
            for (size_t i = 0; i < next->size(); ++i)
                next->data[i] -= base->data[i];
        }
        const Matrix sum = nextResult(result);
        if (sum->isEmpty()) {
            // Without the memory for the sum the counts held stay, and this merge's are lost.
            qWarning() << "[PrPdMergeKernel]: no memory for the PRPD result's copy; a merge "
                          "that met a replaced result is not counted";
        } else {
            *sum += *next;
            result = sum;
        }
    }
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
    // The result the merge started from and its copy that the merge counts into, made when the
    // first phase chunk is met.
    Matrix base;
    Matrix next;
    for (const Chunk* phaseChunk : qAsConst(*phase).chunksIn(clipped)) {
        if (!phaseChunk || !clipped.intersects(phaseChunk->timespan()))
            continue;
        const Timespan part = clipped.intersected(phaseChunk->timespan());
        if (!next) {
            base = result(second);
            next = nextResult(base);
            if (next->isEmpty()) {
                // Counting into a fresh matrix instead would publish it in place of the counts
                // held so far.
                qWarning() << "[PrPdMergeKernel]: no memory for the PRPD result's copy; the span"
                           << span.begin() << "to" << span.end() << "is not merged";
                return Timespan();
            }
        }
        for (const Chunk* chunk : qAsConst(*charge).chunksIn(part)) {
            if (chunk)
                ConcurrentMerger::mergeChunkInto(m_axes, part, charge, phase, chunk, phaseChunk,
                                                 *next);
        }
        merged = merged.isValid() ? merged.unite(part) : part;
    }
    // A merge that met a phase chunk leaves a result, even without counts.
    if (merged.isValid())
        publish(second, base, next);
    return merged;
}
