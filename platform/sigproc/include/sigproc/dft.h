#pragma once

#include "sigproc/status.h"
#include "sigproc/vector.h"

namespace sigproc {

// Discrete Fourier transforms of any length through FFTW (single precision). Plans are made
// once per kind, length and memory layout, under one process-wide lock, and cached for the life
// of the process; executing a cached plan needs no lock, so any thread may transform at once.

// Unnormalised forward DFT of n real samples: writes the n / 2 + 1 bins 0 .. n / 2.
Status realForward(const float* in, Complex* out, int n);
// Unnormalised forward DFT of n complex samples; in may equal out.
Status complexForward(const Complex* in, Complex* out, int n);
// Inverse DFT of n complex samples divided by n; in may equal out.
Status complexInverse(const Complex* in, Complex* out, int n);

// Number of cached plans.
int cachedPlanCount();
// Destroys every cached plan. Only for measuring plan creation: no transform may run meanwhile.
void clearPlanCache();

} // namespace sigproc
