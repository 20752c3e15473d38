#include "data/storage/floatchannelfilebackend.h"

#include "data/storage/binarystream.h"
#include "data/storage/filebackendtools.h"
#include "data/storage/memoryfile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

using namespace FileBackendTools;

namespace {
const char Tag[] = "[Common.FloatChannelFileBackend]:";
constexpr qint32 FloatDataType = 2;
constexpr qint64 SampleSize = 4;
} // namespace

DataFileSeries::DataFileSeries(const QString& filePath, qint64 maxFileSize)
    : m_maxFileSize(maxFileSize)
{
    const QFileInfo info(filePath);
    m_folder = info.absolutePath();
    m_baseName = info.baseName();
    m_suffix = info.completeSuffix();
}

bool DataFileSeries::needsNewFile() const
{
    return m_currentFile.isEmpty() || m_currentSize > m_maxFileSize;
}

void DataFileSeries::startNewFile()
{
    m_currentFile = uniqueFileName(m_folder, m_baseName, m_suffix);
    m_currentSize = 0;
}

void DataFileSeries::reset()
{
    m_currentFile.clear();
    m_currentSize = 0;
}

void DataFileSeries::setCurrentSize(qint64 size)
{
    m_currentSize = qMax<qint64>(0, size);
}

QStringList DataFileSeries::fileNames() const
{
    const QDir dir = folderDir();
    QStringList names;
    for (const QString& name :
         dir.entryList({m_baseName + "*." + m_suffix}, QDir::Files, QDir::NoSort))
        names.append(dir.absoluteFilePath(name));
    return names;
}

QDir DataFileSeries::folderDir() const
{
    return QDir(m_folder);
}

FloatChannelFileBackend::FloatChannelFileBackend(const ChannelKey& key, const QString& filePath,
                                                 qint64 cacheTimeout, int version,
                                                 qint64 maxFileSize, QObject* parent)
    : AbstractChannelBackend(key, cacheTimeout, version, parent)
    , m_fileSeries(filePath, maxFileSize)
{}

FloatChannelFileBackend::~FloatChannelFileBackend() = default;

AbstractChannelBackend::StoredChunkList FloatChannelFileBackend::backendChunkList()
{
    StoredChunkList result;
    for (const QString& path : m_fileSeries.fileNames())
        scanFile(path, result);
    return result;
}

void FloatChannelFileBackend::scanFile(const QString& path, StoredChunkList& result)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << Tag << Q_FUNC_INFO << file.errorString() << path;
        return;
    }
    BinaryStream stream(&file);
    if (!stream.isOk()) {
        qWarning() << Tag << Q_FUNC_INFO << "Can't create binary Stream" << path;
        return;
    }
    FileHeader header;
    QString error;
    if (!checkFileHeader(stream, version(), &header, &error)) {
        qWarning() << Tag << Q_FUNC_INFO << "Can't read file block from file" << path << error;
        return;
    }
    if (header.fileType != FileTypeChannelData) {
        qWarning() << Tag << Q_FUNC_INFO << "Wrong file typ" << header.fileType << path;
        return;
    }
    const int fileVersion = header.version;
    while (!stream.atEnd() && stream.isOk()) {
        const qint64 blockPosition = stream.pos();
        BlockHeader block;
        if (!readBlockHeader(stream, block, fileVersion)) {
            qDebug() << Tag << Q_FUNC_INFO << "Could not read data block header." << path
                     << "Offset:" << blockPosition;
            return;
        }
        const qint64 bodyPosition = stream.pos();
        const qint64 next = bodyPosition + block.length;
        if (block.type == BlockTypeChunk) {
            ChunkBlock chunk;
            if (!readChunkBlock(stream, chunk, fileVersion) ||
                block.length != chunkBlockSize(chunk.dataLength, fileVersion)) {
                qWarning() << Tag << Q_FUNC_INFO << "Can't read chunk block from file:" << path
                           << "@" << bodyPosition;
                return;
            }
            const bool ours = !chunk.erased && chunk.channelId == key().id &&
                              chunk.dataType == FloatDataType &&
                              chunk.deviceUuid == key().deviceUuid;
            if (ours && chunk.dataLength % SampleSize != 0) {
                qWarning() << Tag << Q_FUNC_INFO << "Chunk of" << chunk.dataLength
                           << "bytes is no whole number of samples, left out:" << path << "@"
                           << bodyPosition;
            } else if (ours) {
                const auto known = m_chunkLocations.constFind(chunk.timespan);
                if (known != m_chunkLocations.cend()) {
                    // Two live copies of one span: a rewrite whose old copy could not be
                    // marked. The later copy is the newer one.
                    qWarning() << Tag << Q_FUNC_INFO << "Two live copies of chunk" << chunk.timespan
                               << "- keeping the one in" << path << "@" << blockPosition;
                    m_chunksByFile[known->filePath].erase(chunk.timespan);
                    for (int i = 0; i < result.size(); ++i) {
                        if (result.at(i).first == chunk.timespan) {
                            result.removeAt(i);
                            break;
                        }
                    }
                }
                result.append(qMakePair(chunk.timespan, chunk.dataLength));
                m_chunkLocations.insert(chunk.timespan, ChunkLocationInfo{path, blockPosition});
                m_chunksByFile[path].insert(chunk.timespan);
            }
        } else if (block.type != BlockTypeMetadata) {
            qDebug() << Tag << Q_FUNC_INFO << "Wrong block type. Expected Chunk, got" << block.type
                     << path;
        }
        if (next <= blockPosition || next >= file.size())
            return;
        if (!stream.seek(next))
            return;
    }
}

bool FloatChannelFileBackend::canReleaseChunk(const Timespan& timespan)
{
    // A chunk that has not reached its file exists only in memory.
    return isChunkStored(timespan) && m_chunkLocations.contains(timespan);
}

bool FloatChannelFileBackend::readChunk(Chunk& chunk)
{
    const auto location = m_chunkLocations.constFind(chunk.timespan());
    if (location == m_chunkLocations.cend()) {
        qWarning() << Tag << Q_FUNC_INFO << "Chunk file not found" << chunk.timespan();
        return false;
    }
    if (location->position == 0)
        return false;
    return readChunkFromFile(*location, chunk);
}

bool FloatChannelFileBackend::readChunkFromFile(const ChunkLocationInfo& location, Chunk& chunk)
{
    MemoryFile file(location.filePath, QFileInfo(location.filePath).size());
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << Tag << Q_FUNC_INFO << "Can't open channel file" << location.filePath;
        return false;
    }
    BinaryStream stream(&file);
    if (!stream.isOk()) {
        qWarning() << Tag << Q_FUNC_INFO << "Can't create binary Stream" << location.filePath;
        return false;
    }
    FileHeader header;
    if (!checkFileHeader(stream, version(), &header) || header.fileType != FileTypeChannelData) {
        qWarning() << Tag << Q_FUNC_INFO << "Can't read file block from file" << location.filePath;
        return false;
    }
    if (!file.seek(location.position)) {
        qWarning() << Tag << Q_FUNC_INFO << "Could not jump to Chunk" << location.filePath
                   << location.position;
        return false;
    }
    if (!readChunkFromStream(chunk, stream, header.version)) {
        qWarning() << Tag << Q_FUNC_INFO << "Could not read chunk" << location.filePath << "@"
                   << location.position;
        return false;
    }
    if (!readChunkMetadata(chunk, stream, header.version)) {
        qWarning() << Tag << Q_FUNC_INFO << "Could not read metadata" << location.filePath;
        return false;
    }
    return true;
}

bool FloatChannelFileBackend::readChunkFromStream(Chunk& chunk, BinaryStream& stream,
                                                  int fileVersion)
{
    const qint64 position = stream.pos();
    BlockHeader block;
    if (!readBlockHeader(stream, block, fileVersion)) {
        qDebug() << Tag << Q_FUNC_INFO << "Could not read block header";
        return false;
    }
    if (block.type != BlockTypeChunk) {
        qDebug() << Tag << Q_FUNC_INFO << "Not a chunk block@" << position;
        return false;
    }
    ChunkBlock chunkBlock;
    if (!readChunkBlock(stream, chunkBlock, fileVersion) ||
        block.length != chunkBlockSize(chunkBlock.dataLength, fileVersion)) {
        qDebug() << Tag << Q_FUNC_INFO << "Could not read chunk";
        return false;
    }
    QByteArray* bytes = chunk.byteArray();
    // The index sized the buffer from the scan; a block that now says otherwise is not the
    // chunk that was found there.
    if (!bytes || chunkBlock.dataLength != bytes->size()) {
        qDebug() << Tag << Q_FUNC_INFO << "Wrong chunk length" << chunkBlock.dataLength;
        return false;
    }
    if (chunkBlock.dataLength > 0 &&
        stream.readRawData(bytes->data(), chunkBlock.dataLength) != chunkBlock.dataLength) {
        qDebug() << Tag << Q_FUNC_INFO << "Wrong chunk length";
        return false;
    }
    return stream.isOk();
}

bool FloatChannelFileBackend::readChunkMetadata(Chunk& chunk, BinaryStream& stream, int fileVersion)
{
    // The chunk's metadata blocks follow its data directly; the first other block ends them.
    while (!stream.atEnd() && stream.isOk()) {
        const qint64 blockPosition = stream.pos();
        BlockHeader block;
        if (!readBlockHeader(stream, block, fileVersion)) {
            // The damage lies behind the chunk's data, which was read whole.
            qWarning() << Tag << Q_FUNC_INFO << "Unreadable block @" << blockPosition
                       << "after the chunk; its metadata ends there";
            return true;
        }
        if (block.type != BlockTypeMetadata)
            return true;
        const qint64 bodyPosition = stream.pos();
        MetadataEntry entry;
        if (!readMetadataBlock(stream, entry, fileVersion) ||
            stream.pos() != bodyPosition + block.length) {
            qWarning() << Tag << Q_FUNC_INFO << "Metadata block @" << blockPosition
                       << "does not match its length" << block.length;
            return false;
        }
        chunk.metadata()[entry.key].insert(entry.timespan, entry.value);
    }
    return stream.isOk();
}

qint64 FloatChannelFileBackend::chunkWriteSize(const Chunk& chunk) const
{
    qint64 size = BlockHeaderSize + chunkBlockSize(chunk.dataSize(), version());
    const Metadata& metadata = chunk.metadata();
    for (auto kind = metadata.cbegin(); kind != metadata.cend(); ++kind)
        for (auto entry = kind->cbegin(); entry != kind->cend(); ++entry)
            size += BlockHeaderSize + metadataBlockSize(entry.value(), version());
    return size;
}

bool FloatChannelFileBackend::writeChunk(const Chunk& chunk)
{
    if (m_fileSeries.needsNewFile())
        m_fileSeries.startNewFile();
    const bool headerNeeded = m_fileSeries.currentSize() == 0;
    const qint64 position = headerNeeded ? FileHeaderSize : m_fileSeries.currentSize();
    const QString file = m_fileSeries.currentFile();

    // The new copy goes to disk before the old one is marked, so that a failed write never
    // leaves the span without a live copy.
    if (!writeChunkToFile(chunk, headerNeeded)) {
        qWarning() << Tag << Q_FUNC_INFO << "Can't write channel file" << file;
        // Leave no trace a later scan would stumble over: a new file goes, an appended file
        // goes back to what it held.
        if (headerNeeded)
            QFile::remove(file);
        else
            QFile(file).resize(m_fileSeries.currentSize());
        return false;
    }

    const Timespan timespan = chunk.timespan();
    const auto old = m_chunkLocations.constFind(timespan);
    if (old != m_chunkLocations.cend()) {
        const ChunkLocationInfo oldLocation = *old;
        if (!markErased(oldLocation, timespan))
            qWarning() << Tag << Q_FUNC_INFO << "Could not delete old chunk before writing"
                       << oldLocation.filePath << "@" << oldLocation.position
                       << "- the new copy counts";
        forget(oldLocation, timespan);
    }

    m_fileSeries.setCurrentSize((headerNeeded ? FileHeaderSize : m_fileSeries.currentSize()) +
                                chunkWriteSize(chunk));
    m_chunkLocations.insert(timespan, ChunkLocationInfo{file, position});
    m_chunksByFile[file].insert(timespan);
    return true;
}

bool FloatChannelFileBackend::writeChunkToFile(const Chunk& chunk, bool headerNeeded)
{
    if (version() < 1)
        return true;
    const qint64 size = chunkWriteSize(chunk);
    const QString& path = m_fileSeries.currentFile();
    MemoryFile file(path, qMax(m_fileSeries.currentSize() + size, FileHeaderSize + size));
    if (!file.open(QIODevice::ReadWrite)) {
        qWarning() << Tag << Q_FUNC_INFO << "Can't open channel file" << path;
        return false;
    }
    BinaryStream stream(&file);
    if (!stream.isOk()) {
        qWarning() << Tag << Q_FUNC_INFO << "Can't create binary Stream" << path;
        return false;
    }
    if (headerNeeded) {
        FileHeader header;
        header.version = version();
        header.fileType = FileTypeChannelData;
        if (!writeFileHeader(stream, header))
            return false;
    } else if (!stream.seek(m_fileSeries.currentSize())) {
        qWarning() << Tag << Q_FUNC_INFO << "Could not jump to Chunk" << path;
        return false;
    }
    if (!writeChunkData(chunk, stream) || !writeChunkMetadata(chunk, stream))
        return false;
    if (file.resizeCount() > 1)
        qWarning() << Tag << Q_FUNC_INFO << "Resized chunk file" << file.resizeCount()
                   << "times. Might lead to performances issues!";
    return true;
}

bool FloatChannelFileBackend::writeChunkData(const Chunk& chunk, BinaryStream& stream)
{
    const qint64 n = chunk.dataSize();
    BlockHeader header;
    header.type = BlockTypeChunk;
    header.length = chunkBlockSize(n, version());
    if (!writeBlockHeader(stream, header, version())) {
        qWarning() << Tag << Q_FUNC_INFO << "Could not write block header";
        qDebug() << Tag << Q_FUNC_INFO << "Could not write chunk to" << m_fileSeries.currentFile();
        return false;
    }
    ChunkBlock block;
    block.channelId = key().id;
    block.deviceUuid = key().deviceUuid;
    block.dataType = chunk.dataType();
    block.timespan = chunk.timespan();
    block.dataLength = n;
    if (!writeChunkBlock(stream, block, version())) {
        qWarning() << Tag << Q_FUNC_INFO << "Could not write chunk block";
        qDebug() << Tag << Q_FUNC_INFO << "Could not write chunk to" << m_fileSeries.currentFile();
        return false;
    }
    if (n > 0 && (stream.writeRawData(chunk.byteArray()->constData(), n) != n || !stream.isOk())) {
        qWarning() << Tag << Q_FUNC_INFO << "Could not write chunk data";
        qDebug() << Tag << Q_FUNC_INFO << "Could not write chunk to" << m_fileSeries.currentFile();
        return false;
    }
    return true;
}

bool FloatChannelFileBackend::writeChunkMetadata(const Chunk& chunk, BinaryStream& stream)
{
    const Metadata& metadata = chunk.metadata();
    for (auto kind = metadata.cbegin(); kind != metadata.cend(); ++kind) {
        for (auto entry = kind->cbegin(); entry != kind->cend(); ++entry) {
            BlockHeader header;
            header.type = BlockTypeMetadata;
            header.length = metadataBlockSize(entry.value(), version());
            MetadataEntry block;
            block.key = kind.key();
            block.timespan = entry.key();
            block.value = entry.value();
            if (!writeBlockHeader(stream, header, version()) ||
                !writeMetadataBlock(stream, block, version())) {
                qDebug() << Tag << Q_FUNC_INFO << "Could not write metadata to"
                         << m_fileSeries.currentFile();
                return false;
            }
        }
    }
    return true;
}

bool FloatChannelFileBackend::markErased(const ChunkLocationInfo& location,
                                         const Timespan& timespan)
{
    QFile file(location.filePath);
    if (!file.open(QIODevice::ReadWrite)) {
        qWarning() << Tag << Q_FUNC_INFO << "Could not open file to write" << location.filePath;
        return false;
    }
    BinaryStream stream(&file);
    FileHeader header;
    if (!checkFileHeader(stream, version(), &header)) {
        qDebug() << Tag << Q_FUNC_INFO << "Could not read file header" << location.filePath;
        return false;
    }
    if (!stream.seek(location.position)) {
        qDebug() << Tag << Q_FUNC_INFO << "Could not jump to chunk that's to be erased"
                 << location.filePath;
        return false;
    }
    // Nothing stands at the end of the file that could still be erased.
    if (stream.atEnd() || !stream.isOk())
        return true;
    BlockHeader block;
    if (!readBlockHeader(stream, block, header.version)) {
        qDebug() << Tag << Q_FUNC_INFO << "Could not read block header" << location.filePath;
        return false;
    }
    ChunkBlock chunkBlock;
    if (!readChunkBlock(stream, chunkBlock, header.version)) {
        qDebug() << Tag << Q_FUNC_INFO << "Could not read chunk" << location.filePath;
        return false;
    }
    if (chunkBlock.timespan != timespan)
        return false;
    if (!stream.seek(location.position + BlockHeaderSize))
        return false;
    if (!markChunkBlock(stream, true, header.version) || !file.flush()) {
        qDebug() << Tag << Q_FUNC_INFO << "Could not rewrite deleted chunk" << location.filePath;
        return false;
    }
    return true;
}

void FloatChannelFileBackend::forget(const ChunkLocationInfo& location, const Timespan& timespan)
{
    auto byFile = m_chunksByFile.find(location.filePath);
    if (byFile != m_chunksByFile.end())
        byFile->erase(timespan);
    m_chunkLocations.remove(timespan);
}

bool FloatChannelFileBackend::eraseChunk(const Timespan& timespan)
{
    const auto found = m_chunkLocations.constFind(timespan);
    if (found == m_chunkLocations.cend()) {
        qDebug() << Tag << Q_FUNC_INFO << "Chunk not found" << timespan;
        return true;
    }
    const ChunkLocationInfo location = *found;
    if (!markErased(location, timespan))
        return false;
    const auto byFile = m_chunksByFile.find(location.filePath);
    if (byFile == m_chunksByFile.end() || byFile->erase(timespan) == 0) {
        qDebug() << Tag << Q_FUNC_INFO << "Could not remove chunk information" << timespan;
        m_chunkLocations.remove(timespan);
        return false;
    }
    m_chunkLocations.remove(timespan);
    return true;
}

void FloatChannelFileBackend::endErase()
{
    for (auto it = m_chunksByFile.begin(); it != m_chunksByFile.end();) {
        if (!it->empty()) {
            ++it;
            continue;
        }
        if (!QFile::remove(it.key()))
            qDebug() << Tag << Q_FUNC_INFO << "Could not delete " << it.key();
        // Appending to a deleted file would recreate it without its header.
        if (it.key() == m_fileSeries.currentFile())
            m_fileSeries.reset();
        it = m_chunksByFile.erase(it);
    }
}

bool FloatChannelFileBackend::eraseAll()
{
    for (auto it = m_chunksByFile.cbegin(); it != m_chunksByFile.cend(); ++it)
        QFile::remove(it.key());
    clearCache();
    m_chunkLocations.clear();
    m_chunksByFile.clear();
    m_fileSeries.reset();
    return true;
}
