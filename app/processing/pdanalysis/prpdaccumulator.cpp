#include "processing/pdanalysis/prpdaccumulator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define PRPD_WIDE_PATH 1
#endif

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
        m_oneStep = false;
        const int n = edges.size();
        // Bins are kept in 16 bits, which keeps the table in the first-level cache.
        if (n < 2 || n > 65535)
            return false;
        for (int i = 0; i < n; ++i) {
            if (std::isnan(edges[i]) || (i > 0 && edges[i] < edges[i - 1]))
                return false;
        }
        m_padded = edges;
        // Eight times, so that the eight edges from any bin's lower edge on can be read.
        for (int i = 0; i < 8; ++i)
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
            m_slots.append(0);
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
        // Whether the bin of every value in a slot is the slot's bin or the next: edges are
        // sorted, so the bin of the slot's last value tells.
        const uint64_t lastKey = key(m_last);
        m_oneStep = true;
        for (uint32_t s = 0; s < slots; ++s) {
            const uint64_t low = uint64_t(m_firstKey) + (uint64_t(s) << m_shift);
            m_slots[int(s)] =
                uint16_t(low > lastKey ? m_lastBin : binOf(edges, value(uint32_t(low))));
            if (low <= lastKey) {
                const uint64_t high = std::min(low + (uint64_t(1) << m_shift) - 1, lastKey);
                m_oneStep = m_oneStep && binOf(edges, value(uint32_t(high))) <= m_slots[int(s)] + 1;
            }
        }
        m_slots.append(0);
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
        // A slot after the table's own, for values that count nowhere.
        int noneSlot;
        // Uneven edges whose slots hold at most one edge, so that one step from the slot's bin
        // finds every value's bin.
        bool oneStep;
        float first;
        float last;
        bool even;
        double scale;
        uint32_t firstKey;
        int shift;
        int lastBin;

        // A bin at or below the bin of w, a value inside the edges, from the table alone: where
        // bin() starts its walk.
        Q_ALWAYS_INLINE int startBin(float w) const
        {
            if (even) {
                const int slot = std::min(int((double(w) - double(first)) * scale), int(MaxSlots));
                const int j = slots[slot];
                return edges[j] > w ? 0 : j;
            }
            return slots[(key(w) - firstKey) >> shift];
        }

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
        return Table{m_edges,
                     m_slots.constData(),
                     int(m_slots.size()) - 1,
                     m_oneStep,
                     m_first,
                     m_last,
                     m_even,
                     m_scale,
                     m_firstKey,
                     m_shift,
                     m_lastBin};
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
    bool m_oneStep = false;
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
// Which of the reductions phi takes: 0 none, 1 a turn down, 2 a turn up, -1 fmod's.
inline int turnOf(double phi)
{
    if (phi >= 0.0 && phi < TwoPi)
        return 0;
    if (phi >= TwoPi && phi < 2.0 * TwoPi)
        return 1;
    if (phi < 0.0 && phi > -TwoPi)
        return 2;
    return -1;
}

// The degrees of phi after its reduction, before a full turn is taken as 0.
inline float turnDegrees(double phi, int turn)
{
    double reduced;
    switch (turn) {
    case 0:
        reduced = phi;
        break;
    case 1:
        reduced = phi - TwoPi;
        break;
    case 2:
        reduced = phi + TwoPi;
        break;
    default:
        reduced = std::fmod(phi, TwoPi);
        if (reduced < 0.0)
            reduced += TwoPi;
    }
    return float(reduced) * float(180.0 / M_PI);
}

inline float degreesOf(double phi)
{
    const float degrees = turnDegrees(phi, turnOf(phi));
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

// What decides whether and where the samples of one chunk count.
struct SampleWindow
{
    const float* values;
    int count;
    double valueRate;
    double valueStart;
    double threshold;
    double windowStart;
    double windowEnd;
    double phaseStart;
    double phaseRate;
    double lastPosition;

    double timeOf(int i) const { return i / valueRate + valueStart; }
    double positionAt(double t) const { return (t - phaseStart) * phaseRate; }
};

// The phase row of a sample at a phase position, with the terms of the last phase sample pair
// and the last row kept: at the phase rates in use, many charge samples in a row share both.
class PhaseRows
{
public:
    PhaseRows(const float* phases, int phaseCount, const EdgeLookup::Table& bins)
        : m_phases(phases)
        , m_phaseCount(phaseCount)
        , m_bins(bins)
    {}

    // The row of a sample at position p in [-PositionSlack, phaseCount), -1 for none: phaseAt's
    // phase on the phase edges.
    int rowAt(double p)
    {
        // p lies where truncation and max(0, floor) agree.
        const int k = std::max(0, int(p));
        if (k != m_pairK)
            loadPair(k);
        if (!m_pairFinite)
            return -1;
        const double phi =
            p > 0.0 && m_pairInterpolates ? m_pairPhase + m_pairStep * (p - k) : m_pairPhase;
        return rowOf(degreesOf(phi));
    }

    int rowOf(float degrees)
    {
        if (!(degrees >= m_rowLow && degrees < m_rowHigh)) {
            m_row = m_bins.bin(degrees);
            m_rowLow = m_row >= 0 ? m_bins.edges[m_row] : std::numeric_limits<float>::quiet_NaN();
            m_rowHigh = m_row >= 0 ? m_bins.edges[m_row + 1] : m_rowLow;
        }
        return m_row;
    }

    // Whether every sample between positions a <= b (both in [-PositionSlack, phaseCount)) falls
    // into one row, and which (-1: none). Within a phase sample pair, phase and degrees follow
    // the position in one direction (each step rounds monotonically), so the samples between
    // two that share the pair, the reduction of the turn and a row share that row.
    bool sharedRow(double a, double b, int* row)
    {
        const int k = std::max(0, int(a));
        if (k != std::max(0, int(b)))
            return false;
        if (k != m_pairK)
            loadPair(k);
        if (!m_pairFinite) {
            *row = -1;
            return true;
        }
        // At and before position 0 the pair's first phase holds without interpolation.
        if (m_pairInterpolates && !(a > 0.0))
            return false;
        const double phiA = m_pairInterpolates ? m_pairPhase + m_pairStep * (a - k) : m_pairPhase;
        const double phiB = m_pairInterpolates ? m_pairPhase + m_pairStep * (b - k) : m_pairPhase;
        const int turn = turnOf(phiA);
        if (turn < 0 || turnOf(phiB) != turn)
            return false;
        const float degreesA = turnDegrees(phiA, turn);
        const float degreesB = turnDegrees(phiB, turn);
        if (!(degreesA < 360.0f && degreesB < 360.0f))
            return false;
        const int rowA = rowOf(degreesA);
        if (rowA < 0 || rowOf(degreesB) != rowA)
            return false;
        *row = rowA;
        return true;
    }

    // How far from position p on the phase stays in the row that rowOf() found last and in the
    // pair loaded last: a guess from the phase's slope, which the caller checks.
    double positionsLeft(double p) const
    {
        double left = m_pairK + 1 - p;
        if (m_pairFinite && m_pairInterpolates && m_pairStep != 0.0 && m_row >= 0) {
            const double degrees = degreesOf(m_pairPhase + m_pairStep * (p - m_pairK));
            const double toEdge = m_pairStep > 0.0 ? m_rowHigh - degrees : degrees - m_rowLow;
            left = std::min(left, toEdge / (std::fabs(m_pairStep) * (180.0 / M_PI)));
        }
        return left;
    }

    // The edges of the row that rowOf() found last.
    float rowLow() const { return m_rowLow; }
    float rowHigh() const { return m_rowHigh; }

    const EdgeLookup::Table& bins() const { return m_bins; }
    const float* phases() const { return m_phases; }
    int phaseCount() const { return m_phaseCount; }

private:
    void loadPair(int k)
    {
        m_pairK = k;
        m_pairFinite = std::isfinite(m_phases[k]);
        m_pairPhase = m_phases[k];
        m_pairInterpolates = k < m_phaseCount - 1;
        if (m_pairInterpolates) {
            double next = m_phases[k + 1];
            if (next - m_pairPhase < -M_PI)
                next += TwoPi;
            else if (next - m_pairPhase > M_PI)
                next -= TwoPi;
            m_pairStep = next - m_pairPhase;
        }
    }

    const float* m_phases;
    int m_phaseCount;
    EdgeLookup::Table m_bins;
    int m_pairK = -1;
    bool m_pairFinite = false;
    bool m_pairInterpolates = false;
    double m_pairPhase = 0.0;
    double m_pairStep = 0.0;
    int m_row = -1;
    float m_rowLow = std::numeric_limits<float>::quiet_NaN();
    float m_rowHigh = std::numeric_limits<float>::quiet_NaN();
};

// Where one sample goes: its row (-1 for none), or Ended when it and every later sample lie
// after the phase channel (sample times grow with the index, so positions do too).
constexpr int Ended = -2;
// The slot of a charge sample that the table does not slot (evenly spaced edges).
constexpr int Unslotted = -2;

int rowOfSample(const SampleWindow& window, int i, double t, PhaseRows& rows)
{
    const float v = window.values[i];
    if (!(t >= window.windowStart && t <= window.windowEnd) || !(std::fabs(v) > window.threshold))
        return -1;
    const double p = (t - window.phaseStart) * window.phaseRate;
    if (p < -PositionSlack)
        return -1;
    if (p > window.lastPosition)
        return Ended;
    return rows.rowAt(p);
}

void countPortable(const SampleWindow& window, PhaseRows& rows, const EdgeLookup::Table& chargeBins,
                   unsigned int* cells, size_t cols)
{
    // Samples that fall into no cell are counted here, so that no branch depends on the bins.
    unsigned int nowhere = 0;
    // The sample times of a block are computed first, in a loop of their own that the compiler
    // vectorises: the division is the longest step of a sample.
    constexpr int Block = 256;
    double times[Block];
    for (int i = 0; i < window.count; ++i) {
        if (i % Block == 0) {
            const int length = std::min(Block, window.count - i);
            for (int b = 0; b < length; ++b)
                times[b] = window.timeOf(i + b);
        }
        const int row = rowOfSample(window, i, times[i % Block], rows);
        if (row == Ended)
            break;
        if (row < 0)
            continue;
        const int q = chargeBins.bin(window.values[i]);
        unsigned int* cell = q >= 0 ? cells + size_t(row) * cols + size_t(q) : &nowhere;
        ++*cell;
    }
}

#ifdef PRPD_WIDE_PATH
// The rows of a block's samples as runs of samples in one row, in sample order; a run in row
// EachSample has the rows of its samples one by one in sampleRows.
constexpr int EachSample = -3;
template <int Size> struct BlockRows
{
    int count = 0;
    // One past the run's last sample.
    int ends[Size];
    int rows[Size];
    // Eight more, which a step of eight may write beyond a stretch.
    alignas(32) int sampleRows[Size + 8];

    void add(int end, int row)
    {
        if (count > 0 && rows[count - 1] == row) {
            ends[count - 1] = end;
        } else {
            ends[count] = end;
            rows[count] = row;
            ++count;
        }
    }
};

// Out of the counting loop, which it would otherwise crowd: a charge's bin where the table's slot
// does not tell it.
__attribute__((noinline)) int binApart(const EdgeLookup::Table& bins, float value)
{
    return bins.bin(value);
}

// The first index in [low, high) at which test holds, high for none; test must hold from some
// index on.
template <typename Test> int firstWhere(int low, int high, Test test)
{
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (test(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

constexpr int WideBlock = 512;

// Counts a block's samples into their cells: the samples' rows and their charges' slots given.
// Out of line, where its loops keep everything they need in registers.
__attribute__((noinline)) void countBlock(const BlockRows<WideBlock>& runs, const int* slotOf,
                                          const float* values, const EdgeLookup::Table& chargeBins,
                                          unsigned int* cells, size_t cols, unsigned int* nowhere)
{
    const uint16_t* slotBins = chargeBins.slots;
    const float* chargeEdges = chargeBins.edges;
    const int noneSlot = chargeBins.noneSlot;
    const unsigned int lastColumn = unsigned(cols) - 1u;
    int from = 0;
    for (int r = 0; r < runs.count; ++r) {
        const int to = runs.ends[r];
        if (runs.rows[r] >= 0) {
            unsigned int* rowCells = cells + size_t(runs.rows[r]) * cols;
            for (int b = from; b < to; ++b) {
                const int slot = slotOf[b];
                int q;
                if (Q_LIKELY(slot >= 0)) {
                    const int j = slotBins[slot];
                    q = j + int(chargeEdges[j + 1] <= values[b]);
                    q = slot == noneSlot ? -1 : q;
                } else {
                    q = binApart(chargeBins, values[b]);
                }
                unsigned int* cell = unsigned(q) <= lastColumn ? rowCells + q : nowhere + (b & 7);
                ++*cell;
            }
        } else if (runs.rows[r] == EachSample) {
            for (int b = from; b < to; ++b) {
                const int row = runs.sampleRows[b];
                const int slot = slotOf[b];
                int q;
                if (Q_LIKELY(slot >= 0)) {
                    const int j = slotBins[slot];
                    q = j + int(chargeEdges[j + 1] <= values[b]);
                    q = (slot == noneSlot) | (row < 0) ? -1 : q;
                } else {
                    q = row < 0 ? -1 : binApart(chargeBins, values[b]);
                }
                unsigned int* cell = unsigned(q) <= lastColumn
                                         ? cells + size_t(row) * cols + size_t(q)
                                         : nowhere + (b & 7);
                ++*cell;
            }
        }
        from = to;
    }
}

// The degrees of four lanes as rowsByLanes finds them where a lane's pair crosses the turn or its
// phase lies outside the first turn: the pair's second phase a turn down or up where the pair
// crosses the turn, as PhaseRows takes it, and the phase reduced by a turn; NaN for a lane that
// needs fmod's reduction, has no finite phase or whose pair lies beyond the eight phase samples
// read (nearby false). Out of line, where it leaves the common lanes their registers.
struct AwkwardLanes
{
    __m256d pairPhase;
    __m256d next;
    __m256d rise;
    __m256d fraction;
    __m256d interpolates;
    __m128 nearby;
};

__attribute__((target("avx2"), noinline)) __m128 awkwardLanes(const AwkwardLanes& in)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d turn = _mm256_set1_pd(TwoPi);
    const __m256d twoTurns = _mm256_set1_pd(2.0 * TwoPi);
    const __m256d minusTurn = _mm256_set1_pd(-TwoPi);
    const __m256d halfTurn = _mm256_set1_pd(M_PI);
    const __m256d minusHalfTurn = _mm256_set1_pd(-M_PI);
    const __m256d infinity = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffll));
    const __m128 toDegrees = _mm_set1_ps(float(180.0 / M_PI));
    const __m128 fullTurn = _mm_set1_ps(360.0f);
    const __m128 unsettled = _mm_set1_ps(std::numeric_limits<float>::quiet_NaN());
    const __m256i halves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    const __m256d nextOnTurn = _mm256_blendv_pd(
        _mm256_blendv_pd(in.next, _mm256_sub_pd(in.next, turn),
                         _mm256_cmp_pd(in.rise, halfTurn, _CMP_GT_OQ)),
        _mm256_add_pd(in.next, turn), _mm256_cmp_pd(in.rise, minusHalfTurn, _CMP_LT_OQ));
    const __m256d pairStep = _mm256_sub_pd(nextOnTurn, in.pairPhase);
    const __m256d finite =
        _mm256_cmp_pd(_mm256_and_pd(in.pairPhase, magnitude), infinity, _CMP_LT_OQ);
    const __m256d interpolated = _mm256_add_pd(in.pairPhase, _mm256_mul_pd(pairStep, in.fraction));
    const __m256d phi = _mm256_blendv_pd(in.pairPhase, interpolated, in.interpolates);
    const __m256d firstTurn =
        _mm256_and_pd(_mm256_cmp_pd(phi, zero, _CMP_GE_OQ), _mm256_cmp_pd(phi, turn, _CMP_LT_OQ));
    const __m256d secondTurn = _mm256_and_pd(_mm256_cmp_pd(phi, turn, _CMP_GE_OQ),
                                             _mm256_cmp_pd(phi, twoTurns, _CMP_LT_OQ));
    const __m256d turnBefore = _mm256_and_pd(_mm256_cmp_pd(phi, zero, _CMP_LT_OQ),
                                             _mm256_cmp_pd(phi, minusTurn, _CMP_GT_OQ));
    const __m256d reducible =
        _mm256_and_pd(finite, _mm256_or_pd(firstTurn, _mm256_or_pd(secondTurn, turnBefore)));
    const __m256d reduced = _mm256_blendv_pd(
        _mm256_blendv_pd(_mm256_add_pd(phi, turn), _mm256_sub_pd(phi, turn), secondTurn), phi,
        firstTurn);
    __m128 degree = _mm_mul_ps(_mm256_cvtpd_ps(reduced), toDegrees);
    degree = _mm_blendv_ps(degree, _mm_setzero_ps(), _mm_cmpge_ps(degree, fullTurn));
    // The low halves of the 64-bit lanes of the mask.
    const __m128 settled =
        _mm_and_ps(_mm_castsi128_ps(_mm256_castsi256_si128(
                       _mm256_permutevar8x32_epi32(_mm256_castpd_si256(reducible), halves))),
                   in.nearby);
    return _mm_blendv_ps(unsettled, degree, settled);
}

// The rows of the samples [b, end) of the block that starts at sample start (end - b a multiple
// of four), the samples' degrees first, four at a time, then their rows, eight at a time; each
// step depends on no other, so that the processor overlaps them. Each lane interpolates between
// its own pair of phase samples, and the rows of eight lanes are found between the edges from
// the first lane's slot on, so that lanes may span pairs and rows. A lane the vectors cannot
// settle (a pair at the channel's end, an unusual phase, a row beyond the first lane's next
// three) takes the portable steps. The phase channel has at least eight samples.
__attribute__((target("avx2"), noinline)) void rowsByLanes(const SampleWindow& window,
                                                           PhaseRows& rows,
                                                           BlockRows<WideBlock>& runs, int start,
                                                           int b, int end)
{
    const __m256d valueRate = _mm256_set1_pd(window.valueRate);
    const __m256d valueStart = _mm256_set1_pd(window.valueStart);
    const __m256d phaseStart = _mm256_set1_pd(window.phaseStart);
    const __m256d phaseRate = _mm256_set1_pd(window.phaseRate);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d turn = _mm256_set1_pd(TwoPi);
    const __m256d halfTurn = _mm256_set1_pd(M_PI);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffll));
    const __m128 toDegrees = _mm_set1_ps(float(180.0 / M_PI));
    const __m128 fullTurn = _mm_set1_ps(360.0f);
    const __m128 unsettled = _mm_set1_ps(std::numeric_limits<float>::quiet_NaN());
    const __m128i laneOffsets = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i one = _mm_set1_epi32(1);
    const __m128i widest = _mm_set1_epi32(6);
    const float* phases = rows.phases();
    const int lastBase = rows.phaseCount() - 8;
    const EdgeLookup::Table& bins = rows.bins();
    // Degrees of the samples from b on, NaN for a lane the vectors did not settle.
    alignas(32) float degrees[WideBlock + 8];
    // The samples' positions and pairs, from b on. Found in a pass of their own: the division
    // and the pair's loads that follow it would otherwise make each step's chain so long that
    // the processor could not overlap enough steps.
    alignas(32) double positionOf[WideBlock];
    alignas(16) int pairOf[WideBlock];
    for (int g = b; g < end; g += 4) {
        const __m128i index = _mm_add_epi32(_mm_set1_epi32(start + g), laneOffsets);
        const __m256d t =
            _mm256_add_pd(_mm256_div_pd(_mm256_cvtepi32_pd(index), valueRate), valueStart);
        const __m256d positions = _mm256_mul_pd(_mm256_sub_pd(t, phaseStart), phaseRate);
        _mm256_store_pd(positionOf + (g - b), positions);
        _mm_store_si128(reinterpret_cast<__m128i*>(pairOf + (g - b)),
                        _mm_max_epi32(_mm256_cvttpd_epi32(positions), _mm_setzero_si128()));
    }

    // Eight lanes are stored at once, as the steps of eight below read them: a load from two
    // stores in flight waits until both have left the processor, which in stretches of a few
    // steps cost more than the lanes themselves. The first four of eight wait in a register.
    __m128 firstFour = unsettled;
    for (int g = b; g < end; g += 4) {
        const __m256d positions = _mm256_load_pd(positionOf + (g - b));
        const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(pairOf + (g - b)));
        // Positions grow with the lanes: the pairs of all four mostly lie in the eight phase
        // samples from the first lane's on, which end before the channel's last sample.
        const int base = std::min(pairOf[g - b], lastBase);
        const __m128i offset = _mm_sub_epi32(k, _mm_set1_epi32(base));
        const __m128 nearby = _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_add_epi32(widest, one), offset));
        const __m128i within = _mm_min_epi32(offset, widest);
        const __m256 around = _mm256_loadu_ps(phases + base);
        const __m256d pairPhase = _mm256_cvtps_pd(_mm256_castps256_ps128(
            _mm256_permutevar8x32_ps(around, _mm256_castsi128_si256(within))));
        const __m256d next = _mm256_cvtps_pd(_mm256_castps256_ps128(
            _mm256_permutevar8x32_ps(around, _mm256_castsi128_si256(_mm_add_epi32(within, one)))));
        const __m256d rise = _mm256_sub_pd(next, pairPhase);
        const __m256d fraction = _mm256_sub_pd(positions, _mm256_cvtepi32_pd(k));
        const __m256d interpolates = _mm256_cmp_pd(positions, zero, _CMP_GT_OQ);
        // Mostly every lane's pair rises less than half a turn and its phase lies in the first
        // turn: its second phase then takes no turn, its step is the rise and the phase needs no
        // reduction, and the steps below come to the same operations on the same operands.
        const __m256d plainPhi = _mm256_blendv_pd(
            pairPhase, _mm256_add_pd(pairPhase, _mm256_mul_pd(rise, fraction)), interpolates);
        const __m256d plain =
            _mm256_andnot_pd(_mm256_cmp_pd(_mm256_and_pd(rise, magnitude), halfTurn, _CMP_GT_OQ),
                             _mm256_and_pd(_mm256_cmp_pd(plainPhi, zero, _CMP_GE_OQ),
                                           _mm256_cmp_pd(plainPhi, turn, _CMP_LT_OQ)));
        __m128 lanes;
        if (Q_LIKELY((_mm256_movemask_pd(plain) & _mm_movemask_ps(nearby)) == 0xf)) {
            const __m128 degree = _mm_mul_ps(_mm256_cvtpd_ps(plainPhi), toDegrees);
            lanes = _mm_blendv_ps(degree, _mm_setzero_ps(), _mm_cmpge_ps(degree, fullTurn));
        } else {
            lanes =
                awkwardLanes(AwkwardLanes{pairPhase, next, rise, fraction, interpolates, nearby});
        }
        if (((g - b) & 4) == 0)
            firstFour = lanes;
        else
            _mm256_store_ps(degrees + (g - b - 4), _mm256_set_m128(lanes, firstFour));
    }
    // A last step of eight reads four lanes beyond the stretch.
    if (((end - b) & 4) != 0)
        _mm256_store_ps(degrees + (end - b - 4), _mm256_set_m128(unsettled, firstFour));

    for (int g = b; g < end; g += 8) {
        const float* lanes = degrees + (g - b);
        const __m256 degree = _mm256_load_ps(lanes);
        const float first = lanes[0];
        const int j = bins.startBin(first >= bins.first && first <= bins.last ? first : bins.first);
        const float* edges = bins.edges + j;
        const __m256 e1 = _mm256_broadcast_ss(edges + 1);
        const __m256 e2 = _mm256_broadcast_ss(edges + 2);
        const __m256 e3 = _mm256_broadcast_ss(edges + 3);
        const __m256 pastFirst = _mm256_cmp_ps(degree, e1, _CMP_GE_OQ);
        const __m256 pastSecond = _mm256_cmp_ps(degree, e2, _CMP_GE_OQ);
        const __m256 pastThird = _mm256_cmp_ps(degree, e3, _CMP_GE_OQ);
        // Between e0 and the last of e1 .. e4 below it, a lane's bin is e0's plus the edges it
        // passed; the NaN edges after the last are passed by none.
        const __m256 below = _mm256_or_ps(
            _mm256_or_ps(_mm256_cmp_ps(degree, e1, _CMP_LT_OQ),
                         _mm256_cmp_ps(degree, e2, _CMP_LT_OQ)),
            _mm256_or_ps(_mm256_cmp_ps(degree, e3, _CMP_LT_OQ),
                         _mm256_cmp_ps(degree, _mm256_broadcast_ss(edges + 4), _CMP_LT_OQ)));
        const int inside = _mm256_movemask_ps(
            _mm256_and_ps(_mm256_cmp_ps(degree, _mm256_broadcast_ss(edges), _CMP_GE_OQ), below));
        // True lanes are -1.
        const __m256i laneRows = _mm256_sub_epi32(
            _mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(j), _mm256_castps_si256(pastFirst)),
                             _mm256_castps_si256(pastSecond)),
            _mm256_castps_si256(pastThird));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(runs.sampleRows + g), laneRows);
        if (Q_UNLIKELY(inside != 0xff)) {
            for (int lane = 0; lane < 8 && g + lane < end; ++lane) {
                if (!((inside >> lane) & 1))
                    runs.sampleRows[g + lane] =
                        rows.rowAt(window.positionAt(window.timeOf(start + g + lane)));
            }
        }
    }
    runs.add(end, EachSample);
}

// Phase samples in [0, 2 pi) that interpolation can join without rounding: zero, or large enough
// that the difference of two of them is exact in double. Between two such samples less than half
// a turn apart, no turn is added, the pair's step leads exactly onto its second sample, and every
// phase interpolated between them lies between the two: its degrees (those of the float phase
// times the float factor, as turnDegrees takes them) lie between theirs, and so does its row.
constexpr float LeastJoinedPhase = 7.450580596923828125e-9f; // 2^-27
// Below 2 pi as a double: the largest float not above it.
const float LastJoinedPhase = std::nextafter(float(TwoPi), 0.0f);
constexpr float JoinedRise = 3.0f;
// How far one search for pairs in one row reads ahead.
constexpr int LongestPairScan = 4096;

// The last pair K >= k (pair k: phase samples k and k + 1) such that every sample of the pairs
// k .. K has the row of phase sample k, which *row receives; -1 where that cannot be shown:
// phase sample k or k + 1 is not joined (see LeastJoinedPhase), or lies in another row. Pair 0
// is left out, as its samples at positions up to 0 take its first phase without interpolation,
// and so is the channel's last pair, which does not interpolate.
__attribute__((target("avx2"))) int pairsInOneRow(PhaseRows& rows, int k, int* row)
{
    const float* phases = rows.phases();
    const int lastPhase = std::min(rows.phaseCount() - 1, k + LongestPairScan);
    if (k < 1 || k + 1 > lastPhase)
        return -1;
    const float toDegrees = float(180.0 / M_PI);
    const auto joined = [](float phase) {
        return phase >= 0.0f && phase <= LastJoinedPhase &&
               (phase == 0.0f || phase >= LeastJoinedPhase);
    };
    const float first = phases[k];
    const float firstDegrees = first * toDegrees;
    if (!joined(first) || !(firstDegrees < 360.0f))
        return -1;
    const int r = rows.rowOf(firstDegrees);
    if (r < 0)
        return -1;
    const float low = rows.rowLow();
    const float high = std::min(rows.rowHigh(), 360.0f);
    // Whether phase sample j lies in the row and joins the one before it.
    const auto along = [&](int j) {
        const float phase = phases[j];
        const float degrees = phase * toDegrees;
        return joined(phase) && degrees >= low && degrees < high &&
               std::fabs(phase - phases[j - 1]) <= JoinedRise;
    };
    const __m256 zero = _mm256_setzero_ps();
    const __m256 lastJoined = _mm256_set1_ps(LastJoinedPhase);
    const __m256 leastJoined = _mm256_set1_ps(LeastJoinedPhase);
    const __m256 degreeFactor = _mm256_set1_ps(toDegrees);
    const __m256 rowLow = _mm256_set1_ps(low);
    const __m256 rowHigh = _mm256_set1_ps(high);
    const __m256 rise = _mm256_set1_ps(JoinedRise);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    int j = k + 1;
    for (; j + 8 <= lastPhase + 1; j += 8) {
        const __m256 phase = _mm256_loadu_ps(phases + j);
        const __m256 before = _mm256_loadu_ps(phases + j - 1);
        const __m256 degrees = _mm256_mul_ps(phase, degreeFactor);
        const __m256 inTurn = _mm256_and_ps(_mm256_cmp_ps(phase, zero, _CMP_GE_OQ),
                                            _mm256_cmp_ps(phase, lastJoined, _CMP_LE_OQ));
        const __m256 exact = _mm256_or_ps(_mm256_cmp_ps(phase, zero, _CMP_EQ_OQ),
                                          _mm256_cmp_ps(phase, leastJoined, _CMP_GE_OQ));
        const __m256 inRow = _mm256_and_ps(_mm256_cmp_ps(degrees, rowLow, _CMP_GE_OQ),
                                           _mm256_cmp_ps(degrees, rowHigh, _CMP_LT_OQ));
        const __m256 near =
            _mm256_cmp_ps(_mm256_and_ps(_mm256_sub_ps(phase, before), magnitude), rise, _CMP_LE_OQ);
        const int passed = _mm256_movemask_ps(
            _mm256_and_ps(_mm256_and_ps(inTurn, exact), _mm256_and_ps(inRow, near)));
        if (passed != 0xff) {
            j += __builtin_ctz(unsigned(~passed));
            *row = r;
            return j - 2 >= k ? j - 2 : -1;
        }
    }
    for (; j <= lastPhase && along(j); ++j) {
    }
    *row = r;
    return j - 2 >= k ? j - 2 : -1;
}

// The same counting on processors with 256-bit vectors. Every step is the portable path's own
// operation on the same operands, in the same order (there is no fused multiply-add in this
// target), so each sample lands in the same cell.
//
// Sample times grow with the index, and so do the positions on the phase channel: the samples
// inside the window and the channel are one range, found by a search. Within it, the samples
// between two that sharedRow() finds in one row share that row; the run of samples that share
// the row of its first is guessed from the slope of the phase and checked at its end (searched
// anew when the guess was too long), so that most samples need no phase of their own. Where
// runs are short, the rows are found four samples at a time (rowsByLanes).
__attribute__((target("avx2"))) void countWide(const SampleWindow& window, PhaseRows& rows,
                                               const EdgeLookup::Table& chargeBins,
                                               unsigned int* cells, size_t cols)
{
    const int begin = firstWhere(0, window.count, [&window](int i) {
        const double t = window.timeOf(i);
        return t >= window.windowStart && !(window.positionAt(t) < -PositionSlack);
    });
    const int end = firstWhere(begin, window.count, [&window](int i) {
        const double t = window.timeOf(i);
        return !(t <= window.windowEnd && !(window.positionAt(t) > window.lastPosition));
    });
    if (begin >= end)
        return;

    constexpr int Block = WideBlock;
    // Runs guessed shorter than this take the four-sample steps for at most ShortStretch.
    constexpr int ShortRun = 8;
    constexpr int ShortStretch = 512;
    // No guess reaches further (keeps the index arithmetic in range).
    constexpr double LongestGuess = 1 << 20;
    BlockRows<Block> runs;
    alignas(32) int slotOf[Block];
    alignas(32) double positions[Block + 16];

    const double samplesPerPosition = window.valueRate / window.phaseRate;
    // Where a pair of phase samples holds too few samples for the runs to pay, the four-sample
    // steps go on through their stretch.
    const bool shortPairs = samplesPerPosition < 2 * ShortRun;
    const bool wideRows = rows.phaseCount() >= 8;
    // With a few samples per pair (the PD device's 200 kHz charge against its 100 kHz phase) the
    // phase mostly stays in one row for several pairs: a run then spans the pairs that lie in
    // one row as a whole (pairsInOneRow), and only the samples of the pairs between two rows
    // take a phase of their own. Where most pairs span rows, the four-sample steps cost less;
    // the blocks after one that found that keep to them, but for every PairProbe-th.
    constexpr int PairProbe = 64;
    constexpr int PairTrial = 64;
    constexpr int ShortPairRun = 64;
    const bool pairRuns = shortPairs && samplesPerPosition >= 1.5;
    bool pairRunsPay = true;
    int blockIndex = 0;

    const __m256 chargeFirst = _mm256_set1_ps(chargeBins.first);
    const __m256 chargeLast = _mm256_set1_ps(chargeBins.last);
    const __m256 zeroFloat = _mm256_setzero_ps();
    const __m256i keyFlip = _mm256_set1_epi32(int(0x80000000u));
    const __m256i firstKey = _mm256_set1_epi32(int(chargeBins.firstKey));
    const __m128i keyShift = _mm_cvtsi32_si128(chargeBins.shift);
    const __m256i noSlot = _mm256_set1_epi32(chargeBins.noneSlot);
    const __m256i unslotted = _mm256_set1_epi32(Unslotted);

    // |v| > threshold in single precision: v above the largest float not above the threshold.
    float below = float(window.threshold);
    if (double(below) > window.threshold)
        below = std::nextafter(below, -std::numeric_limits<float>::infinity());
    const __m256 floatThreshold = _mm256_set1_ps(below);
    const __m256 floatMagnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));

    // Samples that fall into no cell are counted here, spread over several cells so that the
    // increments do not wait for each other.
    unsigned int nowhere[8] = {};
    const bool slotted = !chargeBins.even && chargeBins.oneStep;
    // A run found in one block that goes on into the next.
    int runLast = -1;
    int runRow = -1;
    for (int start = begin; start < end; start += Block) {
        const int length = std::min(Block, end - start);
        const float* values = window.values + start;
        // The samples come from memory: ask for the next block's while this one is counted.
        const int following = std::min(Block, end - start - length);
        for (int c = 0; c < following; c += 64 / int(sizeof(float)))
            _mm_prefetch(reinterpret_cast<const char*>(values + length + c), _MM_HINT_T0);

        int b = 0;
        if (runLast >= start) {
            const int stop = std::min(runLast - start + 1, length);
            runs.add(stop, runRow);
            b = stop;
        }
        if (pairRuns && (pairRunsPay || blockIndex % PairProbe == 0)) {
            // The block's positions first, in a loop that the compiler vectorises: the runs'
            // ends are found among them.
            for (int c = b; c < length; ++c)
                positions[c] = window.positionAt(window.timeOf(start + c));
            std::fill(positions + length, positions + length + 16,
                      std::numeric_limits<double>::infinity());
            // The samples that took a phase of their own, and the pair that was found to span
            // rows last.
            int apart = 0;
            int spanning = -1;
            const int from = b;
            while (b < length) {
                // A block that finds the pairs spanning rows too often leaves the rest of its
                // samples to the four-sample steps.
                if (b - from >= PairTrial && apart * 4 > b - from)
                    break;
                const double p = positions[b];
                const int k = std::max(0, int(p));
                int row = -1;
                const int through = k == spanning ? -1 : pairsInOneRow(rows, k, &row);
                if (through < 0) {
                    spanning = k;
                    if (b + 4 <= length && wideRows) {
                        rowsByLanes(window, rows, runs, start, b, b + 4);
                        apart += 4;
                        b += 4;
                    } else {
                        runs.add(b + 1, rows.rowAt(p));
                        ++apart;
                        ++b;
                    }
                    continue;
                }
                // The run ends at the last sample before pair through + 1. Positions grow with
                // the index, so the samples before it are counted sixteen at a time; the padding
                // after the block's positions is beyond every pair.
                const __m256d bound = _mm256_set1_pd(through + 1.0);
                int c = b + 1;
                for (;;) {
                    const double* at = positions + c;
                    const int before = __builtin_popcount(unsigned(
                        _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(at), bound, _CMP_LT_OQ)) |
                        (_mm256_movemask_pd(
                             _mm256_cmp_pd(_mm256_loadu_pd(at + 4), bound, _CMP_LT_OQ))
                         << 4) |
                        (_mm256_movemask_pd(
                             _mm256_cmp_pd(_mm256_loadu_pd(at + 8), bound, _CMP_LT_OQ))
                         << 8) |
                        (_mm256_movemask_pd(
                             _mm256_cmp_pd(_mm256_loadu_pd(at + 12), bound, _CMP_LT_OQ))
                         << 12)));
                    c += before;
                    if (before < 16)
                        break;
                }
                int last = start + c - 1;
                if (c >= length) {
                    const double after = through + 1.0;
                    last = firstWhere(start + length, end,
                                      [&](int j) {
                                          return !(window.positionAt(window.timeOf(j)) < after);
                                      }) -
                           1;
                }
                const int stop = std::min(last - start + 1, length);
                if (stop - b < ShortPairRun) {
                    // Counted sample by sample: the counting loop's end at every short run would
                    // cost more than writing the row.
                    const __m256i each = _mm256_set1_epi32(row);
                    for (int s = b; s < stop; s += 8)
                        _mm256_storeu_si256(reinterpret_cast<__m256i*>(runs.sampleRows + s), each);
                    runs.add(stop, EachSample);
                } else {
                    runs.add(stop, row);
                }
                b = stop;
                runLast = last;
                runRow = row;
            }
            pairRunsPay = apart * 4 <= b - from;
        }
        ++blockIndex;
        while (b < length) {
            const int i = start + b;
            const double p = window.positionAt(window.timeOf(i));
            int row = -1;
            if (!rows.sharedRow(p, p, &row)) {
                runs.add(b + 1, rows.rowAt(p));
                ++b;
                continue;
            }
            const double guess = std::min(rows.positionsLeft(p) * samplesPerPosition, LongestGuess);
            const int ahead = guess > 0.0 ? int(std::ceil(guess)) - 1 : 0;
            if (ahead >= ShortRun) {
                int last = int(std::min<int64_t>(int64_t(i) + ahead, end - 1));
                int other = -1;
                if (!rows.sharedRow(p, window.positionAt(window.timeOf(last)), &other)) {
                    // i shares its row, last does not: every sample up to the first that does
                    // not does.
                    const int failing = firstWhere(i + 1, last, [&](int j) {
                        return !rows.sharedRow(p, window.positionAt(window.timeOf(j)), &other);
                    });
                    last = failing - 1;
                }
                const int stop = std::min(last - start + 1, length);
                runs.add(stop, row);
                b = stop;
                runLast = last;
                runRow = row;
                continue;
            }
            if (b + 4 > length || !wideRows) {
                runs.add(b + 1, row);
                ++b;
                continue;
            }
            const int stretchEnd =
                b + std::min(shortPairs ? ShortStretch : ShortRun, (length - b) & ~3);
            rowsByLanes(window, rows, runs, start, b, stretchEnd);
            b = stretchEnd;
        }

        // The charge's slot (noneSlot for a sample below the threshold or outside the edges),
        // whose bin or the next is the sample's; Unslotted where the table cannot tell. Read one
        // by one, as the loop below does, the slots cost less than a vector gather.
        b = 0;
        for (; b + 8 <= length; b += 8) {
            const __m256 v = _mm256_loadu_ps(values + b);
            const __m256 above =
                _mm256_cmp_ps(_mm256_and_ps(v, floatMagnitude), floatThreshold, _CMP_GT_OQ);
            if (!slotted) {
                _mm256_store_si256(
                    reinterpret_cast<__m256i*>(slotOf + b),
                    _mm256_blendv_epi8(noSlot, unslotted, _mm256_castps_si256(above)));
                continue;
            }
            const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(v, chargeFirst, _CMP_GE_OQ),
                                                _mm256_cmp_ps(v, chargeLast, _CMP_LE_OQ));
            const __m256 w = _mm256_add_ps(_mm256_blendv_ps(chargeFirst, v, inside), zeroFloat);
            const __m256i bits = _mm256_castps_si256(w);
            const __m256i key =
                _mm256_xor_si256(bits, _mm256_or_si256(_mm256_srai_epi32(bits, 31), keyFlip));
            const __m256i slot = _mm256_srl_epi32(_mm256_sub_epi32(key, firstKey), keyShift);
            _mm256_store_si256(
                reinterpret_cast<__m256i*>(slotOf + b),
                _mm256_blendv_epi8(noSlot, slot,
                                   _mm256_castps_si256(_mm256_and_ps(inside, above))));
        }
        for (; b < length; ++b)
            slotOf[b] = std::fabs(values[b]) > window.threshold ? Unslotted : chargeBins.noneSlot;

        countBlock(runs, slotOf, values, chargeBins, cells, cols, nowhere);
        runs.count = 0;
    }
}

bool hasWideVectors()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

std::atomic<bool> widePathAllowed{true};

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
    const SampleWindow window{values,      count,     valueRate,  valueStart, threshold,
                              windowStart, windowEnd, phaseStart, phaseRate,  lastPosition};
    PhaseRows rows(phases, phaseCount, phaseLookupNow.table());
    const EdgeLookup::Table chargeBins = chargeLookupNow.table();
#ifdef PRPD_WIDE_PATH
    if (widePathAllowed.load(std::memory_order_relaxed) && hasWideVectors()) {
        countWide(window, rows, chargeBins, matrix.data, size_t(matrix.cols));
        return PdLocStatus::Ok;
    }
#endif
    countPortable(window, rows, chargeBins, matrix.data, size_t(matrix.cols));
    return PdLocStatus::Ok;
}

bool allowVectorPath(bool allowed)
{
    return widePathAllowed.exchange(allowed);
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
