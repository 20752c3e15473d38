#pragma once

#include "data/timespan.h"
#include "processing/kernels/prpdaxes.h"
#include "processing/pdanalysis/prpdaccumulator.h"
#include "processing/pdanalysis/spbmatrix.h"

#include <QList>
#include <QSharedPointer>
#include <QVector>

class AbstractChannel;
class Chunk;
class PrPdDataFilter;

// The work of one thread of a chunk merge. The sample pointers point into chunks that the
// calling thread keeps alive and unchanged until every part is done.
struct InputData
{
    QVector<float> chargeEdges;
    QVector<float> phaseEdges;
    const float* values = nullptr;
    const float* phases = nullptr;
    PrPdBinning binning;
    int count = 0;
    int phaseCount = 0;
};

// Bins PRPD input into a fresh matrix (charge edges x phase edges): the charge samples of one
// chunk, spread over Qt's global thread pool, or the events of a filter.
namespace ConcurrentMerger {

using Matrix = QSharedPointer<SpbMatrix<unsigned int>>;

// The counts of the chunk's charge samples inside span, against the phase chunk that holds
// span's begin.
Matrix mergeChunk(const PrPdAxes& axes, const Timespan& span, AbstractChannel* chargeChannel,
                  AbstractChannel* phaseChannel, const Chunk* chunk);
// The same against the given phase chunk; span must lie inside it for every sample to count.
Matrix mergeChunkWith(const PrPdAxes& axes, const Timespan& span, AbstractChannel* chargeChannel,
                      AbstractChannel* phaseChannel, const Chunk* chunk, const Chunk* phaseChunk);
// The same counts added to result, a matrix of the axes' dimensions: a merge that goes on from
// counts it has needs no zeroed matrix of its own and no pass that adds it.
void mergeChunkInto(const PrPdAxes& axes, const Timespan& span, AbstractChannel* chargeChannel,
                    AbstractChannel* phaseChannel, const Chunk* chunk, const Chunk* phaseChunk,
                    SpbMatrix<unsigned int>& result);
// The counts of the filter's events, each against the phase chunk that holds its time.
Matrix mergeFilterEvents(const PrPdAxes& axes, AbstractChannel* phaseChannel,
                         const PrPdDataFilter& filter);
// The per-thread work of mergeChunk.
Matrix processInput(const InputData& input);

// How n samples are split over the given number of ideal threads: the sizes of the parts.
QVector<int> partSizes(int n, int idealThreads);
// Each part of a merge costs a matrix of its own, zeroed and then added to the result, about as
// much as counting some ten thousand samples: a chunk is split only into parts of at least this
// many samples, so that a PD device's record of 100,000 charge samples is counted by one thread.
constexpr int MinPartSamples = 1 << 17;
// The threads a merge of n samples is split over (at most idealThreads, at least one).
int partThreads(int n, int idealThreads);

} // namespace ConcurrentMerger
