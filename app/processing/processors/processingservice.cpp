#include "processing/processors/processingservice.h"

#include "data/channels/abstractchannel.h"

ChannelChangeSet ProcessingService::processChannel(const QSharedPointer<Data>& controllerData,
                                                   const Timespan& timespan,
                                                   AbstractChannel& channel,
                                                   const QSharedPointer<Data>& containerData,
                                                   int containerSemantic)
{
    Processor processor;
    {
        QMutexLocker locker(&m_mutex);
        processor = m_testProcessors.value(channel.semantic());
    }
    if (processor)
        return processor(controllerData, timespan, channel, containerData, containerSemantic);
    return ChannelChangeSet();
}

void ProcessingService::setTestProcessor(int channelSemantic, const Processor& processor)
{
    QMutexLocker locker(&m_mutex);
    if (processor)
        m_testProcessors.insert(channelSemantic, processor);
    else
        m_testProcessors.remove(channelSemantic);
}
