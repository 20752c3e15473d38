#include "processing/processors/virtualchannelprocessor.h"

#include "data/channels/abstractchannel.h"
#include "data/channels/typedchannel.h"

#include <QDebug>

namespace Processors {
namespace Base {

VirtualChannelProcessor::~VirtualChannelProcessor() = default;

bool VirtualChannelProcessor::isReady()
{
    return m_source && m_target && isValid();
}

ChannelChangeSet VirtualChannelProcessor::append(const Timespan& timespan)
{
    if (!m_source || !m_target || !isValid())
        return ChannelChangeSet();
    m_lastTimespan = m_target->appendFrom(*m_source, timespan);
    if (!m_lastTimespan.isValid()) {
        qDebug() << "[VirtualChannelProcessor]:"
                 << "Could not append Chunk!";
        return ChannelChangeSet();
    }
    ChannelChangeSet changes;
    changes.merge(processAppended(m_lastTimespan));
    return changes;
}

Timespan VirtualChannelProcessor::placeCopy(const Timespan& span, const ChunkPtr& copy)
{
    // The target has no chunk for the source chunk when it is derived for the first time (a
    // channel kept in files, as the sensitivity signal of a live check), when its measurement
    // was loaded again from its files (a channel kept in memory only) or when a derivation
    // erased one: the copy is put in as a new chunk. A chunk that begins with the source chunk,
    // cached or only in the files, is replaced.
    const Timespan present = m_target->chunkTimespanAt(span.begin());
    if (present.isValid() && present.begin() == span.begin())
        return m_target->replaceChunk(span, copy);
    return m_target->insertChunk(copy);
}

ChannelChangeSet VirtualChannelProcessor::replace(const Timespan& timespan)
{
    if (!m_source || !m_target || !isValid())
        return ChannelChangeSet();
    for (const Chunk* chunk : qAsConst(*m_source).chunksIn(timespan)) {
        if (!chunk || chunk->dataType() != FloatChunk::Type) {
            qDebug() << "[VirtualChannelProcessor]:"
                     << "Chunk cannot be pushed because it is not cached:" << timespan;
            continue;
        }
        ChunkPtr copy(new FloatChunk(*static_cast<const FloatChunk*>(chunk)));
        if (!placeCopy(chunk->timespan(), copy).isValid()) {
            qWarning() << "[VirtualChannelProcessor]:"
                       << "Chunk could not be replaced!";
            break;
        }
    }
    ChannelChangeSet changes;
    changes.merge(processReplaced(timespan));
    return changes;
}

RawChannelProcessor::~RawChannelProcessor() = default;

ChannelChangeSet RawChannelProcessor::run(const Timespan& timespan)
{
    return isValid() ? process(timespan) : ChannelChangeSet();
}

} // namespace Base
} // namespace Processors
