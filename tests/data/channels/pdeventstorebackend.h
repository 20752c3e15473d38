#pragma once

// A backend that presents a given list of stored PD-event chunks (spans and bytes), so that a
// PD-event channel's initialization, overlaps and reloads can be tested without files. Like the
// PD-event file backend it never releases a chunk and erases a single event by marking it
// invalid in its chunk.

#include "data/channels/abstractchannelbackend.h"

#include <QMap>
#include <cstring>

class PdEventStoreBackend : public AbstractChannelBackend
{
public:
    explicit PdEventStoreBackend(const QList<QPair<Timespan, QByteArray>>& stored = {})
        : AbstractChannelBackend(ChannelKey(), 0, 6)
        , m_stored(stored)
    {}

    // What the last write handed over: span -> bytes.
    QMap<Timespan, QByteArray> written;
    QList<Timespan> readSpans;
    // While set, every chunk read fails, as a file that cannot be read for the moment.
    bool failReads = false;

    StoredChunkList backendChunkList() override
    {
        StoredChunkList list;
        for (const auto& chunk : m_stored)
            list.append(qMakePair(chunk.first, qint64(chunk.second.size())));
        return list;
    }

    bool canReleaseChunk(const Timespan&) override { return false; }

    bool erase(const Timespan& timespan) override
    {
        if (!isInitialized())
            return false;
        if (qFuzzyCompare(timespan.length(), 1.0)) {
            bool loaded = false;
            Chunk* chunk = chunkAt(timespan.begin(), &loaded);
            if (!chunk || !loaded)
                return false;
            const int position = int(timespan.begin()) - int(chunk->timespan().begin());
            QByteArray* bytes = chunk->byteArray();
            if (!bytes || position < 0 || (position + 1) * 96 > bytes->size())
                return false;
            (*bytes)[position * 96] = 1;
            return true;
        }
        return AbstractChannelBackend::erase(timespan);
    }

    bool eraseChunk(const Timespan&) override { return true; }

    bool eraseAll() override
    {
        clearCache();
        m_stored.clear();
        return true;
    }

    bool readChunk(Chunk& chunk) override
    {
        readSpans.append(chunk.timespan());
        if (failReads)
            return false;
        for (const auto& stored : qAsConst(m_stored)) {
            if (stored.first == chunk.timespan()) {
                QByteArray* bytes = chunk.byteArray();
                if (!bytes || bytes->size() != stored.second.size())
                    return false;
                std::memcpy(bytes->data(), stored.second.constData(), size_t(bytes->size()));
                return true;
            }
        }
        return false;
    }

    void beginWrite() override { written.clear(); }

    bool writeChunk(const Chunk& chunk) override
    {
        const QByteArray* bytes = chunk.byteArray();
        written.insert(chunk.timespan(), bytes ? *bytes : QByteArray());
        return true;
    }

private:
    QList<QPair<Timespan, QByteArray>> m_stored;
};
