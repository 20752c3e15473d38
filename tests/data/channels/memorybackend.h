#pragma once

// A channel backend over an in-memory store, for tests of everything that sits on a backend.
// It can be told to fail single operations, counts its calls and, like the file backends,
// refuses to release a chunk from memory before it has reached its store.

#include "data/channels/abstractchannelbackend.h"

#include <QMap>
#include <cstring>

class MemoryBackend : public AbstractChannelBackend
{
public:
    explicit MemoryBackend(qint64 cacheTimeout = 0, const ChannelKey& key = ChannelKey(),
                           QObject* parent = nullptr)
        : AbstractChannelBackend(key, cacheTimeout, 6, parent)
    {}

    // The stored chunks: span -> bytes. Fill it before initialize to simulate stored data.
    QMap<Timespan, QByteArray> store;

    bool failWrite = false;
    bool failRead = false;
    bool failErase = false;
    bool failEndWrite = false;

    int writeChunkCalls = 0;
    int readChunkCalls = 0;
    int eraseChunkCalls = 0;
    int eraseAllCalls = 0;
    int canReleaseCalls = 0;
    int beginWriteCalls = 0;
    int endWriteCalls = 0;
    int beginReadCalls = 0;
    int endReadCalls = 0;
    int beginEraseCalls = 0;
    int endEraseCalls = 0;
    // Sizes handed out by backendChunkList in place of the real ones, to simulate odd storage.
    QMap<Timespan, qint64> listedSizes;

    StoredChunkList backendChunkList() override
    {
        StoredChunkList list;
        for (auto it = store.cbegin(); it != store.cend(); ++it)
            list.append(qMakePair(it.key(), listedSizes.value(it.key(), it.value().size())));
        return list;
    }

    bool canReleaseChunk(const Timespan& timespan) override
    {
        ++canReleaseCalls;
        return isChunkStored(timespan) && store.contains(timespan);
    }

    bool eraseChunk(const Timespan& timespan) override
    {
        ++eraseChunkCalls;
        if (failErase)
            return false;
        store.remove(timespan);
        return true;
    }

    bool eraseAll() override
    {
        ++eraseAllCalls;
        if (failErase)
            return false;
        store.clear();
        clearCache();
        return true;
    }

    bool readChunk(Chunk& chunk) override
    {
        ++readChunkCalls;
        const auto it = store.constFind(chunk.timespan());
        QByteArray* bytes = chunk.byteArray();
        if (failRead || it == store.cend() || !bytes || bytes->size() != it.value().size())
            return false;
        std::memcpy(bytes->data(), it.value().constData(), size_t(bytes->size()));
        return true;
    }

    bool writeChunk(const Chunk& chunk) override
    {
        ++writeChunkCalls;
        if (failWrite)
            return false;
        const QByteArray* bytes = chunk.byteArray();
        store.insert(chunk.timespan(), bytes ? *bytes : QByteArray());
        return true;
    }

    void beginWrite() override { ++beginWriteCalls; }
    bool endWrite() override
    {
        ++endWriteCalls;
        return !failEndWrite;
    }
    void beginRead() override { ++beginReadCalls; }
    void endRead() override { ++endReadCalls; }
    void beginErase() override { ++beginEraseCalls; }
    void endErase() override { ++endEraseCalls; }
};
