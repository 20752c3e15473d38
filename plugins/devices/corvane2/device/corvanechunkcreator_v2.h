#pragma once

#include "device/corvanechunkcreatorbase_v2.h"
#include "devices/interface/channeldata.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QReadWriteLock>

#include <mutex>

#include <memory>
#include <vector>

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
    // Bytes in waiting slices, the chunk being made and finished chunks nobody took yet.
    qint64 heldBytes() const;

private:
    // Slices that arrive in ascending packet order, as the device sends them, are joined as they
    // come, so a termination hands over their bytes without a copy of the whole chunk.
    struct Run
    {
        QByteArray bytes;
        // Packet time stamp and size of each slice in the run, ascending.
        std::vector<std::pair<quint64, int>> parts;
        bool isEmpty() const { return parts.empty(); }
        int sliceCount() const { return int(parts.size()); }
        void clear();
    };

    // A block for the next run, allocated and written through on a pool thread, so that the
    // run's slices are copied into memory that is already mapped: a fresh block costs a page
    // fault every few kilobytes, which on the GUI thread adds up to frames for a large record.
    struct Spare
    {
        std::mutex mutex;
        QByteArray block;
        bool preparing = false;
    };

    int drawToken() const;
    // Asks a pool thread for a spare block of the expected size, unless one is there or coming.
    void prepareSpare();
    // The spare block if it holds at least `bytes`, else an empty array.
    QByteArray takeSpare(qint64 bytes);
    int sliceCount() const { return m_slices.size() + m_run.sliceCount(); }
    // Moves the run's slices into the slice map, for slices that arrive out of order.
    void spillRun();
    // The slices up to the packet time stamp, joined; the first one's stamp in first.
    QByteArray takeJoined(quint64 packetTimeStamp, quint64* first, int* taken);

    mutable QReadWriteLock m_lock;
    QHash<int, ChannelData> m_finishedChunks;
    QMap<quint64, QByteArray> m_slices;
    Run m_run;
    // The size of the last chunk: the next one is reserved at that size, as records of one
    // channel come in one length, so the run grows without moving.
    qint64 m_expectedBytes = 0;
    qint64 m_waitingBytes = 0;
    QByteArray m_pendingBytes;
    // Shared with the pool thread that fills it, which may outlive the creator.
    std::shared_ptr<Spare> m_spare = std::make_shared<Spare>();
    quint64 m_startTime = 0;
    const int m_channel;
};
