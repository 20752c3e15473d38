#pragma once

#include "devices/interface/channeldata.h"

#include <QHash>
#include <QList>
#include <QReadWriteLock>
#include <QString>

// Cuts the slices of one channel (one sample vector of one hardware stream per time stamp) into
// chunks of a fixed duration and sample count, and keeps each finished chunk under a token until
// it is taken once. The device object owns one creator per channel and drives it from its own
// thread; taking a chunk may happen in any thread.
class CorvaneChunkCreatorBase
{
public:
    // What a start discarded of an earlier measurement.
    struct Leftovers
    {
        int slices = 0;
        qint64 samplesInProgress = 0;
        int chunks = 0;
        bool isEmpty() const { return slices == 0 && samplesInProgress == 0 && chunks == 0; }
    };

    virtual ~CorvaneChunkCreatorBase();

    // Makes every chunk that can be made now; the tokens in making order.
    virtual QList<quint32> processSlices(bool finalFill, int channelId, bool verbose);
    // "slices remaining <n>", or empty when no slice waits.
    virtual QString statusText() = 0;
    // Makes at most one chunk; ready tells whether one was made, token is then its token.
    virtual void createChunk(bool* ready, quint32* token, bool finalFill) = 0;

    // The finished chunk under the token, which is forgotten; an empty record when unknown.
    ChannelData takeChunk(quint32 token);
    void setChunkSize(quint64 duration, quint64 elementCount);
    void setTriggerTimeStamp(quint64 timeStamp) { m_triggerTimeStamp = timeStamp; }
    // Starts a new measurement: nothing of before (waiting slices, the chunk in progress,
    // chunks nobody took) may reach it; returns what was discarded.
    virtual Leftovers reset() = 0;

    quint64 chunkElementCount() const { return m_chunkElementCount; }
    quint64 chunkDuration() const { return m_chunkDuration; }
    quint64 slicePeriod() const { return m_slicePeriod; }
    quint64 triggerTimeStamp() const { return m_triggerTimeStamp; }
    int finishedChunkCount() const;
    virtual int waitingSliceCount() const = 0;

protected:
    explicit CorvaneChunkCreatorBase(quint64 slicePeriod);

    // A token no finished chunk uses; call under the write lock.
    quint32 newToken() const;
    // Files a finished chunk of the window starting at chunkStart; call under the write lock.
    void storeChunk(quint32 token, double startTime, ByteArrayPtr samples, const QVariant& minimum,
                    const QVariant& maximum, quint64 chunkStart);
    // Forgets the finished chunks; their count. Call under the write lock.
    int dropChunks();

    quint64 m_lastSliceTime = 0;
    mutable QReadWriteLock m_lock;
    quint64 m_chunkElementCount = 0;
    quint64 m_chunkDuration = 0;
    const quint64 m_slicePeriod;
    quint64 m_triggerTimeStamp = 0;

private:
    QHash<quint32, ChannelData> m_chunks;
};
