#pragma once

// Small channels built in memory for the kernel tests, with chunks that are cached or only known
// to the backend, and a recorder of log messages. Header-only; include by relative path.

#include "../../data/channels/memorybackend.h"

#include "data/channels/pdeventchannel.h"
#include "data/channels/typedchannel.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstring>
#include <memory>
#include <vector>

namespace KernelFixtures {

inline ChannelInfo channelInfo(int type, double sampleRate, int semantic = 10000)
{
    ChannelInfo info;
    info.id = 5;
    info.type = type;
    info.semantic = semantic;
    info.sampleRate = sampleRate;
    return info;
}

template <typename T> QByteArray bytesOf(const std::vector<T>& samples)
{
    QByteArray bytes(int(samples.size() * sizeof(T)), Qt::Uninitialized);
    if (!samples.empty())
        std::memcpy(bytes.data(), samples.data(), size_t(bytes.size()));
    return bytes;
}

// A chunk of the channel's type holding samples from begin on.
template <typename ChannelT, typename T>
ChunkPtr chunkOf(const ChannelT& channel, double begin, const std::vector<T>& samples)
{
    const QByteArray bytes = bytesOf(samples);
    return channel.createChunk(channel.timespanOf(bytes.size(), begin), makeSharedByteArray(bytes),
                               Metadata());
}

// A channel whose chunks all lie in memory: one chunk per (begin, samples).
template <typename ChannelT, typename T>
std::unique_ptr<ChannelT>
cachedChannel(double sampleRate, const QList<QPair<double, std::vector<T>>>& chunks, int type = 2)
{
    auto channel = std::make_unique<ChannelT>(channelInfo(type, sampleRate), DataContainerUuid(),
                                              ManagedDeviceUuid());
    channel->initialize();
    for (const auto& chunk : chunks)
        channel->appendChunk(chunkOf(*channel, chunk.first, chunk.second));
    return channel;
}

inline std::unique_ptr<FloatChannel>
floatChannel(double sampleRate, const QList<QPair<double, std::vector<float>>>& chunks)
{
    return cachedChannel<FloatChannel>(sampleRate, chunks);
}

// A float channel whose chunks are stored but not loaded, except those in loaded.
inline std::unique_ptr<FloatChannel>
storedChannel(double sampleRate, const QList<QPair<double, std::vector<float>>>& chunks,
              const Timespan& loaded = Timespan())
{
    auto* backend = new MemoryBackend(600000);
    const FloatChannel shape(channelInfo(2, sampleRate), DataContainerUuid(), ManagedDeviceUuid());
    for (const auto& chunk : chunks) {
        const QByteArray bytes = bytesOf(chunk.second);
        backend->store.insert(shape.timespanOf(bytes.size(), chunk.first), bytes);
    }
    auto channel = std::make_unique<FloatChannel>(channelInfo(2, sampleRate), DataContainerUuid(),
                                                  ManagedDeviceUuid(), backend);
    channel->initialize();
    if (!loaded.isNull())
        channel->read(loaded);
    return channel;
}

inline std::unique_ptr<PdEventChannel> eventChannel()
{
    auto channel = std::make_unique<PdEventChannel>(channelInfo(3, 1.0, 10001), DataContainerUuid(),
                                                    ManagedDeviceUuid());
    channel->initialize();
    return channel;
}

inline std::vector<float> samplesOf(const Chunk* chunk)
{
    std::vector<float> values(size_t(chunk->count()));
    if (!values.empty())
        std::memcpy(values.data(), chunk->data(0), values.size() * sizeof(float));
    return values;
}

inline std::vector<float> samplesAt(const FloatChannel& channel, int index)
{
    return samplesOf(channel.chunksIn(InfiniteTimespan).at(index));
}

// Records every log message while it lives; nothing reaches the output.
class LogRecorder
{
public:
    LogRecorder()
    {
        instance() = this;
        m_previous = qInstallMessageHandler(&LogRecorder::handle);
    }
    ~LogRecorder()
    {
        qInstallMessageHandler(m_previous);
        instance() = nullptr;
    }

    // Messages of a type that contain every one of the parts.
    int count(QtMsgType type, const QStringList& parts = QStringList()) const
    {
        int n = 0;
        for (const auto& message : messages) {
            if (message.first != type)
                continue;
            bool all = true;
            for (const QString& part : parts)
                all = all && message.second.contains(part);
            n += all ? 1 : 0;
        }
        return n;
    }
    int warnings(const QStringList& parts = QStringList()) const
    {
        return count(QtWarningMsg, parts);
    }
    QString text() const
    {
        QStringList lines;
        for (const auto& message : messages)
            lines.append(message.second);
        return lines.join(QLatin1Char('\n'));
    }

    QList<QPair<QtMsgType, QString>> messages;

private:
    static LogRecorder*& instance()
    {
        static LogRecorder* current = nullptr;
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (instance())
            instance()->messages.append(qMakePair(type, text));
    }

    QtMessageHandler m_previous = nullptr;
};

} // namespace KernelFixtures
