#pragma once

#include "data/channelinfo.h"
#include "data/channelkey.h"
#include "data/channels/abstractchannelbackend.h"
#include "data/channels/chunk.h"
#include "data/channels/threadaccessguard.h"
#include "data/timespan.h"

#include <QList>

// One stream of measured or computed values of a data container, held as time-ordered chunks
// through a backend that decides where they live. The channel adds the element type (through
// its chunk factory and element size), type checks of incoming chunks and the copy of one
// channel's data into another. It is used from its access thread; a call from elsewhere is
// reported and still carried out.
//
// Every operation that reaches the backend first makes sure the channel repository's release
// pass runs, so that freed chunk data is dropped once its cache time-out has passed.
class AbstractChannel : public ThreadAccessGuard
{
public:
    // Without a backend the channel keeps its chunks in memory only (a releasable NullBackend
    // with cache time-out 0). The channel owns the backend.
    AbstractChannel(const ChannelInfo& info, ChunkConstructor chunkConstructor,
                    const DataContainerUuid& containerUuid, const ManagedDeviceUuid& deviceUuid,
                    AbstractChannelBackend* backend = nullptr);
    AbstractChannel(const AbstractChannel&) = delete;
    AbstractChannel& operator=(const AbstractChannel&) = delete;
    virtual ~AbstractChannel();

    // Bytes of elementCount elements; one byte per element here.
    virtual int byteSize(int elementCount) const;
    // Loads the chunk index from storage and hands the chunk factory to the backend.
    virtual bool initialize();
    // Where a delivered block of byteCount bytes starting at begin lies on the time axis; the
    // null timespan here.
    virtual Timespan timespanOf(int byteCount, double begin) const;
    // Adds a chunk after all existing data; the chunk's span, or the null timespan.
    virtual Timespan appendChunk(ChunkPtr chunk);
    // Erases all data; InfiniteTimespan on success, the null timespan otherwise.
    virtual Timespan clear();
    // Appends, replaces the chunk of the same span or inserts between chunks.
    virtual Timespan insertChunk(ChunkPtr chunk);
    // Puts the chunk in place of the chunk that begins at old's begin.
    virtual Timespan replaceChunk(const Timespan& old, ChunkPtr chunk);
    virtual bool erase(const Timespan& timespan);
    virtual bool free(const Timespan& timespan);
    // free for every loaded chunk that touches none of the kept spans.
    virtual bool freeExcept(const QList<Timespan>& kept);
    virtual bool read(const Timespan& timespan);
    virtual bool write(const Timespan& timespan);

    const ChannelInfo& channelInfo() const { return m_channelInfo; }
    const ChannelKey& key() const { return m_key; }
    int semantic() const { return m_channelInfo.semantic; }
    double sampleRate() const { return m_channelInfo.sampleRate; }
    // Infinite for a channel without sample rate.
    double samplePeriod() const;
    ChunkConstructor chunkConstructor() const { return m_chunkConstructor; }

    // A chunk of this channel's type, bound to the channel's access thread; null without a
    // chunk factory.
    ChunkPtr createChunk(const Timespan& timespan, ByteArrayPtr data,
                         const Metadata& metadata) const;
    // Copies source's data inside span into this channel, cutting the first and the last chunk
    // at the span's edges. The result is the union of the spans that were appended.
    Timespan appendFrom(const AbstractChannel& source, const Timespan& span);

    int chunkCount() const;
    QList<Timespan> chunkTimespans() const;
    QList<Timespan> cachedChunkTimespans() const;
    // The chunks the span touches, in time order; null entries for chunks not loaded.
    QList<const Chunk*> chunksIn(const Timespan& span) const;
    QList<Chunk*> chunksIn(const Timespan& span);
    const Chunk* chunkAt(double t, bool* loaded = nullptr) const;
    Timespan chunkTimespanAt(double t, bool* loaded = nullptr) const;
    const Chunk* firstChunk() const;
    Timespan timespan() const;
    bool isEmpty() const;
    // Drops freed chunk data whose time-out has passed (all freed data with force).
    void freeCache(bool force);
    bool readAll();

    AbstractChannelBackend* backend() const { return m_backend; }

protected:
    // The access-thread check of every guarded operation; a failure is only reported.
    void checkAccess() const;
    // Starts the repository's release pass if needed; false (with a warning) without backend.
    bool checkBackend() const;
    // n samples from begin at sampleRate: [begin, begin + n / sampleRate], both rounded to the
    // nanosecond. The null timespan for n <= 0, a sample rate that is not positive, or
    // non-finite input: such a delivery has no place on the time axis.
    static Timespan samplesTimespan(qint64 sampleCount, double begin, double sampleRate);

private:
    // The checks before a chunk is stored: backend, chunk, data type; binds it to the channel's
    // access thread.
    bool acceptChunk(const ChunkPtr& chunk) const;

    ChannelInfo m_channelInfo;
    ChannelKey m_key;
    ChunkConstructor m_chunkConstructor;
    AbstractChannelBackend* m_backend;
};

using AbstractChannelPtr = QSharedPointer<AbstractChannel>;
