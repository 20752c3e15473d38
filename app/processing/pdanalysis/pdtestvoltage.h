#pragma once

#include "processing/pdanalysis/pdlocstatus.h"

namespace PdSignal {
struct FirFilter;
}

class InterfacePdTestvoltage
{
public:
    virtual ~InterfacePdTestvoltage() = default;
    virtual PdLocStatus setMode(int mode) = 0;
    virtual PdLocStatus mode(int* out) const = 0;
    virtual PdLocStatus setSetting(int index, double value) = 0;
    virtual PdLocStatus setting(int index, double* out) const = 0;
    virtual PdLocStatus result(int index, double* out) const = 0;
    virtual PdLocStatus analyse(const float* in, float* out, int count) = 0;
    virtual PdLocStatus amplitudeTrace(const float* in, float* out, int count) = 0;
    virtual PdLocStatus phaseTrace(const float* in, float* out, int count) = 0;
};

// What the rest of the system needs from one chunk of test-voltage samples: frequency,
// amplitude, attenuation, cable capacitance and dissipation factor, and sample-by-sample
// amplitude and phase traces. in and out of the analysis operations may be the same buffer.
class PdTestvoltage : public InterfacePdTestvoltage
{
public:
    enum Mode
    {
        Unchanged = 1,  // the chunk is analysed as it is
        Conditioned = 3 // scaled, offset-corrected and low-pass filtered first
    };
    enum Setting
    {
        SampleRate = 1,
        Scale = 2,
        Inductance = 3,
        InternalCapacitance = 4,
        PhaseOffset = 5,
        TimeOffset = 6,
        Resistance = 7,
        Offset = 8,
        DetectionThreshold = 9
    };
    enum Result
    {
        Frequency = 1,
        Amplitude = 2,
        Capacitance = 3,
        DissipationFactor = 4,
        Attenuation = 5,
        FilterDelay = 6,
        CrossingTime = 7
    };

    ~PdTestvoltage() override;

    PdLocStatus setMode(int mode) override;
    PdLocStatus mode(int* out) const override;
    PdLocStatus setSetting(int index, double value) override;
    PdLocStatus setting(int index, double* out) const override;
    PdLocStatus result(int index, double* out) const override;

protected:
    PdTestvoltage();
    PdTestvoltage(const PdTestvoltage&) = delete;
    PdTestvoltage& operator=(const PdTestvoltage&) = delete;

    double settingValue(int index) const { return m_settings[index]; }
    double resultValue(int index) const { return m_results[index]; }
    void setResult(int index, double value) { m_results[index] = value; }
    void resetResults();
    bool settingsValid() const;
    bool resultValid(int index) const;
    // Capacitance and dissipation factor of the cable from the oscillation's frequency and decay.
    void setCableResults(double frequency, double attenuation);
    // Scales, low-pass filters and shifts back by the filter delay, in place.
    PdLocStatus conditionCompensated(float* x, int n);

    int m_mode = Conditioned;
    PdSignal::FirFilter* m_lowPass;
    int m_lowPassDelay = 25;

private:
    double m_settings[10];
    double m_results[8];
};

// Damped AC: a decaying oscillation of the cable capacitance with the source inductance.
class PdTvDAC : public PdTestvoltage
{
public:
    PdLocStatus analyse(const float* in, float* out, int count) override;
    PdLocStatus amplitudeTrace(const float* in, float* out, int count) override;
    PdLocStatus phaseTrace(const float* in, float* out, int count) override;

private:
    PdLocStatus estimate(const float* in, int n, double* frequency, double* attenuation) const;
};

// VLF cosine-rectangular: a square-like wave whose polarity reversals are half-cosines.
class PdTvCosRec : public PdTestvoltage
{
public:
    PdLocStatus analyse(const float* in, float* out, int count) override;
    PdLocStatus amplitudeTrace(const float* in, float* out, int count) override;
    PdLocStatus phaseTrace(const float* in, float* out, int count) override;

private:
    PdLocStatus estimateFrequency(const float* x, int n, double amplitude, double* frequency) const;
};

// Continuous sine (VLF sine and power-frequency AC), tracked as one stream across chunks.
class PdTvContinuousAC : public PdTestvoltage
{
public:
    PdTvContinuousAC();

    PdLocStatus analyse(const float* in, float* out, int count) override;
    PdLocStatus amplitudeTrace(const float* in, float* out, int count) override;
    PdLocStatus phaseTrace(const float* in, float* out, int count) override;

    struct AmplitudeTracker
    {
        bool armed = false;
        bool havePeak = false;
        bool valid = false;
        float previous = 0.0f;
        float periodPeak;
        float runningPeak;

        AmplitudeTracker();
        float step(float x, float threshold);
    };

    struct PhaseTracker
    {
        bool resetPending = true;
        bool havePeriod = false;
        bool armed = false;
        float previous = 0.0f;
        double phase = 0.0;
        double phaseStep = 0.0;
        double samplesSinceCrossing = 0.0;
    };

private:
    // Runs a phase tracker over x into out; returns the time of the first counted crossing of
    // this call (NaN for none).
    double trackPhase(PhaseTracker& tracker, const float* x, float* out, int n) const;
    void updateFrequency(const PhaseTracker& tracker, double crossingTime);

    AmplitudeTracker m_analyseAmplitude;
    PhaseTracker m_analysePhase;
    AmplitudeTracker m_traceAmplitude;
    PhaseTracker m_tracePhase;
    bool m_firstCall = true;
};

// 0 damped AC, 1 cosine-rectangular, 2 continuous AC; none for any other kind. The caller owns
// the object.
InterfacePdTestvoltage* createTestvoltage(int kind);

// Cable capacitance from the resonance of the source inductance L with the cable and the
// source's own capacitance C0: max(0, 1 / (((2 pi f)^2 + delta^2) L) - C0).
double cableCapacitance(double inductance, double internalCapacitance, double frequency,
                        double attenuation);
// Dissipation factor of the cable from the decay of the oscillation:
// max(0, (2 max(delta, 0) L - R) / (2 pi f L)).
double dissipationFactor(double inductance, double internalCapacitance, double resistance,
                         double frequency, double attenuation, double capacitance);
