#pragma once

// A memory-only backend that records which thread asks whether a chunk may be released, how
// often, and that can refuse the release. It lets tests watch the channel repository's passes.

#include "data/channelinfo.h"
#include "data/channels/nullbackend.h"

#include <QThread>

#include <atomic>

// A float channel at 10 Hz for the repository tests.
inline ChannelInfo floatChannelInfo()
{
    ChannelInfo info;
    info.id = 1;
    info.type = 2;
    info.sampleRate = 10.0;
    return info;
}

class RecordingBackend : public NullBackend
{
public:
    explicit RecordingBackend(qint64 cacheTimeout)
        : NullBackend(ChannelKey(), true, cacheTimeout)
    {}

    std::atomic<bool> refuse{false};
    std::atomic<int> releaseQuestions{0};
    std::atomic<QThread*> askingThread{nullptr};

    bool canReleaseChunk(const Timespan&) override
    {
        askingThread = QThread::currentThread();
        ++releaseQuestions;
        return !refuse;
    }
};
