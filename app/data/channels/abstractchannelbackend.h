#pragma once

#include "data/channelkey.h"
#include "data/channels/chunk.h"
#include "data/timespan.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QSharedPointer>

// One chunk known to a backend. The index entry outlives the chunk data: a released chunk keeps
// its span and size so that it can be loaded again from storage.
struct ChunkCacheEntry
{
    Timespan timespan;
    // Byte size of the chunk data; the size of the buffer allocated when it is loaded again.
    qint32 size = 0;
    // Null when the chunk is known but not loaded.
    ChunkPtr chunk;
    // Milliseconds since the epoch of the last use.
    qint64 lastAccess = 0;
    // The current chunk has reached storage: it was written, or it was loaded from there.
    bool stored = false;
    // The last attempt to store the current chunk failed; the next save tries again.
    bool failed = false;
};

using ChunkCacheEntryPtr = QSharedPointer<ChunkCacheEntry>;

// The chunks of one channel: a time-ordered index with a cache of chunk data, and the contract
// through which storage-backed implementations read, write and erase single chunks. The owning
// channel calls it from its access thread only; the backend has no lock.
//
// Neighbouring chunks never overlap when they come through append or appendReplaceInsert
// (touching spans and zero-length spans are fine). A freed chunk stays in memory for the cache
// time-out after its last use, so that views redrawing the same range do not go back to storage.
class AbstractChannelBackend : public QObject
{
    Q_OBJECT
public:
    // Where a storage-backed implementation finds a chunk: the data file and the byte offset of
    // the chunk's block header in it.
    struct ChunkLocationInfo
    {
        QString filePath;
        qint64 position = 0;
    };

    // Every chunk present in storage with its byte size.
    using StoredChunkList = QList<QPair<Timespan, qint64>>;

    // A negative cache time-out is taken as 0 (release at once). `version` is the storage format
    // version, for the implementations.
    AbstractChannelBackend(const ChannelKey& key, qint64 cacheTimeout, int version,
                           QObject* parent = nullptr);
    ~AbstractChannelBackend() override;

    virtual bool free(const Timespan& timespan);
    // free for every loaded chunk that touches none of the kept spans. Costs in proportion to the
    // chunks held in memory, not to all chunks of the channel.
    bool freeExcept(const QList<Timespan>& kept);
    virtual bool erase(const Timespan& timespan);
    virtual bool read(const Timespan& timespan);
    virtual bool write(const Timespan& timespan);

    virtual StoredChunkList backendChunkList() = 0;
    // Whether the chunk with this span may be dropped from memory.
    virtual bool canReleaseChunk(const Timespan& timespan) = 0;
    virtual void beginErase();
    virtual bool eraseChunk(const Timespan& timespan) = 0;
    // Removes every chunk from storage and empties the index (clearCache).
    virtual bool eraseAll() = 0;
    virtual void endErase();
    virtual void beginRead();
    // Fills the byte array of a chunk made for a stored span; the array already has its size.
    virtual bool readChunk(Chunk& chunk) = 0;
    virtual void endRead();
    virtual void beginWrite();
    virtual bool writeChunk(const Chunk& chunk) = 0;
    // Ends a write batch. An implementation that commits the batch here reports a failed commit
    // with false: write then fails and the chunks of the batch do not count as stored.
    virtual bool endWrite();
    // Makes everything written so far durable (fdatasync); false when that failed.
    virtual bool sync();
    // Whether the chunks live in files that outlast the program.
    virtual bool isPersistent() const { return false; }

    // Writes again the chunks whose last write failed; true when none is left unstored.
    bool writeFailedChunks();
    // The chunks whose last write failed and that are still held only in memory.
    int failedChunkCount() const;

    // Loads the index from storage; once.
    bool initialize();
    bool checkInitialized() const;
    bool isInitialized() const { return m_initialized; }
    void setChunkConstructor(ChunkConstructor constructor) { m_chunkConstructor = constructor; }

    // Adds a chunk after all existing ones.
    bool append(ChunkPtr chunk);
    // Appends, replaces the chunk of the same span (same size only) or inserts between chunks.
    bool appendReplaceInsert(ChunkPtr chunk);
    // Puts a chunk in the place of the chunk that begins exactly at oldTimespan's begin. The
    // caller keeps the order: the new span must fit between the neighbours.
    bool replace(const Timespan& oldTimespan, ChunkPtr chunk);
    // InfiniteTimespan when everything was erased, the null span otherwise.
    Timespan clear();

    // Positions of the chunks a span touches, ascending and contiguous.
    QList<int> chunkIndices(const Timespan& timespan) const;
    // The chunks of chunkIndices; null for chunks that are not loaded.
    QList<Chunk*> chunksIn(const Timespan& timespan) const;
    // The chunk whose span contains the instant (both ends included); null when none.
    Chunk* chunkAt(double instant, bool* loaded = nullptr) const;
    Timespan chunkTimespanAt(double instant, bool* loaded = nullptr) const;
    Chunk* firstChunk() const;
    int chunkCount() const;
    QList<double> chunkTimestamps() const { return m_chunkTimestamps; }
    QList<Timespan> chunkTimespans() const;
    QList<Timespan> cachedChunkTimespans() const;
    bool isEmpty() const;
    Timespan timespan() const;
    // Whether the chunk with this span has reached storage in its current form; false when the
    // index has no such chunk.
    bool isChunkStored(const Timespan& timespan) const;
    // For data changed in place in a loaded chunk: the chunk with this span no longer is what
    // storage holds, and the next save writes it. False when the index has no such chunk.
    bool markChanged(const Timespan& timespan);

    // The release pass over the chunks that free scheduled: drops the data of those unused for
    // longer than the cache time-out (all of them with force) that may be released.
    void releaseScheduledChunks(bool force);
    // Empties the index; the record of replaced chunks stays.
    void clearCache();

    const ChannelKey& key() const { return m_key; }
    int version() const { return m_version; }
    qint64 cacheTimeout() const { return m_cacheTimeout; }

protected:
    // The entry at a position, marked as used now; null for a position outside the index.
    ChunkCacheEntryPtr cacheEntry(int position);
    // For the destructors of persistent backends: a warning naming the channel, the number of
    // chunks that are lost with it and where they should have gone.
    void warnAboutFailedChunks(const QString& folder) const;

private:
    int lowerBound(double t) const;
    void insertEntry(int position, const ChunkCacheEntryPtr& entry);
    void removeEntries(int first, int count);
    void releaseChunk(ChunkCacheEntry* entry);
    void setChunk(ChunkCacheEntry* entry, const ChunkPtr& chunk);
    void freeEntry(ChunkCacheEntry* entry, qint64 time);
    void schedule(ChunkCacheEntry* entry);
    void unschedule(ChunkCacheEntry* entry);
    bool writeEntries(const QList<ChunkCacheEntry*>& entries);
    ChunkCacheEntryPtr newEntry(const ChunkPtr& chunk) const;
    const ChunkCacheEntry* findEntry(const Timespan& timespan) const;

    const ChannelKey m_key;
    const qint64 m_cacheTimeout;
    const int m_version;
    ChunkConstructor m_chunkConstructor = nullptr;
    bool m_initialized = false;
    QList<ChunkCacheEntryPtr> m_cache;
    QList<double> m_chunkTimestamps;
    // Scheduled releases belong to their entries, not to positions: inserts and erases shift
    // positions but must never move a release onto another chunk.
    QSet<ChunkCacheEntry*> m_scheduledReleases;
    // The entries whose chunk data is in memory.
    QSet<ChunkCacheEntry*> m_loaded;
    // The loaded entries a free could still change: not scheduled for release, and not found
    // unreleasable since they last changed. Freeing looks at these only, so that its cost
    // follows what came in since the last free and not what is held.
    QSet<ChunkCacheEntry*> m_freeCandidates;
    // Span of a chunk put in by replace -> span of the chunk it replaced, until write has erased
    // the replaced one from storage.
    QMap<Timespan, Timespan> m_replacedChunks;
};
