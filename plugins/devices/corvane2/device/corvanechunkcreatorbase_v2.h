#pragma once

#include <QList>
#include <QString>

// What the device object asks of a chunk creator. Creators are owned and deleted through their
// concrete type, so the interface has no virtual destructor.
class CorvaneChunkCreatorBase_v2
{
public:
    // Clears the bytes of the chunk being made and its start time.
    virtual void reset() = 0;
    // Kept for the interface's layout; has no effect.
    virtual void reserved() = 0;
    // Makes chunks until none is left and returns their tokens in making order.
    virtual QList<int> takeChunks(quint64 triggerTimeStamp, quint64 packetTimeStamp,
                                  bool verbose) = 0;
    // "slices remaining <n>", or empty when no slice waits.
    virtual QString pendingInfo() = 0;
    // Makes at most one chunk; ok tells whether one was made, token where it was filed.
    virtual void createChunk(bool& ok, quint64 triggerTimeStamp, quint64 packetTimeStamp,
                             int& token) = 0;

protected:
    ~CorvaneChunkCreatorBase_v2() = default;
};
