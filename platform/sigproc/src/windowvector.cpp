/*
 * Computes extremes, their positions, sums, sums of squares, absolute values and negations of
 * float or double sample blocks. The vectorised reductions load several 16-byte vectors per step
 * into separate accumulators, merge these into a scalar and finish the leftover samples one at a
 * time. Most public overloads forward to shared templates, which take the lane count from the
 * sample type. The extremes and the summary read x[0] before checking the length, so they need at
 * least one sample, while the sums give zero for an empty block.
 */
#include "sigproc/windowvector.h"

#include <cmath>
#include <cstring>

namespace sigproc {

namespace {

// GCC does not turn a plain minimum loop over floats into packed minimum instructions without
// fast-math flags, because the order of comparisons decides the result around NaN. Written over
// vector types, the comparison "v < lo ? v : lo" is exactly what the packed instructions compute,
// so the result is that of the plain scalar loop (up to which of equal values is kept) on every
// target the compiler supports.
template <typename T> struct Lanes;

template <> struct Lanes<float>
{
    typedef float Vector __attribute__((vector_size(16)));
    static constexpr int Width = 4;
};

template <> struct Lanes<double>
{
    typedef double Vector __attribute__((vector_size(16)));
    static constexpr int Width = 2;
};

// Bytes ahead of the current position that the one-pass summary asks the memory for.
constexpr int PrefetchDistance = 1024;

// Copies Width samples through memcpy, so x need not be aligned to 16 bytes, but all 16 bytes must
// be readable.
template <typename T> inline typename Lanes<T>::Vector load(const T* x)
{
    typename Lanes<T>::Vector v;
    std::memcpy(&v, x, sizeof(v));
    return v;
}

// Keeps a when the values are equal or do not compare, so callers pass the running result first
// and the new sample second.
template <typename T> inline T lower(T a, T b)
{
    return b < a ? b : a;
}

template <typename T> inline T higher(T a, T b)
{
    return b > a ? b : a;
}

// Needs n >= 1. With floats a step takes 16 samples, so n = 35 runs two steps over indices 0 to 31
// and leaves 32 to 34 to the scalar loop; below 16 samples the scalar loop does all the work.
template <typename T> void minMaxOf(const T* x, int n, T& min, T& max)
{
    using V = typename Lanes<T>::Vector;
    constexpr int W = Lanes<T>::Width;
    constexpr int Step = 4 * W;
    T lo = x[0];
    T hi = x[0];
    int i = 0;
    if (n >= Step) {
        const V first = load(x);
        V lo0 = first, lo1 = first, lo2 = first, lo3 = first;
        V hi0 = first, hi1 = first, hi2 = first, hi3 = first;
        for (; i + Step <= n; i += Step) {
            const V v0 = load(x + i);
            const V v1 = load(x + i + W);
            const V v2 = load(x + i + 2 * W);
            const V v3 = load(x + i + 3 * W);
            lo0 = v0 < lo0 ? v0 : lo0;
            lo1 = v1 < lo1 ? v1 : lo1;
            lo2 = v2 < lo2 ? v2 : lo2;
            lo3 = v3 < lo3 ? v3 : lo3;
            hi0 = v0 > hi0 ? v0 : hi0;
            hi1 = v1 > hi1 ? v1 : hi1;
            hi2 = v2 > hi2 ? v2 : hi2;
            hi3 = v3 > hi3 ? v3 : hi3;
        }
        lo0 = lo1 < lo0 ? lo1 : lo0;
        lo2 = lo3 < lo2 ? lo3 : lo2;
        lo0 = lo2 < lo0 ? lo2 : lo0;
        hi0 = hi1 > hi0 ? hi1 : hi0;
        hi2 = hi3 > hi2 ? hi3 : hi2;
        hi0 = hi2 > hi0 ? hi2 : hi0;
        for (int k = 0; k < W; ++k) {
            lo = lower(lo, T(lo0[k]));
            hi = higher(hi, T(hi0[k]));
        }
    }
    for (; i < n; ++i) {
        lo = lower(lo, x[i]);
        hi = higher(hi, x[i]);
    }
    min = lo;
    max = hi;
}

// Runs minMaxOf first, then looks for the values it returned. On ties the minimum gets its first
// index and the maximum its last: 1, 3, 1, 3 gives 0 and 3. If no sample compares equal to a
// result, as when it is NaN, its index stays at the default, 0 or n - 1.
template <typename T>
void minMaxIndexOf(const T* x, int n, T& min, int& minIndex, T& max, int& maxIndex)
{
    minMaxOf(x, n, min, max);
    // Two short searches for the extremes cost less than tracking indices in the vector loop.
    minIndex = 0;
    for (int i = 0; i < n; ++i) {
        if (x[i] == min) {
            minIndex = i;
            break;
        }
    }
    maxIndex = n - 1;
    for (int i = n - 1; i >= 0; --i) {
        if (x[i] == max) {
            maxIndex = i;
            break;
        }
    }
}

// Accumulates in T, so float samples are summed with float precision. Adding in lanes changes the
// order of the additions, and the last digits can differ from those of a left-to-right loop.
template <typename T> T sumOf(const T* x, int n)
{
    using V = typename Lanes<T>::Vector;
    constexpr int W = Lanes<T>::Width;
    constexpr int Step = 4 * W;
    T total = 0;
    int i = 0;
    if (n >= Step) {
        V s0 = {}, s1 = {}, s2 = {}, s3 = {};
        for (; i + Step <= n; i += Step) {
            s0 += load(x + i);
            s1 += load(x + i + W);
            s2 += load(x + i + 2 * W);
            s3 += load(x + i + 3 * W);
        }
        const V s = (s0 + s1) + (s2 + s3);
        for (int k = 0; k < W; ++k)
            total += s[k];
    }
    for (; i < n; ++i)
        total += x[i];
    return total;
}

// Widens the lanes of a float vector into two double vectors.
inline void widen(Lanes<float>::Vector v, Lanes<double>::Vector& low, Lanes<double>::Vector& high)
{
    low = Lanes<double>::Vector{double(v[0]), double(v[1])};
    high = Lanes<double>::Vector{double(v[2]), double(v[3])};
}

// Two doubles already fill the low half. The zero high half lets summaryOf use one loop body for
// both sample types; its s1, s3, q1 and q3 then stay zero.
inline void widen(Lanes<double>::Vector v, Lanes<double>::Vector& low, Lanes<double>::Vector& high)
{
    low = v;
    high = Lanes<double>::Vector{0.0, 0.0};
}

// Gathers the four results in one pass and needs n >= 1. The sums run in double even for float
// samples, whose squares are exact in double, so for them only the additions round. A step takes 8
// floats or 4 doubles.
template <typename T>
void summaryOf(const T* x, int n, T& min, T& max, double& sum, double& sumOfSquares)
{
    using V = typename Lanes<T>::Vector;
    using D = Lanes<double>::Vector;
    constexpr int W = Lanes<T>::Width;
    constexpr int Step = 2 * W;
    T lo = x[0];
    T hi = x[0];
    double total = 0.0;
    double squares = 0.0;
    int i = 0;
    if (n >= Step) {
        const V first = load(x);
        V lo0 = first, lo1 = first, hi0 = first, hi1 = first;
        // The sums must start from zero, not from first, because the loop visits those samples
        // again.
        D s0 = {}, s1 = {}, s2 = {}, s3 = {};
        D q0 = {}, q1 = {}, q2 = {}, q3 = {};
        // The prefetch reaches 256 floats or 128 doubles ahead, which is past the end of x in the
        // last steps; it is only a hint and does not fault there.
        for (; i + Step <= n; i += Step) {
            // Long windows come straight from memory; asking early hides its latency.
            __builtin_prefetch(x + i + PrefetchDistance / int(sizeof(T)));
            const V v0 = load(x + i);
            const V v1 = load(x + i + W);
            lo0 = v0 < lo0 ? v0 : lo0;
            lo1 = v1 < lo1 ? v1 : lo1;
            hi0 = v0 > hi0 ? v0 : hi0;
            hi1 = v1 > hi1 ? v1 : hi1;
            D a, b, c, d;
            widen(v0, a, b);
            widen(v1, c, d);
            s0 += a;
            s1 += b;
            s2 += c;
            s3 += d;
            q0 += a * a;
            q1 += b * b;
            q2 += c * c;
            q3 += d * d;
        }
        lo0 = lo1 < lo0 ? lo1 : lo0;
        hi0 = hi1 > hi0 ? hi1 : hi0;
        for (int k = 0; k < W; ++k) {
            lo = lower(lo, T(lo0[k]));
            hi = higher(hi, T(hi0[k]));
        }
        const D s = (s0 + s1) + (s2 + s3);
        const D q = (q0 + q1) + (q2 + q3);
        total = s[0] + s[1];
        squares = q[0] + q[1];
    }
    for (; i < n; ++i) {
        lo = lower(lo, x[i]);
        hi = higher(hi, x[i]);
        total += double(x[i]);
        squares += double(x[i]) * double(x[i]);
    }
    min = lo;
    max = hi;
    sum = total;
    sumOfSquares = squares;
}

} // namespace

void windowSummary(const float* x, int n, float& min, float& max, double& sum, double& sumOfSquares)
{
    summaryOf(x, n, min, max, sum, sumOfSquares);
}

void windowSummary(const double* x, int n, double& min, double& max, double& sum,
                   double& sumOfSquares)
{
    summaryOf(x, n, min, max, sum, sumOfSquares);
}

void windowMinMax(const float* x, int n, float& min, float& max)
{
    minMaxOf(x, n, min, max);
}

void windowMinMax(const double* x, int n, double& min, double& max)
{
    minMaxOf(x, n, min, max);
}

void windowMinMaxIndex(const float* x, int n, float& min, int& minIndex, float& max, int& maxIndex)
{
    minMaxIndexOf(x, n, min, minIndex, max, maxIndex);
}

void windowMinMaxIndex(const double* x, int n, double& min, int& minIndex, double& max,
                       int& maxIndex)
{
    minMaxIndexOf(x, n, min, minIndex, max, maxIndex);
}

void windowAbsolute(const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = std::fabs(in[i]);
}

// Clears bit 63, the sign, and keeps the rest, so -2.5 becomes 2.5 and -0 becomes +0. The memcpy
// calls avoid reading a double through an integer pointer. Each sample is read before its result
// is written, so in may equal out.
void windowAbsolute(const double* in, double* out, int n)
{
    constexpr std::uint64_t Magnitude = ~(std::uint64_t(1) << 63);
    for (int i = 0; i < n; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, &in[i], sizeof(bits));
        bits &= Magnitude;
        std::memcpy(&out[i], &bits, sizeof(bits));
    }
}

// Multiplying turns 0 into -0, which subtracting from 0 would not do.
void windowNegate(const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = in[i] * -1.0f;
}

void windowNegate(const double* in, double* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = in[i] * -1.0;
}

// The running total and the result are float here; windowSummary gives a double sum for the same
// samples.
float windowSum(const float* x, int n)
{
    return n > 0 ? sumOf(x, n) : 0.0f;
}

double windowSum(const double* x, int n)
{
    return n > 0 ? sumOf(x, n) : 0.0;
}

// Uses the same lanes and merge order as summaryOf does for floats: 8 samples a step, each widened
// to double before squaring.
double windowSumOfSquares(const float* x, int n)
{
    typedef double Pair __attribute__((vector_size(16)));
    typedef float Quad __attribute__((vector_size(16)));
    double total = 0.0;
    int i = 0;
    if (n >= 8) {
        Pair s0 = {}, s1 = {}, s2 = {}, s3 = {};
        for (; i + 8 <= n; i += 8) {
            Quad a;
            Quad b;
            std::memcpy(&a, x + i, sizeof(a));
            std::memcpy(&b, x + i + 4, sizeof(b));
            const Pair a0 = {a[0], a[1]};
            const Pair a1 = {a[2], a[3]};
            const Pair b0 = {b[0], b[1]};
            const Pair b1 = {b[2], b[3]};
            s0 += a0 * a0;
            s1 += a1 * a1;
            s2 += b0 * b0;
            s3 += b1 * b1;
        }
        const Pair s = (s0 + s1) + (s2 + s3);
        total = s[0] + s[1];
    }
    for (; i < n; ++i)
        total += double(x[i]) * double(x[i]);
    return total;
}

// Takes 8 doubles a step where summaryOf takes 4, so the two group the additions differently and
// can disagree in the last digits.
double windowSumOfSquares(const double* x, int n)
{
    typedef double Pair __attribute__((vector_size(16)));
    double total = 0.0;
    int i = 0;
    if (n >= 8) {
        Pair s0 = {}, s1 = {}, s2 = {}, s3 = {};
        for (; i + 8 <= n; i += 8) {
            const Pair v0 = load(x + i);
            const Pair v1 = load(x + i + 2);
            const Pair v2 = load(x + i + 4);
            const Pair v3 = load(x + i + 6);
            s0 += v0 * v0;
            s1 += v1 * v1;
            s2 += v2 * v2;
            s3 += v3 * v3;
        }
        const Pair s = (s0 + s1) + (s2 + s3);
        total = s[0] + s[1];
    }
    for (; i < n; ++i)
        total += x[i] * x[i];
    return total;
}

} // namespace sigproc
