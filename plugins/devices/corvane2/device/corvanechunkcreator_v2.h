#pragma once

#include "device/corvanechunkcreatorbase_v2.h"
#include "devices/interface/channeldata.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QReadWriteLock>

// Joins the slices of one logical channel per trigger into chunks and keeps each finished chunk
// under a random token until it is taken once. Every operation takes the lock for writing, so a
// caller in another thread could take chunks safely.
class CorvaneChunkCreator_v2 final : public CorvaneChunkCreatorBase_v2
{
public:
    // The device is an unauthenticated peer: beyond this many waiting bytes the oldest slices
    // are dropped.
    static constexpr qint64 MaximumWaitingBytes = qint64(256) * 1024 * 1024;

    explicit CorvaneChunkCreator_v2(int channel);

    int channel() const { return m_channel; }

    void reset() override;
    void reserved() override;
    QList<int> takeChunks(quint64 triggerTimeStamp, quint64 packetTimeStamp, bool verbose) override;
    QString pendingInfo() override;
    void createChunk(bool& ok, quint64 triggerTimeStamp, quint64 packetTimeStamp,
                     int& token) override;

    // Files a slice under its packet time stamp, replacing one with the same stamp. Returns how
    // many of the oldest slices had to go to stay within MaximumWaitingBytes.
    int addSlice(quint64 packetTimeStamp, const QByteArray& bytes);
    // The chunk filed under the token, which is forgotten; found false for an unknown token.
    ChannelData takeChunk(int token, bool* found);
    // Forgets the finished chunks nobody took; returns how many there were.
    int releaseFinishedChunks();
    int finishedChunkCount() const;

private:
    int drawToken() const;

    mutable QReadWriteLock m_lock;
    QHash<int, ChannelData> m_finishedChunks;
    QMap<quint64, QByteArray> m_slices;
    qint64 m_waitingBytes = 0;
    QByteArray m_pendingBytes;
    quint64 m_startTime = 0;
    const int m_channel;
};
