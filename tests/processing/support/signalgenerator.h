#pragma once

// Synthetic test signals written from the physics of the waveforms, not from the code under
// test. Header-only; include by relative path.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace TestSignals {

constexpr double Pi = 3.14159265358979323846;

// amplitude sin(2 pi f t + phase) + offset
inline std::vector<float> sine(int n, double sampleRate, double frequency, double amplitude,
                               double phase = 0.0, double offset = 0.0)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[size_t(i)] =
            float(amplitude * std::sin(2.0 * Pi * frequency * i / sampleRate + phase) + offset);
    return x;
}

// The free oscillation of the cable capacitance with the source inductance after the source has
// charged the cable: amplitude exp(-attenuation t) cos(2 pi f t), so it starts at its largest.
inline std::vector<float> dampedSine(int n, double sampleRate, double frequency, double attenuation,
                                     double amplitude, double offset = 0.0)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = i / sampleRate;
        x[size_t(i)] = float(
            amplitude * std::exp(-attenuation * t) * std::cos(2.0 * Pi * frequency * t) + offset);
    }
    return x;
}

// A cosine-rectangular voltage: plateaus of +amplitude and -amplitude joined by polarity
// reversals that follow half a cosine of reversalFrequency (each reversal lasts
// 1 / (2 reversalFrequency)). The wave starts on the positive plateau; plateau is the length of
// one plateau in seconds, the first one lasting firstPlateau.
inline std::vector<float> cosineRectangular(int n, double sampleRate, double reversalFrequency,
                                            double amplitude, double plateau, double firstPlateau)
{
    const double reversal = 1.0 / (2.0 * reversalFrequency);
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = i / sampleRate;
        double level = amplitude;
        if (t >= firstPlateau) {
            const double cycle = 2.0 * (reversal + plateau);
            const double u = std::fmod(t - firstPlateau, cycle);
            if (u < reversal)
                level = amplitude * std::cos(Pi * u / reversal);
            else if (u < reversal + plateau)
                level = -amplitude;
            else if (u < 2.0 * reversal + plateau)
                level = -amplitude * std::cos(Pi * (u - reversal - plateau) / reversal);
            else
                level = amplitude;
        }
        x[size_t(i)] = float(level);
    }
    return x;
}

// A charge stream: zero except one sample of charge every sampleRate / pulseRate samples,
// starting at sample first.
inline std::vector<float> chargeStream(int n, double sampleRate, double pulseRate, float charge,
                                       int first = 0)
{
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    const double step = sampleRate / pulseRate;
    for (double p = first; p < n; p += step)
        x[size_t(p)] = charge;
    return x;
}

// A unipolar PD pulse as the measuring impedance sees it: a double exponential with rise time
// constant rise and decay time constant decay (seconds), peak scaled to amplitude, starting at
// sample start.
inline void addUnipolarPulse(std::vector<float>& x, double sampleRate, int start, double rise,
                             double decay, double amplitude)
{
    // Time of the maximum of exp(-t/decay) - exp(-t/rise).
    const double tPeak = std::log(decay / rise) * rise * decay / (decay - rise);
    const double peak = std::exp(-tPeak / decay) - std::exp(-tPeak / rise);
    for (size_t i = size_t(start); i < x.size(); ++i) {
        const double t = (double(i) - start) / sampleRate;
        x[i] += float(amplitude * (std::exp(-t / decay) - std::exp(-t / rise)) / peak);
    }
}

// A bipolar PD pulse (what a high-pass coupling makes of a unipolar one): the first derivative
// of a Gaussian of width sigma (seconds) centred on sample centre, extremes at +-amplitude.
inline void addBipolarPulse(std::vector<float>& x, double sampleRate, int centre, double sigma,
                            double amplitude)
{
    const double norm = std::exp(-0.5); // value of (t / sigma) exp(-t^2 / 2 sigma^2) at t = sigma
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = (double(i) - centre) / sampleRate;
        const double u = t / sigma;
        x[i] += float(-amplitude * u * std::exp(-0.5 * u * u) / norm);
    }
}

// A symmetric Gaussian pulse of standard deviation sigma samples centred on sample centre.
inline void addGaussianPulse(std::vector<float>& x, double centre, double sigma, double amplitude)
{
    for (size_t i = 0; i < x.size(); ++i) {
        const double u = (double(i) - centre) / sigma;
        x[i] += float(amplitude * std::exp(-0.5 * u * u));
    }
}

// Gaussian white noise of standard deviation sigma from a fixed seed (Box-Muller on mt19937, so
// the sequence is the same on every run and library).
inline std::vector<float> whiteNoise(int n, double sigma, uint32_t seed)
{
    std::mt19937 engine(seed);
    const auto uniform = [&engine]() { return (double(engine()) + 1.0) / 4294967297.0; };
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; i += 2) {
        const double r = std::sqrt(-2.0 * std::log(uniform()));
        const double a = 2.0 * Pi * uniform();
        x[size_t(i)] = float(sigma * r * std::cos(a));
        if (i + 1 < n)
            x[size_t(i + 1)] = float(sigma * r * std::sin(a));
    }
    return x;
}

inline void add(std::vector<float>& x, const std::vector<float>& y)
{
    for (size_t i = 0; i < x.size() && i < y.size(); ++i)
        x[i] += y[i];
}

inline double rms(const float* x, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += double(x[i]) * x[i];
    return std::sqrt(s / n);
}

} // namespace TestSignals
