/*
 * Builds pairs of pulses that may be a direct pulse and its reflection, and sorts out the
 * implausible ones. setPeaks and setCableTiming come first, then createCandidates fills the array,
 * applyCriterion marks the pairs one criterion at a time, removeRejected drops those without the
 * Accepted flag and pairs hands out the rest. Pairs hold indices into the finder's own copy of the
 * pulse list, not sample positions. No criterion gives Accepted back, so a rejection outlasts
 * later criteria that the pair passes.
 */
#include "processing/pdanalysis/pdlocpulsepairfinder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <new>
#include <tuple>
#include <vector>

namespace {

constexpr float Nan = std::numeric_limits<float>::quiet_NaN();

// Magnitude for the orders; NaN sorts as the smallest so that the orders stay strict weak.
float magnitude(float v)
{
    return std::isnan(v) ? -1.0f : std::fabs(v);
}

} // namespace

// NaN means not set. applyCriterion checks most of these values before using them and returns
// Failed while one it needs is missing.
PdLocPulsePairFinder::PdLocPulsePairFinder()
    : m_sampleRate(Nan)
    , m_cableLength(Nan)
    , m_velocity(Nan)
    , m_broadeningTime(Nan)
    , m_referenceWidth(Nan)
    , m_levelAttenuation(Nan)
    , m_timeTolerance(Nan)
    , m_attenuation(Nan)
{}

PdLocPulsePairFinder::~PdLocPulsePairFinder()
{
    delete[] m_pairs;
}

// A refused value leaves the previous one in place. InvalidParameter means the value is not
// finite, Failed that the index is unknown.
PdLocStatus PdLocPulsePairFinder::setParameter(int index, float value)
{
    if (!PdLoc::isFinite(value))
        return PdLocStatus::InvalidParameter;
    switch (index) {
    case BroadeningTime:
        m_broadeningTime = value;
        break;
    case ReferenceWidth:
        m_referenceWidth = value;
        break;
    case LevelAttenuationRate:
        m_levelAttenuation = value;
        break;
    case TimeTolerance:
        m_timeTolerance = value;
        break;
    case Attenuation:
        m_attenuation = value;
        break;
    default:
        return PdLocStatus::Failed;
    }
    return PdLocStatus::Ok;
}

// Takes all three values or none, so the travel time is never computed from a mix of old and new
// ones.
PdLocStatus PdLocPulsePairFinder::setCableTiming(float sampleRate, float cableLength,
                                                 float velocity)
{
    if (!PdLoc::isFinite(sampleRate) || !PdLoc::isFinite(cableLength) || !PdLoc::isFinite(velocity))
        return PdLocStatus::InvalidParameter;
    m_sampleRate = sampleRate;
    m_cableLength = cableLength;
    m_velocity = velocity;
    return PdLocStatus::Ok;
}

PdLocStatus PdLocPulsePairFinder::setPeaks(const PdLocPeakList& peaks)
{
    m_peaks.copyFrom(peaks);
    return PdLocStatus::Ok;
}

// Needs the pulses in ascending order of peak position: the inner loops stop at the first pulse
// that is too far away and would miss nearer ones behind it. Fewer than two pulses give an empty
// array and Ok.
PdLocStatus PdLocPulsePairFinder::createCandidates()
{
    delete[] m_pairs;
    m_pairs = nullptr;
    m_candidateCount = 0;
    m_pairCount = 0;
    const int n = m_peaks.count;
    if (n < 2)
        return PdLocStatus::Ok;
    if (!m_peaks.peakIndex)
        return PdLocStatus::Failed;

    // A pulse and its reflection lie at most one round trip apart; twice that leaves room for
    // a discharge at the far end and its second reflection.
    double tmax = std::numeric_limits<double>::infinity();
    // If length or velocity is unknown, tmax stays infinite and the distance is limited by INT_MAX
    // only.
    if (PdLoc::isPositiveFinite(m_cableLength) && PdLoc::isPositiveFinite(m_velocity))
        tmax = 4.0 * double(m_cableLength) / double(m_velocity);
    int64_t dmax = INT_MAX;
    // For 1000 m, 1.6e8 m/s and 100 MHz, tmax is 25 us and dmax 2500 samples. The checks below
    // keep a NaN, infinite or too large result from reaching the integer conversion.
    const double samples = std::ceil(double(m_sampleRate) * tmax);
    if (m_sampleRate > 0.0f && tmax > 0.0 && std::isfinite(samples) && samples >= 1.0 &&
        samples <= double(INT_MAX))
        dmax = int64_t(samples);

    // The first pass only counts, so that the array can be allocated in one piece. Peaks at 100,
    // 400 and 2800 with dmax 2500 give two pairs, 0-1 and 1-2, because 0-2 are 2700 samples apart.
    // The differences are taken in 64 bits so that they cannot overflow.
    const int32_t* position = m_peaks.peakIndex;
    int64_t count = 0;
    for (int i = 0; i + 1 < n; ++i) {
        for (int k = i + 1; k < n && int64_t(position[k]) - position[i] <= dmax; ++k)
            ++count;
    }
    if (count == 0)
        return PdLocStatus::Ok;
    if (count > INT_MAX)
        return PdLocStatus::OutOfMemory;
    m_pairs = new (std::nothrow) PdLocPulsePair[size_t(count)];
    if (!m_pairs)
        return PdLocStatus::OutOfMemory;
    int p = 0;
    for (int i = 0; i + 1 < n; ++i) {
        // The loop conditions must match those of the counting pass exactly, or p runs past the
        // array or leaves elements unfilled.
        for (int k = i + 1; k < n && int64_t(position[k]) - position[i] <= dmax; ++k)
            m_pairs[p++] = PdLocPulsePair{i, k, PdLocPulsePair::InitialFlags};
    }
    m_candidateCount = m_pairCount = int32_t(count);
    return PdLocStatus::Ok;
}

// Hands out the internal array without giving up ownership; createCandidates and the destructor
// delete it. With no pairs the pointer may be null and the count 0.
PdLocStatus PdLocPulsePairFinder::pairs(PdLocPulsePair** out, int* count)
{
    if (!out || !count)
        return PdLocStatus::InvalidParameter;
    *out = m_pairs;
    *count = m_pairCount;
    return PdLocStatus::Ok;
}

// OrderA groups the pairs by first pulse, OrderB by second pulse, each with the strongest group
// first and the strongest partner first within it. The pulse index follows directly after its
// magnitude in the key, so pulses of equal magnitude do not mix their groups, and the result is
// the same whatever the order before.
void PdLocPulsePairFinder::sortBy(Order order)
{
    const float* a = m_peaks.peakValue;
    PdLocPulsePair* begin = m_pairs;
    PdLocPulsePair* end = m_pairs + m_pairCount;
    switch (order) {
    case OrderA:
        // With magnitudes 5, 9, 3 and 4 for pulses 0 to 3, the order is 1-3, 1-2, 0-1, 0-3, 0-2,
        // 2-3.
        std::sort(begin, end, [a](const PdLocPulsePair& x, const PdLocPulsePair& y) {
            return std::make_tuple(-magnitude(a[x.first]), x.first, -magnitude(a[x.second]),
                                   x.second) < std::make_tuple(-magnitude(a[y.first]), y.first,
                                                               -magnitude(a[y.second]), y.second);
        });
        break;
    case OrderB:
        std::sort(begin, end, [a](const PdLocPulsePair& x, const PdLocPulsePair& y) {
            return std::make_tuple(-magnitude(a[x.second]), x.second, -magnitude(a[x.first]),
                                   x.first) < std::make_tuple(-magnitude(a[y.second]), y.second,
                                                              -magnitude(a[y.first]), y.first);
        });
        break;
    case OrderC:
        std::sort(begin, end, [](const PdLocPulsePair& x, const PdLocPulsePair& y) {
            return std::make_pair(x.first, x.second) < std::make_pair(y.first, y.second);
        });
        break;
    }
}

// Puts the pair with the strongest first pulse at the front, which is the one the calibration
// learns from.
PdLocStatus PdLocPulsePairFinder::sortPairs()
{
    if (m_pairCount <= 1)
        return PdLocStatus::Ok;
    if (!m_peaks.peakValue || !m_pairs)
        return PdLocStatus::Failed;
    sortBy(OrderA);
    return PdLocStatus::Ok;
}

// Moves the accepted pairs to the front without changing their order and shortens the count. The
// rest stays in the memory behind it but is no longer seen by sorts or criteria.
PdLocStatus PdLocPulsePairFinder::removeRejected()
{
    if (m_pairCount <= 0)
        return PdLocStatus::Ok;
    if (!m_pairs)
        return PdLocStatus::Failed;
    PdLocPulsePair* kept =
        std::stable_partition(m_pairs, m_pairs + m_pairCount, [](const PdLocPulsePair& p) {
            return p.has(PdLocPulsePair::Accepted);
        });
    m_pairCount = int32_t(kept - m_pairs);
    return PdLocStatus::Ok;
}

// Runs test on the pulse indices of each pair. Passing sets the criterion's own flag only; failing
// clears that flag and Accepted.
template <typename Test>
void PdLocPulsePairFinder::applyWindow(PdLocPulsePair::Flag flag, Test test)
{
    for (int p = 0; p < m_pairCount; ++p) {
        PdLocPulsePair& pair = m_pairs[p];
        if (test(pair.first, pair.second))
            pair.flags |= flag;
        else
            pair.flags &= ~uint32_t(flag | PdLocPulsePair::Accepted);
    }
}

// Checks the arguments, the settings and the arrays the criterion needs before it touches a pair,
// so a missing input leaves the flags as they were. Both a and b must be finite even where the
// criterion uses only one or neither.
PdLocStatus PdLocPulsePairFinder::applyCriterion(int criterion, float a, float b)
{
    if (criterion < 0 || criterion > PostLevelRatio || criterion == 1)
        return PdLocStatus::InvalidParameter;
    if (!PdLoc::isFinite(a) || !PdLoc::isFinite(b))
        return PdLocStatus::InvalidParameter;

    const bool needsRate =
        criterion == TimeDifference ||
        (criterion >= AmplitudeAttenuation && criterion <= SecondPulseWidthModel) ||
        criterion == LowerCutoff || criterion == UpperCutoff || criterion == FarEndOrigin;
    const bool needsBroadening = criterion == WidthGrowth || criterion == FirstPulseWidthModel ||
                                 criterion == SecondPulseWidthModel || criterion == FarEndOrigin;
    const bool needsCable = criterion == FirstPulseWidthModel ||
                            criterion == SecondPulseWidthModel || criterion == FarEndOrigin;
    if ((needsRate && !PdLoc::isFinite(m_sampleRate)) ||
        (criterion == AmplitudeAttenuation && !PdLoc::isFinite(m_attenuation)) ||
        (criterion == LevelAttenuation && !PdLoc::isFinite(m_levelAttenuation)) ||
        (needsBroadening && !PdLoc::isFinite(m_broadeningTime)) ||
        (needsCable && (!PdLoc::isFinite(m_velocity) || !PdLoc::isFinite(m_cableLength))))
        return PdLocStatus::Failed;

    // No pairs is not an error. A single pair cannot conflict with itself, so SecondPulseNotFirst
    // needs at least two.
    if (m_pairCount <= (criterion == SecondPulseNotFirst ? 1 : 0))
        return PdLocStatus::Ok;

    const PdLocPeakList& pk = m_peaks;
    bool arrays = m_pairs && pk.peakIndex;
    switch (criterion) {
    case FirstAmplitude:
    case AmplitudeRatio:
    case AmplitudeAttenuation:
    case Polarity:
    case OnePairPerFirstPulse:
    case OnePairPerSecondPulse:
        arrays = arrays && pk.peakValue;
        break;
    case LevelAttenuation:
        arrays = arrays && pk.level;
        break;
    case PulseWidth:
    case WidthGrowth:
    case FirstPulseWidthModel:
    case SecondPulseWidthModel:
    case FarEndOrigin:
        arrays = arrays && pk.width;
        break;
    case LowerCutoff:
        arrays = arrays && pk.lowerCutoff;
        break;
    case UpperCutoff:
        arrays = arrays && pk.upperCutoff;
        break;
    case PreLevelRatio:
        arrays = arrays && pk.peakValue && pk.preLevel;
        break;
    case PostLevelRatio:
        arrays = arrays && pk.peakValue && pk.postLevel;
        break;
    default:
        break;
    }
    if (!arrays)
        return PdLocStatus::Failed;

    const float fs = m_sampleRate;
    const int32_t* pos = pk.peakIndex;
    const float* amp = pk.peakValue;
    const float* w = pk.width;
    // Time between the peaks in seconds. It is positive for the candidates when the peak positions
    // ascend.
    const auto dt = [pos, fs](int i, int k) { return float(pos[k] - pos[i]) / fs; };

    switch (criterion) {
    case TimeDifference:
        // Both bounds are exclusive, so a pair exactly at a bound is rejected. NaN fails the
        // comparisons and is rejected as well.
        applyWindow(PdLocPulsePair::TimeOk, [&](int i, int k) {
            const float t = dt(i, k);
            return a < t && t < b;
        });
        break;
    case FirstAmplitude:
        applyWindow(PdLocPulsePair::FirstAmplitudeOk, [&](int i, int) {
            const float v = std::fabs(amp[i]);
            return a < v && v < b;
        });
        break;
    case AmplitudeRatio:
        applyWindow(PdLocPulsePair::RatioOk, [&](int i, int k) {
            const float r = std::fabs(amp[i] / amp[k]);
            return a < r && r < b;
        });
        break;
    case AmplitudeAttenuation:
        // The bounds are relative deviations from the expected ratio. A rate of 69300 per second
        // over 10 us expects a ratio of 2; with a = -0.3 and b = 0.3 ratios between 1.4 and 2.6
        // pass.
        applyWindow(PdLocPulsePair::AttenuationOk, [&](int i, int k) {
            const float e = std::exp(m_attenuation * dt(i, k));
            const float r = std::fabs(amp[i] / amp[k]);
            return e * (a + 1.0f) < r && r < e * (b + 1.0f);
        });
        break;
    case LevelAttenuation:
        // Here the bounds are absolute deviations from the expected level difference, not factors.
        // The difference is first minus second, so a loss on the way counts as positive.
        applyWindow(PdLocPulsePair::LevelOk, [&](int i, int k) {
            const float expected = m_levelAttenuation * dt(i, k);
            const float d = pk.level[i] - pk.level[k];
            return expected + a < d && d < expected + b;
        });
        break;
    case PulseWidth:
        // Bounds are in seconds, widths in samples: 50 ns at 100 MHz is 5 samples. Both pulses
        // must lie in the range.
        applyWindow(PdLocPulsePair::ShapeOk, [&](int i, int k) {
            const float lo = a * fs;
            const float hi = b * fs;
            return lo < w[i] && w[i] < hi && lo < w[k] && w[k] < hi;
        });
        break;
    case WidthGrowth:
        // The second pulse should be wider by the share dt / broadening time. A first width of 10
        // samples, 1000 samples between the peaks and 20 us at 100 MHz expect 10 * (1 + 1000 /
        // 2000) = 15 samples.
        applyWindow(PdLocPulsePair::GrowthOk, [&](int i, int k) {
            const float g = w[i] * (1.0f + float(pos[k] - pos[i]) / (m_broadeningTime * fs));
            return (a + 1.0f) * g < w[k] && w[k] < (b + 1.0f) * g;
        });
        break;
    case FirstPulseWidthModel:
    case SecondPulseWidthModel:
        return applyWidthModel(criterion == SecondPulseWidthModel, a, b);
    case OnePairPerFirstPulse:
        return applyOnePairPerFirst();
    case OnePairPerSecondPulse:
        applyOnePairPerSecond();
        break;
    case SecondPulseNotFirst:
        applySecondNotFirst();
        break;
    case LowerCutoff:
    case UpperCutoff: {
        const float* cut = criterion == LowerCutoff ? pk.lowerCutoff : pk.upperCutoff;
        // The cut-offs are stored as fractions of the sample rate, so the bounds in hertz are
        // divided by it. Unlike the other windows this one includes its bounds. It shares ShapeOk
        // with PulseWidth, so that flag shows the last of these criteria to run.
        const float lo = a / fs;
        const float hi = b / fs;
        applyWindow(PdLocPulsePair::ShapeOk, [&](int i, int k) {
            return lo <= cut[i] && cut[i] <= hi && lo <= cut[k] && cut[k] <= hi;
        });
        break;
    }
    case FarEndOrigin:
        applyFarEndOrigin(a);
        break;
    case PreLevelRatio:
        // Only the first pulse is judged and only against the lower bound; b has no effect. The
        // same holds for PostLevelRatio.
        applyWindow(PdLocPulsePair::PreLevelOk,
                    [&](int i, int) { return std::fabs(amp[i]) > a * std::fabs(pk.preLevel[i]); });
        break;
    case Polarity:
        // a acts as a switch: 0 keeps pairs of equal polarity, other values keep pairs of opposite
        // polarity. A product of exactly 0 passes in both cases.
        applyWindow(PdLocPulsePair::PolarityOk, [&](int i, int k) {
            const float product = amp[i] * amp[k];
            return a != 0.0f ? product <= 0.0f : product >= 0.0f;
        });
        break;
    case PostLevelRatio:
        applyWindow(PdLocPulsePair::PostLevelOk,
                    [&](int i, int) { return std::fabs(amp[i]) > a * std::fabs(pk.postLevel[i]); });
        break;
    default:
        return PdLocStatus::InvalidParameter;
    }
    return PdLocStatus::Ok;
}

// Compares the width of one pulse of the pair with what its travel time predicts, under two
// readings: a discharge somewhere along the cable and one at the far end. Either fit is enough to
// stay accepted, and both results are recorded because applyFarEndOrigin decides from them.
// FirstPulseWidthModel must therefore run before FarEndOrigin.
PdLocStatus PdLocPulsePairFinder::applyWidthModel(bool second, float a, float b)
{
    const float fs = m_sampleRate;
    // One-way travel time of the cable. With tau 5 us and dt 4 us the site is 2 us from the far
    // end; the direct pulse travels 3 us and the reflected one 7 us.
    const float tau = m_cableLength / m_velocity;
    const float w0 = m_referenceWidth * fs;
    const float tol = m_timeTolerance;
    const float T = m_broadeningTime;
    const uint32_t nearFlag = second ? PdLocPulsePair::NearSecond : PdLocPulsePair::NearFirst;
    const uint32_t farFlag = second ? PdLocPulsePair::FarSecond : PdLocPulsePair::FarFirst;
    for (int p = 0; p < m_pairCount; ++p) {
        PdLocPulsePair& pair = m_pairs[p];
        const float dt = float(m_peaks.peakIndex[pair.second] - m_peaks.peakIndex[pair.first]) / fs;
        const float width = m_peaks.width[second ? pair.second : pair.first];
        // Travel time of the pulse from its site and the one of a far-end discharge.
        const float travel = second ? tau + dt / 2.0f : tau - dt / 2.0f;
        // A far-end discharge first arrives after one cable length and again after two more, so
        // its pulses have travelled tau and 3 tau.
        const float farTravel = second ? 3.0f * tau : tau;
        const float nearModel = w0 * (1.0f + travel / T);
        const float farModel = w0 * (1.0f + farTravel / T);
        const bool nearOk = (a + 1.0f) * nearModel < width && width < (b + 1.0f) * nearModel;
        // Those two arrivals are 2 tau apart, which makes travel 0 for the first pulse and 2 tau
        // for the second in the formula above. With tau 5 us and a tolerance of 0.5 us, dt must
        // lie between 9 and 11 us.
        const bool farWindow = second ? (2.0f * tau - tol < travel && travel < 2.0f * tau + tol)
                                      : (-tol < travel && travel < tol);
        const bool farOk =
            (a + 1.0f) * farModel < width && width < (b + 1.0f) * farModel && farWindow;
        pair.flags = nearOk ? (pair.flags | nearFlag) : (pair.flags & ~nearFlag);
        pair.flags = farOk ? (pair.flags | farFlag) : (pair.flags & ~farFlag);
        if (!nearOk && !farOk)
            pair.flags &= ~uint32_t(PdLocPulsePair::Accepted);
    }
    return PdLocStatus::Ok;
}

// Keeps the pair with the strongest second pulse for each first pulse. Pairs that are rejected but
// not yet removed still compete here and can displace an accepted one.
PdLocStatus PdLocPulsePairFinder::applyOnePairPerFirst()
{
    sortBy(OrderA);
    for (int p = 0; p < m_pairCount; ++p) {
        PdLocPulsePair& pair = m_pairs[p];
        // OrderA puts the pairs of one first pulse next to each other, so the first of each run is
        // its best.
        if (p == 0 || pair.first != m_pairs[p - 1].first)
            pair.flags |= PdLocPulsePair::BestForFirst;
        else
            pair.flags &= ~uint32_t(PdLocPulsePair::BestForFirst);
    }
    const bool halves = m_peaks.startIndex && m_peaks.endIndex;
    if (halves) {
        // The strongest reflection may be the trailing half of a bipolar pulse whose leading
        // half is at least as large; then the pulse was already counted, take the next one.
        const float* amp = m_peaks.peakValue;
        // The flag can move on several times: the next round tests the pair that has just received
        // it. The last pair of a group keeps the flag, since it has no successor with the same
        // first pulse.
        for (int j = 0; j + 1 < m_pairCount; ++j) {
            PdLocPulsePair& pair = m_pairs[j];
            PdLocPulsePair& next = m_pairs[j + 1];
            const int k = pair.second;
            // Pulse k - 1 counts as the leading half when it ends directly before k: an end at
            // sample 120 and a start at 121 differ by 1. With magnitudes 8 and 6 for k - 1 and k
            // the flag moves on, with 5 and 6 it stays.
            if (pair.has(PdLocPulsePair::BestForFirst) && next.first == pair.first && k > 0 &&
                m_peaks.startIndex[k] - m_peaks.endIndex[k - 1] <= 1 &&
                std::fabs(amp[k - 1]) >= std::fabs(amp[k])) {
                pair.flags &= ~uint32_t(PdLocPulsePair::BestForFirst);
                next.flags |= PdLocPulsePair::BestForFirst;
            }
        }
    }
    // Accepted is cleared only after the flags have settled; done in the first loop, it would be
    // lost for pairs that become best later.
    for (int p = 0; p < m_pairCount; ++p) {
        if (!m_pairs[p].has(PdLocPulsePair::BestForFirst))
            m_pairs[p].flags &= ~uint32_t(PdLocPulsePair::Accepted);
    }
    // Without the pulse extents the choice by strength alone stands in the flags, but Failed keeps
    // configurePairFinder from removing pairs on that basis.
    return halves ? PdLocStatus::Ok : PdLocStatus::Failed;
}

// Counterpart for the second pulse: each reflection stays with its strongest first pulse. There is
// no correction for bipolar pulses, so Accepted can be cleared in the same pass.
void PdLocPulsePairFinder::applyOnePairPerSecond()
{
    sortBy(OrderB);
    for (int p = 0; p < m_pairCount; ++p) {
        PdLocPulsePair& pair = m_pairs[p];
        if (p == 0 || pair.second != m_pairs[p - 1].second)
            pair.flags |= PdLocPulsePair::BestForSecond;
        else
            pair.flags &= ~uint32_t(PdLocPulsePair::BestForSecond | PdLocPulsePair::Accepted);
    }
}

// Rejects pairs whose first pulse is itself the reflection in another pair. From 0-1 and 1-2 only
// 0-1 stays accepted, as pulse 1 already serves as a second pulse.
void PdLocPulsePairFinder::applySecondNotFirst()
{
    sortBy(OrderC);
    // In first-then-second order every pair whose second pulse is p comes before every pair
    // whose first pulse is p (its own first pulse lies before p), so "some earlier pair ends
    // on p" is the same as "some pair ends on p": one pass instead of comparing all pairs.
    std::vector<bool> isSecond(size_t(std::max(m_peaks.count, 0)), false);
    // All second pulses are collected before a flag changes, and pairs without Accepted count too
    // as long as they are in the array.
    for (int p = 0; p < m_pairCount; ++p) {
        const int second = m_pairs[p].second;
        if (second >= 0 && second < m_peaks.count)
            isSecond[size_t(second)] = true;
    }
    for (int p = 0; p < m_pairCount; ++p) {
        PdLocPulsePair& pair = m_pairs[p];
        if (pair.first >= 0 && pair.first < m_peaks.count && isSecond[size_t(pair.first)])
            pair.flags &= ~uint32_t(PdLocPulsePair::SecondNotFirst | PdLocPulsePair::Accepted);
    }
}

// Labels pairs as coming from the far end without accepting or rejecting any; appendPairEvents
// swaps the distances of labelled pairs.
void PdLocPulsePairFinder::applyFarEndOrigin(float a)
{
    const float tau = m_cableLength / m_velocity;
    // Width limit in samples: the fraction a of the width predicted after one cable length. A
    // reference width of 100 ns at 100 MHz, tau 5 us and broadening time 20 us give 10 * 1.25 =
    // 12.5 samples, and a = 0.9 makes the limit 11.25.
    const float h = a * m_referenceWidth * m_sampleRate * (1.0f + tau / m_broadeningTime);
    for (int p = 0; p < m_pairCount; ++p) {
        PdLocPulsePair& pair = m_pairs[p];
        // The far-end model must fit. If the other model fits as well, the width decides: only a
        // first pulse wider than the limit counts as having crossed the whole cable.
        const bool farEnd = pair.has(PdLocPulsePair::FarFirst) &&
                            (!pair.has(PdLocPulsePair::NearFirst) || m_peaks.width[pair.first] > h);
        pair.flags = farEnd ? (pair.flags | PdLocPulsePair::FarEnd)
                            : (pair.flags & ~uint32_t(PdLocPulsePair::FarEnd));
    }
}
