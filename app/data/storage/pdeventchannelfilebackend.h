#pragma once

#include "data/channels/abstractchannelbackend.h"

#include <QByteArray>
#include <QList>
#include <QMap>

// Storage of the PD-event channel of a measurement in one channel data file. The chunks stay in
// memory once read; erasing an event marks it invalid in memory. A save that only adds chunks
// appends them to the file, as erased blocks made live by their flag once they are on disk; any
// other save rewrites the whole file into a new file that then replaces the old one in one step.
// Either way the channel file is never half written. Used on the channel's access thread only.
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

    void scanFile(StoredChunkList& result);
    bool readChunkFromFile(const QString& path, qint64 position, Chunk& chunk);
    void applyEraseRequests();
    // Writes the pending chunks into a new file; their block positions go to `positions`.
    bool writeFile(const QString& path, int fileVersion, QMap<Timespan, qint64>& positions);
    // Whether the batch holds every chunk of the file unchanged and otherwise only new chunks.
    bool batchOnlyAdds() const;
    // Appends the new chunks of the batch to the channel file.
    bool appendToFile();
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
    // Of the pending chunks, those the file holds unchanged.
    int m_unchangedPending = 0;
    // What the channel file holds, as scanned or last saved; erasing does not change the file.
    QMap<Timespan, qint64> m_filePositions;
    bool m_writeBatchOpen = false;
    QList<EraseRequest> m_eraseRequests;
    bool m_eraseBatchOpen = false;
};
