#pragma once

#include "data/channels/chunk.h"
#include "data/jobs/channelchangeset.h"
#include "data/timespan.h"

class AbstractChannel;

namespace Processors {
namespace Base {

// A processor that copies a source channel's samples into a derived target channel and then
// derives the target in place.
class VirtualChannelProcessor
{
public:
    VirtualChannelProcessor() = default;
    virtual ~VirtualChannelProcessor();

    virtual bool isValid() = 0;

    void setSource(AbstractChannel* channel) { m_source = channel; }
    void setTarget(AbstractChannel* channel) { m_target = channel; }
    AbstractChannel* source() const { return m_source; }
    AbstractChannel* target() const { return m_target; }

    // Appends the source's samples inside the span to the target and derives them.
    ChannelChangeSet append(const Timespan& timespan);
    // Overwrites the target's chunks inside the span with copies of the source's and derives
    // them again. Where no target chunk begins with a source chunk, the copy goes in as a new
    // chunk.
    ChannelChangeSet replace(const Timespan& timespan);
    Timespan lastTimespan() const { return m_lastTimespan; }
    bool isReady();

protected:
    virtual ChannelChangeSet processAppended(const Timespan& timespan) = 0;
    virtual ChannelChangeSet processReplaced(const Timespan& timespan) = 0;

private:
    // Replaces the target's chunk that begins with the span, or inserts the copy where none
    // begins there; the placed span, or the null timespan.
    Timespan placeCopy(const Timespan& span, const ChunkPtr& copy);

    AbstractChannel* m_source = nullptr;
    AbstractChannel* m_target = nullptr;
    Timespan m_lastTimespan;
};

// A processor that starts from a raw device channel.
class RawChannelProcessor
{
public:
    RawChannelProcessor() = default;
    virtual ~RawChannelProcessor();

    virtual ChannelChangeSet process(const Timespan& timespan) = 0;
    virtual bool isValid() = 0;

    // process when isValid (which says why not), else an empty change set.
    ChannelChangeSet run(const Timespan& timespan);
};

} // namespace Base
} // namespace Processors
