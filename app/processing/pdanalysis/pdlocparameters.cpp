/*
 * Holds the settings of one localisation: global values, and a table of criteria with bounds and
 * per-mode switches. The constructor fills everything from built-in defaults, after which the
 * setters change single values. Global setters store what they are given, while criterion access
 * first checks the index and, for switches, the mode. Mode numbers pass through one mapping to
 * storage slots, shared by the constructor, isEnabled and setEnabled. Equality compares the values
 * field by field.
 */
#include "processing/pdanalysis/pdlocparameters.h"

#include <algorithm>
#include <iterator>

namespace {

// The largest finite float; as an upper bound it leaves a criterion open upwards.
constexpr float MaxFloat = 3.4028235e38f;

// One row of the table below, whose position is the criterion's index. The flags stand here in
// mode order 1 to 4, unlike the stored order, so they cannot be copied across as a block. The
// array size is fixed, so a row left out would not fail to compile but would leave zeros at the
// end.
struct CriterionDefault
{
    float lower;
    float upper;
    bool mode1, mode2, mode3, mode4;
    bool strict;
};

// Index order; the pulse-pair finder names them (time difference, velocity range, first
// amplitude, amplitude ratio, ...).
constexpr CriterionDefault criterionDefaults[PdLocParameters::CriterionCount] = {
    {0.0f, 0.001f, true, true, true, true, true},
    {100000000.0f, 200000000.0f, true, false, false, false, true},
    {0.0f, MaxFloat, false, true, true, true, true},
    {0.7f, 1000000.0f, true, true, true, true, true},
    {-0.875f, 2.0f, false, false, false, false, true},
    {-12.0f, 12.0f, false, false, false, false, true},
    {0.000000022f, 0.00001f, true, true, true, true, true},
    {-0.8f, 1.5f, false, false, false, false, true},
    {-0.5f, 4.0f, false, false, false, false, true},
    {-0.5f, 4.0f, false, false, false, false, true},
    {0.0f, 0.0f, true, true, true, true, false},
    {0.0f, 0.0f, true, true, true, true, false},
    {0.0f, 0.0f, true, true, true, true, true},
    {0.0f, 1500000.0f, false, true, false, true, true},
    {0.0f, 1000000000.0f, false, false, false, false, true},
    {1.1f, 0.0f, false, true, true, true, false},
    {5.0f, MaxFloat, true, true, true, true, true},
    {0.0f, 0.0f, true, true, true, false, true},
    {0.5f, MaxFloat, true, true, true, true, true},
};

// Slot of a mode's flag: the flags are stored in the order mode 1, mode 3, mode 2, mode 4.
int modeSlot(int mode)
{
    // Index 13, enabled by default for modes 2 and 4, is therefore stored as 0, 0, 1, 1. Code that
    // reads modeFlags directly must use the same order.
    switch (mode) {
    case 1:
        return 0;
    case 3:
        return 1;
    case 2:
        return 2;
    case 4:
        return 3;
    default:
        // Callers that take a mode from outside must test for this before indexing; the
        // constructor passes only 1 to 4.
        return -1;
    }
}

bool validIndex(int index)
{
    // The cast turns a negative index into a very large number, so one comparison covers both
    // ends.
    return unsigned(index) < unsigned(PdLocParameters::CriterionCount);
}

} // namespace

// Cable length and velocity start at -1, which no real cable has, until they are set. The edge and
// tail fractions, noise factor, window length, amplitude factor and time tolerance have no setter,
// so a change to them here applies to every newly constructed set.
PdLocParameters::PdLocParameters()
    : m_applyCalibration(true)
    , m_sampleRate(125000000.0f)
    , m_bitResolution(12.0f)
    , m_cableLength(-1.0f)
    , m_additionalCableLength(0.0f)
    , m_cableVelocity(-1.0f)
    , m_measuredAtFarEnd(false)
    , m_edgeFraction(0.2f)
    , m_tailFraction(0.01f)
    , m_noiseFactor(3.0f)
    , m_windowLength(0.000001f)
    , m_referenceFrequency(2000000.0f)
    , m_spectralAttenuation(0.5442021f)
    , m_broadeningTime(0.0000095678f)
    , m_referenceWidth(0.000000076876f)
    , m_amplitudeFactor(10.0f)
    , m_timeTolerance(0.00000015625f)
    , m_attenuation(136370.05f)
{
    // index and strict are written only here; no setter changes them later.
    for (int i = 0; i < CriterionCount; ++i) {
        const CriterionDefault& d = criterionDefaults[i];
        PdLocCriterion& c = m_criteria[i];
        c.index = i;
        c.modeFlags[modeSlot(1)] = d.mode1;
        c.modeFlags[modeSlot(2)] = d.mode2;
        c.modeFlags[modeSlot(3)] = d.mode3;
        c.modeFlags[modeSlot(4)] = d.mode4;
        c.strict = d.strict;
        c.lowerBound = d.lower;
        c.upperBound = d.upper;
    }
}

// Like the other setters of global values, this one checks nothing and returns true in every case,
// so the result does not show that the value is usable. Range checks are up to the caller.
bool PdLocParameters::setSampleRate(float value)
{
    m_sampleRate = value;
    return true;
}

bool PdLocParameters::setBitResolution(float value)
{
    m_bitResolution = value;
    return true;
}

bool PdLocParameters::setCableLength(float value)
{
    m_cableLength = value;
    return true;
}

bool PdLocParameters::setAdditionalCableLength(float value)
{
    m_additionalCableLength = value;
    return true;
}

bool PdLocParameters::setCableVelocity(float value)
{
    m_cableVelocity = value;
    return true;
}

bool PdLocParameters::setMeasuredAtFarEnd(bool value)
{
    m_measuredAtFarEnd = value;
    return true;
}

bool PdLocParameters::setReferenceFrequency(float value)
{
    m_referenceFrequency = value;
    return true;
}

bool PdLocParameters::setSpectralAttenuation(float value)
{
    m_spectralAttenuation = value;
    return true;
}

bool PdLocParameters::setBroadeningTimeFromWidths(float timeDifference, float firstWidth,
                                                  float secondWidth)
{
    // Assumes that the width grows linearly with travel time: 10 us between pulses of 100 ns and
    // 150 ns gives 10 / (1.5 - 1) = 20 us. Equal widths make the divisor zero, so the stored
    // result is not finite, and a narrower second pulse gives a negative time.
    m_broadeningTime = timeDifference / (secondWidth / firstWidth - 1.0f);
    return true;
}

bool PdLocParameters::setReferenceWidth(float value)
{
    m_referenceWidth = value;
    return true;
}

bool PdLocParameters::setAttenuation(float value)
{
    m_attenuation = value;
    return true;
}

// False can mean switched off or an invalid index or mode; setEnabled tells these apart by its
// return value.
bool PdLocParameters::isEnabled(int index, int mode) const
{
    const int slot = modeSlot(mode);
    if (!validIndex(index) || slot < 0)
        return false;
    return m_criteria[index].modeFlags[slot] != 0;
}

bool PdLocParameters::isStrict(int index) const
{
    return validIndex(index) && m_criteria[index].strict != 0;
}

float PdLocParameters::lowerBound(int index) const
{
    // 0 is also a valid bound and a frequent default, so it does not by itself reveal a bad index.
    return validIndex(index) ? m_criteria[index].lowerBound : 0.0f;
}

float PdLocParameters::upperBound(int index) const
{
    return validIndex(index) ? m_criteria[index].upperBound : 0.0f;
}

bool PdLocParameters::setEnabled(int index, int mode, bool enabled)
{
    const int slot = modeSlot(mode);
    if (!validIndex(index) || slot < 0)
        return false;
    // Storing exactly 1 or 0 matters because operator== compares the flag bytes themselves.
    m_criteria[index].modeFlags[slot] = enabled ? 1 : 0;
    return true;
}

// The two bounds are set independently and their order is not checked. The defaults include a pair
// with the lower bound above the upper one (index 15: 1.1 and 0), so a check for lower < upper
// would refuse existing values.
bool PdLocParameters::setLowerBound(int index, float value)
{
    if (!validIndex(index))
        return false;
    m_criteria[index].lowerBound = value;
    return true;
}

bool PdLocParameters::setUpperBound(int index, float value)
{
    if (!validIndex(index))
        return false;
    m_criteria[index].upperBound = value;
    return true;
}

bool PdLocParameters::operator==(const PdLocParameters& o) const
{
    // The fields are compared one by one because the padding between them has no defined content,
    // which rules out a byte comparison. A new field must be added here too, or sets that differ
    // only in it would count as equal. There is no tolerance: floats must match exactly.
    if (m_applyCalibration != o.m_applyCalibration || m_sampleRate != o.m_sampleRate ||
        m_bitResolution != o.m_bitResolution || m_cableLength != o.m_cableLength ||
        m_additionalCableLength != o.m_additionalCableLength ||
        m_cableVelocity != o.m_cableVelocity || m_measuredAtFarEnd != o.m_measuredAtFarEnd ||
        m_edgeFraction != o.m_edgeFraction || m_tailFraction != o.m_tailFraction ||
        m_noiseFactor != o.m_noiseFactor || m_windowLength != o.m_windowLength ||
        m_referenceFrequency != o.m_referenceFrequency ||
        m_spectralAttenuation != o.m_spectralAttenuation ||
        m_broadeningTime != o.m_broadeningTime || m_referenceWidth != o.m_referenceWidth ||
        m_amplitudeFactor != o.m_amplitudeFactor || m_timeTolerance != o.m_timeTolerance ||
        m_attenuation != o.m_attenuation)
        return false;
    for (int i = 0; i < CriterionCount; ++i) {
        const PdLocCriterion& a = m_criteria[i];
        const PdLocCriterion& b = o.m_criteria[i];
        // The flags are compared in stored order, which is the same on both sides, so no mapping
        // through modeSlot is needed.
        if (a.index != b.index || a.strict != b.strict || a.lowerBound != b.lowerBound ||
            a.upperBound != b.upperBound ||
            !std::equal(std::begin(a.modeFlags), std::end(a.modeFlags), std::begin(b.modeFlags)))
            return false;
    }
    return true;
}
