#pragma once

#include "sigproc/status.h"

namespace sigproc {

enum class CorrelationScale
{
    None,    // sum of products
    Biased,  // divided by n
    Unbiased // divided by n - lag
};

// Autocorrelation r[lag] = sum over i of x[i] x[i + lag] for lags 0 .. m - 1 of n samples (lags of
// n or more are 0), computed directly for short inputs and through the FFT for long ones.
Status autocorrelation(const float* x, int n, float* out, int m, CorrelationScale scale);

} // namespace sigproc
