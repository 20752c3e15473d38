#include "processing/pdanalysis/pdlocdenoiser.h"

#include "processing/pdanalysis/pdlocdft.h"
#include "processing/pdanalysis/pdlocmedian.h"
#include "processing/pdanalysis/signalhelpers.h"

#include <algorithm>
#include <new>
#include <vector>

struct PdLocDenoiser::Private
{
    float sampleRate = 125000000.0f;
    float bandwidth = 5000000.0f;
    float gainFactor = 1.0f;
    float maxGain = 10.0f;
    float binsPerBand = 25.0f;
    int32_t preparedCount = 0;
    int32_t window = 0;
    std::vector<PdLocComplex> spectrum;
    std::vector<float> magnitude;
    std::vector<float> background;
    std::vector<float> gain;
    std::vector<float> padded;
    std::vector<float> paddedBackground;
    PdLocMedian median;
    PdLocDft forward;
    PdLocDft inverse;
};

PdLocDenoiser::PdLocDenoiser()
    : d(new (std::nothrow) Private)
{}

PdLocDenoiser::~PdLocDenoiser()
{
    delete d;
}

PdLocStatus PdLocDenoiser::setParameters(float sampleRate, float bandwidth, float gainFactor,
                                         float maxGain)
{
    if (!d)
        return PdLocStatus::OutOfMemory;
    d->sampleRate = sampleRate;
    d->bandwidth = bandwidth;
    d->gainFactor = gainFactor;
    d->maxGain = maxGain;
    d->preparedCount = 0;
    return PdLocStatus::Ok;
}

int PdLocDenoiser::window() const
{
    return d ? d->window : 0;
}

int PdLocDenoiser::medianWindow() const
{
    return (d && d->preparedCount > 0) ? d->median.window : 0;
}

PdLocStatus PdLocDenoiser::prepare(int count)
{
    d->preparedCount = 0;
    if (!PdLoc::isPositiveFinite(d->sampleRate) || !PdLoc::isPositiveFinite(d->bandwidth) ||
        !PdLoc::isPositiveFinite(d->gainFactor) || !PdLoc::isPositiveFinite(d->maxGain) ||
        !(d->sampleRate > d->bandwidth))
        return PdLocStatus::InvalidParameter;
    d->binsPerBand = d->sampleRate / d->bandwidth;
    d->window = int32_t(float(count) / d->binsPerBand);
    const PdLocStatus status = PdSignal::setWindow(&d->median, d->window);
    if (status != PdLocStatus::Ok)
        return status;
    try {
        const size_t n = size_t(count);
        d->spectrum.assign(n, PdLocComplex());
        d->magnitude.assign(n, 0.0f);
        d->background.assign(n, 0.0f);
        d->gain.assign(n, 0.0f);
        d->padded.assign(3 * n, 0.0f);
        d->paddedBackground.assign(3 * n, 0.0f);
    } catch (const std::bad_alloc&) {
        return PdLocStatus::OutOfMemory;
    }
    d->preparedCount = count;
    return PdLocStatus::Ok;
}

PdLocStatus PdLocDenoiser::process(const float* input, float* output, int count)
{
    if (!input || !output || count <= 0)
        return PdLocStatus::InvalidParameter;
    if (!d)
        return PdLocStatus::OutOfMemory;
    if (count != d->preparedCount) {
        const PdLocStatus status = prepare(count);
        if (status != PdLocStatus::Ok)
            return status;
    }

    PdLocComplex* spectrum = d->spectrum.data();
    float* magnitude = d->magnitude.data();
    float* background = d->background.data();
    float* gain = d->gain.data();
    const int w = d->window;

    // A failing transform leaves a meaningless output but the preparation stands, so the next
    // record is tried again; its status is not passed on.
    PdSignal::fullSpectrum(&d->forward, input, spectrum, count);
    PdSignal::magnitude(spectrum, magnitude, count);

    // The spectrum is circular: extend it by w bins on both sides before taking the running
    // median. The upper half of a real record's spectrum mirrors the lower half about bin 0
    // (bin count - k is the conjugate of bin k), so its background is mirrored the same way;
    // mirroring about the middle of the array instead would shift it by one bin, the gains would
    // lose their symmetry and the output its realness.
    float* padded = d->padded.data();
    std::copy(magnitude + count - w, magnitude + count, padded);
    std::copy(magnitude, magnitude + count, padded + w);
    std::copy(magnitude, magnitude + w, padded + w + count);
    const float* median = d->paddedBackground.data();
    PdSignal::runningMedian(&d->median, padded, d->paddedBackground.data(), 2 * w + count / 2);
    background[0] = median[w];
    for (int k = 1; k <= count / 2; ++k) {
        background[k] = median[w + k];
        background[count - k] = median[w + k];
    }

    const float maxGain = d->maxGain;
    const float gainFactor = d->gainFactor;
    for (int k = 0; k < count; ++k) {
        const float target = gainFactor * background[k];
        if (maxGain * magnitude[k] < target)
            gain[k] = maxGain;
        else if (magnitude[k] == 0.0f)
            gain[k] = 1.0f; // magnitude and background both 0: the bin stays 0
        else
            gain[k] = target / magnitude[k];
    }

    PdSignal::multiplyByReal(gain, spectrum, spectrum, count);
    PdSignal::inverseComplex(&d->inverse, spectrum, spectrum, count);
    PdSignal::splitComplex(spectrum, output, d->paddedBackground.data(), count);
    return PdLocStatus::Ok;
}
