/*
 * Counts charge samples into a matrix over charge and phase, using several threads for large
 * chunks. mergeChunk() looks up the phase chunk, mergeChunkWith() makes the matrix, and
 * mergeChunkInto() cuts the span to the charge chunk, splits it into parts and adds their counts
 * to the given matrix. mergeFilterEvents() is a separate route for single events, which it counts
 * on the calling thread. Problems are logged, not returned, so a caller sees them as missing
 * counts.
 */
#include "processing/kernels/concurrentmerger.h"

#include "data/channels/abstractchannel.h"
#include "data/channels/chunk.h"
#include "processing/kernels/abstractkernel.h"
#include "processing/kernels/prpddatafilter.h"

#include <QDebug>
#include <QFuture>
#include <QMap>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>

namespace ConcurrentMerger {

namespace {

Matrix zeroMatrix(const PrPdAxes& axes)
{
    return Matrix(new SpbMatrix<unsigned int>(axes.chargeEdges.size(), axes.phaseEdges.size()));
}

// Nearest sample of t in the chunk, halves upwards; -1 when the chunk does not hold t or the
// index lies beyond its samples.
int sampleIndex(const Chunk& chunk, double t, double sampleRate, int count)
{
    if (!chunk.timespan().contains(t)) {
        qWarning() << "[TypedChunk]:"
                   << "Time is not contained in chunk!";
        return -1;
    }
    // With 10 samples per second, a time 0.25 s after the start gives 2.5 + 0.5 and so index 3.
    // The range check is made on the double, before a huge value could overflow int.
    const double position =
        std::floor(std::max(t - chunk.timespan().begin(), 0.0) * sampleRate + 0.5);
    return position < double(count) ? int(position) : -1;
}

// Reads the chunk's bytes as float, so the chunk must hold float samples. An empty chunk gives
// null.
const float* floatSamples(const Chunk& chunk)
{
    return chunk.count() > 0 ? reinterpret_cast<const float*>(chunk.data(0)) : nullptr;
}

bool sameEvent(const PrPdEventSample& a, const PrPdEventSample& b)
{
    return a.first == b.first && a.second == b.second;
}

// A failure is only logged, and the merge goes on with the other parts.
void countInto(const InputData& input, SpbMatrix<unsigned int>& matrix)
{
    const PdLocStatus status =
        PrPdAccumulator::addSamples(input.binning, input.values, input.count, input.phases,
                                    input.phaseCount, input.phaseEdges, input.chargeEdges, matrix);
    if (status != PdLocStatus::Ok)
        qWarning() << "[ConcurrentMerger]:"
                   << "failed to process histogramm:" << AbstractKernel::statusText(int(status));
}

} // namespace

// The last part takes the remainder: 10 samples on 4 threads give 2, 2, 2 and 4. When n does not
// exceed the thread count there is a single part of n samples. The sizes add up to n.
QVector<int> partSizes(int n, int idealThreads)
{
    QVector<int> sizes;
    if (n <= 0)
        return sizes;
    const int threads = std::max(idealThreads, 1);
    const int parts = n > threads ? threads : 1;
    const int partSize = n > threads ? n / threads : n;
    sizes.fill(partSize, parts);
    sizes.last() = partSize + n % (parts * partSize);
    return sizes;
}

Matrix mergeChunk(const PrPdAxes& axes, const Timespan& span, AbstractChannel* chargeChannel,
                  AbstractChannel* phaseChannel, const Chunk* chunk)
{
    // Looked up by the start of the span, not of the charge chunk. Without a phase chunk the
    // caller still gets a matrix of the right size instead of null.
    const Chunk* phaseChunk = phaseChannel ? phaseChannel->chunkAt(span.begin()) : nullptr;
    if (!phaseChunk) {
        qDebug() << "[ConcurrentMerger]:"
                 << "Required chunk not found!";
        return zeroMatrix(axes);
    }
    return mergeChunkWith(axes, span, chargeChannel, phaseChannel, chunk, phaseChunk);
}

Matrix mergeChunkWith(const PrPdAxes& axes, const Timespan& span, AbstractChannel* chargeChannel,
                      AbstractChannel* phaseChannel, const Chunk* chunk, const Chunk* phaseChunk)
{
    Matrix result = zeroMatrix(axes);
    mergeChunkInto(axes, span, chargeChannel, phaseChannel, chunk, phaseChunk, *result);
    return result;
}

// Adds to the counts already in result and does not clear them, so several chunks can be merged
// into one matrix.
void mergeChunkInto(const PrPdAxes& axes, const Timespan& span, AbstractChannel* chargeChannel,
                    AbstractChannel* phaseChannel, const Chunk* chunk, const Chunk* phaseChunk,
                    SpbMatrix<unsigned int>& result)
{
    if (!chargeChannel || !phaseChannel || !chunk || !phaseChunk) {
        qDebug() << "[ConcurrentMerger]:"
                 << "Required chunk not found!";
        return;
    }
    // Chunks check the calling thread on every access; a foreign caller is only reported.
    if (chunk->accessThread() && chunk->accessThread() != QThread::currentThread())
        qWarning() << "Thread context must be the access thread!";

    const int count = chunk->count();
    const double valueRate = chargeChannel->sampleRate();
    // For a chunk of 1000 samples at 1000 per second starting at 0 s, a span from 0.2 s to 0.5 s
    // gives first 200, end 500 and 300 samples.
    const Timespan slice = span.intersected(chunk->timespan());
    int first = slice.isEmpty() ? -1 : sampleIndex(*chunk, slice.begin(), valueRate, count);
    int end = slice.isEmpty() ? -1 : sampleIndex(*chunk, slice.end(), valueRate, count);
    if (first < 0)
        first = 0;
    // An end at or behind the last sample's successor has no index and comes back as -1; it then
    // means the whole rest of the chunk. The sample at end itself is not counted.
    if (end < 0)
        end = count;
    const int n = slice.isEmpty() ? 0 : end - first;
    if (n <= 0) {
        qDebug() << "[ConcurrentMerger]:"
                 << "No samples for chunk!";
        return;
    }

    // The settings common to the parts; the start time of the values differs and is filled in per
    // part below.
    PrPdBinning binning;
    PrPdAccumulator::initPrPdBinning(binning);
    PrPdAccumulator::setPrPdBinning(binning, PrPdBinning::ValueRate, valueRate);
    PrPdAccumulator::setPrPdBinning(binning, PrPdBinning::PhaseRate, phaseChannel->sampleRate());
    PrPdAccumulator::setPrPdBinning(binning, PrPdBinning::PhaseStart,
                                    phaseChunk->timespan().begin());

    const float* values = floatSamples(*chunk);
    const float* phases = floatSamples(*phaseChunk);
    const int phaseCount = phaseChunk->count();
    if (!values || !phases)
        return;

    QList<InputData> inputs;
    int start = first;
    for (int size : partSizes(n, partThreads(n, QThread::idealThreadCount()))) {
        InputData input;
        input.chargeEdges = axes.chargeEdges;
        input.phaseEdges = axes.phaseEdges;
        input.values = values + start;
        input.phases = phases;
        input.binning = binning;
        // Parameter numbers start at 1 and the array at 0. Each part needs the time of its own
        // first sample to find the matching phases: start 500 at 1000 samples per second in a
        // chunk from 2 s gives 2.5 s.
        input.binning.values[PrPdBinning::ValueStart - 1] =
            start / valueRate + chunk->timespan().begin();
        input.count = size;
        input.phaseCount = phaseCount;
        inputs.append(input);
        start += size;
    }

    // The calling thread counts the first part straight into the result while the pool counts
    // the others into matrices of their own; the parts share nothing but the read-only samples.
    const InputData own = inputs.takeFirst();
    // Stays default-constructed when there is one part, and is then not waited for.
    QFuture<Matrix> future;
    if (!inputs.isEmpty())
        future = QtConcurrent::mapped(inputs, &processInput);
    countInto(own, result);
    if (inputs.isEmpty())
        return;
    // The tasks hold bare pointers into the chunks, so they must be finished before this returns.
    // Adding their matrices afterwards, on this thread alone, means that result needs no lock.
    future.waitForFinished();
    for (const Matrix& part : future.results()) {
        if (part && part->cols == result.cols && part->rows == result.rows)
            result += *part;
    }
}

// Keeps parts from becoming too small to be worth a task: three times MinPartSamples on 8 threads
// gives 3 parts, and fewer than MinPartSamples gives 1.
int partThreads(int n, int idealThreads)
{
    return std::max(1, std::min(idealThreads, n / MinPartSamples));
}

// Runs on a pool thread and counts into a matrix of its own, so tasks do not write to shared
// counts.
Matrix processInput(const InputData& input)
{
    Matrix matrix(new SpbMatrix<unsigned int>(input.chargeEdges.size(), input.phaseEdges.size()));
    countInto(input, *matrix);
    return matrix;
}

// Sorts the events by the phase chunk that holds their time, then counts them chunk by chunk.
// Events without a phase chunk are left out.
Matrix mergeFilterEvents(const PrPdAxes& axes, AbstractChannel* phaseChannel,
                         const PrPdDataFilter& filter)
{
    Matrix result = zeroMatrix(axes);
    if (!phaseChannel)
        return result;
    // Chunks are told apart by their span; the map keeps them in time order.
    QMap<Timespan, QPair<const Chunk*, QVector<PrPdEventSample>>> byChunk;
    for (const PrPdFilterEvent& event : filter.events()) {
        const Chunk* phaseChunk = phaseChannel->chunkAt(event.time);
        if (!phaseChunk)
            continue;
        auto& entry = byChunk[phaseChunk->timespan()];
        entry.first = phaseChunk;
        const PrPdEventSample sample(event.charge, event.time);
        // An event equal in both charge and time to one already taken is counted once. The search
        // is linear, so its cost grows with the square of the events in a chunk.
        if (std::none_of(entry.second.cbegin(), entry.second.cend(),
                         [&](const PrPdEventSample& other) { return sameEvent(sample, other); }))
            entry.second.append(sample);
    }

    PrPdBinning binning;
    PrPdAccumulator::initPrPdBinning(binning);
    // Events bring their own times, so no value rate or value start is set here.
    PrPdAccumulator::setPrPdBinning(binning, PrPdBinning::PhaseRate, phaseChannel->sampleRate());
    for (auto it = byChunk.cbegin(); it != byChunk.cend(); ++it) {
        const Chunk* phaseChunk = it->first;
        if (phaseChunk->accessThread() && phaseChunk->accessThread() != QThread::currentThread())
            qWarning() << "Thread context must be the access thread!";
        // The phase samples are located relative to the start of their chunk, so this must change
        // with the chunk, while the rate stays the same.
        binning.values[PrPdBinning::PhaseStart - 1] = phaseChunk->timespan().begin();
        PrPdAccumulator::addEvents(binning, floatSamples(*phaseChunk), phaseChunk->count(),
                                   it->second, axes.phaseEdges, axes.chargeEdges,
                                   filter.detectLevel(), *result);
    }
    return result;
}

} // namespace ConcurrentMerger
