#pragma once

#include "processing/pdanalysis/pdlocstatus.h"
#include "processing/pdanalysis/spbmatrix.h"

#include <QPair>
#include <QVector>

// Settings of one PRPD accumulation, set by index 1 .. 9.
struct PrPdBinning
{
    enum Index
    {
        ValueRate = 1,  // samples per second of the value chunk
        PhaseRate = 2,  // samples per second of the phase channel
        ThirdRate = 3,  // stored only
        Threshold = 4,  // a sample counts only when its magnitude exceeds it
        ValueStart = 5, // time (s) of the value chunk's first sample
        PhaseStart = 6, // time (s) of the phase channel's first sample
        Reserved = 7,
        WindowStart = 8, // earliest sample time that counts
        WindowEnd = 9    // latest sample time that counts
    };

    double values[9];

    double value(Index index) const { return values[index - 1]; }
};

// A PRPD event: its charge (C, signed) and its absolute time (s).
using PrPdEventSample = QPair<float, double>;

// Counting of PD magnitudes against the test-voltage phase at which they occurred, into an
// SpbMatrix<unsigned int> with one row per phase edge and one column per charge edge. Value v
// falls into bin j when edge[j] <= v < edge[j + 1], or into the last bin when it equals the last
// edge. No state of its own: calls on different matrices may run in parallel.
namespace PrPdAccumulator {

// count + 1 edges (twice as many mirrored), linear or logarithmic, in single precision.
PdLocStatus makeEdges(float from, float to, int count, bool mirrored, bool logarithmic,
                      QVector<float>& edges);
PdLocStatus allocate(SpbMatrix<unsigned int>& matrix, int cols, int rows);
void initPrPdBinning(PrPdBinning& binning);
PdLocStatus setPrPdBinning(PrPdBinning& binning, int index, double value);
// Phase in degrees in [0, 360) at fractional phase sample position, interpolated from phases
// (radians) the short way round.
float phaseAt(int k, int phaseCount, double position, const float* phases);
double sampleTime(int i, double rate, double start);
// Bin of value on an axis, -1 for none.
int binOf(const QVector<float>& edges, float value);

// Counts the samples of a value chunk. An empty matrix is allocated with the edge counts; a
// matrix of other dimensions is refused with InvalidParameter.
PdLocStatus addSamples(const PrPdBinning& binning, const float* values, int count,
                       const float* phases, int phaseCount, const QVector<float>& phaseEdges,
                       const QVector<float>& chargeEdges, SpbMatrix<unsigned int>& matrix);
// Whether addSamples may take its vector path where the processor has one (it does by default);
// the previous setting. Both paths count every sample into the same cell.
bool allowVectorPath(bool allowed);
// Counts events whose charge magnitude reaches threshold. The matrix must already have the edge
// counts as dimensions; otherwise nothing is counted.
PdLocStatus addEvents(const PrPdBinning& binning, const float* phases, int phaseCount,
                      const QVector<PrPdEventSample>& events, const QVector<float>& phaseEdges,
                      const QVector<float>& chargeEdges, double threshold,
                      SpbMatrix<unsigned int>& matrix);

} // namespace PrPdAccumulator
