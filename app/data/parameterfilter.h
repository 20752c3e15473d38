#pragma once

#include "data/datacontaineruuid.h"

#include <QHash>

class AbstractChannel;
class Parameter;

// Selects parameters of a data container by semantic, phase, the semantic of their channel and
// origin. -1 is the wildcard of the first three; origins is a mask of 1 (the container's own
// parameters) and 2 (device parameters), and 0 matches nothing.
struct ParameterFilter
{
    ParameterFilter() = default;
    explicit ParameterFilter(int semantic)
        : semantic(semantic)
        , origins(3)
    {}
    ParameterFilter(int semantic, int phaseId, int channelSemantic)
        : semantic(semantic)
        , phaseId(phaseId)
        , channelSemantic(channelSemantic)
        , origins(3)
    {}
    ParameterFilter(int semantic, int phaseId, int channelSemantic, int origins)
        : semantic(semantic)
        , phaseId(phaseId)
        , channelSemantic(channelSemantic)
        , origins(origins)
    {}

    bool matchesOrigin(const Parameter& parameter) const;
    bool matchesSemantic(const Parameter& parameter) const;
    // Compared with the phase of the parameter's channel when it is given, else with the
    // parameter's own phase.
    bool matchesPhase(const Parameter& parameter, const AbstractChannel* channel = nullptr) const;
    // Semantic of the parameter's channel; a filter with a channel semantic needs the channel.
    bool matchesChannelSemantic(const AbstractChannel* channel) const;
    // All four rules.
    bool matches(const Parameter& parameter, const AbstractChannel* channel = nullptr) const;
    // Whether the parameter belongs to the container; any container when none is given.
    static bool matchesContainer(const Parameter& parameter, const DataContainerUuid* container);

    bool operator==(const ParameterFilter& other) const
    {
        return semantic == other.semantic && phaseId == other.phaseId &&
               channelSemantic == other.channelSemantic && origins == other.origins;
    }
    bool operator!=(const ParameterFilter& other) const { return !(*this == other); }

    int semantic = -1;
    int phaseId = -1;
    int channelSemantic = -1;
    int origins = 0;
};

inline uint qHash(const ParameterFilter& filter, uint seed = 0)
{
    const int fields[] = {filter.semantic, filter.phaseId, filter.channelSemantic, filter.origins};
    return qHashRange(fields, fields + 4, seed);
}
