#pragma once

#include "data/channels/abstractchannel.h"

// A channel whose elements are of type T, kept in chunks of class ChunkT.
template <typename T, typename ChunkT> class TypedChannel : public AbstractChannel
{
public:
    using ElementType = T;
    using ChunkType = ChunkT;

    TypedChannel(const ChannelInfo& info, const DataContainerUuid& containerUuid,
                 const ManagedDeviceUuid& deviceUuid, AbstractChannelBackend* backend = nullptr)
        : AbstractChannel(info, &::createChunk<ChunkT>, containerUuid, deviceUuid, backend)
    {}
    ~TypedChannel() override = default;

    int byteSize(int elementCount) const override { return elementCount * int(sizeof(T)); }

    Timespan timespanOf(int byteCount, double begin) const override
    {
        if (byteCount <= 0)
            return Timespan();
        return samplesTimespan(byteCount / int(sizeof(T)), begin, sampleRate());
    }
};

using FloatChannel = TypedChannel<float, FloatChunk>;
using BoolChannel = TypedChannel<bool, BoolChunk>;
using DoubleChannel = TypedChannel<double, DoubleChunk>;
using CharChannel = TypedChannel<signed char, CharChunk>;
using ShortChannel = TypedChannel<short, ShortChunk>;
using IntChannel = TypedChannel<int, IntChunk>;
