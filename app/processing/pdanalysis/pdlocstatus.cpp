#include "processing/pdanalysis/pdlocstatus.h"

#include <sigproc/selection.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace PdLoc {

float* allocateFloats(int n)
{
    if (n <= 0)
        return nullptr;
    return new (std::nothrow) float[size_t(n)];
}

namespace {

// Selects in place: the element of rank n / 2, and for an even n the mean of it and rank n / 2 - 1.
float selectMedian(float* work, int n)
{
    const int mid = n / 2;
    std::nth_element(work, work + mid, work + n);
    const float upper = work[mid];
    if (n % 2 != 0)
        return upper;
    // After the selection every element before mid is not greater than work[mid].
    const float lower = *std::max_element(work, work + mid);
    return (lower + upper) * 0.5f;
}

} // namespace

PdLocStatus median(const float* values, int n, float* out)
{
    if (!values || n <= 0 || !out)
        return PdLocStatus::InvalidParameter;
    std::unique_ptr<float[]> work(allocateFloats(n));
    if (!work)
        return PdLocStatus::OutOfMemory;
    std::copy(values, values + n, work.get());
    *out = selectMedian(work.get(), n);
    return PdLocStatus::Ok;
}

PdLocStatus noiseLevel(const float* values, int n, float* out)
{
    if (!values || n <= 0 || !out)
        return PdLocStatus::InvalidParameter;
    // The median of the magnitudes, selected in linear time: the averaging of repeated pulses
    // asks for it twice per pulse window.
    try {
        *out = float(double(sigproc::medianAbsolute(values, n)) / 0.6745);
    } catch (const std::bad_alloc&) {
        return PdLocStatus::OutOfMemory;
    }
    return PdLocStatus::Ok;
}

} // namespace PdLoc
