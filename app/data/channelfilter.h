#pragma once

#include "data/channelkey.h"

#include <QHash>

class AbstractChannel;

// Selects channels of a data container: kind 1 by semantic, phase (-1 any) and origin mask
// (1 the container's own channels, 2 device channels), kind 2 one channel by its key. A key
// with a null container uuid selects by device uuid and id in whatever container.
struct ChannelFilter
{
    enum Kind
    {
        ByAttributes = 1,
        ByKey = 2,
    };

    ChannelFilter(int semantic, int phaseId, int origins)
        : kind(ByAttributes)
        , semantic(semantic)
        , phaseId(phaseId)
        , origins(origins)
    {}
    explicit ChannelFilter(const ChannelKey& key)
        : kind(ByKey)
        , key(key)
    {}

    bool matches(const AbstractChannel& channel) const;

    bool operator==(const ChannelFilter& other) const
    {
        return kind == other.kind && semantic == other.semantic && phaseId == other.phaseId &&
               origins == other.origins && key == other.key;
    }
    bool operator!=(const ChannelFilter& other) const { return !(*this == other); }

    int kind = 0;
    int semantic = -1;
    int phaseId = -1;
    int origins = 0;
    ChannelKey key;
};

inline uint qHash(const ChannelFilter& filter, uint seed = 0)
{
    return qHash(filter.key, seed) ^ qHash(filter.kind, 0) ^ (uint(filter.semantic) << 4) ^
           (uint(filter.phaseId) << 12) ^ (uint(filter.origins) << 20);
}
