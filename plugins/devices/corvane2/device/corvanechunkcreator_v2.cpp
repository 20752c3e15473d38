/*
 * Collects the slices of one channel and turns them into chunks. addSlice keeps waiting slices
 * either in the run, one growing block, or in the slice map, and the two are not filled at the
 * same time. At a trigger createChunk takes the slices up to a packet time stamp through
 * takeJoined and files the chunk under a token for takeChunk. m_waitingBytes counts the bytes in
 * both stores. m_lock guards all of this; the spare block has its own mutex because a pool thread
 * fills it.
 */
#include "device/corvanechunkcreator_v2.h"

#include <qxtlogger.h>

#include <QRandomGenerator>
#include <QThreadPool>

#include <cstring>

namespace {
const char Tag[] = "[KEL.ChunkCreator]:";
constexpr int TriggerTimeKind = 2;
// Smaller records fault in few pages.
constexpr qint64 SpareMinimumBytes = 1024 * 1024;
} // namespace

CorvaneChunkCreator_v2::CorvaneChunkCreator_v2(int channel)
    : m_channel(channel)
{}

// Waiting slices, m_waitingBytes and finished chunks stay, so a reset does not lose data that has
// already arrived.
void CorvaneChunkCreator_v2::reset()
{
    QWriteLocker locker(&m_lock);
    m_pendingBytes.clear();
    m_startTime = 0;
}

void CorvaneChunkCreator_v2::reserved() {}

// One createChunk call uses up every slice up to the packet time stamp, so the next call finds
// nothing and ends the loop. Later slices stay for the next trigger.
QList<int> CorvaneChunkCreator_v2::takeChunks(quint64 triggerTimeStamp, quint64 packetTimeStamp,
                                              bool verbose)
{
    QList<int> tokens;
    for (;;) {
        if (verbose) {
            int waiting = 0;
            {
                QWriteLocker locker(&m_lock);
                waiting = sliceCount();
            }
            qxtLog->debug(Tag, "channel", m_channel, ": slices", waiting);
        }
        bool ok = false;
        int token = 0;
        createChunk(ok, triggerTimeStamp, packetTimeStamp, token);
        if (!ok)
            break;
        tokens.append(token);
    }
    return tokens;
}

QString CorvaneChunkCreator_v2::pendingInfo()
{
    QWriteLocker locker(&m_lock);
    const int waiting = sliceCount();
    if (waiting == 0)
        return QString();
    return QStringLiteral("slices remaining %1").arg(waiting);
}

// The caller holds m_lock. The 32 random bits may give 0 or a negative number, so a token says
// nothing about success; the ok flag does.
int CorvaneChunkCreator_v2::drawToken() const
{
    int token = 0;
    do {
        token = int(QRandomGenerator::global()->generate());
    } while (m_finishedChunks.contains(token));
    return token;
}

// Runs with m_lock held and takes the spare's mutex inside it. The pool thread takes only the
// spare's mutex, so the two cannot block each other.
void CorvaneChunkCreator_v2::prepareSpare()
{
    const qint64 bytes = m_expectedBytes;
    if (bytes < SpareMinimumBytes || bytes > MaximumWaitingBytes)
        return;
    {
        const std::lock_guard<std::mutex> lock(m_spare->mutex);
        if (m_spare->preparing || m_spare->block.capacity() >= bytes)
            return;
        m_spare->preparing = true;
    }
    std::shared_ptr<Spare> spare = m_spare;
    QThreadPool::globalInstance()->start([spare, bytes] {
        QByteArray block;
        block.reserve(int(bytes));
        // Writing every page maps it; the reserved capacity stays when the size goes back to 0.
        block.resize(int(bytes));
        std::memset(block.data(), 0, size_t(bytes));
        block.resize(0);
        const std::lock_guard<std::mutex> lock(spare->mutex);
        spare->block = std::move(block);
        spare->preparing = false;
    });
}

QByteArray CorvaneChunkCreator_v2::takeSpare(qint64 bytes)
{
    const std::lock_guard<std::mutex> lock(m_spare->mutex);
    // A spare that is too small stays here until prepareSpare replaces it. Moving a fitting one
    // out leaves capacity 0, so the next chunk asks for a new block.
    if (m_spare->block.capacity() < bytes)
        return QByteArray();
    return std::move(m_spare->block);
}

void CorvaneChunkCreator_v2::Run::clear()
{
    bytes = QByteArray();
    parts.clear();
}

// The bytes only change place, so m_waitingBytes stays. Parts of 100 and 50 bytes become mid(0,
// 100) and mid(100, 50).
void CorvaneChunkCreator_v2::spillRun()
{
    int offset = 0;
    for (const auto& part : m_run.parts) {
        m_slices.insert(part.first, m_run.bytes.mid(offset, part.second));
        offset += part.second;
    }
    m_run.clear();
}

QByteArray CorvaneChunkCreator_v2::takeJoined(quint64 packetTimeStamp, quint64* first, int* taken)
{
    *taken = 0;
    if (!m_run.isEmpty()) {
        // While a run exists the slice map is empty.
        size_t end = 0;
        qint64 size = 0;
        // With parts stamped 10, 20 and 30 and a packet time stamp of 20, end becomes 2: the first
        // two parts leave and the part stamped 30 forms the new run.
        while (end < m_run.parts.size() && m_run.parts[end].first <= packetTimeStamp)
            size += m_run.parts[end++].second;
        if (end == 0)
            return QByteArray();
        *first = m_run.parts.front().first;
        *taken = int(end);
        m_waitingBytes -= size;
        QByteArray joined;
        if (end == m_run.parts.size()) {
            joined = std::move(m_run.bytes);
            m_run.clear();
            // Growing by appending leaves spare capacity; a large block shrinks in place.
            if (joined.capacity() > joined.size() + joined.size() / 16)
                joined.squeeze();
        } else {
            joined = m_run.bytes.left(int(size));
            Run rest;
            rest.bytes = m_run.bytes.mid(int(size));
            rest.parts.assign(m_run.parts.begin() + long(end), m_run.parts.end());
            m_run = std::move(rest);
        }
        return joined;
    }

    QList<QByteArray> slices;
    qint64 size = 0;
    // The map iterates in ascending stamps, so slices that arrived out of order are joined in time
    // order.
    auto it = m_slices.begin();
    while (it != m_slices.end() && it.key() <= packetTimeStamp) {
        if (slices.isEmpty())
            *first = it.key();
        size += it.value().size();
        slices.append(it.value());
        it = m_slices.erase(it);
    }
    m_waitingBytes -= size;
    *taken = slices.size();
    if (slices.size() <= 1)
        return slices.isEmpty() ? QByteArray() : slices.first();
    QByteArray joined;
    joined.reserve(int(size));
    for (const QByteArray& slice : qAsConst(slices))
        joined.append(slice);
    return joined;
}

void CorvaneChunkCreator_v2::createChunk(bool& ok, quint64 triggerTimeStamp,
                                         quint64 packetTimeStamp, int& token)
{
    ok = false;
    QWriteLocker locker(&m_lock);
    if (sliceCount() > 0) {
        quint64 first = 0;
        int taken = 0;
        QByteArray joined = takeJoined(packetTimeStamp, &first, &taken);
        if (taken == 0) {
            qxtLog->debug(Tag, "channel", m_channel, ": no slices available");
        } else if (m_pendingBytes.isEmpty()) {
            m_expectedBytes = joined.size();
            m_startTime = first;
            m_pendingBytes = std::move(joined);
            prepareSpare();
        }
    }
    // Slices without bytes are used up but make no chunk, so ok stays false.
    if (m_pendingBytes.isEmpty())
        return;

    ChannelData chunk;
    chunk.time = double(m_startTime) * 1e-9;
    // The pending bytes are cleared right after, so they move into the chunk uncopied.
    chunk.data = ByteArrayPtr::create(std::move(m_pendingBytes));
    m_pendingBytes = QByteArray();
    const double trigger = double(triggerTimeStamp) * 1e-9;
    // The wrapper groups chunks by this double, so chunks of one trigger must be made from the
    // same integer stamp to compare equal.
    chunk.metadata[TriggerTimeKind].insert(Timespan(trigger, trigger), QVariant());
    token = drawToken();
    m_finishedChunks.insert(token, chunk);
    ok = true;
}

// Once a slice has gone to the map, later ones follow it there until takeJoined has emptied the
// map; only then can a new run begin.
int CorvaneChunkCreator_v2::addSlice(quint64 packetTimeStamp, const QByteArray& bytes)
{
    int dropped = 0;
    QWriteLocker locker(&m_lock);
    // Past the bound the slices wait in the map, where the oldest can be dropped one by one.
    const bool inOrder = m_run.isEmpty() || packetTimeStamp > m_run.parts.back().first;
    if (m_slices.isEmpty() && inOrder && m_waitingBytes + bytes.size() <= MaximumWaitingBytes) {
        if (m_run.isEmpty()) {
            m_run.clear();
            if (m_expectedBytes > bytes.size() && m_expectedBytes <= MaximumWaitingBytes) {
                m_run.bytes = takeSpare(m_expectedBytes);
                if (m_run.bytes.capacity() < m_expectedBytes)
                    m_run.bytes.reserve(int(m_expectedBytes));
                m_run.bytes.append(bytes);
            } else {
                m_run.bytes = bytes;
            }
        } else {
            m_run.bytes.append(bytes);
        }
        m_run.parts.emplace_back(packetTimeStamp, bytes.size());
    } else {
        spillRun();
        const auto existing = m_slices.constFind(packetTimeStamp);
        // A replaced slice leaves the count before the new one is added, or its bytes would be
        // counted twice.
        if (existing != m_slices.constEnd())
            m_waitingBytes -= existing.value().size();
        m_slices.insert(packetTimeStamp, bytes);
    }
    m_waitingBytes += bytes.size();
    // At least one slice stays, even if it alone exceeds the bound. The oldest is the one with the
    // lowest stamp, which can be the slice just added.
    while (m_waitingBytes > MaximumWaitingBytes && m_slices.size() > 1) {
        m_waitingBytes -= m_slices.first().size();
        m_slices.erase(m_slices.begin());
        ++dropped;
    }
    return dropped;
}

ChannelData CorvaneChunkCreator_v2::takeChunk(int token, bool* found)
{
    QWriteLocker locker(&m_lock);
    const auto it = m_finishedChunks.find(token);
    if (it == m_finishedChunks.end()) {
        locker.unlock();
        qxtLog->debug(Tag, "unknown token", token);
        *found = false;
        return ChannelData();
    }
    ChannelData chunk = it.value();
    m_finishedChunks.erase(it);
    *found = true;
    return chunk;
}

int CorvaneChunkCreator_v2::releaseFinishedChunks()
{
    QWriteLocker locker(&m_lock);
    const int count = m_finishedChunks.size();
    m_finishedChunks.clear();
    return count;
}

int CorvaneChunkCreator_v2::finishedChunkCount() const
{
    QWriteLocker locker(&m_lock);
    return m_finishedChunks.size();
}

qint64 CorvaneChunkCreator_v2::heldBytes() const
{
    QWriteLocker locker(&m_lock);
    qint64 bytes = m_waitingBytes + m_pendingBytes.size();
    for (const ChannelData& chunk : m_finishedChunks)
        bytes += chunk.data ? chunk.data->size() : 0;
    return bytes;
}
