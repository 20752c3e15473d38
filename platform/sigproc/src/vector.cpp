#include "sigproc/vector.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The reductions below keep several independent accumulators (lanes) in vector registers, so
// that the loop runs at the speed of the memory it reads. They keep the results of the plain
// loop "m = x[i] > m ? x[i] : m" started at x[0]: a NaN first sample is the result, later NaNs
// are skipped, and of equal values the first in order wins, which only shows for zeros (-0 and
// +0 compare equal). The vector instructions used choose exactly so: the SSE2 maximum of a and b
// is "a > b ? a : b", its minimum "a < b ? a : b".
namespace {

// Samples per block of the index searches: the block that first reached the result is searched
// again for its index while it is still in the cache.
constexpr int IndexBlock = 4096;

// A few lanes of T with the operations the reductions need.
template <typename T> struct Pack
{
    static constexpr int Width = 4;
    T v[Width];

    static Pack load(const T* p)
    {
        Pack r;
        std::copy(p, p + Width, r.v);
        return r;
    }
    static Pack splat(T x)
    {
        Pack r;
        std::fill(r.v, r.v + Width, x);
        return r;
    }
    static Pack max(const Pack& a, const Pack& b)
    {
        Pack r;
        for (int j = 0; j < Width; ++j)
            r.v[j] = a.v[j] > b.v[j] ? a.v[j] : b.v[j];
        return r;
    }
    static Pack min(const Pack& a, const Pack& b)
    {
        Pack r;
        for (int j = 0; j < Width; ++j)
            r.v[j] = a.v[j] < b.v[j] ? a.v[j] : b.v[j];
        return r;
    }
    static Pack abs(const Pack& a)
    {
        Pack r;
        for (int j = 0; j < Width; ++j)
            r.v[j] = std::fabs(a.v[j]);
        return r;
    }
    void store(T* p) const { std::copy(v, v + Width, p); }
};

#if defined(__SSE2__)
template <> struct Pack<float>
{
    static constexpr int Width = 4;
    __m128 v;

    static Pack load(const float* p) { return {_mm_loadu_ps(p)}; }
    static Pack splat(float x) { return {_mm_set1_ps(x)}; }
    static Pack max(const Pack& a, const Pack& b) { return {_mm_max_ps(a.v, b.v)}; }
    static Pack min(const Pack& a, const Pack& b) { return {_mm_min_ps(a.v, b.v)}; }
    static Pack abs(const Pack& a)
    {
        return {_mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)))};
    }
    void store(float* p) const { _mm_storeu_ps(p, v); }
};

template <> struct Pack<double>
{
    static constexpr int Width = 2;
    __m128d v;

    static Pack load(const double* p) { return {_mm_loadu_pd(p)}; }
    static Pack splat(double x) { return {_mm_set1_pd(x)}; }
    static Pack max(const Pack& a, const Pack& b) { return {_mm_max_pd(a.v, b.v)}; }
    static Pack min(const Pack& a, const Pack& b) { return {_mm_min_pd(a.v, b.v)}; }
    static Pack abs(const Pack& a)
    {
        return {_mm_and_pd(a.v, _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL)))};
    }
    void store(double* p) const { _mm_storeu_pd(p, v); }
};
#endif

struct Greater
{
    template <typename T> static bool better(T a, T b) { return a > b; }
    template <typename T> static Pack<T> pick(const Pack<T>& a, const Pack<T>& b)
    {
        return Pack<T>::max(a, b);
    }
};

struct Less
{
    template <typename T> static bool better(T a, T b) { return a < b; }
    template <typename T> static Pack<T> pick(const Pack<T>& a, const Pack<T>& b)
    {
        return Pack<T>::min(a, b);
    }
};

struct Plain
{
    template <typename T> static T value(T x) { return x; }
    template <typename T> static Pack<T> value(const Pack<T>& x) { return x; }
};

struct Magnitude
{
    template <typename T> static T value(T x) { return std::fabs(x); }
    template <typename T> static Pack<T> value(const Pack<T>& x) { return Pack<T>::abs(x); }
};

// The best of Value(x[0 .. n)) by Order, starting from start; NaN samples never win.
template <typename Order, typename Value = Plain, typename T> T bestOf(const T* x, int n, T start)
{
    using P = Pack<T>;
    constexpr int W = P::Width;
    P a0 = P::splat(start);
    P a1 = a0;
    P a2 = a0;
    P a3 = a0;
    int i = 0;
    for (; i + 4 * W <= n; i += 4 * W) {
        a0 = Order::pick(Value::value(P::load(x + i)), a0);
        a1 = Order::pick(Value::value(P::load(x + i + W)), a1);
        a2 = Order::pick(Value::value(P::load(x + i + 2 * W)), a2);
        a3 = Order::pick(Value::value(P::load(x + i + 3 * W)), a3);
    }
    T lanes[4 * W];
    a0.store(lanes);
    a1.store(lanes + W);
    a2.store(lanes + 2 * W);
    a3.store(lanes + 3 * W);
    T m = start;
    for (int j = 0; j < 4 * W; ++j)
        m = Order::better(lanes[j], m) ? lanes[j] : m;
    for (; i < n; ++i) {
        const T v = Value::value(x[i]);
        m = Order::better(v, m) ? v : m;
    }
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

    // m is the best of the block that starts at start.
    void offer(T m, int start)
    {
        if (Order::better(m, best)) {
            best = m;
            blockStart = start;
        }
    }

    void block(const T* x, int start, int length)
    {
        offer(bestOf<Order>(x + start, length, best), start);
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
    return bestOf<Greater, Magnitude>(x, n, first);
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

// The smallest and the largest of x[0 .. n), starting from lo and hi, in one pass; NaN samples
// never win.
template <typename T> static void smallestAndLargest(const T* x, int n, T& lo, T& hi)
{
    using P = Pack<T>;
    constexpr int W = P::Width;
    P lo0 = P::splat(lo);
    P lo1 = lo0;
    P hi0 = P::splat(hi);
    P hi1 = hi0;
    int i = 0;
    for (; i + 2 * W <= n; i += 2 * W) {
        const P v0 = P::load(x + i);
        const P v1 = P::load(x + i + W);
        lo0 = P::min(v0, lo0);
        lo1 = P::min(v1, lo1);
        hi0 = P::max(v0, hi0);
        hi1 = P::max(v1, hi1);
    }
    T los[2 * W];
    T his[2 * W];
    lo0.store(los);
    lo1.store(los + W);
    hi0.store(his);
    hi1.store(his + W);
    T a = lo;
    T b = hi;
    for (int j = 0; j < 2 * W; ++j) {
        a = los[j] < a ? los[j] : a;
        b = his[j] > b ? his[j] : b;
    }
    for (; i < n; ++i) {
        a = x[i] < a ? x[i] : a;
        b = x[i] > b ? x[i] : b;
    }
    lo = a;
    hi = b;
}

template <typename T> static void minMaxOf(const T* x, int n, T& min, T& max)
{
    if (std::isnan(x[0])) {
        min = max = x[0];
        return;
    }
    T a = x[0];
    T b = x[0];
    smallestAndLargest(x, n, a, b);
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
        T lo = low.best;
        T hi = high.best;
        smallestAndLargest(x + start, std::min(IndexBlock, n - start), lo, hi);
        low.offer(lo, start);
        high.offer(hi, start);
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
