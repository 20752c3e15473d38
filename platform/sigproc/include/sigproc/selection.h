#pragma once

namespace sigproc {

// The median of the magnitudes |x[i]|: for an odd n the magnitude of rank n / 2, for an even n
// the mean of ranks n / 2 - 1 and n / 2 (computed in float). Exact, with the same result as a
// sort; linear time through a radix selection on the magnitudes' bit patterns, which order as
// the values do. n must be positive; the result for NaN samples is unspecified.
float medianAbsolute(const float* x, int n);

} // namespace sigproc
