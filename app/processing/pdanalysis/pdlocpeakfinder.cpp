#include "processing/pdanalysis/pdlocpeakfinder.h"

#include "processing/pdanalysis/pdlocspectrum.h"

#include <cmath>
#include <memory>

namespace {

// The levels of the two pulse widths that are averaged, as fractions of the peak magnitude.
constexpr float UpperWidthLevel = 0.6f;
constexpr float LowerWidthLevel = 0.4f;
// Samples before the start and from the end of a pulse that give its surrounding levels.
constexpr int PreLevelSamples = 250;
constexpr int PostLevelSamples = 62;

int sign3(float v)
{
    return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0);
}

float maxAbsolute(const float* x, int from, int to)
{
    float m = 0.0f;
    for (int i = from; i <= to; ++i)
        m = std::max(m, std::fabs(x[i]));
    return m;
}

// Half-width of the pulse at level * |x[peak]| towards step (+1 right, -1 left), in samples,
// interpolated between the last sample above the level and the first not above it. A pulse that
// stays above the level up to its edge is closed by a straight line to zero one sample further.
float halfWidth(const float* x, int peak, int edge, int step, float level)
{
    const float limit = level * std::fabs(x[peak]);
    for (int j = 1; peak + step * j != edge + step; ++j) {
        const float here = std::fabs(x[peak + step * j]);
        if (here <= limit) {
            const float before = std::fabs(x[peak + step * (j - 1)]);
            return float(j) - (limit - here) / (before - here);
        }
    }
    return float((edge - peak) * step) + 1.0f - limit / std::fabs(x[edge]);
}

} // namespace

PdLocStatus PdLocPeakfinder::findPeaks(const float* x, int n, const float settings[3],
                                       const int window[2])
{
    if (!x || n <= 0 || !window || !settings)
        return PdLocStatus::InvalidParameter;
    const int windowSamples = window[WindowSamples];
    const int referenceBin = window[ReferenceBin];
    if (windowSamples <= 0 || referenceBin < 0 || referenceBin >= windowSamples)
        return PdLocStatus::InvalidParameter;
    std::unique_ptr<float[]> marker(PdLoc::allocateFloats(n));
    if (!marker)
        return PdLocStatus::OutOfMemory;

    const float edgeFraction = settings[EdgeFraction];
    const float tailFraction = settings[TailFraction];
    const float threshold = settings[Threshold];
    if (!PdLoc::isFinite(edgeFraction) || !PdLoc::isFinite(tailFraction) ||
        !PdLoc::isFinite(threshold) || threshold <= 0.0f || edgeFraction <= 0.0f ||
        edgeFraction > 1.0f || tailFraction <= 0.0f || tailFraction > 1.0f)
        return PdLocStatus::InvalidParameter;

    // Marking: the first sample of every run of one truth of x > 0 that rises above the
    // threshold, except the last run of the record, which may be cut off.
    int candidates = 0;
    int runStart = 0;
    bool runAbove = std::fabs(x[0]) > threshold;
    marker[0] = 0.0f;
    for (int i = 1; i <= n; ++i) {
        const bool runEnds = i == n || ((x[i] > 0.0f) != (x[i - 1] > 0.0f));
        if (!runEnds) {
            marker[i] = 0.0f;
            runAbove = runAbove || std::fabs(x[i]) > threshold;
            continue;
        }
        if (i < n && runAbove) {
            // A stretch of adjacent marked samples counts as one candidate.
            if (runStart == 0 || marker[runStart - 1] != 1.0f)
                ++candidates;
            marker[runStart] = 1.0f;
        }
        if (i < n) {
            marker[i] = 0.0f;
            runStart = i;
            runAbove = std::fabs(x[i]) > threshold;
        }
    }
    if (candidates == 0)
        return PdLocStatus::Ok;

    PdLocStatus status = m_peaks.allocate(candidates);
    if (status != PdLocStatus::Ok)
        return status;

    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (marker[i] != 1.0f || (i > 0 && marker[i - 1] == 1.0f))
            continue;
        int start = i;
        while (start > 0 && sign3(x[start - 1]) == sign3(x[start]))
            --start;
        if (count > 0 && m_peaks.startIndex[count - 1] == start)
            continue;
        int end = start;
        while (end + 1 < n && sign3(x[end + 1]) == sign3(x[end]))
            ++end;

        int peak = start;
        for (int k = start + 1; k <= end; ++k) {
            if (std::fabs(x[k]) > std::fabs(x[peak]))
                peak = k;
        }

        m_peaks.startIndex[count] = start;
        m_peaks.endIndex[count] = end;
        m_peaks.peakIndex[count] = peak;
        m_peaks.peakValue[count] = x[peak];
        m_peaks.preLevel[count] =
            maxAbsolute(x, std::max(start - PreLevelSamples, 0), std::max(start, 1) - 1);
        m_peaks.postLevel[count] =
            maxAbsolute(x, std::max(end, 0), std::min(end + PostLevelSamples, n) - 1);
        const float upper = halfWidth(x, peak, start, -1, UpperWidthLevel) +
                            halfWidth(x, peak, end, 1, UpperWidthLevel);
        const float lower = halfWidth(x, peak, start, -1, LowerWidthLevel) +
                            halfWidth(x, peak, end, 1, LowerWidthLevel);
        m_peaks.width[count] = (upper + lower) * 0.5f;
        ++count;
    }

    PdLocSpectrum spectrum;
    const float binFraction = float(referenceBin) / float(windowSamples);
    status = PdLocStatus::Ok;
    for (int p = 0; p < count; ++p) {
        status = spectrum.compute(x, n, m_peaks.peakIndex[p], windowSamples);
        if (status != PdLocStatus::Ok)
            break;
        spectrum.levelAt(binFraction, &m_peaks.level[p]);
        spectrum.lowerCutoff(&m_peaks.lowerCutoff[p]);
        status = spectrum.upperCutoff(&m_peaks.upperCutoff[p]);
        if (status != PdLocStatus::Ok)
            break;
    }
    m_peaks.count = count;
    return status;
}

PdLocStatus PdLocPeakfinder::peaks(PdLocPeakList& out)
{
    out.copyFrom(m_peaks);
    return PdLocStatus::Ok;
}
