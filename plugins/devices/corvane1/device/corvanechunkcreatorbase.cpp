/*
 * Keeps finished chunks under random tokens, hands each one out once, and drives the derived class
 * until it can make no further chunk. processSlices calls createChunk, which files its result
 * through newToken and storeChunk; takeChunk later removes it by token. The lock is taken per
 * chunk and not across the loop, so another thread can take chunks in between.
 */
#include "device/corvanechunkcreatorbase.h"

#include <qxtlogger.h>

#include <QRandomGenerator>

namespace {
const char Tag[] = "[KEL.ChunkCreator]:";
// Metadata kinds of a chunk: the channel's value range and the trigger marker.
constexpr int MinimumKind = 0;
constexpr int MaximumKind = 1;
constexpr int TriggerKind = 2;
} // namespace

CorvaneChunkCreatorBase::CorvaneChunkCreatorBase(quint64 slicePeriod)
    : m_slicePeriod(slicePeriod)
{}

CorvaneChunkCreatorBase::~CorvaneChunkCreatorBase() = default;

QList<quint32> CorvaneChunkCreatorBase::processSlices(bool finalFill, int channelId, bool verbose)
{
    QList<quint32> tokens;
    for (;;) {
        if (verbose)
            qxtLog->debug(Tag, "ch", channelId, "slices", waitingSliceCount());
        bool ready = false;
        quint32 token = 0;
        createChunk(&ready, &token, finalFill);
        if (!ready)
            break;
        tokens.append(token);
    }
    return tokens;
}

ChannelData CorvaneChunkCreatorBase::takeChunk(quint32 token)
{
    ChannelData chunk;
    {
        QWriteLocker locker(&m_lock);
        // Lookup and removal share one write lock, so two threads asking for the same token cannot
        // both receive the chunk.
        const auto it = m_chunks.find(token);
        if (it == m_chunks.end()) {
            locker.unlock();
            qxtLog->debug(Tag, "unknown token", token);
            return ChannelData();
        }
        chunk = it.value();
        m_chunks.erase(it);
    }
    qxtLog->debug(Tag, "get data token", token, "timestamp", QString::number(chunk.time, 'g', 6),
                  "data size", chunk.data ? chunk.data->size() : 0);
    return chunk;
}

// An element count of 0 makes the derived addSlice refuse its slices.
void CorvaneChunkCreatorBase::setChunkSize(quint64 duration, quint64 elementCount)
{
    m_chunkDuration = duration;
    m_chunkElementCount = elementCount;
}

int CorvaneChunkCreatorBase::finishedChunkCount() const
{
    QReadLocker locker(&m_lock);
    return m_chunks.size();
}

quint32 CorvaneChunkCreatorBase::newToken() const
{
    quint32 token = 0;
    do {
        // The mask keeps the token non-negative when held in a signed 32-bit integer. A token
        // still in use is drawn again.
        token = QRandomGenerator::global()->generate() & 0x7FFFFFFFu;
    } while (m_chunks.contains(token));
    return token;
}

void CorvaneChunkCreatorBase::storeChunk(quint32 token, double startTime, ByteArrayPtr samples,
                                         const QVariant& minimum, const QVariant& maximum,
                                         quint64 chunkStart)
{
    ChannelData chunk;
    chunk.time = startTime;
    chunk.data = std::move(samples);
    const double trigger = double(m_triggerTimeStamp) * 1e-9;
    // Times are kept in nanoseconds and filed in seconds: a start of 2000000000 with duration
    // 500000000 covers 2.0 to 2.5. The trigger is a span of zero length.
    const Timespan window(double(chunkStart) * 1e-9, double(chunkStart + m_chunkDuration) * 1e-9);
    chunk.metadata[TriggerKind].insert(Timespan(trigger, trigger), QVariant());
    chunk.metadata[MinimumKind].insert(window, minimum);
    chunk.metadata[MaximumKind].insert(window, maximum);
    m_chunks.insert(token, chunk);
}

int CorvaneChunkCreatorBase::dropChunks()
{
    const int count = m_chunks.size();
    m_chunks.clear();
    return count;
}
