#include "processing/pdanalysis/prpdaccumulator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace PrPdAccumulator {

namespace {

constexpr double TwoPi = 2.0 * M_PI;
// Tolerance for sample positions that rounding puts just outside the phase channel.
constexpr double PositionSlack = 0.00001;

bool hasDimensions(const SpbMatrix<unsigned int>& matrix, const QVector<float>& phaseEdges,
                   const QVector<float>& chargeEdges)
{
    return !matrix.isEmpty() && matrix.cols == chargeEdges.size() &&
           matrix.rows == phaseEdges.size();
}

void countInto(SpbMatrix<unsigned int>& matrix, const QVector<float>& phaseEdges,
               const QVector<float>& chargeEdges, float phase, float charge)
{
    const int p = binOf(phaseEdges, phase);
    const int q = binOf(chargeEdges, charge);
    if (p >= 0 && q >= 0)
        ++matrix.data[size_t(p) * size_t(matrix.cols) + size_t(q)];
}

} // namespace

PdLocStatus makeEdges(float from, float to, int count, bool mirrored, bool logarithmic,
                      QVector<float>& edges)
{
    edges.clear();
    if (!PdLoc::isFinite(from) || !PdLoc::isFinite(to) || !(from < to) || count <= 0 ||
        (logarithmic && from <= 0.0f))
        return PdLocStatus::InvalidParameter;
    edges.reserve((mirrored ? 2 : 1) * (count + 1));
    if (logarithmic) {
        const float lower = std::log10(from);
        const float step = (std::log10(to) - lower) / float(count);
        for (int i = 0; i <= count; ++i)
            edges.append(std::pow(10.0f, float(i) * step + lower));
    } else {
        const float step = (to - from) / float(count);
        for (int i = 0; i <= count; ++i)
            edges.append(float(i) * step + from);
    }
    if (mirrored) {
        QVector<float> negative;
        negative.reserve(edges.size());
        for (int i = edges.size() - 1; i >= 0; --i)
            negative.append(-edges[i]);
        edges = negative + edges;
    }
    return PdLocStatus::Ok;
}

PdLocStatus allocate(SpbMatrix<unsigned int>& matrix, int cols, int rows)
{
    matrix.allocate(cols, rows);
    return PdLocStatus::Ok;
}

void initPrPdBinning(PrPdBinning& binning)
{
    std::fill(std::begin(binning.values), std::end(binning.values), 0.0);
    binning.values[PrPdBinning::WindowStart - 1] = -std::numeric_limits<double>::infinity();
    binning.values[PrPdBinning::WindowEnd - 1] = std::numeric_limits<double>::infinity();
}

PdLocStatus setPrPdBinning(PrPdBinning& binning, int index, double value)
{
    if (index < 1 || index > 9)
        return PdLocStatus::InvalidParameter;
    const bool rate = index <= PrPdBinning::ThirdRate;
    if (rate ? !PdLoc::isPositiveFinite(value) : !std::isfinite(value))
        return PdLocStatus::InvalidParameter;
    binning.values[index - 1] = value;
    return PdLocStatus::Ok;
}

float phaseAt(int k, int phaseCount, double position, const float* phases)
{
    k = std::max(k, 0);
    double phi = phases[k];
    if (position > 0.0 && k < phaseCount - 1) {
        double next = phases[k + 1];
        if (next - phi < -M_PI)
            next += TwoPi;
        else if (next - phi > M_PI)
            next -= TwoPi;
        phi += (next - phi) * (position - k);
    }
    double reduced = std::fmod(phi, TwoPi);
    if (reduced < 0.0)
        reduced += TwoPi;
    const float degrees = float(reduced) * float(180.0 / M_PI);
    return degrees >= 360.0f ? 0.0f : degrees;
}

double sampleTime(int i, double rate, double start)
{
    return i / rate + start;
}

int binOf(const QVector<float>& edges, float value)
{
    if (edges.size() < 2)
        return -1;
    const int k = int(std::upper_bound(edges.cbegin(), edges.cend(), value) - edges.cbegin());
    if (k == 0)
        return -1;
    if (k == edges.size())
        return value == edges.last() ? k - 1 : -1;
    return k - 1;
}

PdLocStatus addSamples(const PrPdBinning& binning, const float* values, int count,
                       const float* phases, int phaseCount, const QVector<float>& phaseEdges,
                       const QVector<float>& chargeEdges, SpbMatrix<unsigned int>& matrix)
{
    if (!values || !phases || count <= 0 || phaseCount <= 0 || phaseEdges.size() < 2 ||
        chargeEdges.size() < 2)
        return PdLocStatus::InvalidParameter;
    const double valueRate = binning.value(PrPdBinning::ValueRate);
    const double phaseRate = binning.value(PrPdBinning::PhaseRate);
    if (!PdLoc::isPositiveFinite(valueRate) || !PdLoc::isPositiveFinite(phaseRate))
        return PdLocStatus::Failed;
    if (matrix.cols == 0 && matrix.rows == 0) {
        matrix.allocate(chargeEdges.size(), phaseEdges.size());
        if (matrix.isEmpty())
            return PdLocStatus::OutOfMemory;
    } else if (!hasDimensions(matrix, phaseEdges, chargeEdges)) {
        return PdLocStatus::InvalidParameter;
    }

    const double threshold = binning.value(PrPdBinning::Threshold);
    const double valueStart = binning.value(PrPdBinning::ValueStart);
    const double phaseStart = binning.value(PrPdBinning::PhaseStart);
    const double windowStart = binning.value(PrPdBinning::WindowStart);
    const double windowEnd = binning.value(PrPdBinning::WindowEnd);
    const double lastPosition = phaseCount - 1 + PositionSlack;
    for (int i = 0; i < count; ++i) {
        const double t = sampleTime(i, valueRate, valueStart);
        if (!(t >= windowStart && t <= windowEnd) || !(std::fabs(values[i]) > threshold))
            continue;
        const double p = (t - phaseStart) * phaseRate;
        if (p < -PositionSlack)
            continue;
        if (p > lastPosition)
            break;
        const int k = std::max(0, int(std::floor(p)));
        if (!std::isfinite(phases[k]))
            continue;
        countInto(matrix, phaseEdges, chargeEdges, phaseAt(k, phaseCount, p, phases), values[i]);
    }
    return PdLocStatus::Ok;
}

PdLocStatus addEvents(const PrPdBinning& binning, const float* phases, int phaseCount,
                      const QVector<PrPdEventSample>& events, const QVector<float>& phaseEdges,
                      const QVector<float>& chargeEdges, double threshold,
                      SpbMatrix<unsigned int>& matrix)
{
    if (!phases || phaseCount <= 0 || !hasDimensions(matrix, phaseEdges, chargeEdges))
        return PdLocStatus::Ok;
    const double phaseStart = binning.value(PrPdBinning::PhaseStart);
    const double phaseRate = binning.value(PrPdBinning::PhaseRate);
    for (const PrPdEventSample& event : events) {
        const float q = event.first;
        if (std::fabs(q) < threshold)
            continue;
        const double p = (event.second - phaseStart) * phaseRate;
        if (!std::isfinite(p) || p > phaseCount - 1 + PositionSlack || p >= phaseCount)
            continue;
        // An event before the phase channel takes the phase of its first sample.
        const int k = std::max(0, int(std::floor(std::max(p, -1.0))));
        if (!std::isfinite(phases[k]))
            continue;
        countInto(matrix, phaseEdges, chargeEdges, phaseAt(k, phaseCount, p, phases), q);
    }
    return PdLocStatus::Ok;
}

} // namespace PrPdAccumulator
