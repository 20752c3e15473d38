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
    // A target that keeps nothing in files is empty when its measurement has been loaded again
    // from them (and a derivation may have erased a chunk of it): where no chunk of such a target
    // begins with the source chunk, the copy is put in as a new chunk. A target kept in files
    // has its chunks from there and only ever gets them replaced.
    const Timespan present = m_target->chunkTimespanAt(span.begin());
    if (!m_target->channelInfo().isTransient ||
        (present.isValid() && present.begin() == span.begin()))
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
