/*
 * Searches the cached chunks of a span for the first or last sample that meets a threshold
 * condition, and builds intervals from such searches. find scans each chunk, turns the hit into a
 * time and keeps the earliest or latest over all chunks. findIntervals alternates two find calls,
 * one for entering the window and one for leaving it, each starting where the previous one
 * stopped. Neither keeps state between calls.
 */
#include "processing/kernels/findkernel.h"

#include "processing/kernels/kernelsupport.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

bool isLastMode(int mode)
{
    return mode == FindKernel::GreaterLast || mode == FindKernel::LessLast ||
           mode == FindKernel::AbsGreaterLast || mode == FindKernel::AbsLessLast;
}

// A NaN sample matches no mode, since each comparison with it is false. A sample equal to a limit
// is neither inside nor outside: with a = 1 and b = 3, the value 3 neither starts nor ends a
// stretch in findIntervals.
bool matches(int mode, float x, float a, float b)
{
    const float m = std::fabs(x);
    switch (mode) {
    case FindKernel::GreaterFirst:
    case FindKernel::GreaterLast:
        return x > a;
    case FindKernel::LessFirst:
    case FindKernel::LessLast:
        return x < a;
    case FindKernel::AbsGreaterFirst:
    case FindKernel::AbsGreaterLast:
        return m > a;
    case FindKernel::AbsLessFirst:
    case FindKernel::AbsLessLast:
        return m < a;
    case FindKernel::InsideFirst:
        return a < x && x < b;
    case FindKernel::OutsideFirst:
        return x < a || x > b;
    case FindKernel::AbsInsideFirst:
        return a < m && m < b;
    case FindKernel::AbsOutsideFirst:
        return m < a || m > b;
    default:
        return false;
    }
}

const char* const TypedChunkTag = "[TypedChunk]:";

} // namespace

double FindKernel::find(const FloatChannel& channel, const Timespan& span, int mode, float a,
                        float b) const
{
    const bool last = isLastMode(mode);
    const bool known = mode >= GreaterFirst && mode <= AbsOutsideFirst;
    // The infinities are neutral for the min and max below, and a result still infinite after the
    // loop means that nothing matched.
    double result =
        last ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    const double sampleRate = channel.sampleRate();
    for (const FloatChunk* chunk : KernelSupport::constChunksIn<FloatChunk>(channel, span)) {
        if (!chunk)
            continue;
        const Timespan chunkSpan = chunk->timespan();
        const Timespan slice = span.intersected(chunkSpan);
        const qint64 n = chunk->count();

        qint64 start = 0;
        if (chunkSpan.contains(slice.begin())) {
            const qint64 s = KernelSupport::indexOf(slice.begin(), chunkSpan.begin(), sampleRate);
            start = s < n ? s : 0;
        } else {
            qWarning() << TypedChunkTag << "Time is not contained in chunk!";
        }
        qint64 stop = n - 1;
        if (chunkSpan.contains(slice.end())) {
            const qint64 e = KernelSupport::indexOf(slice.end(), chunkSpan.begin(), sampleRate);
            // The sample at the end index is left out. With 100 samples at 10 Hz from time 0 and a
            // span ending at 5.0, e is 50 and stop is 49. At or past the chunk's last index, stop
            // is simply n - 1.
            stop = e < n ? e - 1 : n - 1;
        } else {
            qWarning() << TypedChunkTag << "Time is not contained in chunk!";
        }

        const float* x = KernelSupport::samples(*chunk);
        if (!known)
            qDebug() << "[FindKernel]:"
                     << "unknown searchmode";
        // stop falls below start when the slice is narrower than one sample, for example start =
        // 50 and e = 50. An empty chunk has no sample pointer and is skipped here too.
        if (!x || stop < start || !known) {
            qWarning() << "[FindKernel]:"
                       << "Error while processing absolute values for chunk" << slice
                       << "Skipping chunk!";
            continue;
        }

        qint64 found = -1;
        // "Last" modes scan backwards, so the first hit is already the chunk's latest and the scan
        // can stop there.
        if (last) {
            for (qint64 i = stop; i >= start; --i) {
                if (matches(mode, x[i], a, b)) {
                    found = i;
                    break;
                }
            }
        } else {
            for (qint64 i = start; i <= stop; ++i) {
                if (matches(mode, x[i], a, b)) {
                    found = i;
                    break;
                }
            }
        }
        if (found < 0)
            continue;
        if (found >= n)
            continue;
        if (!(sampleRate > 0.0)) {
            qWarning() << TypedChunkTag << "Samplerate must be greater than 0!";
            continue;
        }
        // The time lies on the sample grid, so it can precede the span's begin by up to half a
        // sample: at 10 Hz a begin of 5.04 rounds to index 50, which is time 5.0.
        const double time = chunkSpan.begin() + double(found) / sampleRate;
        result = last ? std::max(result, time) : std::min(result, time);
    }
    return std::isfinite(result) ? result : std::numeric_limits<double>::quiet_NaN();
}

QList<Timespan> FindKernel::findIntervals(const FloatChannel& channel, const Timespan& span,
                                          int intervalMode, float lower, float upper) const
{
    QList<Timespan> intervals;
    int startMode = 0;
    int endMode = 0;
    // The two modes of a pair must test the same quantity, value or magnitude, or a stretch would
    // be ended by a condition unrelated to the one that began it.
    switch (intervalMode) {
    case ValueWindow:
        startMode = InsideFirst;
        endMode = OutsideFirst;
        break;
    case MagnitudeWindow:
        startMode = AbsInsideFirst;
        endMode = AbsOutsideFirst;
        break;
    default:
        qDebug() << "[FindKernel]:"
                 << "unknown intervalmode";
        return intervals;
    }
    double from = span.begin();
    const double until = span.end();
    while (std::isfinite(from)) {
        // With the window 1 to 3 and the samples 0, 2, 2, 5, 2 at 1 Hz in a span from 0 to 5, the
        // first pass finds begin 1 and end 3, and the second finds begin 4 and no end, which gives
        // the stretches 1 to 3 and 4 to 5.
        const double begin = find(channel, Timespan(from, until), startMode, lower, upper);
        if (!std::isfinite(begin))
            break;
        const double end = find(channel, Timespan(begin, until), endMode, lower, upper);
        intervals.append(Timespan(begin, std::isfinite(end) ? end : until));
        // A stretch ends on a sample outside the window, so the next one begins after it.
        if (std::isfinite(end) && end <= from)
            break;
        // A NaN end, meaning the signal never left the window, ends the loop through its
        // condition. The check above guarantees that from grows otherwise, so the loop cannot
        // repeat itself.
        from = end;
    }
    return intervals;
}
