#pragma once

#include "processing/pdanalysis/pdlocstatus.h"

class InterfacePdCharge
{
public:
    virtual ~InterfacePdCharge() = default;
    virtual PdLocStatus setParameter(int index, double value) = 0;
    virtual PdLocStatus parameter(int index, double* out) const = 0;
    virtual PdLocStatus filter(const float* in, float* out, int count) = 0;
    virtual PdLocStatus statistic(const float* values, int count, float* out, int type) const = 0;
};

// The reading of a charge meter: the magnitude of every sample passes a peak follower with
// separate attack and decay time constants and then a smoothing stage. The states carry over
// from call to call, so consecutive chunks form one signal.
class PdCharge : public InterfacePdCharge
{
public:
    enum Parameter
    {
        SampleRate = 1,
        AttackTime = 2,
        DecayTime = 3,
        SmoothingTime = 4
    };
    enum Statistic
    {
        Mean = 1,
        Median = 2
    };

    PdCharge();
    ~PdCharge() override;

    PdLocStatus setParameter(int index, double value) override;
    PdLocStatus parameter(int index, double* out) const override;
    // in and out may be the same buffer.
    PdLocStatus filter(const float* in, float* out, int count) override;
    PdLocStatus statistic(const float* values, int count, float* out, int type) const override;

    // k = 1 - exp(-1 / (tau fs)) in single precision; 1 when tau fs is 0 or k is out of (0, 1].
    static float coefficient(double timeConstant, double sampleRate);

private:
    double m_sampleRate = 200000.0;
    double m_attackTime = 0.0;
    double m_decayTime = 0.44;
    double m_smoothingTime = 2.5;
    float m_followerState = 0.0f;
    float m_smoothingState = 0.0f;
    float m_attackCoefficient;
    float m_decayCoefficient;
    float m_smoothingCoefficient;
};
