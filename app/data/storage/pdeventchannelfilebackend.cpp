/*
 * Keeps one channel's events in a single file: a file header followed by chunk blocks of 96-byte
 * records. backendChunkList() scans the file and indexes the live block of each span, and
 * readChunk() loads chunks through that index. Erasing an event sets a flag in its cached record.
 * A save runs beginWrite(), writeChunk() for every chunk that is to stay, then endWrite(), which
 * appends changed blocks in place where it can and otherwise writes a new file and renames it over
 * the old one. The block maps, m_deadBytes and m_readableEnd describe the file and must change
 * together with it.
 */
#include "data/storage/pdeventchannelfilebackend.h"

#include "data/storage/binarystream.h"
#include "data/storage/filebackendtools.h"
#include "data/storage/memoryfile.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace FileBackendTools;

namespace {
const char Tag[] = "[Common.PdEventChannelFileBackend]:";
constexpr qint32 PdEventDataType = 3;
constexpr qint64 RecordSize = 96;
constexpr int VoltageOffset = 72;
constexpr int LocalisationOffset = 92;
constexpr double HighestVoltage = 1e10;

// Files before version 6 left the reserved bytes and the localisation field undefined and could
// hold voltages no measurement gives.
void convertLegacyRecords(QByteArray& data)
{
    char* bytes = data.data();
    const qint64 count = data.size() / RecordSize;
    for (qint64 i = 0; i < count; ++i) {
        char* record = bytes + i * RecordSize;
        // Byte 0 is the erased flag that applyEraseRequests() also sets. Byte 8 is left as it is,
        // while 1 to 7 and 9 to 15 are cleared. A voltage out of range, say -2.0 or 2e10, becomes
        // 0 and its record is flagged erased instead of being taken out, which keeps one record
        // per index.
        record[0] = 0;
        memset(record + 1, 0, 7);
        memset(record + 9, 0, 7);
        const qint32 unset = -1;
        memcpy(record + LocalisationOffset, &unset, sizeof(unset));
        double voltage = 0.0;
        memcpy(&voltage, record + VoltageOffset, sizeof(voltage));
        if (voltage < 0.0 || voltage > HighestVoltage) {
            voltage = 0.0;
            memcpy(record + VoltageOffset, &voltage, sizeof(voltage));
            record[0] = 1;
        }
    }
}

bool sameLength(double length, qint64 count)
{
    // Span lengths are floating-point numbers, so a relative error is allowed: for 1000 records
    // the length may be off by 1e-6, for 0 or 1 records by 1e-9.
    return std::fabs(length - double(count)) <= 1e-9 * qMax(1.0, double(count));
}

bool syncFile(const QString& path)
{
    // fsync works on the file, not on the descriptor that wrote it, so a fresh read-only handle
    // also flushes what writeFile() stored through its own MemoryFile.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return ::fsync(file.handle()) == 0;
}
} // namespace

PdEventChannelFileBackend::PdEventChannelFileBackend(const ChannelKey& key, const QString& filePath,
                                                     qint64 cacheTimeout, int version,
                                                     QObject* parent)
    : AbstractChannelBackend(key, cacheTimeout, version, parent)
    , m_channelFile(filePath)
{
    const QFileInfo info(filePath);
    m_folder = info.absolutePath();
    // baseName() ends at the first dot and completeSuffix() starts behind it: "a.b.c" splits into
    // "a" and "b.c".
    m_baseName = info.baseName();
    m_suffix = info.completeSuffix();
}

PdEventChannelFileBackend::~PdEventChannelFileBackend()
{
    warnAboutFailedChunks(m_folder);
}

AbstractChannelBackend::StoredChunkList PdEventChannelFileBackend::backendChunkList()
{
    StoredChunkList result;
    warnAboutLeftOvers();
    // A missing file is no error; the list just stays empty.
    if (QFileInfo::exists(m_channelFile))
        scanFile(result);
    return result;
}

void PdEventChannelFileBackend::warnAboutLeftOvers() const
{
    // The whole name must be the base name, an underscore, exactly 32 hex digits and the suffix;
    // the wildcard below only narrows the listing. Scanning merely warns about such files, and
    // endWrite() removes them.
    const QRegularExpression leftOver(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(m_baseName) + "_[0-9A-Fa-f]{32}\\." +
        QRegularExpression::escape(m_suffix)));
    const QDir dir(m_folder);
    for (const QString& name : dir.entryList({m_baseName + "*." + m_suffix}, QDir::Files)) {
        // An interrupted save; the channel file beside it is the one that counts.
        if (leftOver.match(name).hasMatch())
            qWarning() << Tag << "Left-over file of an interrupted save, not read:"
                       << dir.absoluteFilePath(name);
    }
}

// Walks the blocks from the file header up to the first one it can't read. The result lists spans
// and data sizes only; the records stay in the file until readChunk(). The members are set at the
// very end, so an early return leaves them as they were.
void PdEventChannelFileBackend::scanFile(StoredChunkList& result)
{
    const QString& path = m_channelFile;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << Tag << file.errorString() << path;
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
        qWarning() << Tag << "Can't read file block from file:" << path << error;
        return;
    }
    if (header.fileType != FileTypeChannelData) {
        qWarning() << Tag << "Wrong file typ:" << path;
        return;
    }
    const qint64 fileSize = file.size();
    // The winning block of every span: a later block of a span is a newer version of it.
    QMap<Timespan, FileBlock> blocks;
    QMap<Timespan, qint64> dataLengths;
    QList<qint64> shadowed;
    // Moves past each block that was stepped over, erased and foreign ones included, but stays put
    // when a block can't be read. That is how updateFile() recognises a file with an unreadable
    // tail.
    qint64 readableEnd = stream.pos();
    while (!stream.atEnd() && stream.isOk()) {
        const qint64 blockPosition = stream.pos();
        BlockHeader block;
        if (!readBlockHeader(stream, block, header.version)) {
            qWarning() << Tag << "Can't read block header from file:" << path
                       << "Offset:" << blockPosition;
            break;
        }
        // block.length counts the bytes behind the block header, so the walk can go on from here
        // whatever the block holds.
        const qint64 next = stream.pos() + block.length;
        if (block.type == BlockTypeChunk) {
            ChunkBlock chunk;
            if (!readChunkBlock(stream, chunk, header.version) ||
                block.length != chunkBlockSize(chunk.dataLength, header.version)) {
                qWarning() << Tag << "Can't read chunk block from file:" << path
                           << "Offset:" << blockPosition;
                break;
            }
            // Erased blocks and those of another channel, device or data type are passed over
            // without a warning. Their bytes still end up in m_deadBytes.
            const bool ours = !chunk.erased && chunk.channelId == key().id &&
                              chunk.deviceUuid == key().deviceUuid &&
                              chunk.dataType == PdEventDataType;
            // Records are found by their index alone: a span of length 50 needs 50 * 96 = 4800
            // bytes.
            if (ours && (chunk.dataLength % RecordSize != 0 ||
                         !sameLength(chunk.timespan.length(), chunk.dataLength / RecordSize))) {
                qWarning() << Tag << "Chunk" << chunk.timespan << "of" << chunk.dataLength
                           << "bytes does not hold one record per index, left out:" << path
                           << "Offset:" << blockPosition;
            } else if (ours) {
                // Blocks are met in file order, so insert() replaces an earlier block of the same
                // span by the later one. The earlier position is remembered for updateFile() to
                // mark erased.
                const auto earlier = blocks.constFind(chunk.timespan);
                if (earlier != blocks.cend())
                    shadowed.append(earlier->position);
                blocks.insert(chunk.timespan, FileBlock{blockPosition, next - blockPosition});
                dataLengths.insert(chunk.timespan, chunk.dataLength);
            }
        } else {
            qWarning() << Tag << "Wrong block type. Expected Chunk, got" << block.type << path;
        }
        readableEnd = next;
        // A next at or before this block would make the walk repeat itself forever, so it ends the
        // loop, as does reaching the end of the file.
        if (next <= blockPosition || next >= fileSize || !stream.seek(next))
            break;
    }
    if (!shadowed.isEmpty())
        qWarning() << Tag << shadowed.size() << "chunks of" << path
                   << "are stored twice after an interrupted save; the later ones are read";
    qint64 liveBytes = 0;
    for (auto it = blocks.cbegin(); it != blocks.cend(); ++it) {
        result.append(qMakePair(it.key(), dataLengths.value(it.key())));
        m_blockPositions.insert(it.key(), it->position);
        liveBytes += it->size;
    }
    m_fileBlocks = blocks;
    m_shadowedBlocks = shadowed;
    // Whatever lies behind the file header and is not a winning block counts as dead. With 10000
    // bytes there and winning blocks of 7000, that is 3000; updateFile() weighs this against the
    // live bytes.
    m_deadBytes = qMax<qint64>(0, fileSize - FileHeaderSize - liveBytes);
    m_readableEnd = readableEnd;
}

bool PdEventChannelFileBackend::canReleaseChunk(const Timespan& timespan)
{
    Q_UNUSED(timespan)
    return false;
}

bool PdEventChannelFileBackend::readChunk(Chunk& chunk)
{
    // eraseChunk() removes a span's entry, so from then on that chunk can't be read from the file
    // until the map is rebuilt.
    const auto position = m_blockPositions.constFind(chunk.timespan());
    if (position == m_blockPositions.cend()) {
        qWarning() << Tag << "Pd Event not found" << chunk.timespan();
        return false;
    }
    return readChunkFromFile(m_channelFile, *position, chunk);
}

bool PdEventChannelFileBackend::readChunkFromFile(const QString& path, qint64 position,
                                                  Chunk& chunk)
{
    MemoryFile file(path, QFileInfo(path).size());
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << Tag << "Can't open channel file" << path;
        return false;
    }
    BinaryStream stream(&file);
    if (!stream.isOk()) {
        qDebug() << Tag << "Can't create binary Stream" << path;
        return false;
    }
    FileHeader header;
    // The header is read on each call, because its version decides the block layout and whether
    // the records need converting.
    if (!checkFileHeader(stream, version(), &header) || header.fileType != FileTypeChannelData)
        return false;
    if (!stream.seek(position)) {
        qDebug() << Tag << "Can't seek to block:" << position << path;
        return false;
    }
    BlockHeader block;
    ChunkBlock chunkBlock;
    if (!readBlockHeader(stream, block, header.version) || block.type != BlockTypeChunk ||
        !readChunkBlock(stream, chunkBlock, header.version) ||
        chunkBlock.dataType != PdEventDataType ||
        block.length != chunkBlockSize(chunkBlock.dataLength, header.version))
        return false;
    QByteArray* bytes = chunk.byteArray();
    // The buffer was sized from the scan; a block that says otherwise is not that chunk.
    if (!bytes || chunkBlock.dataLength != bytes->size() ||
        chunkBlock.dataLength % RecordSize != 0) {
        qWarning() << Tag << "Chunk at" << position << "of" << path << "holds"
                   << chunkBlock.dataLength << "bytes, expected" << (bytes ? bytes->size() : 0);
        return false;
    }
    if (chunkBlock.dataLength > 0 &&
        stream.readRawData(bytes->data(), chunkBlock.dataLength) != chunkBlock.dataLength)
        return false;
    // Only the copy in memory is converted. The file keeps its old records and version, which is
    // why updateFile() does not append to it.
    if (header.version < 6)
        convertLegacyRecords(*bytes);
    return stream.isOk();
}

bool PdEventChannelFileBackend::erase(const Timespan& timespan)
{
    if (!isInitialized())
        return false;
    // A span of length 1 means a single event, which is flagged inside its chunk. Other lengths
    // are left to the base class.
    if (sameLength(timespan.length(), 1)) {
        bool loaded = false;
        // The chunk has to be loaded before eraseChunk() runs, since that removes its file
        // position and a later load would find nothing.
        if (!chunkAt(timespan.begin(), &loaded) || !loaded)
            return false;
        beginErase();
        const bool ok = eraseChunk(timespan);
        endErase();
        return ok;
    }
    return AbstractChannelBackend::erase(timespan);
}

void PdEventChannelFileBackend::beginErase()
{
    // A second begin keeps the requests collected so far.
    if (m_eraseBatchOpen)
        return;
    m_eraseBatchOpen = true;
    m_eraseRequests.clear();
}

bool PdEventChannelFileBackend::eraseChunk(const Timespan& timespan)
{
    if (!m_eraseBatchOpen)
        return false;
    Chunk* chunk = chunkAt(timespan.begin());
    if (!chunk)
        return false;
    // The request names the chunk by its span and the record by its index, and
    // applyEraseRequests() looks the chunk up again. In a chunk that begins at 100, erasing the
    // event at 120 gives position 20.
    const Timespan chunkSpan = chunk->timespan();
    EraseRequest request;
    request.chunkSpan = chunkSpan;
    request.position = int(timespan.begin() - chunkSpan.begin());
    m_eraseRequests.append(request);
    // The block in the file still shows the event as present, so readChunk() must not find it any
    // more. The entry in m_fileBlocks stays, because updateFile() needs it to mark the old block
    // erased.
    m_blockPositions.remove(chunkSpan);
    return true;
}

void PdEventChannelFileBackend::endErase()
{
    if (m_eraseBatchOpen && !m_eraseRequests.isEmpty())
        applyEraseRequests();
    m_eraseRequests.clear();
    m_eraseBatchOpen = false;
}

void PdEventChannelFileBackend::applyEraseRequests()
{
    for (const EraseRequest& request : qAsConst(m_eraseRequests)) {
        const QList<int> positions = chunkIndices(request.chunkSpan);
        if (positions.size() != 1)
            continue;
        const ChunkCacheEntryPtr entry = cacheEntry(positions.first());
        if (!entry || !entry->chunk)
            continue;
        QByteArray* bytes = entry->chunk->byteArray();
        const qint64 offset = qint64(request.position) * RecordSize;
        // The whole record must fit: with 50 records in 4800 bytes, position 49 gives 4704 + 96 =
        // 4800 and passes, while 50 is refused.
        if (!bytes || request.position < 0 || offset + RecordSize > bytes->size()) {
            qWarning() << Tag << "No event at position" << request.position << "of chunk"
                       << request.chunkSpan;
            continue;
        }
        // Flagged, not removed, so the events behind it keep their indices and the chunk still has
        // one record per index. This flag belongs to the record and is separate from the erased
        // flag of a block in the file.
        bytes->data()[offset] = 1;
        appendReplaceInsert(entry->chunk);
    }
}

bool PdEventChannelFileBackend::eraseAll()
{
    clearCache();
    m_blockPositions.clear();
    // With no known blocks, updateFile() gives up at once and the next save goes through
    // rewriteFile().
    m_fileBlocks.clear();
    m_shadowedBlocks.clear();
    m_deadBytes = 0;
    // A negative value means that the readable end is not known, and updateFile() then skips its
    // comparison with the file size.
    m_readableEnd = -1;
    QFile::remove(m_channelFile);
    return true;
}

void PdEventChannelFileBackend::beginWrite()
{
    if (m_writeBatchOpen)
        return;
    m_writeBatchOpen = true;
    // The batch stands for the whole channel, not just for its changes: a stored span that is not
    // handed to writeChunk() before endWrite() is dropped from the file.
    m_pendingChunks.clear();
}

bool PdEventChannelFileBackend::writeChunk(const Chunk& chunk)
{
    if (!m_writeBatchOpen)
        return false;
    // The batch holds its own QByteArray, so a change made to the chunk after this call does not
    // reach the save.
    PendingChunk pending;
    pending.timespan = chunk.timespan();
    pending.dataType = chunk.dataType();
    if (const QByteArray* bytes = chunk.byteArray())
        pending.data = *bytes;
    // A chunk changed in memory since it was stored (a test voltage set, an event erased) is
    // no longer the file's.
    pending.unchanged = isChunkStored(pending.timespan) && m_fileBlocks.contains(pending.timespan);
    m_pendingChunks.append(pending);
    return true;
}

void PdEventChannelFileBackend::removeLeftOvers() const
{
    // The strict match matters because matching files are deleted: a name with "_2" behind the
    // base name meets the wildcard below but lacks the 32 hex digits, and stays.
    const QRegularExpression leftOver(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(m_baseName) + "_[0-9A-Fa-f]{32}\\." +
        QRegularExpression::escape(m_suffix)));
    const QDir dir(m_folder);
    for (const QString& name : dir.entryList({m_baseName + "_*." + m_suffix}, QDir::Files)) {
        if (!leftOver.match(name).hasMatch())
            continue;
        if (QFile::remove(dir.absoluteFilePath(name)))
            qDebug() << Tag << "Removed the left-over file of an interrupted save"
                     << dir.absoluteFilePath(name);
        else
            qWarning() << Tag << "Could not remove the left-over file of an interrupted save"
                       << dir.absoluteFilePath(name);
    }
}

// Returns true when the file matches the batch, and false when endWrite() has to write it anew. It
// first sorts out which blocks to add and which to retire, then appends the new ones, and marks
// the old ones erased last.
bool PdEventChannelFileBackend::updateFile()
{
    if (m_fileBlocks.isEmpty() || !QFileInfo::exists(m_channelFile))
        return false;
    QList<const PendingChunk*> appended;
    // Shadowed blocks still carry a live flag, so they are marked along with the others. Their
    // bytes are already in m_deadBytes and are not added again.
    QList<qint64> superseded = m_shadowedBlocks;
    qint64 deadAfter = m_deadBytes;
    qint64 liveAfter = 0;
    QMap<Timespan, bool> held;
    for (const PendingChunk& chunk : qAsConst(m_pendingChunks)) {
        held.insert(chunk.timespan, true);
        const qint64 size = BlockHeaderSize + chunkBlockSize(chunk.data.size(), version());
        liveAfter += size;
        if (chunk.unchanged)
            continue;
        appended.append(&chunk);
        const auto old = m_fileBlocks.constFind(chunk.timespan);
        if (old != m_fileBlocks.cend()) {
            superseded.append(old->position);
            deadAfter += old->size;
        }
    }
    // Stored spans missing from the batch are retired too. Example with blocks of 1000 bytes and
    // 500 dead: A is unchanged, B changed, C missing and D new. B and C bring deadAfter to 2500,
    // and A, B and D make liveAfter 3000, so the file is updated in place. Without D, liveAfter is
    // 2000 and the file is rewritten. An empty batch has liveAfter 0 and also leads to a rewrite.
    for (auto it = m_fileBlocks.cbegin(); it != m_fileBlocks.cend(); ++it) {
        if (!held.contains(it.key())) {
            superseded.append(it->position);
            deadAfter += it->size;
        }
    }
    // The file already holds just this batch, so it is not even opened.
    if (appended.isEmpty() && superseded.isEmpty())
        return true;
    // From here on the file would be half dead blocks or more: writing it anew costs no more
    // than the blocks it replaces, and keeps its size within twice what it holds.
    if (deadAfter >= liveAfter)
        return false;

    const QByteArray name = QFile::encodeName(m_channelFile);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        qWarning() << Tag << "Can't open channel file" << m_channelFile << strerror(errno);
        return false;
    }
    struct stat info;
    char head[FileHeaderSize];
    FileHeader header;
    bool ok = ::fstat(fd, &info) == 0 && ::pread(fd, head, sizeof(head), 0) == qint64(sizeof(head));
    if (ok) {
        QByteArray copy(head, sizeof(head));
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        BinaryStream stream(&buffer);
        // Records of older versions are converted when read; new ones must not be.
        ok = checkFileHeader(stream, version(), &header) && header.version == version() &&
             header.fileType == FileTypeChannelData;
    }
    // Bytes behind the last block a reader reaches (a block cut by a kill while it was added)
    // would hide every block added after them: such a file is written anew.
    if (!ok || (m_readableEnd >= 0 && m_readableEnd != qint64(info.st_size))) {
        ::close(fd);
        return false;
    }
    // Offsets in the buffer are added to the current end of the file: with start at 5000 and a
    // first block of 1000 bytes, the blocks lie at 5000 and 6000.
    const qint64 start = info.st_size;

    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    BinaryStream stream(&buffer);
    QMap<Timespan, FileBlock> added;
    for (const PendingChunk* chunk : qAsConst(appended)) {
        const qint64 position = start + stream.pos();
        BlockHeader block;
        block.type = BlockTypeChunk;
        block.length = chunkBlockSize(chunk->data.size(), version());
        ChunkBlock chunkBlock;
        // scanFile() passes over a block with this flag. It is stored in the first byte behind the
        // block header, which is where the one-byte writes at BlockHeaderSize below go.
        chunkBlock.erased = true;
        chunkBlock.channelId = key().id;
        chunkBlock.deviceUuid = key().deviceUuid;
        chunkBlock.dataType = chunk->dataType;
        chunkBlock.timespan = chunk->timespan;
        chunkBlock.dataLength = chunk->data.size();
        writeBlockHeader(stream, block, version());
        writeChunkBlock(stream, chunkBlock, version());
        if (!chunk->data.isEmpty())
            stream.writeRawData(chunk->data.constData(), chunk->data.size());
        added.insert(chunk->timespan, FileBlock{position, start + stream.pos() - position});
    }
    ok = stream.isOk();
    // The new blocks reach the disk as erased ones first; only then are they made live, one
    // flag each, so that neither a kill nor a power loss leaves a torn block that counts.
    qint64 done = 0;
    // pwrite may store less than asked, so the loop continues from done. An interrupted call is
    // repeated; a result of 0 counts as a failure, since the loop might otherwise never end.
    while (ok && done < content.size()) {
        const ssize_t written = ::pwrite(fd, content.constData() + done,
                                         size_t(content.size() - done), off_t(start + done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            ok = false;
        else
            done += written;
    }
    // Without a sync at this point, a live flag could reach the disk ahead of the data it vouches
    // for. The sync also covers the file's new length, which is needed to read that data back.
    ok = ok && (content.isEmpty() || ::fdatasync(fd) == 0);
    const char live = 0;
    // A stop midway leaves some spans with two live blocks and others with only the old one. Each
    // of these blocks is whole, and scanFile() picks the later.
    for (auto block = added.cbegin(); ok && block != added.cend(); ++block)
        ok = ::pwrite(fd, &live, 1, off_t(block->position + BlockHeaderSize)) == 1;
    ok = ok && (added.isEmpty() || ::fdatasync(fd) == 0);
    if (!ok) {
        qWarning() << Tag << "Could not append to" << m_channelFile << strerror(errno);
        // The old blocks are all still live: without the new ones the file is as it was.
        if (::ftruncate(fd, off_t(start)) != 0 || ::fdatasync(fd) != 0)
            qWarning() << Tag << "Could not cut" << m_channelFile << "back:" << strerror(errno);
        ::close(fd);
        return false;
    }
    // The new versions count from here on, whatever happens to the old ones: a later block of
    // a span wins over an earlier one.
    for (auto block = added.cbegin(); block != added.cend(); ++block)
        m_fileBlocks.insert(block.key(), block.value());
    for (auto it = m_fileBlocks.begin(); it != m_fileBlocks.end();) {
        if (held.contains(it.key()))
            ++it;
        else
            it = m_fileBlocks.erase(it);
    }
    // Rebuilding the map also brings back spans that eraseChunk() had taken out, now pointing to
    // the blocks with the flagged records.
    m_blockPositions.clear();
    for (auto it = m_fileBlocks.cbegin(); it != m_fileBlocks.cend(); ++it)
        m_blockPositions.insert(it.key(), it->position);
    // Replaced blocks count as dead even if marking them fails below, because the index no longer
    // refers to them.
    m_deadBytes = deadAfter;
    m_readableEnd = start + content.size();
    const char erased = 1;
    // This has to follow the sync of the live flags. In the reverse order, a kill in between could
    // leave a changed span without a live block.
    for (int i = 0; ok && i < superseded.size(); ++i)
        ok = ::pwrite(fd, &erased, 1, off_t(superseded.at(i) + BlockHeaderSize)) == 1;
    ok = ok && (superseded.isEmpty() || ::fdatasync(fd) == 0);
    ::close(fd);
    if (!ok) {
        qWarning() << Tag << "Could not mark the replaced chunks of" << m_channelFile
                   << "erased:" << strerror(errno);
        // Remembered so that a later update can mark them again. Returning false makes endWrite()
        // try rewriteFile(), which clears the list when it succeeds.
        m_shadowedBlocks = superseded;
        return false;
    }
    m_shadowedBlocks.clear();
    return true;
}

bool PdEventChannelFileBackend::endWrite()
{
    if (!m_writeBatchOpen)
        return true;
    // Runs before rewriteFile() creates its temporary file, so the cleanup can't take away the
    // file of this save.
    removeLeftOvers();
    // A save during recording adds events and sets test voltages of recent ones: its cost must
    // not grow with those stored. An update that did not work leaves every chunk readable as it
    // was or as it is now, and the whole file is written anew.
    const bool ok = updateFile() || rewriteFile();
    // The batch ends whether or not the save worked; another attempt has to begin a new one and
    // hand in every chunk again.
    m_pendingChunks.clear();
    m_writeBatchOpen = false;
    return ok;
}

bool PdEventChannelFileBackend::rewriteFile()
{
    // The temporary file lies in the channel file's own folder, because rename can't move a file
    // to another file system.
    const QString temporary = uniqueFileName(m_folder, m_baseName, m_suffix);
    QMap<Timespan, FileBlock> blocks;
    // The order is write, sync, rename. Renaming before the sync could, after a power loss, leave
    // the channel's name on a file whose contents never reached the disk.
    bool ok = writeFile(temporary, version(), blocks);
    if (!ok) {
        qWarning() << Tag << "Could not write" << temporary;
    } else if (!syncFile(temporary)) {
        qWarning() << Tag << "Could not write" << temporary << "to disk";
        ok = false;
    } else if (::rename(QFile::encodeName(temporary).constData(),
                        QFile::encodeName(m_channelFile).constData()) != 0) {
        // rename replaces the channel file in one step: it never goes missing in between.
        qWarning() << Tag << "Can't rename file" << temporary << "to" << m_channelFile << ":"
                   << strerror(errno);
        ok = false;
    }
    if (ok) {
        // The index changes only after the rename, since until then the old file is the one in
        // place. The new file holds nothing but the batch, so it has no dead bytes and no shadowed
        // blocks.
        m_fileBlocks = blocks;
        m_blockPositions.clear();
        for (auto it = blocks.cbegin(); it != blocks.cend(); ++it)
            m_blockPositions.insert(it.key(), it->position);
        m_deadBytes = 0;
        m_shadowedBlocks.clear();
        m_readableEnd = QFileInfo(m_channelFile).size();
    } else {
        QFile::remove(temporary);
    }
    return ok;
}

bool PdEventChannelFileBackend::writeFile(const QString& path, int fileVersion,
                                          QMap<Timespan, FileBlock>& blocks)
{
    if (fileVersion < 1)
        return true;
    // The file is built in memory first and then copied out in one write. That way its exact size
    // is known when MemoryFile reserves the disk space, and a full disk shows up before any
    // content is copied.
    QByteArray content;
    QBuffer buffer(&content);
    if (!buffer.open(QIODevice::ReadWrite)) {
        qWarning() << Tag << "Can't open channel file" << path;
        return false;
    }
    // An estimate that takes every chunk to be as large as the first; a wrong guess costs only a
    // reallocation or some spare memory. The cap is there because reserve() is given an int.
    if (!m_pendingChunks.isEmpty())
        content.reserve(int(qMin<qint64>(
            std::numeric_limits<int>::max(),
            FileHeaderSize + m_pendingChunks.size() * (BlockHeaderSize + ChunkBlockFixedSize +
                                                       m_pendingChunks.first().data.size()))));
    BinaryStream stream(&buffer);
    if (!stream.isOk()) {
        qWarning() << Tag << "Can't create binary Stream" << path;
        return false;
    }
    FileHeader header;
    header.version = fileVersion;
    header.fileType = FileTypeChannelData;
    if (!writeFileHeader(stream, header))
        return false;
    for (const PendingChunk& chunk : qAsConst(m_pendingChunks)) {
        // The buffer starts at 0 just like the file, so positions in it are file offsets and can
        // go into the index unchanged.
        const qint64 position = stream.pos();
        BlockHeader block;
        block.type = BlockTypeChunk;
        block.length = chunkBlockSize(chunk.data.size(), fileVersion);
        if (!writeBlockHeader(stream, block, fileVersion)) {
            qWarning() << Tag << "Could not write block header";
            return false;
        }
        ChunkBlock chunkBlock;
        chunkBlock.channelId = key().id;
        chunkBlock.deviceUuid = key().deviceUuid;
        chunkBlock.dataType = chunk.dataType;
        chunkBlock.timespan = chunk.timespan;
        chunkBlock.dataLength = chunk.data.size();
        if (!writeChunkBlock(stream, chunkBlock, fileVersion)) {
            qWarning() << Tag << "Could not write chunk block";
            return false;
        }
        if (!chunk.data.isEmpty() &&
            stream.writeRawData(chunk.data.constData(), chunk.data.size()) != chunk.data.size()) {
            qWarning() << Tag << "Could not write chunk data";
            return false;
        }
        // The size includes the block header, as it does in scanFile() and updateFile(), so that
        // the sums of dead and live bytes stay comparable.
        blocks.insert(chunk.timespan, FileBlock{position, stream.pos() - position});
    }
    buffer.close();

    MemoryFile file(path, content.size());
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << Tag << "Can't open channel file" << path;
        return false;
    }
    BinaryStream out(&file);
    if (!out.isOk()) {
        qWarning() << Tag << "Can't create binary Stream" << path;
        return false;
    }
    return out.writeRawData(content.constData(), content.size()) == content.size() && out.isOk();
}
