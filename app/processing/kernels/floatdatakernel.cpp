/*
 * Lists the cached samples of a span as points, chunk by chunk, with each time counted from its
 * own chunk's begin. Only the first and last chunk are clipped to the span.
 */
#include "processing/kernels/floatdatakernel.h"

#include "processing/kernels/kernelsupport.h"

QVector<QPointF> FloatDataKernel::extract(const FloatChannel& channel, const Timespan& span) const
{
    QVector<QPointF> points;
    const double sampleRate = channel.sampleRate();
    const double period = 1.0 / sampleRate;
    const QList<const FloatChunk*> chunks = KernelSupport::constChunksIn<FloatChunk>(channel, span);
    for (int k = 0; k < chunks.size(); ++k) {
        const FloatChunk* chunk = chunks.at(k);
        if (!chunk)
            continue;
        const Timespan chunkSpan = chunk->timespan();
        const qint64 n = chunk->count();
        const float* data = KernelSupport::samples(*chunk);
        if (!data)
            continue;
        qint64 first = 0;
        qint64 end = n;
        if (k == 0 && !span.contains(chunkSpan))
            first = KernelSupport::indexOf(span.begin(), chunkSpan.begin(), sampleRate);
        // The cut is counted back from the chunk's end: 100 samples at 10 Hz from 0 to 10 with a
        // span ending at 7 lose 30, so end is 70. A span ending after the chunk cuts nothing, as
        // indexOf does not go below 0.
        if (k == chunks.size() - 1 && !span.contains(chunkSpan))
            end = n - KernelSupport::indexOf(chunkSpan.end(), span.end(), sampleRate);
        first = std::max<qint64>(first, 0);
        end = std::min(end, n);
        for (qint64 j = first; j < end; ++j)
            points.append(QPointF(double(j) * period + chunkSpan.begin(), double(data[j])));
    }
    return points;
}
