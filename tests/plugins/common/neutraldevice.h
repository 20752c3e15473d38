#pragma once

#include "core/nulldevice.h"

// A device that answers every operation neutrally but keeps its registries, and records the
// registration hooks with the registry state each hook saw.
class NeutralDevice : public NullDevice
{
public:
    using NullDevice::NullDevice;

    QStringList hookCalls;

    void parameterRegistered(int parameterId) override
    {
        ParameterInfo info;
        const bool found = parameterInfo(parameterId, info);
        hookCalls.append(QStringLiteral("parameter %1 %2 %3")
                             .arg(parameterId)
                             .arg(found ? QStringLiteral("found") : QStringLiteral("missing"))
                             .arg(info.name));
    }
    void createChunkCreator(int channelId) override
    {
        ChannelInfo info;
        const bool found = channelInfo(channelId, info);
        hookCalls.append(QStringLiteral("channel %1 %2 %3")
                             .arg(channelId)
                             .arg(found ? QStringLiteral("found") : QStringLiteral("missing"))
                             .arg(info.name));
    }

    // The registries answer as AbstractDevice does.
    QList<int> channels() const override { return AbstractDevice::channels(); }
    bool channelInfo(int channelId, ChannelInfo& info) const override
    {
        return AbstractDevice::channelInfo(channelId, info);
    }
    bool parameterInfo(int parameterId, ParameterInfo& info) const override
    {
        return AbstractDevice::parameterInfo(parameterId, info);
    }
    QList<int> parameters() const override { return AbstractDevice::parameters(); }
};
