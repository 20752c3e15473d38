#pragma once

#include <cstdint>

// Outcome of every operation of the PD analysis library that can fail; nothing is thrown.
enum class PdLocStatus : int32_t
{
    Ok = 0,
    Failed = 1,
    InvalidParameter = 2,
    OutOfMemory = 3
};

namespace PdLoc {

// The largest finite single-precision value; doubles beyond it cannot be handed to the library.
constexpr double MaxFloat = 3.4028234663852886e38;

inline bool isFinite(double value)
{
    return value >= -MaxFloat && value <= MaxFloat; // false for NaN as well
}

inline bool isPositiveFinite(double value)
{
    return isFinite(value) && value > 0.0;
}

// n floats, or none for n of 0 or less or when the memory cannot be had. Free with delete[].
float* allocateFloats(int n);

// Robust noise level: the median of the absolute values divided by 0.6745.
PdLocStatus noiseLevel(const float* values, int n, float* out);

// Median by partial selection of a scratch copy; for an even count the mean of the two middle
// values. values is left as it is.
PdLocStatus median(const float* values, int n, float* out);

} // namespace PdLoc
