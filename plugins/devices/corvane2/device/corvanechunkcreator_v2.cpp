#include "device/corvanechunkcreator_v2.h"

#include <qxtlogger.h>

#include <QRandomGenerator>

namespace {
const char Tag[] = "[KEL.ChunkCreator]:";
constexpr int TriggerTimeKind = 2;
} // namespace

CorvaneChunkCreator_v2::CorvaneChunkCreator_v2(int channel)
    : m_channel(channel)
{}

void CorvaneChunkCreator_v2::reset()
{
    QWriteLocker locker(&m_lock);
    m_pendingBytes.clear();
    m_startTime = 0;
}

void CorvaneChunkCreator_v2::reserved() {}

QList<int> CorvaneChunkCreator_v2::takeChunks(quint64 triggerTimeStamp, quint64 packetTimeStamp,
                                              bool verbose)
{
    QList<int> tokens;
    for (;;) {
        if (verbose) {
            int waiting = 0;
            {
                QWriteLocker locker(&m_lock);
                waiting = m_slices.size();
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
    if (m_slices.isEmpty())
        return QString();
    return QStringLiteral("slices remaining %1").arg(m_slices.size());
}

int CorvaneChunkCreator_v2::drawToken() const
{
    int token = 0;
    do {
        token = int(QRandomGenerator::global()->generate());
    } while (m_finishedChunks.contains(token));
    return token;
}

void CorvaneChunkCreator_v2::createChunk(bool& ok, quint64 triggerTimeStamp,
                                         quint64 packetTimeStamp, int& token)
{
    ok = false;
    QWriteLocker locker(&m_lock);
    if (!m_slices.isEmpty()) {
        QList<QByteArray> taken;
        quint64 first = 0;
        qint64 size = 0;
        auto it = m_slices.begin();
        while (it != m_slices.end() && it.key() <= packetTimeStamp) {
            if (taken.isEmpty())
                first = it.key();
            size += it.value().size();
            taken.append(it.value());
            it = m_slices.erase(it);
        }
        m_waitingBytes -= size;
        if (taken.isEmpty()) {
            qxtLog->debug(Tag, "channel", m_channel, ": no slices available");
        } else if (m_pendingBytes.isEmpty()) {
            m_startTime = first;
            if (taken.size() == 1) {
                m_pendingBytes = taken.first();
            } else {
                m_pendingBytes.reserve(int(size));
                for (const QByteArray& slice : qAsConst(taken))
                    m_pendingBytes.append(slice);
            }
        }
    }
    if (m_pendingBytes.isEmpty())
        return;

    ChannelData chunk;
    chunk.time = double(m_startTime) * 1e-9;
    // The pending bytes are cleared right after, so they move into the chunk uncopied.
    chunk.data = ByteArrayPtr::create(std::move(m_pendingBytes));
    m_pendingBytes = QByteArray();
    const double trigger = double(triggerTimeStamp) * 1e-9;
    chunk.metadata[TriggerTimeKind].insert(Timespan(trigger, trigger), QVariant());
    token = drawToken();
    m_finishedChunks.insert(token, chunk);
    ok = true;
}

int CorvaneChunkCreator_v2::addSlice(quint64 packetTimeStamp, const QByteArray& bytes)
{
    int dropped = 0;
    QWriteLocker locker(&m_lock);
    const auto existing = m_slices.constFind(packetTimeStamp);
    if (existing != m_slices.constEnd())
        m_waitingBytes -= existing.value().size();
    m_slices.insert(packetTimeStamp, bytes);
    m_waitingBytes += bytes.size();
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
