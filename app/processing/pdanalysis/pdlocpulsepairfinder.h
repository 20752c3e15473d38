#pragma once

#include "processing/pdanalysis/pdlocpeaklist.h"
#include "processing/pdanalysis/pdlocstatus.h"

#include <cstdint>

// One candidate pair of pulses: the earlier (direct) and the later (reflected) pulse, as indices
// into the peak list, and what the criteria found.
struct PdLocPulsePair
{
    enum Flag : uint32_t
    {
        Accepted = 1u << 0,
        TimeOk = 1u << 1,
        FirstAmplitudeOk = 1u << 2,
        RatioOk = 1u << 3,
        AttenuationOk = 1u << 4,
        LevelOk = 1u << 5,
        ShapeOk = 1u << 6,
        BestForFirst = 1u << 7,
        BestForSecond = 1u << 8,
        SecondNotFirst = 1u << 9,
        GrowthOk = 1u << 10,
        NearFirst = 1u << 11,
        NearSecond = 1u << 12,
        FarFirst = 1u << 13,
        FarSecond = 1u << 14,
        FarEnd = 1u << 15,
        PreLevelOk = 1u << 16,
        Unused17 = 1u << 17,
        PolarityOk = 1u << 18,
        PostLevelOk = 1u << 19
    };
    // Bits 0 to 12 and 16 to 19.
    static constexpr uint32_t InitialFlags = 0x000F1FFFu;

    int32_t first;
    int32_t second;
    uint32_t flags;

    bool has(Flag flag) const { return (flags & flag) != 0; }
};

class InterfacePdLocPulsePairFinder
{
public:
    virtual ~InterfacePdLocPulsePairFinder() = default;
    virtual PdLocStatus setParameter(int index, float value) = 0;
    virtual PdLocStatus setCableTiming(float sampleRate, float cableLength, float velocity) = 0;
    virtual PdLocStatus setPeaks(const PdLocPeakList& peaks) = 0;
    virtual PdLocStatus createCandidates() = 0;
    virtual PdLocStatus pairs(PdLocPulsePair** out, int* count) = 0;
    virtual PdLocStatus sortPairs() = 0;
    virtual PdLocStatus removeRejected() = 0;
    virtual PdLocStatus applyCriterion(int criterion, float lower, float upper) = 0;
};

// Pairs each direct pulse of a record with its reflection from the far end: forms every pair of
// pulses that lie close enough to stem from one discharge, then judges the pairs by criteria
// chosen and bounded by the caller. It computes no distance itself.
class PdLocPulsePairFinder : public InterfacePdLocPulsePairFinder
{
public:
    // Model values of setParameter.
    enum Parameter
    {
        BroadeningTime = 0,
        ReferenceWidth = 1,
        LevelAttenuationRate = 2,
        TimeTolerance = 3,
        Attenuation = 4
    };

    // The criteria; each value is also the index of its entry in PdLocParameters. 1 holds the
    // velocity range of the calibration and is no pair test.
    enum PulsePairCriterion : int
    {
        TimeDifference = 0,
        FirstAmplitude = 2,
        AmplitudeRatio = 3,
        AmplitudeAttenuation = 4,
        LevelAttenuation = 5,
        PulseWidth = 6,
        WidthGrowth = 7,
        FirstPulseWidthModel = 8,
        SecondPulseWidthModel = 9,
        OnePairPerFirstPulse = 10,
        OnePairPerSecondPulse = 11,
        SecondPulseNotFirst = 12,
        LowerCutoff = 13,
        UpperCutoff = 14,
        FarEndOrigin = 15,
        PreLevelRatio = 16,
        Polarity = 17,
        PostLevelRatio = 18
    };

    PdLocPulsePairFinder();
    ~PdLocPulsePairFinder() override;
    PdLocPulsePairFinder(const PdLocPulsePairFinder&) = delete;
    PdLocPulsePairFinder& operator=(const PdLocPulsePairFinder&) = delete;

    PdLocStatus setParameter(int index, float value) override;
    // velocity is the full propagation velocity, so that cableLength / velocity is the one-way
    // travel time.
    PdLocStatus setCableTiming(float sampleRate, float cableLength, float velocity) override;
    PdLocStatus setPeaks(const PdLocPeakList& peaks) override;
    PdLocStatus createCandidates() override;
    // The array stays owned by the finder and valid until the next createCandidates.
    PdLocStatus pairs(PdLocPulsePair** out, int* count) override;
    PdLocStatus sortPairs() override;
    PdLocStatus removeRejected() override;
    PdLocStatus applyCriterion(int criterion, float lower, float upper) override;

    int candidateCount() const { return m_candidateCount; }

private:
    enum Order
    {
        OrderA,
        OrderB,
        OrderC
    };
    void sortBy(Order order);
    // Applies a window criterion: the pass test for each pair sets or clears flag.
    template <typename Test> void applyWindow(PdLocPulsePair::Flag flag, Test test);
    PdLocStatus applyWidthModel(bool second, float lower, float upper);
    PdLocStatus applyOnePairPerFirst();
    void applyOnePairPerSecond();
    void applySecondNotFirst();
    void applyFarEndOrigin(float lower);

    float m_sampleRate;
    float m_cableLength;
    float m_velocity;
    PdLocPeakList m_peaks;
    float m_broadeningTime;
    float m_referenceWidth;
    float m_levelAttenuation;
    float m_timeTolerance;
    float m_attenuation;
    int32_t m_candidateCount = 0;
    int32_t m_pairCount = 0;
    PdLocPulsePair* m_pairs = nullptr;
};
