#pragma once

#include "sigproc/status.h"
#include "sigproc/vector.h"

namespace sigproc {

// Discrete Fourier transforms of any length through FFTW (single precision). Plans are made
// per kind, length and memory layout under one process-wide lock, and the most recently used
// ones (at most 16) are cached; executing a cached plan needs no lock, so any thread may
// transform at once.

// Unnormalised forward DFT of n real samples: writes the n / 2 + 1 bins 0 .. n / 2.
Status realForward(const float* in, Complex* out, int n);
// Unnormalised forward DFT of n complex samples; in may equal out.
Status complexForward(const Complex* in, Complex* out, int n);
// Inverse DFT of n complex samples divided by n; in may equal out.
Status complexInverse(const Complex* in, Complex* out, int n);

// Number of cached plans.
int cachedPlanCount();
// Drops every cached plan; a transform running meanwhile finishes with its own.
void clearPlanCache();

} // namespace sigproc
