/*
 * Conditions sampled records in two separate ways: a band-pass with offset removal and gain, and
 * averaging by a given weight or by noise level. setBand merges a high-pass and a low-pass into
 * one section, which filter then runs on a record. The averaging calls share one stored average;
 * the first record after construction or resetAverage starts it, and later ones of the same length
 * are blended in. The mix calls blend two given records and touch no stored state. The methods
 * that need the private state answer OutOfMemory when its allocation failed.
 */
#include "processing/pdanalysis/pdlocfilter.h"

#include "processing/pdanalysis/signalhelpers.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

struct PdLocFilter::Private
{
    // Both handles are owned here. lowPass is only a place to design in: setBand folds its taps
    // into highPass, the one handle that filter runs.
    PdSignal::IirFilter* highPass = PdSignal::createIir();
    PdSignal::IirFilter* lowPass = PdSignal::createIir();
    // Empty means that the next record starts a new average.
    std::vector<float> average;
    int64_t averageBytes = 0; // 4 x the length of average
    // Measured on the average itself after a noise-weighted record, and used to weigh the next
    // one.
    float averageNoise = 0.0f;
    float gain = 1.0f;

    PdLocStatus accumulate(const float* input, float* output, int count, float weight);

    ~Private()
    {
        PdSignal::destroyIir(highPass);
        PdSignal::destroyIir(lowPass);
    }
};

namespace {

// out[i] = second[i] (1 - w) + first[i] w
void mix(const float* first, const float* second, float* out, int count, float w)
{
    // With w = 0.25, first 8 and second 4 give 4 x 0.75 + 8 x 0.25 = 5. Both inputs are read at i
    // before out is written at i, so out may be either of them.
    const float v = 1.0f - w;
    for (int i = 0; i < count; ++i)
        out[i] = second[i] * v + first[i] * w;
}

// Weight of the newer record when the older one has noise level older and the newer one newer:
// each record weighs inversely to its noise power.
float noiseWeight(float older, float newer)
{
    // An older level of 3 and a newer level of 1 give 9 / (1 + 9) = 0.9, so the quieter record
    // dominates.
    const float w = older * older / (newer * newer + older * older);
    // Two zero levels give 0 / 0, which is not finite; the newer record then counts in full.
    return PdLoc::isFinite(w) ? w : 1.0f;
}

} // namespace

PdLocFilter::PdLocFilter(float lower, float upper, float sampleRate)
    : d(new (std::nothrow) Private)
{
    // A constructor cannot return the status, so a caller that must know whether the band was
    // accepted calls setBand itself.
    if (d)
        setBand(lower, upper, sampleRate, 1.0f);
}

PdLocFilter::~PdLocFilter()
{
    delete d;
}

PdLocStatus PdLocFilter::setBand(float lower, float upper, float sampleRate, float gain)
{
    if (!d)
        return PdLocStatus::OutOfMemory;
    // Arguments refused here leave the previous band and gain in force. The gain need only be
    // finite, so zero and negative values pass.
    if (!PdLoc::isPositiveFinite(lower) || !PdLoc::isPositiveFinite(upper) ||
        !PdLoc::isPositiveFinite(sampleRate) || !PdLoc::isFinite(gain) || !(lower < upper) ||
        !(upper < sampleRate))
        return PdLocStatus::InvalidParameter;
    d->gain = gain;
    // Cut-offs are passed as fractions of the sample rate: 1 MHz at 125 MHz becomes 0.008. The
    // high-pass is designed anew on each call because a previous call left the merged section in
    // its handle.
    PdLocStatus status = PdSignal::designIir(d->highPass, 2, double(lower / sampleRate), 1);
    if (status != PdLocStatus::Ok)
        return status;
    // A refused low-pass (upper at or above half the sample rate) must not be combined with the
    // taps of an earlier band.
    status = PdSignal::designIir(d->lowPass, 1, double(upper / sampleRate), 1);
    if (status != PdLocStatus::Ok)
        return status;

    float high[4];
    float low[4];
    float* highOut = high;
    float* lowOut = low;
    int length = 4;
    status = PdSignal::iirTaps(d->highPass, &highOut, &length);
    if (status == PdLocStatus::Ok)
        status = PdSignal::iirTaps(d->lowPass, &lowOut, &length);
    if (status != PdLocStatus::Ok)
        return status;
    // Each first-order design is b0, b1, a0, a1; their product is one second-order section.
    const double section[6] = {
        double(low[0]) * high[0], double(high[1]) * low[0] + double(low[1]) * high[0],
        double(low[1]) * high[1], 1.0,
        double(low[3]) + high[3], double(low[3]) * high[3],
    };
    // With z as a one-sample delay, (1 + a z)(1 + b z) = 1 + (a + b) z + a b z^2, hence the sum
    // and the product of the two feedback taps. This takes a0 as 1 in both designs.
    return PdSignal::setIirTaps(d->highPass, 8, section, 6);
}

PdLocStatus PdLocFilter::filter(const float* input, float* output, int count)
{
    if (!d)
        return PdLocStatus::OutOfMemory;
    float offset = 0.0f;
    // The offset is estimated from the first 50 samples at most; a record of 30 samples uses all
    // 30.
    PdLocStatus status = PdSignal::mean(input, std::min(count, 50), &offset);
    if (status != PdLocStatus::Ok)
        return status;
    status = PdSignal::subtractConstant(input, offset, output, count);
    if (status != PdLocStatus::Ok)
        return status;
    // From here on the work is done in place in output.
    status = PdSignal::filterZeroPhase(d->highPass, output, output, count);
    if (d->gain != 1.0f) {
        // The gain is applied even after a failed filter run, but the earlier error is the one
        // reported.
        const PdLocStatus gainStatus = PdSignal::multiplyConstant(output, d->gain, output, count);
        if (status == PdLocStatus::Ok)
            status = gainStatus;
    }
    return status;
}

PdLocStatus PdLocFilter::resetAverage()
{
    if (!d)
        return PdLocStatus::OutOfMemory;
    // Emptying the vector is what makes accumulate treat the next record as the first, so that
    // record may have a new length.
    d->average.clear();
    d->average.shrink_to_fit();
    d->averageBytes = 0;
    d->averageNoise = 0.0f;
    return PdLocStatus::Ok;
}

PdLocStatus PdLocFilter::mixByNoise(const float* first, const float* second, float* output,
                                    int count)
{
    float s1 = 0.0f;
    float s2 = 0.0f;
    PdLocStatus status = PdLoc::noiseLevel(first, count, &s1);
    if (status == PdLocStatus::Ok)
        status = PdLoc::noiseLevel(second, count, &s2);
    if (status != PdLocStatus::Ok)
        return status;
    if (!output)
        return PdLocStatus::InvalidParameter;
    // first takes the role of the newer record: levels 1 for first and 2 for second give first the
    // weight 4 / 5 = 0.8.
    mix(first, second, output, count, noiseWeight(s2, s1));
    return PdLocStatus::Ok;
}

PdLocStatus PdLocFilter::mixByWeight(const float* first, const float* second, float* output,
                                     int count, float weight)
{
    if (!first || !second || !output || count <= 0 || !PdLoc::isFinite(weight))
        return PdLocStatus::InvalidParameter;
    mix(first, second, output, count, weight);
    return PdLocStatus::Ok;
}

PdLocStatus PdLocFilter::Private::accumulate(const float* input, float* output, int count,
                                             float weight)
{
    // The first record starts the average; later ones must have its length.
    if (average.empty()) {
        // The weight is ignored for the first record, as there is nothing to blend it with. If the
        // allocation fails the average stays empty, so the next call starts afresh.
        try {
            average.assign(input, input + count);
        } catch (const std::bad_alloc&) {
            return PdLocStatus::OutOfMemory;
        }
        averageBytes = 4 * int64_t(count);
        PdSignal::copy(input, output, count);
        return PdLocStatus::Ok;
    }
    if (4 * int64_t(count) != averageBytes)
        return PdLocStatus::InvalidParameter;
    // The mix of mix() written to both the output and the average in one pass.
    const float keep = 1.0f - weight;
    // The callers have already checked the pointers and the count.
    float* kept = average.data();
    for (int i = 0; i < count; ++i) {
        const float value = kept[i] * keep + input[i] * weight;
        output[i] = value;
        kept[i] = value;
    }
    return PdLocStatus::Ok;
}

PdLocStatus PdLocFilter::averageByNoise(const float* input, float* output, int count)
{
    if (!d)
        return PdLocStatus::OutOfMemory;
    float s = 0.0f;
    const PdLocStatus status = PdLoc::noiseLevel(input, count, &s);
    if (status != PdLocStatus::Ok)
        return status;
    return averageByNoiseLevel(input, s, output, count);
}

PdLocStatus PdLocFilter::averageByNoiseLevel(const float* input, float inputNoise, float* output,
                                             int count)
{
    if (!d)
        return PdLocStatus::OutOfMemory;
    if (!input || count <= 0)
        return PdLocStatus::InvalidParameter;
    if (!output) {
        d->averageNoise = 0.0f;
        return PdLocStatus::InvalidParameter;
    }
    // For records of equal, independent noise this approaches a plain mean: after three records
    // the average has a third of the noise power, so the fourth weighs (1/3) / (1 + 1/3) = 1/4.
    const PdLocStatus status =
        d->accumulate(input, output, count, noiseWeight(d->averageNoise, inputNoise));
    if (status != PdLocStatus::Ok)
        return status;
    // The average already contains the record at this point, even if measuring its level fails.
    return PdLoc::noiseLevel(output, count, &d->averageNoise);
}

PdLocStatus PdLocFilter::averageByWeight(const float* input, float* output, int count, float weight)
{
    if (!d)
        return PdLocStatus::OutOfMemory;
    if (!input || !output || count <= 0 || !PdLoc::isFinite(weight))
        return PdLocStatus::InvalidParameter;
    // A constant weight makes older records fade: with 0.25, each new record leaves three quarters
    // of the previous average.
    return d->accumulate(input, output, count, weight);
}
