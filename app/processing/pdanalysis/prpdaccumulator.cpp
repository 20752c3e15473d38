#include "processing/pdanalysis/prpdaccumulator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// Finds a value's bin on sorted edges in a few steps without a search over all edges. A table
// built once per set of edges gives, for a slot of values, a bin at or below the bin of every
// value in the slot; a short forward walk over the edges ends at the value's bin. Evenly spaced
// edges (the phase axis) are slotted by value; others (the logarithmic charge axis) by the
// float's bit pattern, mapped to an unsigned key that orders as the values do, so that slots
// are as fine at the small end as at the large one. The bin is the one binOf gives, for every
// value: the table is built with binOf's own rule, and the walk compares with the edges.
class EdgeLookup
{
public:
    // False when the edges are not finite or not sorted; binOf must then be used.
    bool build(const QVector<float>& edges)
    {
        m_source = edges;
        m_usable = false;
        m_slots.clear();
        const int n = edges.size();
        // Bins are kept in 16 bits, which keeps the table in the first-level cache.
        if (n < 2 || n > 65535)
            return false;
        for (int i = 0; i < n; ++i) {
            if (std::isnan(edges[i]) || (i > 0 && edges[i] < edges[i - 1]))
                return false;
        }
        m_padded = edges;
        m_padded.append(std::numeric_limits<float>::quiet_NaN());
        m_edges = m_padded.constData();
        m_lastBin = n - 1;
        m_first = edges.first();
        m_last = edges.last();
        if (isEven(edges)) {
            m_even = true;
            m_scale = double(MaxSlots) / (double(m_last) - double(m_first));
            m_slots.resize(int(MaxSlots) + 1);
            // Each slot starts half a slot early, so that rounding in bin() never puts a value
            // into a slot whose bin lies above its own; bin() checks it all the same.
            for (int s = 0; s <= int(MaxSlots); ++s) {
                const float low = float(double(m_first) + (s - 0.5) / m_scale);
                m_slots[s] = uint16_t(std::max(0, binOf(edges, std::max(low, m_first))));
            }
            m_usable = true;
            return true;
        }
        m_even = false;
        m_firstKey = key(m_first);
        const uint32_t span = key(m_last) - m_firstKey;
        m_shift = 0;
        while ((span >> m_shift) >= MaxSlots)
            ++m_shift;
        const uint32_t slots = (span >> m_shift) + 2;
        m_slots.resize(int(slots));
        for (uint32_t s = 0; s < slots; ++s) {
            const uint64_t low = uint64_t(m_firstKey) + (uint64_t(s) << m_shift);
            m_slots[int(s)] = uint16_t(
                low > uint64_t(key(m_last)) ? m_lastBin : binOf(edges, value(uint32_t(low))));
        }
        m_usable = true;
        return true;
    }

    bool isFor(const QVector<float>& edges) const
    {
        return edges.size() == m_source.size() &&
               (edges.constData() == m_source.constData() ||
                std::memcmp(edges.constData(), m_source.constData(),
                            size_t(edges.size()) * sizeof(float)) == 0);
    }

    bool isUsable() const { return m_usable; }

    // What bin() needs, copied into the caller's loop so that the compiler keeps it in
    // registers: the counts the loop writes could otherwise alias the table.
    struct Table
    {
        const float* edges;
        const uint16_t* slots;
        float first;
        float last;
        bool even;
        double scale;
        uint32_t firstKey;
        int shift;
        int lastBin;

        // The loop that counts samples calls this twice per sample, so it avoids branches that
        // depend on the value: a value outside the edges is looked up as the first edge, and
        // the one step that a slot mostly needs is taken without a branch. edges ends in a NaN
        // after the last edge, which stops every step.
        Q_ALWAYS_INLINE int bin(float v) const
        {
            const bool inside = v >= first && v <= last;
            const float w = inside ? v : first;
            int j;
            if (even) {
                const int slot = std::min(int((double(w) - double(first)) * scale), int(MaxSlots));
                j = slots[slot];
                if (edges[j] > w)
                    j = 0;
            } else {
                j = slots[(key(w) - firstKey) >> shift];
            }
            j += int(edges[j + 1] <= w);
            for (int step = 0; edges[j + 1] <= w; ++step) {
                if (step == LongestWalk) {
                    const float* found = std::upper_bound(edges + j + 1, edges + lastBin + 1, w);
                    j = int(found - edges) - 1;
                    break;
                }
                ++j;
            }
            return inside ? j : -1;
        }
    };

    Table table() const
    {
        return Table{m_edges, m_slots.constData(), m_first, m_last,   m_even,
                     m_scale, m_firstKey,          m_shift, m_lastBin};
    }

private:
    static constexpr uint32_t MaxSlots = 1u << 14;
    static constexpr int LongestWalk = 8;

    // Finite, strictly increasing, no gap more than twice another.
    static bool isEven(const QVector<float>& edges)
    {
        double smallest = std::numeric_limits<double>::infinity();
        double largest = 0.0;
        for (int i = 1; i < edges.size(); ++i) {
            if (!std::isfinite(edges[i - 1]) || !std::isfinite(edges[i]))
                return false;
            const double gap = double(edges[i]) - double(edges[i - 1]);
            smallest = std::min(smallest, gap);
            largest = std::max(largest, gap);
        }
        return smallest > 0.0 && largest <= 2.0 * smallest;
    }

    // -0 counts as +0, as it does in comparisons.
    static uint32_t key(float v)
    {
        v += 0.0f;
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    }
    static float value(uint32_t k)
    {
        const uint32_t bits = (k & 0x80000000u) ? (k & 0x7fffffffu) : ~k;
        float v;
        std::memcpy(&v, &bits, sizeof(v));
        return v;
    }

    QVector<float> m_source;
    QVector<float> m_padded;
    QVector<uint16_t> m_slots;
    const float* m_edges = nullptr;
    float m_first = 0.0f;
    float m_last = 0.0f;
    bool m_even = false;
    double m_scale = 0.0;
    uint32_t m_firstKey = 0;
    int m_shift = 0;
    int m_lastBin = 0;
    bool m_usable = false;
};

// The lookups of the axes a thread used last: every chunk of a measurement has the same axes,
// so the tables are built once per thread.
const EdgeLookup& lookupFor(const QVector<float>& edges, EdgeLookup& cached)
{
    if (!cached.isFor(edges))
        cached.build(edges);
    return cached;
}

// The phase in degrees of phi (radians) as phaseAt reduces it, without the division of fmod for
// the phases interpolation yields, which lie within one turn of [0, 2 pi); the results are
// those of fmod, which is exact, bit for bit.
inline float degreesOf(double phi)
{
    double reduced;
    if (phi >= 0.0 && phi < TwoPi)
        reduced = phi;
    else if (phi >= TwoPi && phi < 2.0 * TwoPi)
        reduced = phi - TwoPi;
    else if (phi < 0.0 && phi > -TwoPi)
        reduced = phi + TwoPi;
    else {
        reduced = std::fmod(phi, TwoPi);
        if (reduced < 0.0)
            reduced += TwoPi;
    }
    const float degrees = float(reduced) * float(180.0 / M_PI);
    return degrees >= 360.0f ? 0.0f : degrees;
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
    thread_local EdgeLookup phaseLookup;
    thread_local EdgeLookup chargeLookup;
    const EdgeLookup& phaseLookupNow = lookupFor(phaseEdges, phaseLookup);
    const EdgeLookup& chargeLookupNow = lookupFor(chargeEdges, chargeLookup);
    if (!phaseLookupNow.isUsable() || !chargeLookupNow.isUsable()) {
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
            countInto(matrix, phaseEdges, chargeEdges, phaseAt(k, phaseCount, p, phases),
                      values[i]);
        }
        return PdLocStatus::Ok;
    }
    const EdgeLookup::Table phaseBins = phaseLookupNow.table();
    const EdgeLookup::Table chargeBins = chargeLookupNow.table();
    const size_t cols = size_t(matrix.cols);
    unsigned int* cells = matrix.data;
    // Samples that fall into no cell are counted here, so that no branch depends on the bins.
    unsigned int nowhere = 0;
    // The phase sample pair of the last sample, and the phase row it fell into with that row's
    // edges: at the phase rates in use, many charge samples in a row share both.
    int pairK = -1;
    bool pairFinite = false;
    bool pairInterpolates = false;
    double pairPhase = 0.0;
    double pairStep = 0.0;
    int row = -1;
    float rowLow = std::numeric_limits<float>::quiet_NaN();
    float rowHigh = rowLow;
    // The sample times of a block are computed first, in a loop of their own that the compiler
    // vectorises: the division is the longest step of a sample.
    constexpr int Block = 256;
    double times[Block];
    for (int i = 0; i < count; ++i) {
        if (i % Block == 0) {
            const int length = std::min(Block, count - i);
            for (int b = 0; b < length; ++b)
                times[b] = (i + b) / valueRate + valueStart;
        }
        const double t = times[i % Block];
        const float v = values[i];
        if (!(t >= windowStart && t <= windowEnd) || !(std::fabs(v) > threshold))
            continue;
        const double p = (t - phaseStart) * phaseRate;
        if (p < -PositionSlack)
            continue;
        if (p > lastPosition)
            break;
        // p lies in [-PositionSlack, phaseCount), where truncation and max(0, floor) agree.
        const int k = std::max(0, int(p));
        if (k != pairK) {
            pairK = k;
            pairFinite = std::isfinite(phases[k]);
            pairPhase = phases[k];
            pairInterpolates = k < phaseCount - 1;
            if (pairInterpolates) {
                double next = phases[k + 1];
                if (next - pairPhase < -M_PI)
                    next += TwoPi;
                else if (next - pairPhase > M_PI)
                    next -= TwoPi;
                pairStep = next - pairPhase;
            }
        }
        if (!pairFinite)
            continue;
        // phaseAt, with the pair's terms kept.
        const double phi = p > 0.0 && pairInterpolates ? pairPhase + pairStep * (p - k) : pairPhase;
        const float degrees = degreesOf(phi);
        if (!(degrees >= rowLow && degrees < rowHigh)) {
            row = phaseBins.bin(degrees);
            rowLow = row >= 0 ? phaseBins.edges[row] : std::numeric_limits<float>::quiet_NaN();
            rowHigh = row >= 0 ? phaseBins.edges[row + 1] : rowLow;
        }
        const int q = chargeBins.bin(v);
        unsigned int* cell =
            (q >= 0) & (row >= 0) ? cells + size_t(row) * cols + size_t(q) : &nowhere;
        ++*cell;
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
