#pragma once

#include "data/channels/chunk.h"
#include "data/channels/typedchannel.h"
#include "data/timespan.h"

#include <QByteArray>
#include <QDebug>
#include <QList>

#include <algorithm>
#include <cmath>

// Conventions every kernel follows when it walks the chunks of a span.
namespace KernelSupport {

// Sample index of time t in a chunk: the nearest sample, halves rounded up.
inline qint64 indexOf(double t, double chunkBegin, double sampleRate)
{
    return qint64(std::floor(std::max(t - chunkBegin, 0.0) * sampleRate + 0.5));
}

// The typed chunks of a channel in a span, in time order; null where a chunk is not cached.
template <typename ChunkT, typename ChannelT>
QList<ChunkT*> chunksIn(ChannelT& channel, const Timespan& span)
{
    QList<ChunkT*> typed;
    const auto chunks = channel.chunksIn(span);
    typed.reserve(chunks.size());
    for (auto* chunk : chunks)
        typed.append(chunk && chunk->dataType() == ChunkT::Type ? static_cast<ChunkT*>(chunk)
                                                                : nullptr);
    return typed;
}

template <typename ChunkT, typename ChannelT>
QList<const ChunkT*> constChunksIn(const ChannelT& channel, const Timespan& span)
{
    QList<const ChunkT*> typed;
    const auto chunks = channel.chunksIn(span);
    typed.reserve(chunks.size());
    for (const auto* chunk : chunks)
        typed.append(chunk && chunk->dataType() == ChunkT::Type ? static_cast<const ChunkT*>(chunk)
                                                                : nullptr);
    return typed;
}

// The chunk's samples for writing in place; detaches them from other copies first. Null when
// the chunk has no data.
inline float* writableSamples(FloatChunk& chunk)
{
    QByteArray* bytes = chunk.byteArray();
    return bytes ? reinterpret_cast<float*>(bytes->data()) : nullptr;
}

inline const float* samples(const FloatChunk& chunk)
{
    return chunk.count() > 0 ? chunk.element(0) : nullptr;
}

// Runs filterChunk on every cached chunk of the span; a chunk it fails on is logged under tag and
// the next one goes on.
template <typename FilterChunk>
void filterChunks(const char* tag, FloatChannel& channel, const Timespan& span,
                  FilterChunk filterChunk)
{
    for (FloatChunk* chunk : chunksIn<FloatChunk>(channel, span)) {
        if (chunk && !filterChunk(*chunk))
            qWarning() << tag << "Error while filtering chunk" << chunk->timespan();
    }
}

} // namespace KernelSupport
