#pragma once

#include <complex>

namespace sigproc {

using Complex = std::complex<float>;

// Plain vector primitives. Callers check their arguments: arrays are non-null and counts are
// positive. Sums, means and dot products accumulate in double.

double sum(const float* x, int n);
double mean(const float* x, int n);
// Sample standard deviation (divides by n - 1); n must be at least 2.
double sampleStandardDeviation(const float* x, int n);

float minimum(const float* x, int n);
float maximum(const float* x, int n);
float maximumAbsolute(const float* x, int n);
// First index of the largest value.
int maximumIndex(const float* x, int n);
void minMax(const float* x, int n, float& min, float& max);
void minMax(const double* x, int n, double& min, double& max);
// First indices of the smallest and the largest value.
void minMaxIndex(const float* x, int n, float& min, int& minIndex, float& max, int& maxIndex);
void minMaxIndex(const double* x, int n, double& min, int& minIndex, double& max, int& maxIndex);

double dotProduct(const float* a, const float* b, int n);
double dotProduct(const double* a, const double* b, int n);

// Element-wise operations; in and out may be the same array.
void absolute(const float* in, float* out, int n);
void copy(const float* in, float* out, int n);
void addConstant(const float* in, float value, float* out, int n);
void subtractConstant(const float* in, float value, float* out, int n);
void multiplyConstant(const float* in, float value, float* out, int n);
// Every sample that is not at least level (NaN included) becomes value.
void replaceBelow(const float* in, float* out, int n, float level, float value);
void reverse(float* x, int n);

void magnitude(const Complex* in, float* out, int n);
void powerSpectrum(const Complex* in, float* out, int n);
void splitComplex(const Complex* in, float* re, float* im, int n);
void multiplyByReal(const float* weights, const Complex* in, Complex* out, int n);

} // namespace sigproc
