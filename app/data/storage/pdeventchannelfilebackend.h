#pragma once

#include "data/channels/abstractchannelbackend.h"

#include <QByteArray>
#include <QList>
#include <QMap>

// Storage of the PD-event channel of a measurement in one channel data file. The chunks stay in
// memory once read; erasing an event marks it invalid in memory. A save whose cost must not grow
// with what is stored updates the file in place: new chunks and new versions of changed chunks
// go to its end as erased blocks made live by their flag once they are on disk, and only then are
// the blocks they replace (and those of chunks no longer held) marked erased. Where a kill left
// both versions of a chunk live, the later block in the file is the newer one and the one read.
// A save that would leave more dead blocks than live ones rewrites the whole file into a new
// file that then replaces the old one in one step. Either way a chunk reads back whole, as it
// was before the save or after it. Used on the channel's access thread only.
class PdEventChannelFileBackend : public AbstractChannelBackend
{
    Q_OBJECT
public:
    struct EraseRequest
    {
        Timespan chunkSpan;
        int position = 0;
    };

    PdEventChannelFileBackend(const ChannelKey& key, const QString& filePath, qint64 cacheTimeout,
                              int version, QObject* parent = nullptr);
    ~PdEventChannelFileBackend() override;

    bool erase(const Timespan& timespan) override;
    StoredChunkList backendChunkList() override;
    bool canReleaseChunk(const Timespan& timespan) override;
    void beginErase() override;
    bool eraseChunk(const Timespan& timespan) override;
    bool eraseAll() override;
    void endErase() override;
    bool readChunk(Chunk& chunk) override;
    void beginWrite() override;
    bool writeChunk(const Chunk& chunk) override;
    bool endWrite() override;
    bool isPersistent() const override { return true; }

    const QString& channelFile() const { return m_channelFile; }
    QMap<Timespan, qint64> blockPositions() const { return m_blockPositions; }

private:
    struct PendingChunk
    {
        Timespan timespan;
        qint32 dataType = 0;
        QByteArray data;
        // In the file already, as it is.
        bool unchanged = false;
    };
    // A live chunk block of the channel file: where its header starts and its size with it.
    struct FileBlock
    {
        qint64 position = 0;
        qint64 size = 0;
    };

    void scanFile(StoredChunkList& result);
    bool readChunkFromFile(const QString& path, qint64 position, Chunk& chunk);
    void applyEraseRequests();
    // Writes the pending chunks into a new file; their block positions go to `positions`.
    bool writeFile(const QString& path, int fileVersion, QMap<Timespan, FileBlock>& blocks);
    // Brings the channel file to the batch in place; false when that is not possible or not
    // worth it (the file is left as it was, or holds the batch where a later block wins).
    bool updateFile();
    bool rewriteFile();
    // Removes the files of interrupted saves.
    void removeLeftOvers() const;
    // The folder's files of an interrupted save: base name + "_" + 32 hex digits + "." + suffix.
    void warnAboutLeftOvers() const;

    QString m_channelFile;
    QString m_folder;
    QString m_baseName;
    QString m_suffix;
    QMap<Timespan, qint64> m_blockPositions;
    QList<PendingChunk> m_pendingChunks;
    // What the channel file holds, as scanned or last saved; erasing does not change the file.
    QMap<Timespan, FileBlock> m_fileBlocks;
    // Bytes of the file's blocks that no longer count: erased, or live but replaced by a later
    // block of the same span.
    qint64 m_deadBytes = 0;
    // Live blocks a later block of the same span replaces (left by a kill); marked erased at the
    // next update, so that they cannot come back once the later one goes.
    QList<qint64> m_shadowedBlocks;
    // Where the last block a reader of the file reaches ends; -1 when not known.
    qint64 m_readableEnd = -1;
    bool m_writeBatchOpen = false;
    QList<EraseRequest> m_eraseRequests;
    bool m_eraseBatchOpen = false;
};
