/*
 * Tests a parameter against the filter's criteria, one method for each, with matches() joining
 * four of them; the container test stands apart and has to be called separately.
 */
#include "data/parameterfilter.h"

#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"

bool ParameterFilter::matchesOrigin(const Parameter& parameter) const
{
    // A bit test: origins 3 accepts scope 1 as well as 2, origins 2 only the latter.
    return (origins & parameter.scope()) != 0;
}

bool ParameterFilter::matchesSemantic(const Parameter& parameter) const
{
    return semantic == -1 || semantic == parameter.parameterInfo().semantic;
}

bool ParameterFilter::matchesPhase(const Parameter& parameter, const AbstractChannel* channel) const
{
    if (phaseId == -1)
        return true;
    // Once a channel is given, the parameter's own phase is ignored, even if the two differ.
    return phaseId == (channel ? channel->channelInfo().phaseId : parameter.phaseId());
}

bool ParameterFilter::matchesChannelSemantic(const AbstractChannel* channel) const
{
    return channelSemantic == -1 || (channel && channel->semantic() == channelSemantic);
}

bool ParameterFilter::matches(const Parameter& parameter, const AbstractChannel* channel) const
{
    return matchesOrigin(parameter) && matchesSemantic(parameter) &&
           matchesPhase(parameter, channel) && matchesChannelSemantic(channel);
}

bool ParameterFilter::matchesContainer(const Parameter& parameter,
                                       const DataContainerUuid* container)
{
    return !container || parameter.key().containerUuid == *container;
}
