#pragma once

#include "data/channels/abstractchannelbackend.h"

#include <QDir>
#include <QHash>
#include <QMap>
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
// live chunk. Used on the channel's access thread only.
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

    const DataFileSeries& fileSeries() const { return m_fileSeries; }
    QMap<Timespan, ChunkLocationInfo> chunkLocations() const { return m_chunkLocations; }

private:
    void scanFile(const QString& path, StoredChunkList& result);
    bool readChunkFromFile(const ChunkLocationInfo& location, Chunk& chunk);
    bool readChunkFromStream(Chunk& chunk, BinaryStream& stream, int version);
    bool readChunkMetadata(Chunk& chunk, BinaryStream& stream, int version);
    bool writeChunkToFile(const Chunk& chunk, bool headerNeeded);
    qint64 chunkWriteSize(const Chunk& chunk) const;
    bool writeChunkData(const Chunk& chunk, BinaryStream& stream);
    bool writeChunkMetadata(const Chunk& chunk, BinaryStream& stream);
    // Sets the erased flag of the stored copy at the location; false when it could not.
    bool markErased(const ChunkLocationInfo& location, const Timespan& timespan);
    void forget(const ChunkLocationInfo& location, const Timespan& timespan);

    DataFileSeries m_fileSeries;
    QMap<Timespan, ChunkLocationInfo> m_chunkLocations;
    QHash<QString, std::set<Timespan>> m_chunksByFile;
};
