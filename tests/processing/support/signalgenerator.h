#pragma once

// Synthetic test signals written from the physics of the waveforms, not from the code under
// test. Header-only; include by relative path.

#include <algorithm>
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

// Time-domain reflectometry of a cable: what a PD site at distance x from the measuring end of a
// cable of length L sends to the measuring end. With propagation velocity v the direct pulse
// arrives x / v after the discharge and its reflection from the open far end (same polarity)
// (2L - x) / v after it, so the two lie 2 (L - x) / v apart. On the way a pulse loses amplitude
// as exp(-attenuation t) and broadens as width (1 + t / broadeningTime) over its travel time t.
// With nearEndReflection > 0 the direct pulse is also reflected at the measuring end and comes
// back once more after (2L + x) / v.
struct TdrCable
{
    double length = 1000.0;     // m
    double velocity = 1.6e8;    // full propagation velocity, m/s
    double sampleRate = 1.25e8; // S/s
};

struct TdrPulse
{
    double sigma = 24e-9;        // width of the pulse at its origin, s
    bool bipolar = false;        // first derivative of the Gaussian instead of the Gaussian
    double attenuation = 0.0;    // 1/s
    double broadeningTime = 0.0; // s; 0 = no broadening
    double nearEndReflection = 0.0;
};

struct TdrSite
{
    double distance;             // from the measuring end, m
    double amplitude;            // of the pulse at its origin
    double dischargeTime = 1e-6; // time of the discharge after the start of the record, s
};

// One travelling pulse, added at time t (s) of the record after travelling for travel seconds.
inline void addTravellingPulse(std::vector<float>& x, const TdrCable& cable, const TdrPulse& pulse,
                               double t, double travel, double amplitude)
{
    const double a = amplitude * std::exp(-pulse.attenuation * travel);
    const double sigma =
        pulse.sigma * (pulse.broadeningTime > 0.0 ? 1.0 + travel / pulse.broadeningTime : 1.0);
    const double centre = t * cable.sampleRate;
    const double s = sigma * cable.sampleRate; // samples
    const int from = std::max(0, int(centre - 12.0 * s));
    const int to = std::min(int(x.size()) - 1, int(centre + 12.0 * s) + 1);
    for (int i = from; i <= to; ++i) {
        const double u = (i - centre) / s;
        const double g = std::exp(-0.5 * u * u);
        // The derivative's extremes lie at u = -1 and u = 1 with magnitude exp(-1/2).
        x[size_t(i)] += float(pulse.bipolar ? -a * u * g / std::exp(-0.5) : a * g);
    }
}

// A record of n samples with the pulses of every site and Gaussian white noise of standard
// deviation noiseSigma from seed (none for 0).
inline std::vector<float> tdrRecord(int n, const TdrCable& cable, const std::vector<TdrSite>& sites,
                                    const TdrPulse& pulse = TdrPulse(), double noiseSigma = 0.0,
                                    uint32_t seed = 1)
{
    std::vector<float> x =
        noiseSigma > 0.0 ? whiteNoise(n, noiseSigma, seed) : std::vector<float>(size_t(n), 0.0f);
    for (const TdrSite& site : sites) {
        const double direct = site.distance / cable.velocity;
        const double reflected = (2.0 * cable.length - site.distance) / cable.velocity;
        addTravellingPulse(x, cable, pulse, site.dischargeTime + direct, direct, site.amplitude);
        addTravellingPulse(x, cable, pulse, site.dischargeTime + reflected, reflected,
                           site.amplitude);
        if (pulse.nearEndReflection > 0.0) {
            const double again = (2.0 * cable.length + site.distance) / cable.velocity;
            addTravellingPulse(x, cable, pulse, site.dischargeTime + again, again,
                               site.amplitude * pulse.nearEndReflection);
        }
    }
    return x;
}

// The time between the direct pulse of a site and its reflection: 2 (L - x) / v.
inline double tdrTimeDifference(const TdrCable& cable, double distance)
{
    return 2.0 * (cable.length - distance) / cable.velocity;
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
