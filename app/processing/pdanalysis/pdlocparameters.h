#pragma once

#include <cstdint>

// One pair criterion of the pulse-pair finder: which localisation modes apply it, whether pairs
// that fail it are removed at once, and its bounds.
struct PdLocCriterion
{
    int32_t index;
    // One flag per mode, in the order mode 1, mode 3, mode 2, mode 4.
    uint8_t modeFlags[4];
    uint8_t strict;
    float lowerBound;
    float upperBound;
};

// The parameter set of one localisation: a header of global values and nineteen pair criteria.
// Modes: 1 calibration, 2 localisation, 3 sensitivity check, 4 pinpointing. The velocity is the
// full propagation velocity in m/s. Copying is a plain copy of the whole record.
class PdLocParameters
{
public:
    static constexpr int CriterionCount = 19;

    PdLocParameters();

    bool applyCalibration() const { return m_applyCalibration; }
    void setApplyCalibration(bool apply) { m_applyCalibration = apply; }
    float sampleRate() const { return m_sampleRate; }
    bool setSampleRate(float value);
    float bitResolution() const { return m_bitResolution; }
    bool setBitResolution(float value);
    float cableLength() const { return m_cableLength; }
    bool setCableLength(float value);
    float additionalCableLength() const { return m_additionalCableLength; }
    bool setAdditionalCableLength(float value);
    float cableVelocity() const { return m_cableVelocity; }
    bool setCableVelocity(float value);
    bool measuredAtFarEnd() const { return m_measuredAtFarEnd; }
    bool setMeasuredAtFarEnd(bool value);
    float edgeFraction() const { return m_edgeFraction; }
    float tailFraction() const { return m_tailFraction; }
    float noiseFactor() const { return m_noiseFactor; }
    float windowLength() const { return m_windowLength; }
    float referenceFrequency() const { return m_referenceFrequency; }
    bool setReferenceFrequency(float value);
    float spectralAttenuation() const { return m_spectralAttenuation; }
    bool setSpectralAttenuation(float value);
    float broadeningTime() const { return m_broadeningTime; }
    // Stores timeDifference / (secondWidth / firstWidth - 1): the travel time over which a
    // pulse's width doubles.
    bool setBroadeningTimeFromWidths(float timeDifference, float firstWidth, float secondWidth);
    float referenceWidth() const { return m_referenceWidth; }
    bool setReferenceWidth(float value);
    float amplitudeFactor() const { return m_amplitudeFactor; }
    float timeTolerance() const { return m_timeTolerance; }
    float attenuation() const { return m_attenuation; }
    bool setAttenuation(float value);

    // Criterion access; an index outside 0 .. 18 (or a mode outside 1 .. 4) reads false or 0
    // and changes nothing.
    bool isEnabled(int index, int mode) const;
    bool isStrict(int index) const;
    float lowerBound(int index) const;
    float upperBound(int index) const;
    bool setEnabled(int index, int mode, bool enabled);
    bool setLowerBound(int index, float value);
    bool setUpperBound(int index, float value);
    const PdLocCriterion& criterion(int index) const { return m_criteria[index]; }

    // Field by field (float comparison, so a NaN field never equals).
    bool operator==(const PdLocParameters& other) const;
    bool operator!=(const PdLocParameters& other) const { return !(*this == other); }

private:
    bool m_applyCalibration;
    float m_sampleRate;
    float m_bitResolution;
    float m_cableLength;
    float m_additionalCableLength;
    float m_cableVelocity;
    bool m_measuredAtFarEnd;
    float m_edgeFraction;
    float m_tailFraction;
    float m_noiseFactor;
    float m_windowLength;
    float m_referenceFrequency;
    float m_spectralAttenuation;
    float m_broadeningTime;
    float m_referenceWidth;
    float m_amplitudeFactor;
    float m_timeTolerance;
    float m_attenuation;
    PdLocCriterion m_criteria[CriterionCount];
};
