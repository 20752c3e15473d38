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

float minimum(const float* x, int n)
{
    float m = x[0];
    for (int i = 1; i < n; ++i)
        m = std::min(m, x[i]);
    return m;
}

float maximum(const float* x, int n)
{
    float m = x[0];
    for (int i = 1; i < n; ++i)
        m = std::max(m, x[i]);
    return m;
}

float maximumAbsolute(const float* x, int n)
{
    float m = std::fabs(x[0]);
    for (int i = 1; i < n; ++i)
        m = std::max(m, std::fabs(x[i]));
    return m;
}

int maximumIndex(const float* x, int n)
{
    int k = 0;
    for (int i = 1; i < n; ++i) {
        if (x[i] > x[k])
            k = i;
    }
    return k;
}

template <typename T> static void minMaxOf(const T* x, int n, T& min, T& max)
{
    T lo = x[0];
    T hi = x[0];
    for (int i = 1; i < n; ++i) {
        lo = std::min(lo, x[i]);
        hi = std::max(hi, x[i]);
    }
    min = lo;
    max = hi;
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
    int lo = 0;
    int hi = 0;
    for (int i = 1; i < n; ++i) {
        if (x[i] < x[lo])
            lo = i;
        if (x[i] > x[hi])
            hi = i;
    }
    min = x[lo];
    minIndex = lo;
    max = x[hi];
    maxIndex = hi;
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
