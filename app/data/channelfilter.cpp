/*
 * Decides whether one channel passes a filter, by its attributes or by its key; a kind that is
 * neither matches nothing.
 */
#include "data/channelfilter.h"

#include "data/channels/abstractchannel.h"

bool ChannelFilter::matches(const AbstractChannel& channel) const
{
    const ChannelInfo& info = channel.channelInfo();
    const ChannelKey& channelKey = channel.key();
    switch (kind) {
    case ByAttributes: {
        // The origin is a mask bit: origins 3 accepts both, origins 0 none.
        const int origin = channelKey.deviceUuid.isNull() ? 1 : 2;
        return (semantic == -1 || semantic == info.semantic) &&
               (phaseId == -1 || phaseId == info.phaseId) && (origins & origin) != 0;
    }
    case ByKey:
        if (!key.containerUuid.isNull())
            return channelKey == key;
        return channelKey.deviceUuid == key.deviceUuid && info.id == key.id;
    default:
        return false;
    }
}
