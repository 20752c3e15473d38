/*
 * Finds the largest absolute sample of a span by taking the maximum of each cached chunk's slice
 * and then the largest of those. indexIn turns the slice's limits into sample indices, and the
 * private maxAmplitude measures the slice and refuses unusable values. A chunk that gives no
 * usable value is logged and skipped.
 */
#include "processing/kernels/maxamplitudekernel.h"

#include "processing/kernels/kernelsupport.h"
#include "processing/pdanalysis/signalhelpers.h"

#include <QDebug>

#include <algorithm>

namespace {

// The index of t in the chunk, when the chunk holds t and the index lies inside it.
bool indexIn(const FloatChunk& chunk, double t, double sampleRate, qint64* index)
{
    const Timespan chunkSpan = chunk.timespan();
    if (!chunkSpan.contains(t)) {
        qWarning() << "[TypedChunk]:"
                   << "Time is not contained in chunk!";
        return false;
    }
    const qint64 i = KernelSupport::indexOf(t, chunkSpan.begin(), sampleRate);
    // On failure the index is left untouched, so the caller's default stays in force. For 100
    // samples at 10 Hz from 0 to 10, t = 10 gives index 100, which is refused, and the end stays
    // at the sample count.
    if (i >= chunk.count())
        return false;
    *index = i;
    return true;
}

} // namespace

struct MaxAmplitudeKernel::Private
{
    static bool maxAmplitude(const float* x, qint64 begin, qint64 end, double* out);
};

MaxAmplitudeKernel::MaxAmplitudeKernel()
    : d(new Private)
{}

MaxAmplitudeKernel::~MaxAmplitudeKernel() = default;

bool MaxAmplitudeKernel::Private::maxAmplitude(const float* x, qint64 begin, qint64 end,
                                               double* out)
{
    float value = 0.0f;
    // The range is half open, so end - begin is its length. A chunk without data has a null
    // pointer and takes the error path without a call.
    const PdLocStatus status = x ? PdSignal::maximumAbsolute(x + begin, int(end - begin), &value)
                                 : PdLocStatus::InvalidParameter;
    if (status != PdLocStatus::Ok) {
        qDebug().noquote() << Q_FUNC_INFO << AbstractKernel::statusText(int(status));
        return false;
    }
    // Written as a negated comparison so that NaN is refused as well as 0. A slice of only zeros
    // therefore counts as a failure, and the overall result stays 0 if no other chunk has a
    // signal.
    if (!(value > 0.0f) || !PdLoc::isFinite(value)) {
        qDebug().noquote() << Q_FUNC_INFO
                           << "Detected max amplitude is not a valid floating point number"
                           << value;
        return false;
    }
    *out = value;
    return true;
}

double MaxAmplitudeKernel::maxAmplitude(const FloatChannel& channel, const Timespan& span) const
{
    double result = 0.0;
    bool first = true;
    const double sampleRate = channel.sampleRate();
    for (const FloatChunk* chunk : KernelSupport::constChunksIn<FloatChunk>(channel, span)) {
        if (!chunk)
            continue;
        const Timespan slice = span.intersected(chunk->timespan());
        qint64 begin = 0;
        qint64 end = chunk->count();
        // The return values are ignored on purpose: the defaults 0 and count cover the whole chunk
        // when a limit has no valid index.
        indexIn(*chunk, slice.begin(), sampleRate, &begin);
        indexIn(*chunk, slice.end(), sampleRate, &end);
        double value = 0.0;
        if (!Private::maxAmplitude(KernelSupport::samples(*chunk), begin, end, &value)) {
            qDebug() << "[MaxAmplitudeKernel]:"
                     << "Error while detecting maximum amplitude for chunk" << slice
                     << "Skipping chunk for max amplitude detection!";
            continue;
        }
        result = first ? value : std::max(result, value);
        first = false;
    }
    return result;
}
