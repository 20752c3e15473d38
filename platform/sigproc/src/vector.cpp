#include "sigproc/vector.h"

#include <algorithm>
#include <cmath>

namespace sigproc {

double sum(const float* x, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += x[i];
    return s;
}

double mean(const float* x, int n)
{
    return sum(x, n) / n;
}

double sampleStandardDeviation(const float* x, int n)
{
    // Two passes: the mean first, then the squared deviations, which stays accurate for signals
    // with a large offset.
    const double m = mean(x, n);
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = x[i] - m;
        s += d * d;
    }
    return std::sqrt(s / (n - 1));
}

// The reductions below keep several independent accumulators (lanes) so that the compiler can
// turn them into vector minimum/maximum instructions and the loop runs at the speed of the
// memory it reads. They keep the results of the plain loop "m = x[i] > m ? x[i] : m" started at
// x[0]: a NaN first sample is the result, later NaNs are skipped, and of equal values the first
// in order wins, which only shows for zeros (-0 and +0 compare equal).
namespace {

template <typename T> constexpr int lanesOf()
{
    return 64 / int(sizeof(T));
}

// Samples per block of the index searches: the block that first reached the result is searched
// again for its index while it is still in the cache.
constexpr int IndexBlock = 4096;

struct Greater
{
    template <typename T> static bool better(T a, T b) { return a > b; }
};

struct Less
{
    template <typename T> static bool better(T a, T b) { return a < b; }
};

// The best of x[0 .. n) by Order, starting from start; NaN samples never win.
template <typename Order, typename T> T bestOf(const T* x, int n, T start)
{
    constexpr int L = lanesOf<T>();
    T lanes[L];
    for (int j = 0; j < L; ++j)
        lanes[j] = start;
    int i = 0;
    for (; i + L <= n; i += L) {
        for (int j = 0; j < L; ++j)
            lanes[j] = Order::better(x[i + j], lanes[j]) ? x[i + j] : lanes[j];
    }
    T m = start;
    for (int j = 0; j < L; ++j)
        m = Order::better(lanes[j], m) ? lanes[j] : m;
    for (; i < n; ++i)
        m = Order::better(x[i], m) ? x[i] : m;
    return m;
}

// The first sample equal to m, for the sign of a zero result.
template <typename T> T firstEqual(const T* x, int n, T m)
{
    if (m != T(0))
        return m;
    for (int i = 0; i < n; ++i) {
        if (x[i] == m)
            return x[i];
    }
    return m;
}

template <typename Order, typename T> T extremum(const T* x, int n)
{
    if (std::isnan(x[0]))
        return x[0];
    return firstEqual(x, n, bestOf<Order>(x, n, x[0]));
}

// Index search: the best value and the first index holding it, NaN samples skipped.
template <typename Order, typename T> struct IndexSearch
{
    T best;
    int blockStart = 0;

    explicit IndexSearch(T first)
        : best(first)
    {}

    void block(const T* x, int start, int length)
    {
        const T m = bestOf<Order>(x + start, length, best);
        if (Order::better(m, best)) {
            best = m;
            blockStart = start;
        }
    }

    int index(const T* x, int n) const
    {
        const int end = std::min(n, blockStart + IndexBlock);
        for (int i = blockStart; i < end; ++i) {
            if (x[i] == best)
                return i;
        }
        return blockStart;
    }
};

} // namespace

float minimum(const float* x, int n)
{
    return extremum<Less>(x, n);
}

float maximum(const float* x, int n)
{
    return extremum<Greater>(x, n);
}

float maximumAbsolute(const float* x, int n)
{
    const float first = std::fabs(x[0]);
    if (std::isnan(first))
        return first;
    constexpr int L = lanesOf<float>();
    float lanes[L];
    for (int j = 0; j < L; ++j)
        lanes[j] = first;
    int i = 0;
    for (; i + L <= n; i += L) {
        for (int j = 0; j < L; ++j) {
            const float a = std::fabs(x[i + j]);
            lanes[j] = a > lanes[j] ? a : lanes[j];
        }
    }
    float m = first;
    for (int j = 0; j < L; ++j)
        m = lanes[j] > m ? lanes[j] : m;
    for (; i < n; ++i) {
        const float a = std::fabs(x[i]);
        m = a > m ? a : m;
    }
    return m;
}

int maximumIndex(const float* x, int n)
{
    if (std::isnan(x[0]))
        return 0;
    IndexSearch<Greater, float> search(x[0]);
    for (int start = 0; start < n; start += IndexBlock)
        search.block(x, start, std::min(IndexBlock, n - start));
    return search.index(x, n);
}

template <typename T> static void minMaxOf(const T* x, int n, T& min, T& max)
{
    if (std::isnan(x[0])) {
        min = max = x[0];
        return;
    }
    constexpr int L = lanesOf<T>();
    T lo[L];
    T hi[L];
    for (int j = 0; j < L; ++j)
        lo[j] = hi[j] = x[0];
    int i = 0;
    for (; i + L <= n; i += L) {
        for (int j = 0; j < L; ++j) {
            const T v = x[i + j];
            lo[j] = v < lo[j] ? v : lo[j];
            hi[j] = v > hi[j] ? v : hi[j];
        }
    }
    T a = x[0];
    T b = x[0];
    for (int j = 0; j < L; ++j) {
        a = lo[j] < a ? lo[j] : a;
        b = hi[j] > b ? hi[j] : b;
    }
    for (; i < n; ++i) {
        a = x[i] < a ? x[i] : a;
        b = x[i] > b ? x[i] : b;
    }
    min = firstEqual(x, n, a);
    max = firstEqual(x, n, b);
}

void minMax(const float* x, int n, float& min, float& max)
{
    minMaxOf(x, n, min, max);
}

void minMax(const double* x, int n, double& min, double& max)
{
    minMaxOf(x, n, min, max);
}

template <typename T>
static void minMaxIndexOf(const T* x, int n, T& min, int& minIndex, T& max, int& maxIndex)
{
    if (std::isnan(x[0])) {
        min = max = x[0];
        minIndex = maxIndex = 0;
        return;
    }
    IndexSearch<Less, T> low(x[0]);
    IndexSearch<Greater, T> high(x[0]);
    for (int start = 0; start < n; start += IndexBlock) {
        const int length = std::min(IndexBlock, n - start);
        low.block(x, start, length);
        high.block(x, start, length);
    }
    minIndex = low.index(x, n);
    maxIndex = high.index(x, n);
    min = x[minIndex];
    max = x[maxIndex];
}

void minMaxIndex(const float* x, int n, float& min, int& minIndex, float& max, int& maxIndex)
{
    minMaxIndexOf(x, n, min, minIndex, max, maxIndex);
}

void minMaxIndex(const double* x, int n, double& min, int& minIndex, double& max, int& maxIndex)
{
    minMaxIndexOf(x, n, min, minIndex, max, maxIndex);
}

double dotProduct(const float* a, const float* b, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += double(a[i]) * double(b[i]);
    return s;
}

double dotProduct(const double* a, const double* b, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += a[i] * b[i];
    return s;
}

void absolute(const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = std::fabs(in[i]);
}

void copy(const float* in, float* out, int n)
{
    if (in != out)
        std::copy(in, in + n, out);
}

void addConstant(const float* in, float value, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = in[i] + value;
}

void subtractConstant(const float* in, float value, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = in[i] - value;
}

void multiplyConstant(const float* in, float value, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = in[i] * value;
}

void replaceBelow(const float* in, float* out, int n, float level, float value)
{
    for (int i = 0; i < n; ++i)
        out[i] = (in[i] >= level) ? in[i] : value;
}

void reverse(float* x, int n)
{
    std::reverse(x, x + n);
}

void magnitude(const Complex* in, float* out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float re = in[i].real();
        const float im = in[i].imag();
        out[i] = std::sqrt(re * re + im * im);
    }
}

void powerSpectrum(const Complex* in, float* out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float re = in[i].real();
        const float im = in[i].imag();
        out[i] = re * re + im * im;
    }
}

void splitComplex(const Complex* in, float* re, float* im, int n)
{
    for (int i = 0; i < n; ++i) {
        re[i] = in[i].real();
        im[i] = in[i].imag();
    }
}

void multiplyByReal(const float* weights, const Complex* in, Complex* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = Complex(in[i].real() * weights[i], in[i].imag() * weights[i]);
}

} // namespace sigproc
