/*
 * Stores one channel's chunks in a series of binary files, appending each chunk's header, samples
 * and metadata to the current file until that passes its size limit. backendChunkList scans the
 * files and fills the index from timespan to file and offset, so chunks from an earlier run are
 * found only after it has run. A chunk is written marked erased and goes live when one byte is
 * cleared; replacing or erasing it sets that byte again, and endErase deletes files left without
 * live chunks. Descriptors, flag mapping, known versions and unsynced paths are shared state that
 * must be dropped together with a deleted file.
 */
#include "data/storage/floatchannelfilebackend.h"

#include "data/storage/binarystream.h"
#include "data/storage/filebackendtools.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

using namespace FileBackendTools;

namespace {
const char Tag[] = "[Common.FloatChannelFileBackend]:";
// scanFile leaves out chunks whose stored data type differs from this, while writeChunkToFile
// stores whatever type the chunk reports, so the two have to agree for a chunk to be found again.
constexpr qint32 FloatDataType = 2;
constexpr qint64 SampleSize = 4;
// Block header and the fixed part of a chunk block, read in one go in front of the samples.
constexpr qint64 ChunkPrefixSize = BlockHeaderSize + ChunkBlockFixedSize;
// Offset of the erased flag from the block header.
constexpr qint64 ErasedFlagOffset = BlockHeaderSize;
// Address space mapped beyond the series' file size: the chunk that crosses it still lands in
// the mapping unless it is larger than this.
constexpr qint64 FlagMapMargin = qint64(256) << 20;

// Moves past the bytes a partial vector transfer has done: whole pieces are dropped and the
// first piece left starts after what was done of it.
void skipDone(iovec*& pieces, int& count, size_t done)
{
    // The comparison includes equality, so finished and empty pieces are dropped too. With pieces
    // of 73, 400 and 0 bytes, 473 done leaves none, while 100 done drops the first and leaves 373
    // bytes of the second. If a trailing empty piece stayed, writeFully would call again, get 0
    // and report a full disk.
    while (count > 0 && done >= pieces->iov_len) {
        done -= pieces->iov_len;
        ++pieces;
        --count;
    }
    if (count > 0) {
        pieces->iov_base = static_cast<char*>(pieces->iov_base) + done;
        pieces->iov_len -= done;
    }
}

// Writes every byte of the pieces at the offset; false with errno set on failure.
bool writeFully(int fd, iovec* pieces, int count, qint64 offset)
{
    while (count > 0) {
        const ssize_t written = ::pwritev(fd, pieces, count, off_t(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // No progress without an error would make the loop spin forever, so it counts as a full
        // disk; errno is set because the callers print it.
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        offset += written;
        skipDone(pieces, count, size_t(written));
    }
    return true;
}

// Reads up to the pieces' size at the offset; the number of bytes read, -1 on failure.
qint64 readFully(int fd, iovec* pieces, int count, qint64 offset)
{
    qint64 total = 0;
    while (count > 0) {
        const ssize_t got = ::preadv(fd, pieces, count, off_t(offset));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // Zero means the end of the file. It is no failure here: the short total tells the caller
        // how far the file reached.
        if (got == 0)
            break;
        offset += got;
        total += got;
        skipDone(pieces, count, size_t(got));
    }
    return total;
}

// Copies instead of casting the pointer, because fields in a block are not aligned: the data
// length of a chunk block, for one, starts 53 bytes into the prefix.
template <typename T> T fromBytes(const char* bytes)
{
    T value;
    memcpy(&value, bytes, sizeof(T));
    return value;
}

// File systems on which a store into a page that a write has just filled never needs new room:
// there a full disk cannot turn the store into a fault. Elsewhere (copy-on-write ones) the flag
// is written instead.
bool storesInPlace(int fd)
{
    struct statfs info;
    // If the file system can't be determined, the answer is the cautious one: no mapping is made
    // and the flag goes through pwrite.
    if (::fstatfs(fd, &info) != 0)
        return false;
    constexpr long Ext = 0xEF53;
    constexpr long Xfs = 0x58465342;
    constexpr long Tmpfs = 0x01021994;
    return info.f_type == Ext || info.f_type == Xfs || info.f_type == Tmpfs;
}

qint64 fileSizeOf(int fd)
{
    struct stat info;
    return ::fstat(fd, &info) == 0 ? qint64(info.st_size) : -1;
}

// The order in which the files of a series were started; a later file holds later copies.
QDateTime startedAt(const QFileInfo& info)
{
    const QDateTime birth = info.birthTime();
    // Not every file system records a birth time; the time of the last change stands in for it
    // there.
    return birth.isValid() ? birth : info.lastModified();
}
} // namespace

DataFileSeries::DataFileSeries(const QString& filePath, qint64 maxFileSize)
    : m_maxFileSize(maxFileSize)
{
    // The name is split at its first dot: "run.a.dat" gives the base name "run" and the suffix
    // "a.dat", and files of the series then match "run*.a.dat".
    const QFileInfo info(filePath);
    m_folder = info.absolutePath();
    m_baseName = info.baseName();
    m_suffix = info.completeSuffix();
}

bool DataFileSeries::needsNewFile() const
{
    // The limit is checked before a chunk is appended, not after, so a file may exceed it by its
    // last chunk. With a limit of 1000, a file of exactly 1000 bytes still takes one more. An
    // empty name, as at the start or after reset(), always calls for a new file, so files of an
    // earlier run are not appended to.
    return m_currentFile.isEmpty() || m_currentSize > m_maxFileSize;
}

void DataFileSeries::startNewFile()
{
    m_currentFile = uniqueFileName(m_folder, m_baseName, m_suffix);
    // Size 0 is also the sign for writeChunk that the file header has still to be written.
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
    // The pattern can match files of another series whose base name begins the same way; scanFile
    // sorts their chunks out by channel id and device. The list is unsorted, so a caller that
    // depends on age has to sort it.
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

FloatChannelFileBackend::~FloatChannelFileBackend()
{
    warnAboutFailedChunks(m_fileSeries.folderDir().absolutePath());
    // Closing does not force anything to disk; a caller that needs that has to call sync() before
    // the object goes.
    closeWriteFile();
    closeReadFile();
}

AbstractChannelBackend::StoredChunkList FloatChannelFileBackend::backendChunkList()
{
    // Oldest file first, so that of two live copies of a span the one written last counts,
    // whatever order the folder lists its files in.
    QList<QPair<QDateTime, QString>> files;
    for (const QString& path : m_fileSeries.fileNames())
        files.append(qMakePair(startedAt(QFileInfo(path)), path));
    // Pairs compare by time first and by path second, so files with the same time still come in a
    // fixed order.
    std::sort(files.begin(), files.end());
    StoredChunkList result;
    for (const auto& file : qAsConst(files))
        scanFile(file.second, result);
    return result;
}

// Walks one file block by block and adds its live chunks to the result and to the index. Damage
// ends the walk but keeps the chunks found before it, since without a sound length the next block
// can't be located.
void FloatChannelFileBackend::scanFile(const QString& path, StoredChunkList& result)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << Tag << "Can't open channel file" << path << file.errorString();
        return;
    }
    BinaryStream stream(&file);
    if (!stream.isOk()) {
        qWarning() << Tag << "Can't create binary Stream" << path;
        return;
    }
    FileHeader header;
    QString error;
    if (!checkFileHeader(stream, version(), &header, &error)) {
        qWarning() << Tag << "Can't read file block from file" << path << error;
        return;
    }
    if (header.fileType != FileTypeChannelData) {
        qWarning() << Tag << "Wrong file type" << header.fileType << "of channel file" << path;
        return;
    }
    const int fileVersion = header.version;
    // Remembered so that later reads and erasures of this file need not parse its header again.
    m_fileVersions.insert(path, fileVersion);
    const qint64 fileSize = file.size();
    while (!stream.atEnd() && stream.isOk()) {
        const qint64 blockPosition = stream.pos();
        BlockHeader block;
        if (!readBlockHeader(stream, block, fileVersion)) {
            // Also the end of a write that was cut short: nothing after it was written.
            qWarning() << Tag << "Could not read data block header of channel file" << path << "@"
                       << blockPosition << "- the rest of the file is left out";
            return;
        }
        const qint64 bodyPosition = stream.pos();
        // Computed from the block header, not from where the parser stopped, so samples and
        // unknown blocks are skipped unread. A first block at 12 holding 400 bytes of samples has
        // its body at 24 and a length of 449, which puts the next block at 473.
        const qint64 next = bodyPosition + block.length;
        if (block.type == BlockTypeChunk) {
            ChunkBlock chunk;
            if (!readChunkBlock(stream, chunk, fileVersion) ||
                block.length != chunkBlockSize(chunk.dataLength, fileVersion)) {
                qWarning() << Tag << "Can't read chunk block from file:" << path << "@"
                           << bodyPosition << "- the rest of the file is left out";
                return;
            }
            // Erased chunks and those of another channel, device or data type are passed over
            // without a warning; they are a normal part of such a file.
            const bool ours = !chunk.erased && chunk.channelId == key().id &&
                              chunk.dataType == FloatDataType &&
                              chunk.deviceUuid == key().deviceUuid;
            if (ours && chunk.dataLength % SampleSize != 0) {
                qWarning() << Tag << "Chunk of" << chunk.dataLength
                           << "bytes is no whole number of samples, left out:" << path << "@"
                           << bodyPosition;
            } else if (ours) {
                const auto known = m_chunkLocations.constFind(chunk.timespan);
                if (known != m_chunkLocations.cend()) {
                    // Two live copies of one span: a rewrite whose old copy could not be
                    // marked. The files are scanned in the order they were written, so this
                    // copy is the newer one.
                    qWarning() << Tag << "Two live copies of chunk" << chunk.timespan
                               << "- keeping the one in" << path << "@" << blockPosition
                               << "over the one in" << known->filePath << "@" << known->position;
                    // The older file loses its claim on the span. If that was its last live chunk,
                    // its set is now empty and the next endErase deletes the file.
                    m_chunksByFile[known->filePath].erase(chunk.timespan);
                    // The result may hold a span just once, so the older entry goes before the
                    // newer one, whose length can differ, is appended.
                    for (int i = 0; i < result.size(); ++i) {
                        if (result.at(i).first == chunk.timespan) {
                            result.removeAt(i);
                            break;
                        }
                    }
                }
                result.append(qMakePair(chunk.timespan, chunk.dataLength));
                // The position is that of the block header, not of the body; readChunkFromFile and
                // markErased count their offsets from there.
                m_chunkLocations.insert(chunk.timespan, ChunkLocationInfo{path, blockPosition});
                // endErase and eraseAll delete just the files listed in this map, so a file
                // without a live chunk of this channel gets no entry from the scan and is left
                // alone.
                m_chunksByFile[path].insert(chunk.timespan);
            }
        } else if (block.type != BlockTypeMetadata) {
            qWarning() << Tag << "Wrong block type" << block.type << "in channel file" << path
                       << "@" << blockPosition << "- skipped";
        }
        // The first test makes sure the walk moves forward, so a bad length can't make it loop;
        // the second ends it at the last block.
        if (next <= blockPosition || next >= fileSize)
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
    // The file header occupies the first 12 bytes, so no block can start at 0.
    if (location->position == 0)
        return false;
    return readChunkFromFile(*location, chunk);
}

// Returns the descriptor of the current file, opening and mapping it when the series has moved on,
// or -1 on failure. The descriptor stays owned by this object, so callers must not close it.
int FloatChannelFileBackend::writeDescriptor()
{
    const QString& path = m_fileSeries.currentFile();
    if (m_writeFd >= 0 && m_writeFile == path)
        return m_writeFd;
    closeWriteFile();
    // Read access is needed besides writing: a shared writable mapping demands it, and
    // readDescriptor hands out the same descriptor for reads. Existing content is kept here;
    // writeChunkToFile cuts a file that is to start afresh.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        qWarning() << Tag << "Can't open channel file" << path << strerror(errno);
        return -1;
    }
    m_writeFd = fd;
    m_writeFile = path;
    m_writeFileUnsynced = false;
    // Only pages the writes below have filled are ever touched through the mapping, so it can
    // reach past the end of the file.
    const qint64 length = m_fileSeries.maxFileSize() + FlagMapMargin;
    // The mapping is optional. When it is not made, m_flagMap stays null and writeChunkToFile
    // clears the flag with pwrite instead.
    void* map = storesInPlace(fd)
                    ? ::mmap(nullptr, size_t(length), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                    : MAP_FAILED;
    if (map != MAP_FAILED) {
        m_flagMap = static_cast<char*>(map);
        m_flagMapLength = length;
    }
    return fd;
}

// Finds a descriptor for reading without opening the file again where possible: first the write
// file, then the one cached read file, which a request for another path replaces. The version is 0
// if the header can't be read, and it is not set when -1 is returned. The descriptor must not be
// closed by the caller.
int FloatChannelFileBackend::readDescriptor(const QString& path, int* version)
{
    if (m_writeFd >= 0 && m_writeFile == path) {
        *version = fileVersion(m_writeFd, path);
        return m_writeFd;
    }
    if (m_readFd >= 0 && m_readFile == path) {
        *version = m_readVersion;
        return m_readFd;
    }
    closeReadFile();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    m_readFd = fd;
    m_readFile = path;
    m_readVersion = fileVersion(fd, path);
    *version = m_readVersion;
    return fd;
}

// Drops the mapping along with the descriptor, because flag positions are only valid for the file
// that was mapped. The path stays in m_unsyncedFiles, so sync() can still open and flush the file
// later.
void FloatChannelFileBackend::closeWriteFile()
{
    if (m_flagMap)
        ::munmap(m_flagMap, size_t(m_flagMapLength));
    m_flagMap = nullptr;
    m_flagMapLength = 0;
    if (m_writeFd >= 0)
        ::close(m_writeFd);
    m_writeFd = -1;
    m_writeFile.clear();
}

void FloatChannelFileBackend::closeReadFile()
{
    if (m_readFd >= 0)
        ::close(m_readFd);
    m_readFd = -1;
    m_readFile.clear();
    m_readVersion = 0;
}

// To be called before a file is deleted. An open descriptor would go on serving the deleted file,
// and a remembered version would be taken for that of a new file under the same name.
void FloatChannelFileBackend::closeDescriptorsOf(const QString& path)
{
    if (m_writeFile == path)
        closeWriteFile();
    if (m_readFile == path)
        closeReadFile();
    m_fileVersions.remove(path);
    m_unsyncedFiles.remove(path);
}

// Returns the version from the cache or from the file's first 12 bytes, and 0 when they are
// missing, malformed or of another file type. Failures are not cached, so the next call tries
// again.
int FloatChannelFileBackend::fileVersion(int fd, const QString& path)
{
    const auto known = m_fileVersions.constFind(path);
    if (known != m_fileVersions.cend())
        return *known;
    char bytes[FileHeaderSize];
    // pread leaves the descriptor's offset alone, and the header is then parsed from memory, so no
    // state is left behind in a descriptor that others share.
    if (::pread(fd, bytes, sizeof(bytes), 0) != qint64(sizeof(bytes))) {
        qWarning() << Tag << "Can't read file block from file" << path;
        return 0;
    }
    QByteArray copy(bytes, sizeof(bytes));
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    BinaryStream stream(&buffer);
    FileHeader header;
    QString error;
    if (!checkFileHeader(stream, version(), &header, &error) ||
        header.fileType != FileTypeChannelData) {
        qWarning() << Tag << "Can't read file block from file" << path << error;
        return 0;
    }
    m_fileVersions.insert(path, header.version);
    return header.version;
}

// Fills the chunk's buffer, whose size has to be set beforehand, and then its metadata. The
// samples are read before the block is checked, so after a false return the buffer may hold
// foreign bytes.
bool FloatChannelFileBackend::readChunkFromFile(const ChunkLocationInfo& location, Chunk& chunk)
{
    const QString& path = location.filePath;
    int version = 0;
    const int fd = readDescriptor(path, &version);
    if (fd < 0) {
        qWarning() << Tag << "Can't open channel file" << path << strerror(errno);
        return false;
    }
    if (version < 1)
        return false;
    QByteArray* bytes = chunk.byteArray();
    if (!bytes) {
        qWarning() << Tag << "Chunk without buffer for" << path << "@" << location.position;
        return false;
    }
    // The block header, the chunk block, the samples straight into the chunk's buffer, and
    // the header of the block behind them, in one read.
    char prefix[ChunkPrefixSize];
    char following[BlockHeaderSize];
    const qint64 size = bytes->size();
    iovec pieces[3] = {
        {prefix, sizeof(prefix)}, {bytes->data(), size_t(size)}, {following, sizeof(following)}};
    const qint64 got = readFully(fd, pieces, 3, location.position);
    // The header behind the samples may be missing, as for the last chunk of a file. For 400 bytes
    // of samples 473 are asked for, and 461 are enough.
    if (got < ChunkPrefixSize + size) {
        qWarning() << Tag << "Could not read chunk" << chunk.timespan() << "from channel file"
                   << path << "@" << location.position << "- the file ends early";
        return false;
    }
    const quint32 type = fromBytes<quint32>(prefix);
    const qint64 length = fromBytes<qint64>(prefix + 4);
    // The data length is the last field in front of the samples: 61 - 8 puts it at offset 53.
    const qint64 dataLength = fromBytes<qint64>(prefix + ChunkPrefixSize - 8);
    // The index sized the buffer from the scan; a block that now says otherwise is not the
    // chunk that was found there.
    if (type != BlockTypeChunk || dataLength != size ||
        length != chunkBlockSize(dataLength, version)) {
        qWarning() << Tag << "Channel file" << path << "holds no chunk of" << size << "bytes @"
                   << location.position;
        return false;
    }
    // Cleared only after the block has proved to be the right one, and before metadata is read, so
    // entries from an earlier read don't linger.
    chunk.metadata().clear();
    // A chunk without metadata is finished here, with no further system call; the following header
    // already read tells so.
    if (got < ChunkPrefixSize + size + BlockHeaderSize ||
        fromBytes<quint32>(following) != BlockTypeMetadata)
        return true;
    const qint64 fileSize = fileSizeOf(fd);
    return readChunkMetadata(chunk, fd, location.position + ChunkPrefixSize + size, fileSize,
                             version, path);
}

// Adds the metadata blocks from the position on to the chunk. Running into the end, another block
// or an impossible length counts as success, because the samples are complete; false is returned
// when a block of plausible length can't be read or decoded.
bool FloatChannelFileBackend::readChunkMetadata(Chunk& chunk, int fd, qint64 position,
                                                qint64 fileSize, int fileVersion,
                                                const QString& path)
{
    // The chunk's metadata blocks follow its data directly; the first other block ends them.
    while (position + BlockHeaderSize <= fileSize) {
        char head[BlockHeaderSize];
        if (::pread(fd, head, sizeof(head), position) != qint64(sizeof(head)))
            return true;
        if (fromBytes<quint32>(head) != BlockTypeMetadata)
            return true;
        const qint64 length = fromBytes<qint64>(head + 4);
        // Written as a subtraction so that a huge length can't overflow a sum. The check also
        // comes before the buffer is allocated, so its size is bounded by the rest of the file.
        if (length < 0 || length > fileSize - position - BlockHeaderSize) {
            // The damage lies behind the chunk's data, which was read whole.
            qWarning() << Tag << "Unreadable block @" << position << "of channel file" << path
                       << "after the chunk; its metadata ends there";
            return true;
        }
        QByteArray block(int(BlockHeaderSize + length), Qt::Uninitialized);
        if (::pread(fd, block.data(), size_t(block.size()), position) != block.size()) {
            qWarning() << Tag << "Could not read metadata @" << position << "of channel file"
                       << path;
            return false;
        }
        QBuffer buffer(&block);
        buffer.open(QIODevice::ReadOnly);
        BinaryStream stream(&buffer);
        BlockHeader header;
        MetadataEntry entry;
        // Decoding must use up exactly the block's bytes. A value that ends early or late would
        // mean that length and content disagree, and then the entry can't be relied on.
        if (!readBlockHeader(stream, header, fileVersion) ||
            !readMetadataBlock(stream, entry, fileVersion) || stream.pos() != block.size()) {
            qWarning() << Tag << "Metadata block @" << position << "of channel file" << path
                       << "does not match its length" << length;
            return false;
        }
        chunk.metadata()[entry.key].insert(entry.timespan, entry.value);
        position += block.size();
    }
    return true;
}

// Has to match byte for byte what writeChunkToFile puts out, apart from the file header, because
// writeChunk derives the next append position from it. 100 samples without metadata take 12 + 49 +
// 400 = 461 bytes.
qint64 FloatChannelFileBackend::chunkWriteSize(const Chunk& chunk) const
{
    qint64 size = BlockHeaderSize + chunkBlockSize(chunk.dataSize(), version());
    const Metadata& metadata = chunk.metadata();
    for (auto kind = metadata.cbegin(); kind != metadata.cend(); ++kind)
        for (auto entry = kind->cbegin(); entry != kind->cend(); ++entry)
            size += BlockHeaderSize + metadataBlockSize(entry.value(), version());
    return size;
}

// Appends the chunk, retires an older copy of the same span and only then updates the index. On
// failure the index and the series' size stay as they were, so the old copy remains the valid one.
bool FloatChannelFileBackend::writeChunk(const Chunk& chunk)
{
    if (m_fileSeries.needsNewFile()) {
        closeWriteFile();
        m_fileSeries.startNewFile();
    }
    const bool headerNeeded = m_fileSeries.currentSize() == 0;
    // The block starts behind the file header in a new file. A first chunk of 461 bytes thus
    // stands at 12 and leaves the size at 473, where the next one begins.
    const qint64 position = headerNeeded ? FileHeaderSize : m_fileSeries.currentSize();
    const QString file = m_fileSeries.currentFile();

    // The new copy goes to disk before the old one is marked, so that a failed write never
    // leaves the span without a live copy.
    if (!writeChunkToFile(chunk, headerNeeded)) {
        qWarning() << Tag << "Can't write channel file" << file << strerror(errno);
        // Leave no trace a later scan would stumble over: a new file goes, an appended file
        // goes back to what it held.
        if (headerNeeded) {
            // The series keeps the file name and its size of 0, so the next attempt creates the
            // same file anew with its header. The descriptor must go first, or that attempt would
            // write into the deleted file.
            closeDescriptorsOf(file);
            QFile::remove(file);
        } else if (m_writeFd >= 0 && m_writeFile == file) {
            if (::ftruncate(m_writeFd, off_t(m_fileSeries.currentSize())) != 0)
                qWarning() << Tag << "Could not cut channel file" << file
                           << "back:" << strerror(errno);
        } else {
            QFile(file).resize(m_fileSeries.currentSize());
        }
        return false;
    }

    const Timespan timespan = chunk.timespan();
    const auto old = m_chunkLocations.constFind(timespan);
    if (old != m_chunkLocations.cend()) {
        // A copy, because forget() removes the index entry that the iterator points to.
        const ChunkLocationInfo oldLocation = *old;
        if (!markErased(oldLocation, timespan))
            qWarning() << Tag << "Could not delete old chunk before writing" << oldLocation.filePath
                       << "@" << oldLocation.position << "- the new copy counts";
        // Happens even if marking failed, and before the new location is entered: both copies
        // share the span as key, so forgetting later would remove the new one.
        forget(oldLocation, timespan);
    }

    m_fileSeries.setCurrentSize(position + chunkWriteSize(chunk));
    m_chunkLocations.insert(timespan, ChunkLocationInfo{file, position});
    m_chunksByFile[file].insert(timespan);
    return true;
}

// Writes the chunk at the end of the current file in two steps: all bytes with the erased flag
// set, then the flag alone. It changes neither the index nor the series' size; that is left to
// writeChunk once this has succeeded. A version below 1 writes nothing and still returns true.
bool FloatChannelFileBackend::writeChunkToFile(const Chunk& chunk, bool headerNeeded)
{
    if (version() < 1)
        return true;
    const QString& path = m_fileSeries.currentFile();
    const int fd = writeDescriptor();
    if (fd < 0)
        return false;
    const qint64 start = headerNeeded ? 0 : m_fileSeries.currentSize();
    // Whatever a file of that name already held must not remain behind the new content, where a
    // scan would take it for blocks.
    if (headerNeeded && ::ftruncate(fd, 0) != 0)
        return false;

    // Everything in front of the samples, with the block marked erased: a reader takes it
    // for data only once the samples and metadata are all there and the flag is cleared.
    m_blockPrefix.resize(0);
    QBuffer prefixBuffer(&m_blockPrefix);
    prefixBuffer.open(QIODevice::WriteOnly);
    BinaryStream prefix(&prefixBuffer);
    if (headerNeeded) {
        FileHeader header;
        header.version = version();
        header.fileType = FileTypeChannelData;
        writeFileHeader(prefix, header);
    }
    const qint64 n = chunk.dataSize();
    BlockHeader blockHeader;
    blockHeader.type = BlockTypeChunk;
    blockHeader.length = chunkBlockSize(n, version());
    writeBlockHeader(prefix, blockHeader, version());
    ChunkBlock block;
    block.erased = true;
    block.channelId = key().id;
    block.deviceUuid = key().deviceUuid;
    block.dataType = chunk.dataType();
    block.timespan = chunk.timespan();
    block.dataLength = n;
    // The results of the header writes above are not checked one by one, since this call also
    // returns false when the stream's status is no longer Ok.
    if (!writeChunkBlock(prefix, block, version())) {
        qWarning() << Tag << "Could not write chunk block for" << path;
        return false;
    }

    // Metadata is encoded in memory before any chunk byte is written, so a value that can't be
    // encoded fails without leaving half a chunk in the file.
    m_metadataBytes.resize(0);
    const Metadata& metadata = chunk.metadata();
    if (!metadata.isEmpty()) {
        QBuffer metadataBuffer(&m_metadataBytes);
        metadataBuffer.open(QIODevice::WriteOnly);
        BinaryStream stream(&metadataBuffer);
        for (auto kind = metadata.cbegin(); kind != metadata.cend(); ++kind) {
            for (auto entry = kind->cbegin(); entry != kind->cend(); ++entry) {
                BlockHeader header;
                header.type = BlockTypeMetadata;
                header.length = metadataBlockSize(entry.value(), version());
                MetadataEntry metadataBlock;
                metadataBlock.key = kind.key();
                metadataBlock.timespan = entry.key();
                metadataBlock.value = entry.value();
                if (!writeBlockHeader(stream, header, version()) ||
                    !writeMetadataBlock(stream, metadataBlock, version())) {
                    qWarning() << Tag << "Could not write metadata to" << path;
                    return false;
                }
            }
        }
    }

    const QByteArray* samples = chunk.byteArray();
    iovec pieces[3] = {
        {m_blockPrefix.data(), size_t(m_blockPrefix.size())},
        {const_cast<char*>(samples && n > 0 ? samples->constData() : nullptr), size_t(n)},
        {m_metadataBytes.data(), size_t(m_metadataBytes.size())}};
    // Registered before the write, so that even bytes of a failed attempt are covered by sync().
    // The flag saves a set insertion for each further chunk in the same file.
    if (!m_writeFileUnsynced) {
        m_unsyncedFiles.insert(path);
        m_writeFileUnsynced = true;
    }
    if (!writeFully(fd, pieces, 3, start))
        return false;
    // The one store that makes the chunk live, after everything it covers is in the file.
    const qint64 flagPosition = (headerNeeded ? FileHeaderSize : start) + ErasedFlagOffset;
    if (m_flagMap && flagPosition < m_flagMapLength) {
        // Keeps the compiler from moving the store ahead of the write; the volatile access keeps
        // it from being dropped.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        *static_cast<volatile char*>(m_flagMap + flagPosition) = 0;
    } else {
        // The way for files without a mapping and for flags beyond its end.
        const char live = 0;
        if (::pwrite(fd, &live, 1, off_t(flagPosition)) != 1)
            return false;
    }
    // Noted only now that the header is really in the file, since readers take this version
    // without looking at the file.
    if (headerNeeded)
        m_fileVersions.insert(path, version());
    return true;
}

// Flushes the files written or marked since the last successful call. A failure on one file
// doesn't stop the others.
bool FloatChannelFileBackend::sync()
{
    bool ok = true;
    for (const QString& path : qAsConst(m_unsyncedFiles)) {
        const bool own = m_writeFd >= 0 && m_writeFile == path;
        // fdatasync needs no write access, so a file that is no longer the current one is opened
        // read-only for it.
        const int fd =
            own ? m_writeFd : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // A file that went since it was written needs no flushing.
            if (errno == ENOENT)
                continue;
            qWarning() << Tag << "Can't open channel file" << path
                       << "to flush it:" << strerror(errno);
            ok = false;
            continue;
        }
        if (::fdatasync(fd) != 0) {
            qWarning() << Tag << "Could not flush channel file" << path << strerror(errno);
            ok = false;
        }
        if (!own)
            ::close(fd);
    }
    // After any failure the whole set is kept and the next call flushes all of it again. Clearing
    // the flag makes the next write register its file anew.
    if (ok) {
        m_unsyncedFiles.clear();
        m_writeFileUnsynced = false;
    }
    return ok;
}

// Sets the erased flag of a stored chunk after checking that the chunk is really there. The
// samples stay in the file; their room is freed when endErase deletes it. The index is left to the
// caller.
bool FloatChannelFileBackend::markErased(const ChunkLocationInfo& location,
                                         const Timespan& timespan)
{
    const QString& path = location.filePath;
    const bool own = m_writeFd >= 0 && m_writeFile == path;
    const int fd =
        own ? m_writeFd : ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        qWarning() << Tag << "Could not open file to write" << path << strerror(errno);
        return false;
    }
    // Each way out from here on goes through this, so a descriptor opened just for this call is
    // closed and the shared write descriptor is not.
    const auto done = [&](bool result) {
        if (!own)
            ::close(fd);
        return result;
    };
    const int version = fileVersion(fd, path);
    if (version < 1)
        return done(false);
    // Nothing stands at the end of the file that could still be erased.
    if (location.position >= fileSizeOf(fd))
        return done(true);
    char prefix[ChunkPrefixSize];
    if (::pread(fd, prefix, sizeof(prefix), location.position) != qint64(sizeof(prefix)) ||
        fromBytes<quint32>(prefix) != BlockTypeChunk) {
        qWarning() << Tag << "No chunk to erase in" << path << "@" << location.position;
        return done(false);
    }
    // Begin and end are the two doubles before the data length, at offsets 37 and 45. Comparing
    // them with the span keeps an outdated location from erasing some other chunk.
    const double begin = fromBytes<double>(prefix + ChunkPrefixSize - 24);
    const double end = fromBytes<double>(prefix + ChunkPrefixSize - 16);
    if (Timespan(begin, end) != timespan)
        return done(false);
    const char erased = 1;
    if (::pwrite(fd, &erased, 1, off_t(location.position + ErasedFlagOffset)) != 1) {
        qWarning() << Tag << "Could not rewrite deleted chunk" << path << strerror(errno);
        return done(false);
    }
    // Entered directly, because the file may be an older one, or one that was already flushed and
    // has had no chunk written since.
    m_unsyncedFiles.insert(path);
    return done(true);
}

void FloatChannelFileBackend::forget(const ChunkLocationInfo& location, const Timespan& timespan)
{
    auto byFile = m_chunksByFile.find(location.filePath);
    // The file's entry stays even when its set becomes empty; that is how endErase recognises a
    // file it can delete.
    if (byFile != m_chunksByFile.end())
        byFile->erase(timespan);
    m_chunkLocations.remove(timespan);
}

bool FloatChannelFileBackend::eraseChunk(const Timespan& timespan)
{
    const auto found = m_chunkLocations.constFind(timespan);
    if (found == m_chunkLocations.cend()) {
        qDebug() << Tag << Q_FUNC_INFO << "Chunk not found" << timespan;
        // An unknown span counts as erased, so repeating an erasure does no harm.
        return true;
    }
    const ChunkLocationInfo location = *found;
    // Nothing has been removed from the index yet, so after a failure the chunk stays known and
    // the call can be repeated.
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

// Deletes the files that erasures and rewrites have emptied. It belongs after a run of eraseChunk
// calls, which only mark chunks, so that each file is dealt with once.
void FloatChannelFileBackend::endErase()
{
    for (auto it = m_chunksByFile.begin(); it != m_chunksByFile.end();) {
        if (!it->empty()) {
            ++it;
            continue;
        }
        closeDescriptorsOf(it.key());
        if (!QFile::remove(it.key()))
            qDebug() << Tag << Q_FUNC_INFO << "Could not delete " << it.key();
        // Appending to a deleted file would recreate it without its header.
        if (it.key() == m_fileSeries.currentFile())
            m_fileSeries.reset();
        // The entry goes even if the file could not be deleted. Taking the iterator that erase
        // returns keeps the loop valid.
        it = m_chunksByFile.erase(it);
    }
}

// Drops the files in the index without marking their chunks first, then resets the bookkeeping so
// that the next write starts a new file. A file that can't be removed does not change the result.
bool FloatChannelFileBackend::eraseAll()
{
    closeWriteFile();
    closeReadFile();
    for (auto it = m_chunksByFile.cbegin(); it != m_chunksByFile.cend(); ++it)
        QFile::remove(it.key());
    clearCache();
    m_chunkLocations.clear();
    m_chunksByFile.clear();
    m_fileVersions.clear();
    m_unsyncedFiles.clear();
    m_fileSeries.reset();
    return true;
}
