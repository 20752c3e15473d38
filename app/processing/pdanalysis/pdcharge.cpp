/*
 * Turns samples into a charge reading by rectifying them, following the peaks and smoothing the
 * result. Each time constant is stored with a coefficient derived from it and the sample rate, and
 * setParameter() keeps the two in step. filter() uses only the coefficients and the two carried
 * states, which a parameter change leaves as they are. statistic() works on the values it is given
 * and touches no state.
 */
#include "processing/pdanalysis/pdcharge.h"

#include "processing/pdanalysis/signalhelpers.h"

#include <cmath>

// The coefficients are computed from members with default values, which works because the header
// declares those members before the coefficients.
PdCharge::PdCharge()
    : m_attackCoefficient(coefficient(m_attackTime, m_sampleRate))
    , m_decayCoefficient(coefficient(m_decayTime, m_sampleRate))
    , m_smoothingCoefficient(coefficient(m_smoothingTime, m_sampleRate))
{}

PdCharge::~PdCharge() = default;

float PdCharge::coefficient(double timeConstant, double sampleRate)
{
    // With 0.44 s at 200000 samples per second the product is 88000 and k about 0.0000114. A time
    // of 0 gives 1, so the follower takes over each sample at once.
    const double product = timeConstant * sampleRate;
    if (product == 0.0)
        return 1.0f;
    const float k = float(1.0 - std::exp(-1.0 / product));
    // Written as a negated comparison so that NaN is caught here too.
    if (!(k > 0.0f) || k > 1.0f)
        return 1.0f;
    return k;
}

PdLocStatus PdCharge::setParameter(int index, double value)
{
    switch (index) {
    case SampleRate:
        if (!PdLoc::isPositiveFinite(value))
            return PdLocStatus::InvalidParameter;
        m_sampleRate = value;
        // All three coefficients depend on the sample rate, so they are renewed together.
        m_attackCoefficient = coefficient(m_attackTime, m_sampleRate);
        m_decayCoefficient = coefficient(m_decayTime, m_sampleRate);
        m_smoothingCoefficient = coefficient(m_smoothingTime, m_sampleRate);
        return PdLocStatus::Ok;
    case AttackTime:
    case DecayTime:
    case SmoothingTime:
        break;
    default:
        return PdLocStatus::InvalidParameter;
    }
    // Checked before anything is stored, so a refused value leaves the old setting in force. Zero
    // is allowed and switches the stage's delay off.
    if (!PdLoc::isFinite(value) || value < 0.0)
        return PdLocStatus::InvalidParameter;
    const float k = coefficient(value, m_sampleRate);
    if (index == AttackTime) {
        m_attackTime = value;
        m_attackCoefficient = k;
    } else if (index == DecayTime) {
        m_decayTime = value;
        m_decayCoefficient = k;
    } else {
        m_smoothingTime = value;
        m_smoothingCoefficient = k;
    }
    return PdLocStatus::Ok;
}

PdLocStatus PdCharge::parameter(int index, double* out) const
{
    if (!out)
        return PdLocStatus::InvalidParameter;
    switch (index) {
    case SampleRate:
        *out = m_sampleRate;
        return PdLocStatus::Ok;
    case AttackTime:
        *out = m_attackTime;
        return PdLocStatus::Ok;
    case DecayTime:
        *out = m_decayTime;
        return PdLocStatus::Ok;
    case SmoothingTime:
        *out = m_smoothingTime;
        return PdLocStatus::Ok;
    default:
        *out = 0.0;
        return PdLocStatus::InvalidParameter;
    }
}

PdLocStatus PdCharge::filter(const float* in, float* out, int count)
{
    // The magnitudes land in out and both stages then work there in place. On an error the states
    // keep their values, so the next chunk continues from the last good one.
    const PdLocStatus status = PdSignal::absolute(in, out, count);
    if (status != PdLocStatus::Ok)
        return status;
    m_followerState = PdSignal::smoothAsymmetric(out, out, count, m_attackCoefficient,
                                                 m_decayCoefficient, m_followerState);
    // The smoothing stage is the same follower with one coefficient for both directions.
    m_smoothingState = PdSignal::smoothAsymmetric(out, out, count, m_smoothingCoefficient,
                                                  m_smoothingCoefficient, m_smoothingState);
    return PdLocStatus::Ok;
}

PdLocStatus PdCharge::statistic(const float* values, int count, float* out, int type) const
{
    if (!out)
        return PdLocStatus::InvalidParameter;
    if (type == Mean)
        return PdSignal::mean(values, count, out);
    if (type == Median)
        return PdLoc::median(values, count, out);
    *out = 0.0f;
    return PdLocStatus::InvalidParameter;
}
