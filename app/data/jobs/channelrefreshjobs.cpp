/*
 * Runs the jobs that process channel data over a span, bring views up to date and release what no
 * view shows. AbstractChannelRefresh::execute() fixes the order for single channels: find the
 * channel, process the span its subclass names, pass the resulting change set to refreshViews(),
 * then queue a ChannelFree if one is due. The two plot jobs process all channels, render and queue
 * a ChannelFree on each run. A missing view service or repository skips the drawing but does not
 * fail the job. ChannelRead and ChannelSave stand apart: they touch no views.
 */
#include "data/jobs/channelrefreshjobs.h"

#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "data/jobs/jobtexts.h"
#include "viewmodels/abstractchannelview.h"
#include "viewmodels/channelplotview.h"
#include "viewmodels/channelplotviewrepository.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/viewservice.h"

#include <QDebug>

namespace Jobs {

namespace {

// The warnings of a job that needs both stores, in the order the stores are checked.
bool hasStores(const char* tag, const QSharedPointer<Data>& data,
               const QSharedPointer<Data>& controllerData)
{
    // Stops at the first missing store, so a failed check logs one warning.
    if (!data) {
        qWarning() << tag << "m_dataPtr is 0!";
        return false;
    }
    if (!controllerData) {
        qWarning() << tag << "m_controllerDataPtr is 0!";
        return false;
    }
    return true;
}

} // namespace

AbstractChannelRefresh::AbstractChannelRefresh(const QSharedPointer<Data>& data,
                                               const QSharedPointer<Data>& controllerData,
                                               const ChannelKey& key, int sequenceNumber)
    : m_dataPtr(data)
    , m_controllerDataPtr(controllerData)
    , m_channelKey(key)
    , m_sequenceNumber(sequenceNumber)
{}

bool AbstractChannelRefresh::checkPrecondition() const
{
    // execute() dereferences the data store without testing it and relies on this check. Whether
    // the channel exists is left to execute().
    return AbstractJob::checkPrecondition() && m_dataPtr && m_controllerDataPtr;
}

bool AbstractChannelRefresh::execute()
{
    // The key is resolved only when the job runs, so a channel removed while the job waited ends
    // it here instead of leaving a stale pointer.
    AbstractChannel* channel = m_dataPtr->findChannel(m_channelKey);
    if (!channel) {
        qDebug() << "Channel does not exist" << m_channelKey;
        return false;
    }
    // Processing comes before the views so that they draw from its result. Each entry of the set
    // has its own channel key, so the set can reach beyond the channel of this job.
    const ChannelChangeSet changes =
        processChannel(m_dataPtr, m_controllerDataPtr, *channel, timespan());
    refreshViews(m_dataPtr, changes);
    // With an interval of 10, number 7 ends here, while 10, 20 and also 0 go on to queue the
    // release.
    if (m_sequenceNumber % FreeInterval != 0)
        return true;
    addJob(AbstractJobSharedPtr(new ChannelFree(m_dataPtr)));
    return true;
}

ChannelRefreshViews::ChannelRefreshViews(const QSharedPointer<Data>& data,
                                         const QSharedPointer<Data>& controllerData,
                                         const ChannelKey& key, const Timespan& timespan,
                                         int sequenceNumber, bool partOfChange)
    : AbstractChannelRefresh(data, controllerData, key, sequenceNumber)
    , m_timespan(timespan)
    , m_partOfChange(partOfChange)
{}

QString ChannelRefreshViews::description() const
{
    return QStringLiteral("%1[%2; %3]")
        .arg(AbstractJob::description(), channelText(m_dataPtr, channelKey()),
             m_timespan.toString());
}

void ChannelRefreshViews::refreshViews(const QSharedPointer<Data>& data,
                                       const ChannelChangeSet& changes)
{
    ChannelViewRepository* repository = channelViewRepository();
    ViewService* service = viewService();
    for (int i = 0; i < changes.size(); ++i) {
        // Cancelling takes effect between changes and between views. Views already refreshed stay
        // so, and execute() still goes on to decide about the ChannelFree.
        if (isCancelled())
            return;
        const ChannelChange change = changes.at(i);
        AbstractChannel* channel = data->findChannel(change.channelKey);
        if (!channel) {
            qWarning() << "[ChannelRefreshViews]:"
                       << "changedChannel" << change.channelKey << "is 0!";
            continue;
        }
        // Moves on instead of returning, so missing channels later in the set are still logged.
        if (!repository || !service)
            continue;
        // The list holds shared pointers, which keeps each view alive until the loop is done with
        // it.
        const QList<QSharedPointer<AbstractChannelView>> views = repository->views(channel);
        for (const QSharedPointer<AbstractChannelView>& view : views) {
            if (isCancelled())
                return;
            if (view)
                service->refreshChannelView(channel, change.timespan, view);
        }
    }
}

// Passes sequence number 0, and since 0 % 10 is 0, a refresh that finds its channel queues a
// ChannelFree each time.
ChannelViewRefresh::ChannelViewRefresh(const QSharedPointer<Data>& data,
                                       const QSharedPointer<Data>& controllerData,
                                       const ChannelKey& key,
                                       const QSharedPointer<AbstractChannelView>& view)
    : AbstractChannelRefresh(data, controllerData, key, 0)
    , m_view(view)
{}

bool ChannelViewRefresh::checkPrecondition() const
{
    return AbstractChannelRefresh::checkPrecondition() && m_view;
}

QString ChannelViewRefresh::description() const
{
    return QStringLiteral("%1[%2]").arg(AbstractJob::description(),
                                        channelText(m_dataPtr, channelKey()));
}

Timespan ChannelViewRefresh::timespan() const
{
    // Asks the view when called, so a view that was scrolled while the job waited is processed for
    // the span it shows now. The null test covers calls made without a passed precondition.
    return m_view ? m_view->viewTimespan() : Timespan();
}

// Ignores the change set: the one view given to the job is refreshed over the channel's whole
// span, whichever spans were processed.
void ChannelViewRefresh::refreshViews(const QSharedPointer<Data>& data, const ChannelChangeSet&)
{
    AbstractChannel* channel = data->findChannel(channelKey());
    if (!channel) {
        qWarning() << "[ChannelViewRefresh]:"
                   << "changedChannel" << channelKey() << "is 0!";
        return;
    }
    if (ViewService* service = viewService())
        service->refreshChannelView(channel, channel->timespan(), m_view);
}

ChannelPlotViewRefresh::ChannelPlotViewRefresh(const QSharedPointer<Data>& data,
                                               const QSharedPointer<Data>& controllerData,
                                               const QSharedPointer<ChannelPlotView>& view)
    : m_dataPtr(data)
    , m_controllerDataPtr(controllerData)
    , m_channelPlotViewPtr(view)
{}

bool ChannelPlotViewRefresh::checkPrecondition() const
{
    if (!AbstractJob::checkPrecondition())
        return false;
    const char tag[] = "[ChannelPlotViewRefresh]:";
    if (!hasStores(tag, m_dataPtr, m_controllerDataPtr))
        return false;
    if (!m_channelPlotViewPtr) {
        qWarning() << tag << "m_channelPlotViewPtr is 0!";
        return false;
    }
    return true;
}

bool ChannelPlotViewRefresh::execute()
{
    // Must come before the rendering, which draws from the processed channels.
    processAllChannels(m_dataPtr, m_controllerDataPtr);
    if (ViewService* service = viewService())
        service->renderChannelPlotImage(m_dataPtr, m_channelPlotViewPtr, channelViewRepository());
    // There is no sequence number to thin this out, so each run queues a release, even one without
    // a view service.
    addJob(AbstractJobSharedPtr(new ChannelFree(m_dataPtr)));
    return true;
}

DataContainerRefreshChannelPlotViews::DataContainerRefreshChannelPlotViews(
    const Db::DataContainerEntity& entity, const QSharedPointer<Data>& data,
    const QSharedPointer<Data>& controllerData)
    : m_entity(entity)
    , m_dataPtr(data)
    , m_controllerDataPtr(controllerData)
{}

bool DataContainerRefreshChannelPlotViews::checkPrecondition() const
{
    if (!AbstractJob::checkPrecondition())
        return false;
    return hasStores("[DataContainerRefreshChannelPlotView]:", m_dataPtr, m_controllerDataPtr);
}

bool DataContainerRefreshChannelPlotViews::execute()
{
    processAllChannels(m_dataPtr, m_controllerDataPtr);
    ChannelPlotViewRepository* repository = channelPlotViewRepository();
    ViewService* service = viewService();
    if (repository && service) {
        // Looked up by container id when the job runs, so plot views registered after the job was
        // created are rendered as well.
        const QList<QSharedPointer<ChannelPlotView>> views = repository->views(m_entity.id());
        for (const QSharedPointer<ChannelPlotView>& view : views) {
            if (view)
                service->renderChannelPlotImage(m_dataPtr, view, channelViewRepository());
        }
    }
    // Queued once after the loop, not once for each view, since one ChannelFree covers the whole
    // store.
    addJob(AbstractJobSharedPtr(new ChannelFree(m_dataPtr)));
    return true;
}

ChannelRead::ChannelRead(const QSharedPointer<Data>& data,
                         const QSharedPointer<Data>& controllerData, const ChannelKey& key,
                         const Timespan& timespan)
    : m_dataPtr(data)
    , m_controllerDataPtr(controllerData)
    , m_channelKey(key)
    , m_timespan(timespan)
{}

bool ChannelRead::checkPrecondition() const
{
    if (!AbstractJob::checkPrecondition())
        return false;
    const char tag[] = "[ChannelRead]:";
    if (!hasStores(tag, m_dataPtr, m_controllerDataPtr))
        return false;
    // Checked here to give a warning that names the channel; execute() looks it up again, because
    // it may be gone by then.
    if (!m_dataPtr->findChannel(m_channelKey)) {
        qWarning() << tag << "Channel" << m_channelKey << "not found!";
        return false;
    }
    return true;
}

bool ChannelRead::execute()
{
    AbstractChannel* channel = m_dataPtr->findChannel(m_channelKey);
    if (!channel)
        return false;
    // The returned change set is dropped: no view is refreshed and no ChannelFree is queued, so
    // what was loaded stays until another job releases it.
    processChannel(m_dataPtr, m_controllerDataPtr, *channel, m_timespan);
    return true;
}

ChannelFree::ChannelFree(const QSharedPointer<Data>& data)
    : m_dataPtr(data)
{}

bool ChannelFree::checkPrecondition() const
{
    return AbstractJob::checkPrecondition() && m_dataPtr;
}

bool ChannelFree::execute()
{
    for (AbstractChannel* channel : m_dataPtr->findChannels(3, -1, -1))
        freeChannel(*channel);
    return true;
}

void ChannelFree::freeChannel(AbstractChannel& channel)
{
    // Only chunks held in memory are looked at: this runs every few deliveries, and a long
    // measurement holds far more chunks in its files than in memory.
    ChannelViewRepository* repository = channelViewRepository();
    // Read when the release runs, so the spans are those shown now and not those shown when the
    // job was queued. Without a repository the list is empty and excepts nothing from the release.
    const QList<Timespan> shown =
        repository ? repository->viewTimespans(&channel) : QList<Timespan>();
    channel.freeExcept(shown);
}

// Holds a plain pointer and no store, so nothing in this job extends the life of the channel.
ChannelSave::ChannelSave(AbstractChannel* channel, const Timespan& timespan)
    : m_channel(channel)
    , m_timespan(timespan)
{}

bool ChannelSave::execute()
{
    // An invalid span, which the change jobs use for "nothing changed", makes the job report
    // failure without writing. The null test does not notice a channel that was destroyed in the
    // meantime.
    if (!m_channel || !m_timespan.isValid())
        return false;
    // The result of the write becomes the result of the job, so a failed write is reported as a
    // failed job.
    return m_channel->write(m_timespan);
}

} // namespace Jobs
