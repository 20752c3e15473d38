#pragma once

#include "processing/pdanalysis/signalhelpers.h"

#include <new>
#include <vector>

// Allocates on a 64-byte boundary: FFTW plans its fastest vector code only for arrays aligned
// that way.
template <typename T> struct SimdAllocator
{
    using value_type = T;
    static constexpr std::align_val_t Alignment{64};

    SimdAllocator() = default;
    template <typename U> SimdAllocator(const SimdAllocator<U>&) {}

    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), Alignment)); }
    void deallocate(T* p, size_t) { ::operator delete(p, Alignment); }

    template <typename U> bool operator==(const SimdAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const SimdAllocator<U>&) const { return false; }
};

// A transform handle: the length it is prepared for and its buffers. The transforms themselves
// run on the process-wide plan cache, so any number of handles may be used in parallel.
struct PdLocDft
{
    enum Kind
    {
        Real,
        Complex
    };

    Kind kind = Real;
    int32_t length = 0;                                            // 0 until prepared
    std::vector<PdLocComplex, SimdAllocator<PdLocComplex>> packed; // n / 2 + 1 bins of a real
                                                                   // transform
};

namespace PdSignal {

PdLocDft* createDft();
void destroyDft(PdLocDft* handle);
PdLocStatus prepareReal(PdLocDft* handle, int n);
PdLocStatus prepareComplex(PdLocDft* handle, int n);
// Unnormalised DFT of n real samples into n complex bins, the upper half completed by conjugate
// symmetry.
PdLocStatus fullSpectrum(PdLocDft* handle, const float* in, PdLocComplex* out, int n);
// out[k] = |X[k]|^2 for every k of the full spectrum.
PdLocStatus powerSpectrum(PdLocDft* handle, const float* in, float* out, int n);
// Inverse DFT divided by n; in may equal out.
PdLocStatus inverseComplex(PdLocDft* handle, const PdLocComplex* in, PdLocComplex* out, int n);
// out[i] = in[i] (0.54 - 0.46 cos(2 pi i / (n - 1))); fewer than 3 samples give Failed.
PdLocStatus hammingWindow(const float* in, float* out, int n);

} // namespace PdSignal
