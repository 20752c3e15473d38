#pragma once

#include "processing/pdanalysis/pdlocstatus.h"

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace sigproc {
class Iir;
class Fir;
} // namespace sigproc

using PdLocComplex = std::complex<float>;

// The helper layer between the analysis code and the signal-processing primitives. Every vector
// helper answers InvalidParameter for a null array or a count of 0 or less (and for a constant
// that is not finite as a float) without calling the primitive, Failed when the primitive fails,
// and Ok otherwise.
namespace PdSignal {

PdLocStatus mean(const float* values, int count, float* out);
PdLocStatus sum(const float* values, int count, float* out);
// Sample standard deviation; fewer than two values give Failed.
PdLocStatus standardDeviation(const float* values, int count, float* out);
PdLocStatus minimum(const float* values, int count, float* out);
PdLocStatus maximum(const float* values, int count, float* out);
PdLocStatus maximumAbsolute(const float* values, int count, float* out);
// First index of the maximum.
PdLocStatus maximumIndex(const float* values, int count, float* outValue, int* outIndex);
PdLocStatus minMax(const float* values, int count, float* outMin, float* outMax);
PdLocStatus minMax64(const double* values, int count, double* outMin, double* outMax);
PdLocStatus minMaxIndex(const float* values, int count, float* outMin, int* outMinIndex,
                        float* outMax, int* outMaxIndex);
PdLocStatus minMaxIndex64(const double* values, int count, double* outMin, int* outMinIndex,
                          double* outMax, int* outMaxIndex);
PdLocStatus dotProduct(const float* a, const float* b, int count, double* out);
PdLocStatus dotProduct64(const double* a, const double* b, int count, double* out);

// Element-wise; in and out may be the same array.
PdLocStatus absolute(const float* in, float* out, int count);
PdLocStatus copy(const float* in, float* out, int count);
PdLocStatus addConstant(const float* in, float value, float* out, int count);
PdLocStatus subtractConstant(const float* in, float value, float* out, int count);
PdLocStatus multiplyConstant(const float* in, float value, float* out, int count);
// The device-plugin forms with plain int statuses (0 ok, 2 bad argument). scaledToFloat writes
// src[i] * 2^-scaleExponent; multiplyByConstant is multiplyConstant (dst may be src).
int scaledToFloat(const int16_t* src, float* dst, int count, int scaleExponent);
int multiplyByConstant(const float* src, float factor, float* dst, int count);
// Every sample that is not at least level becomes value; NaN samples are replaced too.
PdLocStatus replaceBelow(const float* in, float* out, int count, float level, float value);
PdLocStatus magnitude(const PdLocComplex* in, float* out, int count);
PdLocStatus splitComplex(const PdLocComplex* in, float* re, float* im, int count);
PdLocStatus multiplyByReal(const float* weights, const PdLocComplex* in, PdLocComplex* out,
                           int count);

// n doubles, or none for n of 0 or less or without memory. Free with delete[].
double* allocateDoubles(int n);

// Peak follower: for each x, k = risingCoefficient while y < x, else fallingCoefficient;
// y = (1 - k) y + k x. Returns the last y; in and out may be the same array.
float smoothAsymmetric(const float* in, float* out, int count, float risingCoefficient,
                       float fallingCoefficient, float start);

// An IIR filter: a Butterworth design or taps set directly, applied forwards and backwards.
struct IirFilter
{
    // The state holder: empty when it could not be allocated.
    std::unique_ptr<sigproc::Iir> state;
    int32_t form = 0; // 4 direct form, 5 and 8 cascades of second-order sections
    bool designed = false;
    int32_t kind = 0; // 1 low-pass, 2 high-pass
    int32_t order = 0;
    std::vector<double> taps;
    int32_t count = 0;

    IirFilter();
    ~IirFilter();
};

IirFilter* createIir();
void destroyIir(IirFilter* filter);
// kind 1 low-pass or 2 high-pass, cut-off as a fraction of the sample rate in (0, 0.5), order
// 1 to 12.
PdLocStatus designIir(IirFilter* filter, int kind, double cutoff, int order);
PdLocStatus setIirTaps(IirFilter* filter, int form, const double* taps, int count);
// The taps as floats; allocates count floats (delete[]) when *out is null.
PdLocStatus iirTaps(IirFilter* filter, float** out, int* length);
// Forwards, reversed, forwards again, reversed back, each pass from a zero state: no phase shift.
PdLocStatus filterZeroPhase(IirFilter* filter, const float* in, float* out, int count);

// A single-rate FIR filter that carries its delay line from call to call.
struct FirFilter
{
    std::unique_ptr<sigproc::Fir> state;
    int32_t form = 0;
    int32_t order = 0;
    std::vector<double> taps;
    int32_t count = 0;

    FirFilter();
    ~FirFilter();
};

FirFilter* createFir();
void destroyFir(FirFilter* filter);
PdLocStatus setFirTaps(FirFilter* filter, int form, const float* taps, int count);
// order + 1 taps of gain / (order + 1).
PdLocStatus setMovingAverage(FirFilter* filter, int order, float gain);
PdLocStatus filterStream(FirFilter* filter, const float* in, float* out, int count);
// values null zeroes the delay line; otherwise length must equal the filter's order.
PdLocStatus setDelayLine(FirFilter* filter, const float* values, int length);

// Autocorrelation of in (mean removed) over lags 0 .. m - 1. type 0 sums, 1 biased (/ n),
// 2 unbiased (/ (n - lag)), 3 sums divided by lag 0.
PdLocStatus autocorrelate(const float* in, int n, float* out, int m, int type);

} // namespace PdSignal
