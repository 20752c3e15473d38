/*
 * Gives a channel its element type: sizes and spans follow from sizeof(T), and valueAt turns a
 * time into a position inside a cached chunk. The base class receives a factory for ChunkT, so it
 * can create chunks without knowing their class.
 */
#pragma once

#include "data/channels/abstractchannel.h"

#include <QDebug>

#include <cmath>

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
        // Integer division drops an incomplete last element: 10 bytes of float count as 2 samples.
        return samplesTimespan(byteCount / int(sizeof(T)), begin, sampleRate());
    }

    // The sample at time t from the cached chunk that holds it; false when there is none.
    bool valueAt(double t, T& value) const
    {
        checkAccess();
        const Chunk* chunk = chunkAt(t);
        if (!chunk) {
            if (chunkTimespanAt(t).isValid())
                qDebug() << "[TypedChannel]:"
                         << "Tried to retrieve value from chunk which is not in cache. Time:" << t;
            return false;
        }
        if (sampleRate() == 0.0) {
            qDebug() << "[TypedChannel]:"
                     << "Can't retrieve channel value cause channels sample rate is 0!";
            return false;
        }
        if (!chunk->timespan().contains(t)) {
            qWarning() << "[TypedChunk]:"
                       << "Time is not contained in chunk!";
            return false;
        }
        // Picks the nearest sample: with rate 10 and a chunk beginning at 2.0, t = 2.26 gives 2.6
        // and so index 3.
        const double index =
            std::round(std::max(t - chunk->timespan().begin(), 0.0) * sampleRate());
        // Rounding can lead one past the last sample: ten samples from 2.0 at rate 10 end at 3.0,
        // yet t = 2.96 gives index 10.
        if (index >= double(chunk->count()))
            return false;
        value = *reinterpret_cast<const T*>(chunk->data(int(index)));
        return true;
    }
};

using FloatChannel = TypedChannel<float, FloatChunk>;
using BoolChannel = TypedChannel<bool, BoolChunk>;
using DoubleChannel = TypedChannel<double, DoubleChunk>;
using CharChannel = TypedChannel<signed char, CharChunk>;
using ShortChannel = TypedChannel<short, ShortChunk>;
using IntChannel = TypedChannel<int, IntChunk>;
