/*
 * Takes a unit of background work through a fixed sequence and gives jobs common steps for
 * loading, recomputing and storing channels. run checks the precondition, then cancellation, then
 * calls execute; follow-up work is put in with addJob and collected with takeJobs. processChannel
 * brings a channel's data up to date, and propagateChanges stores a change set and widens it to
 * linked channels. The lock covers only the cancel flag, so addJob and takeJobs must not overlap
 * from two threads.
 */
#include "data/jobs/abstractjob.h"

#include "core/corecontext.h"
#include "data/data.h"
#include "data/jobs/channelchangeset.h"
#include "data/jobs/jobhandle.h"
#include "processing/processors/processingservice.h"

#include <QDebug>
#include <QMetaType>

#include <atomic>

namespace {

std::atomic<qint32> s_jobCounter{0};

} // namespace

qint32 JobCounter::next()
{
    // A failed exchange reloads current, so each retry computes from the fresh value and two
    // callers cannot take the same count. After 2147483636 comes (2147483636 + 1) % 2147483637 =
    // 0; the modulus lies below the qint32 maximum, so the addition cannot overflow.
    qint32 current = s_jobCounter.load(std::memory_order_relaxed);
    while (!s_jobCounter.compare_exchange_weak(current, (current + 1) % Modulus,
                                               std::memory_order_relaxed)) {
    }
    return current;
}

void JobCounter::setNext(qint32 value)
{
    s_jobCounter.store(value % Modulus, std::memory_order_relaxed);
}

AbstractJob::AbstractJob()
    : QObject(nullptr)
    , m_id(static_cast<quint64>(JobCounter::next()))
{}

AbstractJob::~AbstractJob() = default;

bool AbstractJob::checkPrecondition() const
{
    return true;
}

QString AbstractJob::description() const
{
    return QString::fromLatin1(metaObject()->className());
}

// Refuses by default, so isCancelled stays false for a job that does not override this.
bool AbstractJob::onCancel()
{
    return false;
}

bool AbstractJob::run()
{
    emit checkingPrecondition(m_id);
    if (!checkPrecondition()) {
        emit preconditionFailed(m_id);
        return false;
    }
    // A job cancelled before its start counts as a success and emits neither started nor finished.
    // Once execute is running, it has to look at isCancelled itself; finished follows whatever it
    // returns.
    if (isCancelled()) {
        emit cancelled(m_id);
        return true;
    }
    emit started(m_id);
    const bool result = execute();
    emit finished(m_id);
    return result;
}

void AbstractJob::cancel()
{
    // onCancel runs under the write lock. The lock is not recursive, so an override that calls
    // isCancelled or cancel on the same job would block forever.
    QWriteLocker locker(&m_lock);
    // A refusal is not remembered, so a later cancel asks the job again.
    if (!m_cancelled)
        m_cancelled = onCancel();
}

bool AbstractJob::isCancelled() const
{
    QReadLocker locker(&m_lock);
    return m_cancelled;
}

void AbstractJob::addJob(const AbstractJobSharedPtr& child)
{
    if (child.isNull())
        return;
    m_jobs.append(child);
    // The name is built from the parent's name at this moment: a child of an unnamed job A is
    // named "A", and a child which that job B adds is named "A -> B".
    child->m_name =
        m_name.isEmpty() ? description() : m_name + QStringLiteral(" -> ") + description();

    // Only a job that is still reachable from its creator's handle hands handles on, so that
    // cancelling the root handle reaches every descendant.
    if (const QSharedPointer<JobHandle> handle = m_jobHandle.toStrongRef())
        handle->addJobHandle(JobHandle::create(child));
}

QList<AbstractJobSharedPtr> AbstractJob::takeJobs()
{
    QList<AbstractJobSharedPtr> jobs;
    jobs.swap(m_jobs);
    return jobs;
}

void AbstractJob::setJobHandle(const QSharedPointer<JobHandle>& handle)
{
    // isNull is also true once the earlier handle has been destroyed, so a new one can be set
    // then.
    if (!m_jobHandle.isNull()) {
        qWarning() << "[AbstractJob]:"
                   << "JobHandle already set.";
        return;
    }
    m_jobHandle = handle;
}

void AbstractJob::registerMetaType()
{
    qRegisterMetaType<AbstractJobSharedPtr>("AbstractJobSharedPtr");
}

ChannelViewRepository* AbstractJob::channelViewRepository() const
{
    return CoreContext::instance()->channelViewRepository();
}

ChannelPlotViewRepository* AbstractJob::channelPlotViewRepository() const
{
    return CoreContext::instance()->channelPlotViewRepository();
}

ParameterViewRepository* AbstractJob::parameterViewRepository() const
{
    return CoreContext::instance()->parameterViewRepository();
}

ProcessingService* AbstractJob::processingService() const
{
    return CoreContext::instance()->processingService();
}

ViewService* AbstractJob::viewService() const
{
    return CoreContext::instance()->viewService();
}

QList<QPair<ChannelKey, Timespan>>
AbstractJob::sourceChanges(const QSharedPointer<Data>& containerData,
                           const AbstractChannel& channel, const Timespan& timespan) const
{
    QList<QPair<ChannelKey, Timespan>> result;
    if (!containerData)
        return result;
    const QSet<ChannelKey> sources = containerData->sourceChannels(channel.key(), true);
    for (const ChannelKey& key : sources)
        result.append(qMakePair(key, timespan));
    return result;
}

ChannelChangeSet AbstractJob::processChannel(const QSharedPointer<Data>& containerData,
                                             const QSharedPointer<Data>& controllerData,
                                             AbstractChannel& channel, const Timespan& timespan)
{
    ChannelChangeSet result;
    if (!containerData)
        return result;
    QList<QPair<ChannelKey, Timespan>> reads = sourceChanges(containerData, channel, timespan);
    const bool derived = containerData->hasSourceChannels(channel.key());
    if (!derived && !channel.chunksIn(timespan).isEmpty())
        reads.append(qMakePair(channel.key(), timespan));
    // The reads must come before the processor runs, since it works on the data of the source
    // channels. Sources that the store does not hold are passed over.
    for (const auto& entry : qAsConst(reads)) {
        if (AbstractChannel* source = containerData->findChannel(entry.first))
            source->read(entry.second);
    }

    if (derived) {
        if (ProcessingService* service = processingService())
            result.merge(
                service->processChannel(controllerData, timespan, channel, containerData, 0));
    } else {
        result.add(ChannelChange(channel.key(), 0, timespan));
    }
    return result;
}

ChannelChangeSet AbstractJob::propagateChanges(const QSharedPointer<Data>& containerData,
                                               const ChannelChangeSet& changes, bool* allWritten)
{
    ChannelChangeSet result = changes;
    bool written = true;
    if (containerData) {
        // Runs over the incoming set and not over result, which grows inside the loop; this keeps
        // the linking to one level. A channel that is not found stays in the result and does not
        // count as a failed write.
        for (int i = 0; i < changes.size(); ++i) {
            const ChannelChange change = changes.at(i);
            AbstractChannel* channel = containerData->findChannel(change.channelKey);
            if (!channel)
                continue;
            if (!channel->write(change.timespan))
                written = false;
            const QSet<ChannelKey> linked = containerData->linkedChannels(change.channelKey);
            for (const ChannelKey& key : linked)
                result.add(ChannelChange(key, 0, change.timespan));
        }
    }
    if (allWritten)
        *allWritten = written;
    return result;
}

void AbstractJob::processAllChannels(const QSharedPointer<Data>& containerData,
                                     const QSharedPointer<Data>& controllerData)
{
    if (!containerData)
        return;
    for (AbstractChannel* channel : containerData->findChannels(3, -1, -1))
        processChannel(containerData, controllerData, *channel, InfiniteTimespan);
}
