#pragma once

#include <cstdint>

namespace sigproc {

// Routines over one contiguous window of samples, as the display reduction folds a chunk into
// buckets and statistics. Callers pass a non-null array and n >= 1 unless a routine says
// otherwise; the results do not depend on the array's alignment.

// Smallest and largest value of the window. A NaN never replaces a number already seen.
void windowMinMax(const float* x, int n, float& min, float& max);
void windowMinMax(const double* x, int n, double& min, double& max);

// The same with positions: the first index that holds the minimum and the last index that holds
// the maximum. When the extremes cannot be found again (a window that begins with NaN), the
// first and the last index are reported.
void windowMinMaxIndex(const float* x, int n, float& min, int& minIndex, float& max, int& maxIndex);
void windowMinMaxIndex(const double* x, int n, double& min, int& minIndex, double& max,
                       int& maxIndex);

// |x| into out (for double by clearing the sign bit); in and out may be the same array.
void windowAbsolute(const float* in, float* out, int n);
void windowAbsolute(const double* in, double* out, int n);
// -x into out; in and out may be the same array.
void windowNegate(const float* in, float* out, int n);
void windowNegate(const double* in, double* out, int n);

// Sum of the window; float windows are summed in single precision. 0 for n <= 0.
float windowSum(const float* x, int n);
double windowSum(const double* x, int n);
// The window's dot product with itself, accumulated in double. 0 for n <= 0.
double windowSumOfSquares(const float* x, int n);
double windowSumOfSquares(const double* x, int n);

// Minimum, maximum, sum and sum of squares in one pass over the window, both sums accumulated in
// double.
void windowSummary(const float* x, int n, float& min, float& max, double& sum,
                   double& sumOfSquares);
void windowSummary(const double* x, int n, double& min, double& max, double& sum,
                   double& sumOfSquares);

} // namespace sigproc
