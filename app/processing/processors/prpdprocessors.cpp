#include "processing/processors/prpdprocessors.h"

#include "data/channels/prpdchannel.h"
#include "data/data.h"
#include "processing/kernels/lsprpdmergekernel.h"
#include "processing/kernels/prpdmergekernel.h"
#include "processing/processors/processingservice.h"

#include <QMutex>

namespace Processors {

namespace {

QMutex& callMutex()
{
    static QMutex mutex;
    return mutex;
}

QList<PrPdProcessorCall>& callList()
{
    static QList<PrPdProcessorCall> calls;
    return calls;
}

void record(const char* processor, const ChannelKey& key, const Timespan& span, double window)
{
    QMutexLocker locker(&callMutex());
    callList().append({QString::fromLatin1(processor), key, span, window});
}

// A new matrix with the one cell one higher than in the given matrix.
PrPdMatrixPtr counted(const PrPdMatrixPtr& previous)
{
    PrPdMatrixPtr matrix(new SpbMatrix<unsigned int>(1, 1));
    if (matrix->isEmpty())
        return previous;
    matrix->data[0] = (previous && !previous->isEmpty() ? previous->data[0] : 0u) + 1u;
    return matrix;
}

ChannelChangeSet pushed(const ChannelKey& key)
{
    ChannelChangeSet changes;
    changes.add(ChannelChange(key, 0, InfiniteTimespan));
    return changes;
}

} // namespace

QList<PrPdProcessorCall> prPdProcessorCalls()
{
    QMutexLocker locker(&callMutex());
    return callList();
}

void clearPrPdProcessorCalls()
{
    QMutexLocker locker(&callMutex());
    callList().clear();
}

PrPdChannelProcessor::PrPdChannelProcessor(const QSharedPointer<Data>& controllerData,
                                           const QSharedPointer<Data>& containerData,
                                           PrPdChannel& channel, double window)
    : m_controllerData(controllerData)
    , m_containerData(containerData)
    , m_channel(channel)
    , m_window(window)
{}

PrPdChannelProcessor::~PrPdChannelProcessor() = default;

ChannelChangeSet PrPdChannelProcessor::process(const Timespan& timespan)
{
    record("PrPdChannelProcessor", m_channel.key(), timespan, m_window);
    if (!m_containerData)
        return ChannelChangeSet();
    const int phaseId = m_channel.channelInfo().phaseId;
    FloatChannel* rawCharge =
        ProcessingService::floatChannel(*m_containerData, m_channel.key().deviceUuid, 2, phaseId);
    if (!rawCharge || !rawCharge->read(timespan))
        return ChannelChangeSet();
    const auto kernel = m_containerData->kernel(m_channel.key(), phaseId, AbstractKernel::PrPdMerge)
                            .dynamicCast<PrPdMergeKernel>();
    if (kernel) {
        const bool second = m_window > 0.0;
        kernel->setResult(second, counted(kernel->result(second)));
    }
    return ChannelChangeSet();
}

PrPdPushProcessor::PrPdPushProcessor(const ChannelKey& key, double window,
                                     const QSharedPointer<Data>& containerData, int phaseId)
    : m_key(key)
    , m_window(window)
    , m_containerData(containerData)
    , m_phaseId(phaseId)
{}

PrPdPushProcessor::~PrPdPushProcessor() = default;

ChannelChangeSet PrPdPushProcessor::process()
{
    record("PrPdPushProcessor", m_key, InfiniteTimespan, m_window);
    if (!m_containerData)
        return ChannelChangeSet();
    auto* channel = dynamic_cast<PrPdChannel*>(m_containerData->findChannel(m_key));
    const auto kernel = m_containerData->kernel(m_key, m_phaseId, AbstractKernel::PrPdMerge)
                            .dynamicCast<PrPdMergeKernel>();
    if (!channel || !kernel)
        return ChannelChangeSet();
    channel->setPrPdMatrix(kernel->result(m_window > 0.0));
    return pushed(m_key);
}

LsPrPdChannelProcessor::LsPrPdChannelProcessor(const QSharedPointer<Data>& containerData,
                                               PrPdChannel& channel, AbstractChannel* phaseChannel,
                                               const PrPdDataFilter& filter)
    : m_containerData(containerData)
    , m_channel(channel)
    , m_phaseChannel(phaseChannel)
    , m_filter(filter)
{}

LsPrPdChannelProcessor::~LsPrPdChannelProcessor() = default;

ChannelChangeSet LsPrPdChannelProcessor::process()
{
    record("LsPrPdChannelProcessor", m_channel.key(), m_filter.timespan(), 0.0);
    if (!m_containerData || !m_phaseChannel)
        return ChannelChangeSet();
    const auto kernel =
        m_containerData
            ->kernel(m_channel.key(), m_channel.channelInfo().phaseId, AbstractKernel::LsPrPdMerge)
            .dynamicCast<LsPrPdMergeKernel>();
    if (kernel && m_filter.hasEvents())
        kernel->setResult(counted(kernel->result()));
    return ChannelChangeSet();
}

LsPrPdPushProcessor::LsPrPdPushProcessor(const ChannelKey& key,
                                         const QSharedPointer<Data>& containerData, int phaseId)
    : m_key(key)
    , m_containerData(containerData)
    , m_phaseId(phaseId)
{}

LsPrPdPushProcessor::~LsPrPdPushProcessor() = default;

ChannelChangeSet LsPrPdPushProcessor::process()
{
    record("LsPrPdPushProcessor", m_key, InfiniteTimespan, 0.0);
    if (!m_containerData)
        return ChannelChangeSet();
    auto* channel = dynamic_cast<PrPdChannel*>(m_containerData->findChannel(m_key));
    const auto kernel = m_containerData->kernel(m_key, m_phaseId, AbstractKernel::LsPrPdMerge)
                            .dynamicCast<LsPrPdMergeKernel>();
    if (!channel || !kernel)
        return ChannelChangeSet();
    channel->setPrPdMatrix(kernel->result());
    return pushed(m_key);
}

} // namespace Processors
