/*
 * Measures the recorded test voltage: frequency, amplitude, damping and the cable values derived
 * from them, and traces of amplitude and phase per sample. A shared base keeps settings, results
 * and the conditioning low-pass. analyse() clears the results, writes the copied or conditioned
 * signal and stores what it finds; the traces of the cosine-rectangular and damped models use
 * those results or estimate from their own input. The continuous model works block by block with
 * trackers that carry over between calls, so its blocks must arrive in order.
 */
#include "processing/pdanalysis/pdtestvoltage.h"

#include "processing/pdanalysis/signalhelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace {

// Stands for a result that could not be determined. PdLoc::isFinite is false for it, so it reads
// as not valid.
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double TwoPi = 2.0 * M_PI;

// The conditioning low-pass: 51 symmetric taps summing to 1, delay 25 samples.
constexpr float lowPassHalf[26] = {
    -0.026637f, -0.021088f, -0.015765f, -0.010668f, -0.0057985f, -0.0011552f, 0.0032617f,
    0.007452f,  0.011416f,  0.015153f,  0.018664f,  0.021948f,   0.025006f,   0.027838f,
    0.030442f,  0.032821f,  0.034972f,  0.036898f,  0.038597f,   0.040069f,   0.041315f,
    0.042334f,  0.043127f,  0.043693f,  0.044033f,  0.044146f,
};
// A filter of 51 taps remembers 50 earlier samples, hence the delay lines of LowPassTaps - 1
// values below.
constexpr int LowPassTaps = 51;

// Called from failed argument checks, so it has to accept a null out and an n of 0 or less.
void fillNan(float* out, int n)
{
    if (out && n > 0)
        std::fill(out, out + n, std::numeric_limits<float>::quiet_NaN());
}

bool positiveFinite(double v)
{
    return PdLoc::isPositiveFinite(v);
}

// First position after a change of x > u between neighbours, interpolated; -1 when x never
// crosses u.
double levelCrossing(const float* x, int n, double u)
{
    // The two neighbours lie on different sides of u, so the divisor is not 0. For x = {0, 4} and
    // u = 1 the result is 1 - 3/4 = 0.25.
    for (int i = 1; i < n; ++i) {
        if ((x[i] > u) != (x[i - 1] > u))
            return i - (x[i] - u) / (double(x[i]) - x[i - 1]);
    }
    return -1.0;
}

// Interpolated position of the first rising zero crossing (x[i - 1] <= 0 < x[i]); -1 for none.
double risingZero(const float* x, int n)
{
    // A sample of exactly 0 still counts as below: {-1, 0, 2} crosses at i = 2 and gives 2 - 2/2 =
    // 1, the place of the zero.
    for (int i = 1; i < n; ++i) {
        if (x[i - 1] <= 0.0f && x[i] > 0.0f)
            return i - x[i] / (double(x[i]) - x[i - 1]);
    }
    return -1.0;
}

// Interpolated position of the first falling zero crossing (x[i - 1] >= 0 > x[i]) from index
// start on; -1 for none.
double fallingZero(const float* x, int n, int start = 1)
{
    // The comparison needs x[i - 1], so a start below 1 is raised to 1. The position counts from
    // x, not from start.
    for (int i = std::max(start, 1); i < n; ++i) {
        if (x[i - 1] >= 0.0f && x[i] < 0.0f)
            return i - x[i] / (double(x[i]) - x[i - 1]);
    }
    return -1.0;
}

// out[i] = i omega / sampleRate + c
void phaseRamp(float* out, int n, double frequency, double sampleRate, double c)
{
    // Each value is computed from i in double, so rounding does not add up over a long record. The
    // phase is not wrapped at 2 pi.
    const double omega = TwoPi * frequency;
    for (int i = 0; i < n; ++i)
        out[i] = float(i * omega / sampleRate + c);
}

} // namespace

// Base -------------------------------------------------------------------------------------------

PdTestvoltage::PdTestvoltage()
    : m_lowPass(PdSignal::createFir())
{
    // Inductance stays 0 until it is set; the capacitance then comes out as infinity or NaN, and
    // result() reports Failed for it.
    std::fill(std::begin(m_settings), std::end(m_settings), 0.0);
    m_settings[SampleRate] = 100000.0;
    m_settings[Scale] = 1.0;
    resetResults();
    float taps[LowPassTaps];
    // The stored values run from the outer tap to the centre, and i = 25 writes the centre tap
    // twice with the same value. The symmetry gives every frequency the same delay of (51 - 1) / 2
    // = 25 samples.
    for (int i = 0; i < 26; ++i) {
        taps[i] = lowPassHalf[i];
        taps[LowPassTaps - 1 - i] = lowPassHalf[i];
    }
    PdSignal::setFirTaps(m_lowPass, 1, taps, LowPassTaps);
}

PdTestvoltage::~PdTestvoltage()
{
    PdSignal::destroyFir(m_lowPass);
}

// Clears only the published numbers; the low-pass history and the trackers of the continuous model
// stay as they are.
void PdTestvoltage::resetResults()
{
    std::fill(std::begin(m_results), std::end(m_results), Nan);
}

PdLocStatus PdTestvoltage::setMode(int mode)
{
    if (mode != Unchanged && mode != Conditioned)
        return PdLocStatus::InvalidParameter;
    m_mode = mode;
    return PdLocStatus::Ok;
}

PdLocStatus PdTestvoltage::mode(int* out) const
{
    if (!out)
        return PdLocStatus::InvalidParameter;
    *out = m_mode;
    return PdLocStatus::Ok;
}

// A refused value leaves the old one in place. Only indexes named in the switch are accepted,
// which also keeps the write to m_settings in bounds. Stored results are not recomputed: a new
// setting takes effect with the next call that reads it.
PdLocStatus PdTestvoltage::setSetting(int index, double value)
{
    bool accepted = false;
    switch (index) {
    // Both are used as divisors, so 0 is refused.
    case SampleRate:
    case Inductance:
        accepted = PdLoc::isPositiveFinite(value);
        break;
    case InternalCapacitance:
    case Resistance:
        accepted = PdLoc::isFinite(value) && value >= 0.0;
        break;
    case Scale:
    case PhaseOffset:
    case TimeOffset:
    case Offset:
    case DetectionThreshold:
        accepted = PdLoc::isFinite(value);
        break;
    default:
        break;
    }
    if (!accepted)
        return PdLocStatus::InvalidParameter;
    m_settings[index] = value;
    return PdLocStatus::Ok;
}

PdLocStatus PdTestvoltage::setting(int index, double* out) const
{
    if (!out)
        return PdLocStatus::InvalidParameter;
    if (index < SampleRate || index > DetectionThreshold) {
        *out = 0.0;
        return PdLocStatus::InvalidParameter;
    }
    *out = m_settings[index];
    return PdLocStatus::Ok;
}

// Reads m_results before it looks at the index, so callers must pass one from Frequency to
// CrossingTime. A frequency or amplitude of 0 counts as not found, while an attenuation of 0 is a
// real answer.
bool PdTestvoltage::resultValid(int index) const
{
    const double v = m_results[index];
    switch (index) {
    case Frequency:
    case Amplitude:
        return PdLoc::isPositiveFinite(v);
    case Capacitance:
    case DissipationFactor:
    case Attenuation:
        return PdLoc::isFinite(v) && v >= 0.0;
    case FilterDelay:
    case CrossingTime:
        return PdLoc::isFinite(v);
    default:
        return false;
    }
}

PdLocStatus PdTestvoltage::result(int index, double* out) const
{
    if (!out)
        return PdLocStatus::InvalidParameter;
    if (index < Frequency || index > CrossingTime) {
        *out = 0.0;
        return PdLocStatus::InvalidParameter;
    }
    *out = m_results[index];
    // The stored number is handed out even with Failed, so a caller that ignores the status may go
    // on with NaN.
    return resultValid(index) ? PdLocStatus::Ok : PdLocStatus::Failed;
}

bool PdTestvoltage::settingsValid() const
{
    if (!PdLoc::isPositiveFinite(m_settings[SampleRate]))
        return false;
    // Relies on the ids from Scale to Offset being consecutive.
    for (int i = Scale; i <= Offset; ++i) {
        if (!PdLoc::isFinite(m_settings[i]))
            return false;
    }
    return true;
}

// Low-pass in place with its delay taken out again, for a complete record rather than a stream. n
// must be at least 1. The delay line is refilled on each call, so an earlier record does not show
// in the result.
PdLocStatus PdTestvoltage::conditionCompensated(float* x, int n)
{
    // Starting the filter from the first sample instead of from zero avoids a step response at
    // the start; feeding the last sample on after the end fills the samples the shift leaves.
    const float last = x[n - 1];
    std::vector<float> delay(static_cast<size_t>(LowPassTaps - 1), x[0]);
    PdLocStatus status = PdSignal::setDelayLine(m_lowPass, delay.data(), LowPassTaps - 1);
    if (status == PdLocStatus::Ok)
        status = PdSignal::filterStream(m_lowPass, x, x, n);
    if (status != PdLocStatus::Ok)
        return status;
    // With a shift of 25 and n = 1000, outputs 25 to 999 move to 0 to 974, and 25 further outputs
    // fill 975 to 999. Copying upwards reads each sample before it is overwritten.
    const int shift = m_lowPassDelay;
    for (int i = 0; i < n - shift; ++i)
        x[i] = x[i + shift];
    const int tail = std::min(shift, n);
    for (int j = 0; j < tail; ++j) {
        status = PdSignal::filterStream(m_lowPass, &last, &x[n - tail + j], 1);
        if (status != PdLocStatus::Ok)
            return status;
    }
    return PdLocStatus::Ok;
}

// A NaN frequency or attenuation makes the capacitance NaN, and that makes the dissipation factor
// NaN, so one failed estimate marks both results as not valid.
void PdTestvoltage::setCableResults(double frequency, double attenuation)
{
    const double inductance = m_settings[Inductance];
    const double internal = m_settings[InternalCapacitance];
    const double capacitance = cableCapacitance(inductance, internal, frequency, attenuation);
    m_results[Capacitance] = capacitance;
    m_results[DissipationFactor] = dissipationFactor(inductance, internal, m_settings[Resistance],
                                                     frequency, attenuation, capacitance);
}

// Free functions ---------------------------------------------------------------------------------

double cableCapacitance(double inductance, double internalCapacitance, double frequency,
                        double attenuation)
{
    if (!PdLoc::isFinite(inductance) || !PdLoc::isFinite(internalCapacitance) ||
        !PdLoc::isFinite(frequency) || !PdLoc::isFinite(attenuation))
        return Nan;
    // A damped resonant circuit obeys omega^2 + attenuation^2 = 1 / (L C); this solves for C and
    // takes off the internal part. For 50 Hz, inductance 1 and the rest 0 it gives 1 / 314.16^2,
    // about 1.013e-5.
    const double omega = TwoPi * frequency;
    const double c =
        1.0 / ((omega * omega + attenuation * attenuation) * inductance) - internalCapacitance;
    // An internal capacitance larger than the total would leave a negative cable value, which is
    // reported as 0.
    return std::max(0.0, c);
}

double dissipationFactor(double inductance, double internalCapacitance, double resistance,
                         double frequency, double attenuation, double capacitance)
{
    if (!PdLoc::isFinite(inductance) || !PdLoc::isFinite(internalCapacitance) ||
        !PdLoc::isFinite(resistance) || !PdLoc::isFinite(frequency) ||
        !PdLoc::isFinite(capacitance))
        return Nan;
    // 2 * attenuation * L is the series resistance that explains the decay. Less the known
    // resistance and divided by omega L it is the loss factor: attenuation 10, inductance 1,
    // resistance 5 and 50 Hz give (20 - 5) / 314.16, about 0.048. The capacitance does not enter
    // the quotient; it only has to be finite.
    const double d = (2.0 * std::max(attenuation, 0.0) * inductance - resistance) /
                     (TwoPi * frequency * inductance);
    return std::max(0.0, d);
}

// Null means either an unknown kind or no memory for the object.
InterfacePdTestvoltage* createTestvoltage(int kind)
{
    switch (kind) {
    case 0:
        return new (std::nothrow) PdTvDAC;
    case 1:
        return new (std::nothrow) PdTvCosRec;
    case 2:
        return new (std::nothrow) PdTvContinuousAC;
    default:
        return nullptr;
    }
}

// Cosine-rectangular -----------------------------------------------------------------------------

PdLocStatus PdTvCosRec::estimateFrequency(const float* x, int n, double amplitude,
                                          double* frequency) const
{
    *frequency = Nan;
    const double sampleRate = settingValue(SampleRate);
    // The output is already NaN here and each early return leaves it so. Ok together with NaN
    // means that no usable crossing was found.
    if (!x || n <= 1 || !positiveFinite(sampleRate) || !positiveFinite(amplitude))
        return PdLocStatus::InvalidParameter;
    // A wave that starts positive is timed from +A/2 down to -A/2, one that starts negative from
    // -A/2 up to +A/2.
    const double u = (x[0] < 0.0f) ? -amplitude / 2.0 : amplitude / 2.0;
    const double h = levelCrossing(x, n, u);
    if (h < 1.0)
        return PdLocStatus::Ok;
    // The second search starts at the first sample at or after h, so l counts from k. A distance
    // of 100 samples at 100000 per second is 0.001 s; asin(1/2) is pi / 6, so the frequency is 1 /
    // (6 * 0.001), about 167 Hz.
    const int k = int(std::ceil(h));
    if (n - k < 2)
        return PdLocStatus::InvalidParameter;
    const double l = levelCrossing(x + k, n - k, -u);
    if (l < 1.0)
        return PdLocStatus::Ok;
    // A half-cosine of frequency f takes 1 / (6 f) between +A/2 and -A/2.
    const double dt = (k + l - h) / sampleRate;
    *frequency = std::asin(std::fabs(u) / amplitude) / (dt * M_PI);
    return PdLocStatus::Ok;
}

PdLocStatus PdTvCosRec::analyse(const float* in, float* out, int n)
{
    resetResults();
    // conditionCompensated() takes the delay of the low-pass out again, so there is none to
    // report.
    setResult(FilterDelay, 0.0);
    if (!settingsValid())
        return PdLocStatus::Failed;
    if (!in || !out || n <= 0)
        return PdLocStatus::InvalidParameter;
    if (m_mode != Conditioned) {
        PdSignal::copy(in, out, n);
    } else {
        PdLocStatus status = PdSignal::multiplyConstant(in, float(settingValue(Scale)), out, n);
        if (status != PdLocStatus::Ok)
            return status;
        // Skipping 101 settling samples below leaves at least 100 for the plateaus. A shorter
        // record is only scaled, neither centred nor filtered, and gets no amplitude.
        if (n > 200) {
            std::vector<float> w;
            try {
                w.resize(size_t(n));
            } catch (const std::bad_alloc&) {
                return PdLocStatus::OutOfMemory;
            }
            // The average goes to w because it serves only the measurement; out keeps its edges.
            PdSignal::FirFilter* average = PdSignal::createFir();
            status = PdSignal::setMovingAverage(average, 100, 1.0f);
            if (status == PdLocStatus::Ok)
                status = PdSignal::filterStream(average, out, w.data(), n);
            PdSignal::destroyFir(average);
            if (status != PdLocStatus::Ok)
                return status;
            // The average settles after its 101 taps; the plateaus give the amplitude.
            float max = 0.0f;
            float min = 0.0f;
            PdSignal::minMax(w.data() + 101, n - 101, &min, &max);
            // Smoothed plateaus at 12 and -8 give the amplitude 10 and the offset 12 - 10 = 2.
            // Subtracting it puts the plateaus at +10 and -10, as the symmetric levels in
            // estimateFrequency() need.
            const double amplitude = (double(max) - min) * 0.5;
            setResult(Amplitude, amplitude);
            status = PdSignal::subtractConstant(out, float(max - amplitude), out, n);
            if (status == PdLocStatus::Ok)
                status = conditionCompensated(out, n);
            if (status != PdLocStatus::Ok)
                return status;
        }
    }

    double frequency = Nan;
    // Without an amplitude, as in mode Unchanged, this returns InvalidParameter and so does the
    // whole call, although out has been written.
    const PdLocStatus status = estimateFrequency(out, n, resultValue(Amplitude), &frequency);
    setResult(Frequency, frequency);
    setResult(Attenuation, 0.0);
    setCableResults(frequency, 0.0);
    return status;
}

PdLocStatus PdTvCosRec::amplitudeTrace(const float* in, float* out, int n)
{
    if (!in || !out || n <= 0) {
        fillNan(out, n);
        return PdLocStatus::InvalidParameter;
    }
    double amplitude = resultValue(Amplitude);
    // Prefers the amplitude of the last analyse(); the largest magnitude of in is a fallback and
    // is not stored.
    if (!resultValid(Amplitude)) {
        float max = 0.0f;
        PdSignal::maximumAbsolute(in, n, &max);
        amplitude = max;
    }
    std::fill(out, out + n, float(amplitude));
    return PdLocStatus::Ok;
}

PdLocStatus PdTvCosRec::phaseTrace(const float* in, float* out, int n)
{
    if (!settingsValid()) {
        fillNan(out, n);
        return PdLocStatus::InvalidParameter;
    }
    if (!in || !out || n <= 1) {
        fillNan(out, n);
        return PdLocStatus::InvalidParameter;
    }
    const double sampleRate = settingValue(SampleRate);
    double frequency = resultValue(Frequency);
    // The status can be dropped: estimateFrequency() sets NaN before anything else, and the test
    // below catches it.
    if (!resultValid(Frequency)) {
        float max = 0.0f;
        PdSignal::maximumAbsolute(in, n, &max);
        estimateFrequency(in, n, max, &frequency);
    }
    if (!positiveFinite(frequency)) {
        fillNan(out, n);
        return PdLocStatus::Failed;
    }
    // The phase is counted from the first polarity reversal: a falling one when the wave starts
    // positive (phase pi there), else a rising one (phase 0).
    double z = -1.0;
    const bool positive = in[0] > 0.0f;
    for (int i = 1; i < n; ++i) {
        const bool crossing =
            positive ? (in[i - 1] >= 0.0f && in[i] < 0.0f) : (in[i - 1] <= 0.0f && in[i] > 0.0f);
        if (crossing) {
            z = i - in[i] / (double(in[i]) - in[i - 1]);
            break;
        }
    }
    // Shifts the ramp so that it is 0 at z. With 10 Hz, 1000 samples per second and a falling
    // reversal at z = 25.5, sample 0 gets pi - 1.602 = 1.539 and the ramp reaches pi at 25.5.
    double phi0 = -TwoPi * frequency * z / sampleRate;
    if (positive)
        phi0 += M_PI;
    const double c = double(float(phi0 + settingValue(PhaseOffset))) +
                     TwoPi * frequency * settingValue(TimeOffset);
    phaseRamp(out, n, frequency, sampleRate, c);
    return PdLocStatus::Ok;
}

// Damped AC --------------------------------------------------------------------------------------

PdLocStatus PdTvDAC::estimate(const float* in, int n, double* frequency, double* attenuation) const
{
    *frequency = Nan;
    *attenuation = Nan;
    // Both outputs start as NaN and are filled as far as the work gets: a failure after the
    // frequency step leaves the frequency set and the attenuation NaN. Callers go by the values,
    // not by the status.
    if (!in || n < 100)
        return PdLocStatus::InvalidParameter;
    const double sampleRate = settingValue(SampleRate);

    // Least-squares slope over 99 samples: removes offset and slow drift of the recording.
    constexpr int SlopeTaps = 99;
    std::vector<float> work;
    std::vector<float> taps(SlopeTaps);
    try {
        work.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        return PdLocStatus::OutOfMemory;
    }
    // The taps are k / sum(k^2) for k from -49 to 49, with the sum 2 * 49 * 50 * 99 / 6 = 80850.
    // They add up to 0, so a constant offset vanishes. The sign of the slope does not matter,
    // since only products and magnitudes are used below.
    for (int i = 0; i < SlopeTaps; ++i)
        taps[size_t(i)] = float(i - 49) / 80850.0f;
    PdSignal::FirFilter* slope = PdSignal::createFir();
    PdLocStatus status = PdSignal::setFirTaps(slope, 1, taps.data(), SlopeTaps);
    if (status == PdLocStatus::Ok)
        status = PdSignal::filterStream(slope, in, work.data(), n);
    PdSignal::destroyFir(slope);
    if (status != PdLocStatus::Ok)
        return status;
    // The outputs made while the window fills are dropped. At 100000 samples per second the test
    // below wants m above 100, so n of at least 200.
    const float* y = work.data() + SlopeTaps;
    const int m = n - SlopeTaps;

    // Frequency from the distance between falling zero crossings of the autocorrelation.
    if (!positiveFinite(sampleRate) || !(std::ceil(0.001 * sampleRate) < m))
        return PdLocStatus::InvalidParameter;
    // Even the largest lag still overlaps half of the samples. The second falling zero lies near
    // 1.25 periods, so the record has to hold about 2.5 periods.
    const int lags = m / 2;
    std::vector<float> r;
    try {
        r.resize(size_t(std::max(lags, 1)));
    } catch (const std::bad_alloc&) {
        return PdLocStatus::OutOfMemory;
    }
    status = PdSignal::autocorrelate(y, m, r.data(), lags, 2);
    if (status != PdLocStatus::Ok)
        return status;
    // The autocorrelation of an oscillation first falls through 0 after about a quarter period.
    // Searching beyond that keeps the maximum at lag 0 out.
    const double e = fallingZero(r.data(), lags);
    const int from = int(std::ceil(e)) + 1;
    if (from >= lags)
        return PdLocStatus::Failed;
    int p = from;
    for (int i = from + 1; i < lags; ++i) {
        if (r[size_t(i)] > r[size_t(p)])
            p = i;
    }
    const float max = r[size_t(p)];
    // With weak damping the maxima at one, two or three periods are almost equally high, and the
    // highest may be a later one. The first lag above 0.8 * r[0] is taken then; it may lie on the
    // flank before the maximum, but the falling zero that follows is the same.
    if (r[0] / max > 0.8f) {
        for (int i = from; i < lags; ++i) {
            if (r[size_t(i)] > 0.8f * r[0]) {
                p = i;
                break;
            }
        }
    }
    if (!(max > 0.0f) || !PdLoc::isFinite(max))
        return PdLocStatus::Failed;
    if (lags - p < 2)
        return PdLocStatus::InvalidParameter;
    // next counts from p. Falling zeros at lags 500 and 2500 are 2000 samples apart, which is 50
    // Hz at 100000 samples per second.
    const double next = fallingZero(r.data() + p, lags - p);
    *frequency = sampleRate / (p + next - e);

    // Attenuation from the energy of two consecutive periods after the largest sample.
    const double periodSamples = std::floor(sampleRate / *frequency + 0.5);
    // The negated form refuses NaN too, and the upper limit keeps twice the period within int.
    if (!(periodSamples >= 1.0 && periodSamples <= 1073741822.0))
        return PdLocStatus::Failed;
    const int period = int(periodSamples);
    float peak = 0.0f;
    int j = 0;
    float min = 0.0f;
    int minIndex = 0;
    PdSignal::minMaxIndex(y, m, &min, &minIndex, &peak, &j);
    // j becomes the sample of largest magnitude, whatever its sign, and the earlier one on a tie.
    if (std::fabs(min) > std::fabs(peak) || (std::fabs(min) == std::fabs(peak) && minIndex < j))
        j = minIndex;
    if (!(2 * int64_t(period) < m - j))
        return PdLocStatus::Failed;
    // Energy falls by exp(-2 * attenuation * T) per period T, so the attenuation is ln(e1 / e2) /
    // (2 T). For 2000 samples at 100000 per second and e1 / e2 = 4 that is 0.693 / 0.02, about
    // 34.7 per second: the amplitude halves each period.
    double e1 = 0.0;
    double e2 = 0.0;
    PdSignal::dotProduct(y + j, y + j, period, &e1);
    PdSignal::dotProduct(y + j + period, y + j + period, period, &e2);
    *attenuation = std::log(e1 / e2) * 0.5 * sampleRate / period;
    return PdLocStatus::Ok;
}

PdLocStatus PdTvDAC::analyse(const float* in, float* out, int n)
{
    resetResults();
    setResult(FilterDelay, 0.0);
    if (!settingsValid())
        return PdLocStatus::Failed;
    double frequency = Nan;
    double attenuation = Nan;
    // Runs on the raw input and ahead of the argument check, so both values are stored even when
    // out is null. Its status is dropped because a missing value is NaN.
    estimate(in, n, &frequency, &attenuation);
    setResult(Frequency, frequency);
    setResult(Attenuation, attenuation);
    if (!in || !out || n <= 0)
        return PdLocStatus::InvalidParameter;

    PdLocStatus status = PdLocStatus::Ok;
    if (m_mode != Conditioned) {
        status = PdSignal::copy(in, out, n);
    } else {
        status = PdSignal::multiplyConstant(in, float(settingValue(Scale)), out, n);
        if (status == PdLocStatus::Ok)
            status = conditionCompensated(out, n);
        if (status != PdLocStatus::Ok)
            return status;
        // Remove the offset over the last period, where the oscillation has decayed most.
        const double period = std::floor(settingValue(SampleRate) / frequency + 0.5);
        // The mean over one whole period cancels the oscillation and leaves the offset. 50 Hz at
        // 100000 samples per second gives 2000 samples, cut to n for a shorter record; without a
        // frequency only the last sample is used.
        const int tail =
            std::isfinite(period) ? int(std::min(double(n), std::max(1.0, period))) : 1;
        float offset = 0.0f;
        status = PdSignal::mean(out + n - tail, tail, &offset);
        if (status == PdLocStatus::Ok)
            status = PdSignal::subtractConstant(out, offset, out, n);
        // A record that starts negative with min -6 and max 10 is dominated by the wrong side: 2
        // is subtracted and it then spans -8 to 8.
        float min = 0.0f;
        float max = 0.0f;
        if (status == PdLocStatus::Ok)
            status = PdSignal::minMax(out, n, &min, &max);
        if (status != PdLocStatus::Ok)
            return status;
        // The first half-wave of a damped oscillation is its largest; if the other polarity
        // dominates, the record is still offset.
        if ((out[0] < 0.0f && std::fabs(max) > std::fabs(min)) ||
            (out[0] >= 0.0f && std::fabs(min) > std::fabs(max)))
            status = PdSignal::subtractConstant(out, (min + max) * 0.5f, out, n);
    }
    float amplitude = 0.0f;
    if (status == PdLocStatus::Ok)
        status = PdSignal::maximumAbsolute(out, n, &amplitude);
    if (status != PdLocStatus::Ok)
        return status;
    setResult(Amplitude, amplitude);
    // Ok says that out and the amplitude are there. A frequency or attenuation that could not be
    // estimated shows only when result() is asked for it.
    setCableResults(frequency, attenuation);
    return PdLocStatus::Ok;
}

PdLocStatus PdTvDAC::amplitudeTrace(const float* in, float* out, int n)
{
    if (!in || !out || n <= 0) {
        fillNan(out, n);
        return PdLocStatus::InvalidParameter;
    }
    // A ramp (the charging before the oscillation) has no envelope: its trace is its maximum.
    bool constant = false;
    // Tried only while no valid frequency is stored. For n = 900 a ramp needs one extreme before
    // sample 300, the other after sample 600, no frequency and a positive maximum. The 64-bit
    // products keep a large n from overflowing.
    if (settingsValid() && !resultValid(Frequency)) {
        double frequency = Nan;
        double attenuation = Nan;
        estimate(in, n, &frequency, &attenuation);
        float min = 0.0f;
        float max = 0.0f;
        int minIndex = 0;
        int maxIndex = 0;
        PdSignal::minMaxIndex(in, n, &min, &minIndex, &max, &maxIndex);
        const int first = std::min(minIndex, maxIndex);
        const int second = std::max(minIndex, maxIndex);
        constant = !positiveFinite(frequency) && 3 * int64_t(first) < n &&
                   3 * int64_t(second) > 2 * int64_t(n) && max > 0.0f;
    }

    std::vector<float> a;
    try {
        a.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        fillNan(out, n);
        return PdLocStatus::OutOfMemory;
    }
    PdLocStatus status = PdSignal::absolute(in, a.data(), n);
    if (status != PdLocStatus::Ok) {
        fillNan(out, n);
        return status;
    }
    // Keep the local peaks of |in| (and both ends) and join them by straight lines.
    for (int i = 0; i < n; ++i) {
        // Strict on the left and loose on the right marks a flat top once, at its first sample:
        // {1, 3, 3, 1} gives index 1. The tests for the ends come first so that no index outside a
        // is read.
        const bool peak = i == 0 || i == n - 1 ||
                          (a[size_t(i)] > a[size_t(i - 1)] && a[size_t(i)] >= a[size_t(i + 1)]);
        out[i] = peak ? a[size_t(i)] : 0.0f;
    }
    // A 0 means no support point, so an end sample of 0 is none either, and the stretch between it
    // and the nearest peak stays 0. Peaks of 10 at index 2 and 4 at index 5 have the step -2,
    // which puts 8 and 6 between them.
    int previous = -1;
    for (int i = 0; i < n; ++i) {
        if (out[i] == 0.0f)
            continue;
        if (previous >= 0 && i - previous > 1) {
            const float from = out[previous];
            const float step = (out[i] - from) / float(i - previous);
            for (int k = previous + 1; k < i; ++k)
                out[k] = from + step * float(k - previous);
        }
        previous = i;
    }
    if (constant) {
        float max = 0.0f;
        status = PdSignal::maximum(out, n, &max);
        if (status != PdLocStatus::Ok) {
            fillNan(out, n);
            return status;
        }
        std::fill(out, out + n, max);
    }
    return PdLocStatus::Ok;
}

PdLocStatus PdTvDAC::phaseTrace(const float* in, float* out, int n)
{
    if (!settingsValid() || !in || !out || n <= 1) {
        fillNan(out, n);
        return PdLocStatus::InvalidParameter;
    }
    const double sampleRate = settingValue(SampleRate);
    double frequency = resultValue(Frequency);
    if (!resultValid(Frequency)) {
        double attenuation = Nan;
        estimate(in, n, &frequency, &attenuation);
    }
    if (!positiveFinite(frequency) || !positiveFinite(sampleRate)) {
        fillNan(out, n);
        return PdLocStatus::Failed;
    }
    // The phase is 0 at the first rising zero. The time offset enters as the angle passed in that
    // time, 0.314 for 0.001 s at 50 Hz.
    const double z = risingZero(in, n);
    const double c = (-TwoPi * frequency * z / sampleRate + settingValue(PhaseOffset)) +
                     TwoPi * frequency * settingValue(TimeOffset);
    phaseRamp(out, n, frequency, sampleRate, c);
    return PdLocStatus::Ok;
}

// Continuous AC ----------------------------------------------------------------------------------

PdTvContinuousAC::PdTvContinuousAC() = default;

// Minus infinity gives way to the first sample in std::max, and as a published amplitude it counts
// as not valid until a period has ended.
PdTvContinuousAC::AmplitudeTracker::AmplitudeTracker()
    : periodPeak(-std::numeric_limits<float>::infinity())
    , runningPeak(-std::numeric_limits<float>::infinity())
{}

// Takes one sample and returns the amplitude so far, 0 until the second period end, because the
// first closes a period that may have begun before the data. The state stays in the tracker, so a
// period may span several blocks.
float PdTvContinuousAC::AmplitudeTracker::step(float x, float threshold)
{
    const bool rising = x > 0.0f && previous <= 0.0f;
    runningPeak = std::max(runningPeak, std::fabs(x));
    // Noise near 0 can cross it many times; a rising crossing counts only after a dip below
    // -threshold, and then once.
    armed = armed || x < -threshold;
    // A rising zero crossing after the negative half-wave passed the threshold ends a period.
    if (armed && rising) {
        periodPeak = runningPeak;
        valid = havePeak;
        havePeak = true;
        runningPeak = -std::numeric_limits<float>::infinity();
        armed = false;
    }
    previous = x;
    // A rise shows at once, a drop only when the period ends: after a peak of 10, a new peak of 12
    // gives 12 immediately, while one of 8 gives 10 until the next crossing.
    return valid ? std::max(periodPeak, runningPeak) : 0.0f;
}

// Returns the time of the first counted crossing in seconds from the start of this block, or NaN
// for none. It is slightly negative when the crossing lies between the previous block's last
// sample and x[0].
double PdTvContinuousAC::trackPhase(PhaseTracker& t, const float* x, float* out, int n) const
{
    const double sampleRate = settingValue(SampleRate);
    const float threshold = float(settingValue(DetectionThreshold));
    const double timeOffset = settingValue(TimeOffset);
    const double phaseOffset = settingValue(PhaseOffset);
    double crossingTime = Nan;
    bool first = true;
    // A previous value above 0 keeps the first sample from counting as a crossing. The NaN phase
    // stays NaN under addition until a period has been measured.
    if (t.resetPending) {
        t.previous = 1.0f;
        t.phase = Nan;
        t.resetPending = false;
    }
    for (int i = 0; i < n; ++i) {
        const float v = x[i];
        const bool rising = v > 0.0f && t.previous <= 0.0f;
        t.armed = t.armed || v < -threshold;
        if (t.armed && rising) {
            // How far the crossing lies before this sample, in samples.
            const double g = v / (double(v) - t.previous);
            if (first) {
                crossingTime = (i - g) / sampleRate;
                first = false;
            }
            // The count was set to g at the last crossing and grew by 1 per sample, so taking off
            // the new g gives the period with its fraction: 0.75 + 2000 - 0.25 = 2000.5. The first
            // crossing only starts the count.
            if (t.havePeriod) {
                t.phaseStep = TwoPi / (t.samplesSinceCrossing - g);
                t.phase = t.phaseStep * sampleRate * timeOffset + t.phaseStep * g + phaseOffset;
            }
            t.samplesSinceCrossing = g;
            t.havePeriod = true;
            t.armed = false;
        }
        // Between crossings the phase runs on with the last period's step; each later crossing
        // sets it anew, so a wrong step does not add up from period to period.
        out[i] = float(t.phase);
        t.previous = v;
        t.samplesSinceCrossing += 1.0;
        t.phase += t.phaseStep;
    }
    return crossingTime;
}

void PdTvContinuousAC::updateFrequency(const PhaseTracker& tracker, double crossingTime)
{
    setResult(Frequency, tracker.phaseStep * settingValue(SampleRate) / TwoPi);
    setResult(CrossingTime, crossingTime);
}

PdLocStatus PdTvContinuousAC::analyse(const float* in, float* out, int n)
{
    resetResults();
    if (!in || !out || n <= 0)
        return PdLocStatus::InvalidParameter;
    // The end of a block cannot be filled from samples that have yet to arrive, so the delay is
    // reported here instead of being removed.
    setResult(FilterDelay, m_lowPassDelay / settingValue(SampleRate));
    if (m_mode != Conditioned) {
        PdSignal::copy(in, out, n);
    } else {
        if (!settingsValid())
            return PdLocStatus::Failed;
        PdLocStatus status = PdSignal::multiplyConstant(in, float(settingValue(Scale)), out, n);
        if (status == PdLocStatus::Ok)
            status = PdSignal::subtractConstant(out, float(settingValue(Offset)), out, n);
        // Only the first block presets the filter, with a sample already scaled and freed of the
        // offset. Later blocks continue from the filter's own history; presetting again would put
        // a seam at each block start.
        if (status == PdLocStatus::Ok && m_firstCall) {
            const std::vector<float> delay(static_cast<size_t>(LowPassTaps - 1), out[0]);
            status = PdSignal::setDelayLine(m_lowPass, delay.data(), LowPassTaps - 1);
            m_firstCall = false;
        }
        if (status == PdLocStatus::Ok)
            status = PdSignal::filterStream(m_lowPass, out, out, n);
        if (status != PdLocStatus::Ok)
            return status;
    }

    std::vector<float> scratch;
    try {
        scratch.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        return PdLocStatus::OutOfMemory;
    }
    const float threshold = float(settingValue(DetectionThreshold));
    // Only the tracker's state after the block matters here. The values in scratch are not used,
    // and trackPhase() overwrites them.
    for (int i = 0; i < n; ++i)
        scratch[size_t(i)] = m_analyseAmplitude.step(out[i], threshold);
    setResult(Amplitude, m_analyseAmplitude.periodPeak);
    if (!settingsValid())
        return PdLocStatus::InvalidParameter;
    // analyse() and the trace methods have separate trackers, so giving the same block to both
    // does not count it twice. They share the result slots, though, and the last call decides what
    // result() returns.
    const double crossingTime = trackPhase(m_analysePhase, out, scratch.data(), n);
    updateFrequency(m_analysePhase, crossingTime);
    return PdLocStatus::Ok;
}

PdLocStatus PdTvContinuousAC::amplitudeTrace(const float* in, float* out, int n)
{
    // Unlike in the other two models, out is not filled with NaN here; the tracker does not move
    // and its last period peak is published again.
    if (!in || !out || n <= 0) {
        setResult(Amplitude, m_traceAmplitude.periodPeak);
        return PdLocStatus::InvalidParameter;
    }
    const float threshold = float(settingValue(DetectionThreshold));
    for (int i = 0; i < n; ++i)
        out[i] = m_traceAmplitude.step(in[i], threshold);
    setResult(Amplitude, m_traceAmplitude.periodPeak);
    return PdLocStatus::Ok;
}

// On bad arguments the frequency from earlier blocks is published again, since the tracker has not
// moved, and only the crossing time becomes NaN.
PdLocStatus PdTvContinuousAC::phaseTrace(const float* in, float* out, int n)
{
    setResult(CrossingTime, Nan);
    if (!in || !out || n <= 0 || !settingsValid()) {
        updateFrequency(m_tracePhase, Nan);
        return PdLocStatus::InvalidParameter;
    }
    const double crossingTime = trackPhase(m_tracePhase, in, out, n);
    updateFrequency(m_tracePhase, crossingTime);
    return PdLocStatus::Ok;
}
