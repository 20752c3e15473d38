/*
 * Correlates a signal with itself, either by summing products or by inverse transforming its power
 * spectrum, whichever suits the amount of work. Both routes fill one buffer of unscaled doubles,
 * so scaling and the zeros for lags past the data are handled once. The output array stays
 * untouched when a route fails.
 */
#include "sigproc/correlation.h"

#include "sigproc/dft.h"

#include <algorithm>
#include <new>
#include <vector>

namespace sigproc {

namespace {

// Smallest length >= n whose only prime factors are 2, 3 and 5; FFTW is fastest on those.
int goodLength(int n)
{
    // n must be positive, since 0 would be divided forever. From 13 the search passes 14, which
    // leaves 7, and stops at 15.
    for (int m = n;; ++m) {
        int r = m;
        for (int p : {2, 3, 5}) {
            while (r % p == 0)
                r /= p;
        }
        if (r == 1)
            return m;
    }
}

Status direct(const float* x, int n, double* r, int lags)
{
    for (int lag = 0; lag < lags; ++lag) {
        double s = 0.0;
        const int len = n - lag;
        for (int i = 0; i < len; ++i)
            s += double(x[i]) * double(x[i + lag]);
        r[lag] = s;
    }
    return Status::Ok;
}

Status throughFft(const float* x, int n, double* r, int lags)
{
    // Zero padding to at least n + lags - 1 keeps the circular correlation free of wrap-around
    // for the lags asked.
    const int len = goodLength(n + lags);
    try {
        std::vector<float> padded(static_cast<size_t>(len), 0.0f);
        std::vector<Complex> spectrum(static_cast<size_t>(len));
        std::copy(x, x + n, padded.begin());
        Status status = realForward(padded.data(), spectrum.data(), len);
        if (status != Status::Ok)
            return status;
        const int half = len / 2;
        for (int k = 0; k <= half; ++k)
            spectrum[k] = Complex(std::norm(spectrum[k]), 0.0f);
        // The forward transform fills bins up to len / 2. The power spectrum of real input is
        // symmetric, so the rest are mirrored: for len = 5, bins 3 and 4 copy bins 2 and 1.
        for (int k = half + 1; k < len; ++k)
            spectrum[k] = spectrum[len - k];
        status = complexInverse(spectrum.data(), spectrum.data(), len);
        if (status != Status::Ok)
            return status;
        for (int lag = 0; lag < lags; ++lag)
            r[lag] = spectrum[lag].real();
    } catch (const std::bad_alloc&) {
        return Status::NoMemory;
    }
    return Status::Ok;
}

} // namespace

Status autocorrelation(const float* x, int n, float* out, int m, CorrelationScale scale)
{
    if (!x || !out || n < 1 || m < 1)
        return Status::BadArgument;
    const int lags = std::min(m, n);
    std::vector<double> r;
    try {
        r.resize(size_t(lags));
    } catch (const std::bad_alloc&) {
        return Status::NoMemory;
    }
    // The product is formed in double because it could overflow an int. With n = 10000, 200 lags
    // still go direct and 201 go through the FFT.
    const Status status = (double(n) * lags <= 2.0e6) ? direct(x, n, r.data(), lags)
                                                      : throughFft(x, n, r.data(), lags);
    if (status != Status::Ok)
        return status;
    for (int lag = 0; lag < lags; ++lag) {
        double v = r[lag];
        if (scale == CorrelationScale::Biased)
            v /= n;
        else if (scale == CorrelationScale::Unbiased)
            v /= (n - lag);
        out[lag] = float(v);
    }
    std::fill(out + lags, out + m, 0.0f);
    return Status::Ok;
}

} // namespace sigproc
