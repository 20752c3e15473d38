#pragma once

#include "data/channels/abstractchannelbackend.h"

// A backend that stores nothing: the chunks live in the cache only. A releasable one lets its
// chunk data be dropped, which loses it; reading such a chunk again then fails instead of
// handing out a buffer that was never filled.
class NullBackend : public AbstractChannelBackend
{
    Q_OBJECT
public:
    NullBackend(const ChannelKey& key, bool releasable, qint64 cacheTimeout,
                QObject* parent = nullptr);

    StoredChunkList backendChunkList() override { return {}; }
    bool canReleaseChunk(const Timespan&) override { return m_releasable; }
    bool eraseChunk(const Timespan&) override { return true; }
    bool eraseAll() override;
    bool readChunk(Chunk& chunk) override;
    bool writeChunk(const Chunk&) override { return true; }

private:
    const bool m_releasable;
};
