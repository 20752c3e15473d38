/*
 * Wraps the library's transforms behind a handle that remembers the length and kind it was
 * prepared for. A transform called with another length or kind prepares the handle again by
 * itself, so calling the prepare functions first is optional. Real transforms go into the handle's
 * packed half spectrum and are expanded from there into the caller's array. As that buffer is
 * shared by successive calls, one handle must not serve two threads at once.
 */
#include "processing/pdanalysis/pdlocdft.h"

#include <sigproc/dft.h>
#include <sigproc/vector.h>
#include <sigproc/window.h>

#include <new>

namespace PdSignal {

namespace {

PdLocStatus prepare(PdLocDft* handle, PdLocDft::Kind kind, int n)
{
    if (n <= 0)
        return PdLocStatus::InvalidParameter;
    if (!handle)
        return PdLocStatus::OutOfMemory;
    // Marked unprepared first, so that after a failed allocation the next transform prepares again
    // instead of using a buffer of the wrong size.
    handle->length = 0;
    handle->kind = kind;
    try {
        // Only real transforms need the packed bins; complex ones go straight from in to out.
        handle->packed.assign(kind == PdLocDft::Real ? size_t(n / 2 + 1) : 0, PdLocComplex());
    } catch (const std::bad_alloc&) {
        handle->packed.clear();
        return PdLocStatus::Failed;
    }
    handle->length = n;
    return PdLocStatus::Ok;
}

} // namespace

PdLocDft* createDft()
{
    // Returns null when memory runs out. The transforms accept a null handle and answer
    // OutOfMemory.
    return new (std::nothrow) PdLocDft;
}

void destroyDft(PdLocDft* handle)
{
    delete handle;
}

PdLocStatus prepareReal(PdLocDft* handle, int n)
{
    return prepare(handle, PdLocDft::Real, n);
}

PdLocStatus prepareComplex(PdLocDft* handle, int n)
{
    return prepare(handle, PdLocDft::Complex, n);
}

PdLocStatus fullSpectrum(PdLocDft* handle, const float* in, PdLocComplex* out, int n)
{
    if (!in || !out || n <= 0)
        return PdLocStatus::InvalidParameter;
    if (!handle)
        return PdLocStatus::OutOfMemory;
    // A handle used in turn for real and complex transforms is prepared at every switch, so
    // separate handles save work.
    if (handle->length != n || handle->kind != PdLocDft::Real) {
        const PdLocStatus status = prepareReal(handle, n);
        if (status != PdLocStatus::Ok)
            return status;
    }
    if (sigproc::realForward(in, handle->packed.data(), n) != sigproc::Status::Ok)
        return PdLocStatus::Failed;
    const PdLocComplex* packed = handle->packed.data();
    out[0] = PdLocComplex(packed[0].real(), 0.0f);
    // For n = 8 the five packed bins fill 0 to 4, and bins 1 to 3 are mirrored to 7 to 5. At k = 4
    // both writes hit the same bin, which is harmless because that bin is real. For n = 5, k stops
    // at 2 and fills 1, 2, 4 and 3.
    for (int k = 1; k <= n / 2; ++k) {
        out[k] = packed[k];
        out[n - k] = std::conj(packed[k]);
    }
    return PdLocStatus::Ok;
}

PdLocStatus powerSpectrum(PdLocDft* handle, const float* in, float* out, int n)
{
    if (!in || !out || n <= 0)
        return PdLocStatus::InvalidParameter;
    if (!handle)
        return PdLocStatus::OutOfMemory;
    if (handle->length != n || handle->kind != PdLocDft::Real) {
        const PdLocStatus status = prepareReal(handle, n);
        if (status != PdLocStatus::Ok)
            return status;
    }
    if (sigproc::realForward(in, handle->packed.data(), n) != sigproc::Status::Ok)
        return PdLocStatus::Failed;
    // The upper half of a real signal's spectrum is the conjugate of the lower half and has the
    // same power, so it is squared from the real-to-complex result without being built.
    const PdLocComplex* packed = handle->packed.data();
    // Bin 0 has no mirror partner, and out[n] would lie past the end, so it is handled before the
    // loop.
    out[0] = packed[0].real() * packed[0].real();
    // Both halves in one pass over the bins.
    for (int k = 1; k <= n / 2; ++k) {
        const float re = packed[k].real();
        const float im = packed[k].imag();
        // A bin of 3 + 4i gives 25, stored at k and at n - k.
        const float power = re * re + im * im;
        out[k] = power;
        out[n - k] = power;
    }
    return PdLocStatus::Ok;
}

PdLocStatus inverseComplex(PdLocDft* handle, const PdLocComplex* in, PdLocComplex* out, int n)
{
    if (!in || !out || n < 1)
        return PdLocStatus::InvalidParameter;
    if (!handle)
        return PdLocStatus::OutOfMemory;
    if (handle->length != n || handle->kind != PdLocDft::Complex) {
        const PdLocStatus status = prepareComplex(handle, n);
        if (status != PdLocStatus::Ok)
            return status;
    }
    if (sigproc::complexInverse(in, out, n) != sigproc::Status::Ok)
        return PdLocStatus::Failed;
    return PdLocStatus::Ok;
}

PdLocStatus hammingWindow(const float* in, float* out, int n)
{
    if (!in || !out || n <= 0)
        return PdLocStatus::InvalidParameter;
    return sigproc::hamming(in, out, n) == sigproc::Status::Ok ? PdLocStatus::Ok
                                                               : PdLocStatus::Failed;
}

} // namespace PdSignal
