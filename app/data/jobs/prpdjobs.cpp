/*
 * Rebuilds PRPD patterns from stored records and hands them to their channel and its views.
 * PrPdProcess clears the merge kernel kept in the container, queues one merge job per raw charge
 * chunk, then a push and a view refresh. LsPrPdProcess merges within its own execute() and queues
 * only the release of input data, the push and the refresh. The jobs share their state through the
 * container's kernels and channels, so the push has to come after the merging and the refresh
 * after the push.
 */
#include "data/jobs/prpdjobs.h"

#include "data/channels/prpdchannel.h"
#include "data/data.h"
#include "data/jobs/channelrefreshjobs.h"
#include "processing/kernels/lsprpdmergekernel.h"
#include "processing/kernels/phasekernel.h"
#include "processing/kernels/prpdmergekernel.h"
#include "processing/processors/processingservice.h"
#include "processing/processors/prpdprocessors.h"

#include <QDebug>

namespace Jobs {

namespace {

constexpr int ChargeRawSemantic = 2;
constexpr int ChargeSemantic = 10000;
constexpr int PhaseSemantic = 10006;

// The channels of the device with the given semantics (any type, any phase), in that order;
// semantics without a channel are skipped.
QList<ChannelKey> inputKeys(const Data& data, const QUuid& device, const QList<int>& semantics)
{
    QList<ChannelKey> keys;
    for (const int semantic : semantics) {
        QList<AbstractChannel*> all;
        data.findChannel(device, semantic, -1, -1, &all);
        // At most one key is taken per semantic, the first match. Asked for 2, 10000 and 10006 on
        // a device without a 10000 channel, the result holds two keys, so callers must not rely on
        // positions in the list.
        if (!all.isEmpty())
            keys.append(all.first()->key());
    }
    return keys;
}

AbstractJobSharedPtr refreshAll(const QSharedPointer<Data>& containerData,
                                const QSharedPointer<Data>& controllerData, const ChannelKey& key)
{
    // The infinite timespan is used because a rebuilt pattern counts events from all chunks, not
    // from one limited span.
    return AbstractJobSharedPtr(
        new ChannelRefreshViews(containerData, controllerData, key, InfiniteTimespan, 0));
}

} // namespace

PrPdProcess::PrPdProcess(const QSharedPointer<Data>& containerData,
                         const QSharedPointer<Data>& controllerData, const ChannelKey& key,
                         double window)
    : m_containerData(containerData)
    , m_controllerData(controllerData)
    , m_key(key)
    , m_window(window)
{
    // Taken once here, so that a cancel from another thread never walks the store.
    const AbstractChannel* channel = containerData ? containerData->findChannel(key) : nullptr;
    // Kept as a flag so that onCancel() can tell a missing channel from a missing kernel: the
    // first allows the cancel, the second refuses it when window is 0.
    m_hasChannel = channel != nullptr;
    if (channel)
        m_mergeKernel =
            containerData->kernel(key, channel->channelInfo().phaseId, AbstractKernel::PrPdMerge)
                .dynamicCast<PrPdMergeKernel>();
}

bool PrPdProcess::onCancel()
{
    // Without a channel there is nothing to protect, and a window above 0 rebuilds the second
    // result, leaving the first one in place.
    if (!m_hasChannel || m_window > 0.0)
        return true;
    // Refused while the first result is still being built: a half-built PRPD would be shown.
    return m_mergeKernel && m_mergeKernel->hasResult();
}

bool PrPdProcess::execute()
{
    // Looked up afresh instead of relying on the constructor's finding, since the job may run
    // later than it was created.
    AbstractChannel* prpd = m_containerData ? m_containerData->findChannel(m_key) : nullptr;
    if (!prpd) {
        qWarning().noquote() << "[PrPdProcess]: no PRPD pattern is rebuilt: the measurement has no "
                                "PRPD channel"
                             << m_key;
        return false;
    }
    // The pattern's own phase selects the raw charge and phase records, so a pattern is only
    // counted from records of the same phase.
    const int phaseId = prpd->channelInfo().phaseId;
    FloatChannel* rawCharge = ProcessingService::floatChannel(*m_containerData, m_key.deviceUuid,
                                                              ChargeRawSemantic, phaseId);
    FloatChannel* phase =
        ProcessingService::floatChannel(*m_containerData, m_key.deviceUuid, PhaseSemantic, phaseId);
    if (!rawCharge || !phase) {
        // A measurement that holds its PRPD patterns but not the records they were counted
        // from (none measured yet, or stored without them) keeps the patterns it has.
        QStringList missing;
        if (!rawCharge)
            missing << QStringLiteral("no raw charge records");
        if (!phase)
            missing << QStringLiteral("no phase records");
        qWarning().noquote() << "[PrPdProcess]: the PRPD pattern of" << m_key
                             << "is not rebuilt: the measurement has"
                             << missing.join(QStringLiteral(" and ")) << "of phase" << phaseId
                             << "to count it from";
        return false;
    }

    const auto mergeKernel = m_containerData->kernel(m_key, phaseId, AbstractKernel::PrPdMerge)
                                 .dynamicCast<PrPdMergeKernel>();
    // With window 0 and a result already present the merging is skipped, and the existing result
    // is just pushed and shown again. With window 5 the chunks are merged on every run, whether or
    // not a result exists.
    if (!mergeKernel || !mergeKernel->hasResult() || m_window > 0.0) {
        const auto phaseKernel =
            m_containerData
                ->kernel(phase->key(), phase->channelInfo().phaseId, AbstractKernel::Phase)
                .dynamicCast<PhaseKernel>();
        // The kernels are reset together or not at all; if one is missing, the other keeps its
        // state.
        if (!phaseKernel || !mergeKernel) {
            qDebug().noquote() << "[PrPdProcess]: "
                               << "Could not reset all kernels!";
        } else {
            phaseKernel->reset();
            // Cleared before any chunk job is queued, so that the chunks merge into an emptied
            // result. The flag selects the second result when window is above 0, otherwise the
            // first.
            mergeKernel->clearResult(m_window > 0.0);
        }
        // Three chunks give three merge jobs followed by the push and the refresh, five children
        // in all. With no chunks only the last two are queued.
        const QList<Timespan> spans = rawCharge->chunkTimespans();
        for (const Timespan& span : spans) {
            if (isCancelled())
                break;
            addJob(AbstractJobSharedPtr(
                new PrPdTimespanProcess(m_containerData, m_controllerData, m_key, span, m_window)));
        }
    }
    // A cancelled run counts as successful but queues no push, so a partly merged pattern is not
    // written to the channel from here.
    if (isCancelled())
        return true;
    addJob(AbstractJobSharedPtr(new PrPdPushData(m_containerData, m_key, m_window)));
    addJob(refreshAll(m_containerData, m_controllerData, m_key));
    return true;
}

PrPdTimespanProcess::PrPdTimespanProcess(const QSharedPointer<Data>& containerData,
                                         const QSharedPointer<Data>& controllerData,
                                         const ChannelKey& key, const Timespan& timespan,
                                         double window)
    : m_containerData(containerData)
    , m_controllerData(controllerData)
    , m_key(key)
    , m_timespan(timespan)
    , m_window(window)
{}

bool PrPdTimespanProcess::execute()
{
    if (!m_controllerData || !m_containerData)
        return false;
    // The cast gives null both for a missing channel and for one of another type, so one check
    // covers both.
    auto* prpd = dynamic_cast<PrPdChannel*>(m_containerData->findChannel(m_key));
    if (!prpd)
        return false;
    Processors::processPrPdTimespan(*m_controllerData, *m_containerData, *prpd, m_timespan,
                                    m_window);
    const QList<ChannelKey> inputs = inputKeys(*m_containerData, m_key.deviceUuid,
                                               {ChargeRawSemantic, ChargeSemantic, PhaseSemantic});
    // Run directly instead of being queued, so the chunk's input data is released before this job
    // ends and does not pile up over a long measurement. Its result is not passed on: a failed
    // release leaves the merge successful.
    PrPdFreeAfterReprocess(m_containerData, inputs).run();
    return true;
}

PrPdPushData::PrPdPushData(const QSharedPointer<Data>& containerData, const ChannelKey& key,
                           double window)
    : m_containerData(containerData)
    , m_key(key)
    , m_window(window)
{}

bool PrPdPushData::checkPrecondition() const
{
    // execute() dereferences the container without a check of its own and relies on this
    // precondition.
    return !m_containerData.isNull();
}

bool PrPdPushData::execute()
{
    const auto* channel = dynamic_cast<const PrPdChannel*>(m_containerData->findChannel(m_key));
    if (!channel) {
        qDebug() << "[PrPdPushData]:"
                 << "PrPd Channel does not exist" << m_key;
        return false;
    }
    Processors::pushPrPd(*m_containerData, *channel, m_window);
    return true;
}

LsPrPdProcess::LsPrPdProcess(const QSharedPointer<Data>& containerData,
                             const QSharedPointer<Data>& controllerData, const ChannelKey& key,
                             const PrPdDataFilter& filter)
    : m_containerData(containerData)
    , m_controllerData(controllerData)
    , m_key(key)
    , m_filter(filter)
{}

bool LsPrPdProcess::execute()
{
    if (!m_controllerData || !m_containerData)
        return false;
    auto* prpd = dynamic_cast<PrPdChannel*>(m_containerData->findChannel(m_key));
    if (!prpd)
        return false;

    const int phaseId = prpd->channelInfo().phaseId;
    // Becomes true only when the kernel was found and the events were processed.
    bool result = false;
    const AbstractKernelPtr kernel =
        m_containerData->kernel(m_key, phaseId, AbstractKernel::LsPrPdMerge);
    if (kernel) {
        // The reset comes first so that events of an earlier filter do not remain in the new
        // pattern.
        kernel->reset();
        Processors::processLsPrPd(*m_containerData, *prpd, m_filter);
        result = true;
    } else {
        qDebug() << "[LsPrPdProcess]:"
                 << "Kernel not found!";
        // The pattern the channel still holds is not restricted to the selected events; the
        // refresh below must show none rather than that one in their place.
        prpd->setPrPdMatrix(PrPdMatrixPtr());
    }

    // These three children are queued on both paths, so the views are refreshed even when the
    // kernel is missing and the job itself returns false. Only the phase channel is named as input
    // here.
    addJob(AbstractJobSharedPtr(new PrPdFreeAfterReprocess(
        m_containerData, inputKeys(*m_containerData, m_key.deviceUuid, {PhaseSemantic}))));
    addJob(AbstractJobSharedPtr(new LsPrPdPushData(m_containerData, m_key)));
    addJob(refreshAll(m_containerData, m_controllerData, m_key));
    return result;
}

LsPrPdPushData::LsPrPdPushData(const QSharedPointer<Data>& containerData, const ChannelKey& key)
    : m_containerData(containerData)
    , m_key(key)
{}

bool LsPrPdPushData::checkPrecondition() const
{
    // Guards the unchecked use of the container in execute().
    return !m_containerData.isNull();
}

bool LsPrPdPushData::execute()
{
    const auto* channel = dynamic_cast<const PrPdChannel*>(m_containerData->findChannel(m_key));
    if (!channel) {
        qDebug() << "[LsPrPdPushData]:"
                 << "PrPd Channel does not exist" << m_key;
        return false;
    }
    Processors::pushLsPrPd(*m_containerData, *channel);
    return true;
}

PrPdFreeAfterReprocess::PrPdFreeAfterReprocess(const QSharedPointer<Data>& containerData,
                                               const QList<ChannelKey>& inputs)
    : m_containerData(containerData)
    , m_inputs(inputs)
{}

bool PrPdFreeAfterReprocess::execute()
{
    // Comes before the loop because the loop drops what has been freed into the channels' caches.
    // If this step fails, the caches are left alone.
    if (!ChannelFree(m_containerData).run()) {
        qWarning() << "[PrPdFreeAfterReprocess]:"
                   << "Freeing input unsuccessful";
        return false;
    }
    for (const ChannelKey& key : qAsConst(m_inputs)) {
        AbstractChannel* channel = m_containerData->findChannel(key);
        // The first missing channel ends the job. With three keys of which the second is unknown,
        // the first cache has been emptied and the third is not touched.
        if (!channel) {
            qWarning() << "[PrPdFreeAfterReprocess]:"
                       << "Channel not found!";
            return false;
        }
        channel->freeCache(true);
    }
    return true;
}

} // namespace Jobs
