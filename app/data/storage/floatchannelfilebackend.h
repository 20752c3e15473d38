#pragma once

#include "data/channels/abstractchannelbackend.h"

#include <QDir>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <set>

class BinaryStream;

// The series of channel data files of one channel: base name + "_" + 32 hexadecimal digits +
// "." + suffix in one folder. A file is appended to until it exceeds the maximum size.
class DataFileSeries
{
public:
    DataFileSeries(const QString& filePath, qint64 maxFileSize);

    bool needsNewFile() const;
    void startNewFile();
    // Forgets the current file: the next write starts a new one.
    void reset();
    void setCurrentSize(qint64 size);
    qint64 currentSize() const { return m_currentSize; }
    const QString& currentFile() const { return m_currentFile; }
    qint64 maxFileSize() const { return m_maxFileSize; }
    // Absolute paths of the folder's entries matching base name*.suffix, in folder order.
    QStringList fileNames() const;
    QDir folderDir() const;

private:
    QString m_folder;
    QString m_baseName;
    QString m_suffix;
    qint64 m_maxFileSize;
    QString m_currentFile;
    qint64 m_currentSize = 0;
};

// Storage of a float channel in a series of channel data files. Chunks are never rewritten in
// place: a new copy is appended and the old block marked erased; a file goes once it holds no
// live chunk. A new copy is written as an erased block and made live by clearing that one flag
// last, so a write cut short at any byte leaves no block that reads back as data. The file being
// appended to stays open between chunks. Used on the channel's access thread only.
class FloatChannelFileBackend : public AbstractChannelBackend
{
    Q_OBJECT
public:
    FloatChannelFileBackend(const ChannelKey& key, const QString& filePath, qint64 cacheTimeout,
                            int version, qint64 maxFileSize, QObject* parent = nullptr);
    ~FloatChannelFileBackend() override;

    StoredChunkList backendChunkList() override;
    bool canReleaseChunk(const Timespan& timespan) override;
    bool eraseChunk(const Timespan& timespan) override;
    bool eraseAll() override;
    void endErase() override;
    bool readChunk(Chunk& chunk) override;
    bool writeChunk(const Chunk& chunk) override;
    bool sync() override;
    bool isPersistent() const override { return true; }

    const DataFileSeries& fileSeries() const { return m_fileSeries; }
    QMap<Timespan, ChunkLocationInfo> chunkLocations() const { return m_chunkLocations; }

private:
    void scanFile(const QString& path, StoredChunkList& result);
    bool readChunkFromFile(const ChunkLocationInfo& location, Chunk& chunk);
    bool readChunkMetadata(Chunk& chunk, int fd, qint64 position, qint64 fileSize, int fileVersion,
                           const QString& path);
    bool writeChunkToFile(const Chunk& chunk, bool headerNeeded);
    qint64 chunkWriteSize(const Chunk& chunk) const;
    // Sets the erased flag of the stored copy at the location; false when it could not.
    bool markErased(const ChunkLocationInfo& location, const Timespan& timespan);
    void forget(const ChunkLocationInfo& location, const Timespan& timespan);
    // The descriptor of the series' current file, opened on first use; -1 on failure.
    int writeDescriptor();
    // A descriptor to read the file: the writer's for the current file, else a cached one;
    // the file's version goes to `fileVersion` (0 when its header is unreadable).
    int readDescriptor(const QString& path, int* fileVersion);
    // The file's version from its header, read once per file; 0 when unreadable.
    int fileVersion(int fd, const QString& path);
    void closeWriteFile();
    void closeReadFile();
    // Before a file is deleted: no descriptor may keep it alive.
    void closeDescriptorsOf(const QString& path);

    DataFileSeries m_fileSeries;
    QMap<Timespan, ChunkLocationInfo> m_chunkLocations;
    QHash<QString, std::set<Timespan>> m_chunksByFile;
    QHash<QString, int> m_fileVersions;
    // Files written since the last sync.
    QSet<QString> m_unsyncedFiles;
    int m_writeFd = -1;
    QString m_writeFile;
    // The current file mapped for the one-byte stores that make chunks live; null when mapping
    // failed, then those stores are written.
    char* m_flagMap = nullptr;
    qint64 m_flagMapLength = 0;
    // Whether the current file is among the unsynced ones already.
    bool m_writeFileUnsynced = false;
    int m_readFd = -1;
    QString m_readFile;
    int m_readVersion = 0;
    QByteArray m_blockPrefix;
    QByteArray m_metadataBytes;
};
