#pragma once

#include "data/jobs/channelchangeset.h"

#include <QHash>
#include <QMutex>
#include <QSharedPointer>

#include <functional>

class AbstractChannel;
class Data;
class Timespan;

// Picks the processor for a channel or parameter that a job delivers; holds no data.
class ProcessingService
{
public:
    // A processor for one channel semantic: (controller data, span, channel, container data,
    // container semantic) -> what it changed.
    using Processor =
        std::function<ChannelChangeSet(const QSharedPointer<Data>&, const Timespan&,
                                       AbstractChannel&, const QSharedPointer<Data>&, int)>;

    ProcessingService() = default;

    // Recomputes the derived data of the channel over the span by the processor of the
    // channel's semantic; an empty set when no processor is known for it.
    ChannelChangeSet processChannel(const QSharedPointer<Data>& controllerData,
                                    const Timespan& timespan, AbstractChannel& channel,
                                    const QSharedPointer<Data>& containerData,
                                    int containerSemantic);

    // Lets tests put a processor of their own in place for a channel semantic; an empty
    // function removes it. Called from any thread; processChannel runs on the worker.
    void setTestProcessor(int channelSemantic, const Processor& processor);

private:
    QMutex m_mutex;
    QHash<int, Processor> m_testProcessors;
};
