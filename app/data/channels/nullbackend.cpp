#include "data/channels/nullbackend.h"

#include <QDebug>

NullBackend::NullBackend(const ChannelKey& key, bool releasable, qint64 cacheTimeout,
                         QObject* parent)
    : AbstractChannelBackend(key, cacheTimeout, -1, parent)
    , m_releasable(releasable)
{}

bool NullBackend::eraseAll()
{
    clearCache();
    return true;
}

bool NullBackend::readChunk(Chunk& chunk)
{
    // Nothing was ever stored, so a chunk asked for here is one whose data was dropped.
    qDebug() << "[Common.NullBackend]:"
             << "Data of chunk" << chunk.timespan() << "of channel" << key().id
             << "was released and cannot be restored";
    return false;
}
