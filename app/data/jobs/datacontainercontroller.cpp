/*
 * Requests become jobs that are handed to the core context, each with the stores it works on.
 * Appending, replacing, inserting and clearing go through queueChange, which either submits the
 * job and then runs the channelChanged hook or, once dropChanges was called, deletes and counts
 * it. Chunk jobs draw a number for their channel beforehand. Parameter jobs, reads and refreshes
 * are submitted directly. addParameters renews the controller's own store and restarts the
 * numbers, so it belongs before the first chunk.
 */
#include "data/jobs/datacontainercontroller.h"

#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "data/channelinfo.h"
#include "data/channels/nullbackend.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/jobs/channelchangejobs.h"
#include "data/jobs/channelrefreshjobs.h"
#include "data/jobs/jobhandle.h"
#include "data/jobs/parameterjobs.h"
#include "data/parameters/parameterview.h"
#include "db/datacontainerentity.h"
#include "viewmodels/abstractchannelview.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QReadWriteLock>
#include <QWaitCondition>

namespace {

// The callers keep no pointer to the job once it is handed over here; what they get back is its
// handle.
QSharedPointer<JobHandle> submit(AbstractJob* job)
{
    return CoreContext::instance()->addJob(job);
}

} // namespace

// Starts with an empty store, so jobs queued before addParameters get a valid pointer.
DataContainerController::DataContainerController()
    : m_controllerData(new Data)
{}

// Stays silent when no change was dropped, even if dropChanges was called.
DataContainerController::~DataContainerController()
{
    if (m_dropped > 0)
        qInfo().noquote() << "[DataContainerController]:" << m_dropped
                          << "data changes of the removed" << m_droppedContainer << "were dropped";
}

// There is no way back from dropping. Jobs submitted earlier are not touched, since the flag takes
// effect in queueChange when a new job comes in. A second call just changes the name for the log,
// and the count goes on.
void DataContainerController::dropChanges(const QString& container)
{
    m_dropping = true;
    m_droppedContainer = container;
}

// The base names no device semantics; MeasurementController overrides this with a set that depends
// on the container's semantic.
QSet<int> DataContainerController::deviceSemantics(const DataContainer&)
{
    return {};
}

void DataContainerController::setupData(DataContainer*) {}

void DataContainerController::linkChannels(DataContainer*) {}

// Of the channel description only the id is used: it forms the key together with the container's
// id and the device.
AbstractChannelBackend*
DataContainerController::createBackend(const Db::DataContainerEntity& entity,
                                       const ManagedDeviceUuid& device, const ChannelInfo& info)
{
    // Nothing stores these channels, so their data must never be released from memory.
    return new NullBackend(ChannelKey(DataContainerUuid(entity.id()), device, info.id), false, 0);
}

// Fills a new controller store with a copy, without value, of each parameter the search finds in
// the container's store. A null container leaves the new store empty.
void DataContainerController::addParameters(DataContainer* container)
{
    // Each channel's numbers start at 1 again, in step with the new store.
    m_sequenceNumbers.clear();
    // Only this reference is replaced: whoever still shares the old store keeps it alive and goes
    // on using it.
    m_controllerData.reset(new Data);
    if (!container)
        return;
    // The local pointer keeps the container's store alive while the loop reads the bare parameter
    // pointers. The cast selects the const overload of the search.
    const QSharedPointer<Data> data = container->data();
    const QList<const Parameter*> parameters =
        static_cast<const Data&>(*data).findParameters(3, -1, -1);
    for (const Parameter* parameter : parameters) {
        // The copy has the description, container and device of the original but an invalid
        // QVariant as its value, so no value is carried from one store to the other.
        ParameterPtr copy(new Parameter(parameter->parameterInfo(), parameter->key().containerUuid,
                                        parameter->deviceUuid(), QVariant()));
        // The constructor is not given the access thread, so it is copied here before the
        // parameter enters the store.
        copy->setAccessThread(parameter->accessThread());
        m_controllerData->addParameter(copy);
    }
}

// Submitted directly, not through queueChange, so the channelChanged hook does not run for an
// initialisation.
void DataContainerController::initializeChannel(const Db::DataContainerEntity& entity,
                                                QSharedPointer<Data> containerData,
                                                const ChannelKey& key)
{
    submit(new Jobs::ChannelInitialize(containerData, m_controllerData, key,
                                       containerSemantic(entity)));
}

// Draws no sequence number, so lastSequenceNumber of the channel stays as it was. The handle is
// null while changes are being dropped.
QSharedPointer<JobHandle> DataContainerController::appendChannel(
    const Db::DataContainerEntity& entity, QSharedPointer<Data> sourceData,
    QSharedPointer<Data> sourceControllerData, const ChannelKey& sourceKey,
    QSharedPointer<Data> containerData, const ChannelKey& key, const Timespan& span)
{
    return queueChange(entity, containerData, key,
                       new Jobs::ChannelAppendChannel(sourceData, sourceControllerData, sourceKey,
                                                      containerData, m_controllerData, key, span,
                                                      containerSemantic(entity)));
}

QSharedPointer<JobHandle>
DataContainerController::appendChunk(const Db::DataContainerEntity& entity,
                                     QSharedPointer<Data> containerData, const ChannelKey& key,
                                     ChunkPtr chunk)
{
    // Append, replace and insert share one counter per channel: two appends and a replace get 1, 2
    // and 3. The number is drawn before queueChange decides, so a dropped chunk uses one up too.
    const int number = nextSequenceNumber(key);
    return queueChange(entity, containerData, key,
                       new Jobs::ChannelAppendChunk(containerData, m_controllerData, key, chunk,
                                                    containerSemantic(entity), number));
}

// Leaves the counter alone: after chunks 1 to 3 and a clear, the next chunk gets 4. The handle is
// not passed on, so the caller cannot cancel the clearing.
void DataContainerController::clearData(const Db::DataContainerEntity& entity,
                                        QSharedPointer<Data> containerData, const ChannelKey& key)
{
    queueChange(entity, containerData, key,
                new Jobs::ChannelClearData(containerData, m_controllerData, key,
                                           containerSemantic(entity)));
}

QSharedPointer<JobHandle>
DataContainerController::replaceChunk(const Db::DataContainerEntity& entity,
                                      QSharedPointer<Data> containerData, const ChannelKey& key,
                                      const Timespan& replaced, ChunkPtr chunk)
{
    const int number = nextSequenceNumber(key);
    return queueChange(entity, containerData, key,
                       new Jobs::ChannelReplaceChunk(containerData, m_controllerData, key, replaced,
                                                     chunk, containerSemantic(entity), number));
}

QSharedPointer<JobHandle>
DataContainerController::insertChunk(const Db::DataContainerEntity& entity,
                                     QSharedPointer<Data> containerData, const ChannelKey& key,
                                     ChunkPtr chunk)
{
    const int number = nextSequenceNumber(key);
    return queueChange(entity, containerData, key,
                       new Jobs::ChannelInsertChunk(containerData, m_controllerData, key, chunk,
                                                    containerSemantic(entity), number));
}

// Hook that queueChange runs after it has submitted a change. ChannelPlotController uses it to
// queue a redraw.
void DataContainerController::channelChanged(const Db::DataContainerEntity&, QSharedPointer<Data>,
                                             const ChannelKey&)
{}

// A null source reaches the job as a null store. The unnamed last argument is unused here, but the
// override in MeasurementController needs it.
void DataContainerController::assignParameters(
    QSharedPointer<Data> containerData, DataContainer* source,
    const QList<QPair<ParameterKey, ParameterKey>>& pairs, int)
{
    submit(new Jobs::ParameterAssign(containerData,
                                     source ? source->data() : QSharedPointer<Data>(), pairs));
}

void DataContainerController::assignParameter(QSharedPointer<Data> containerData,
                                              const ParameterKey& key, DataContainer* source,
                                              const ParameterKey& sourceKey, int)
{
    submit(new Jobs::ParameterAssign(key, containerData, sourceKey,
                                     source ? source->data() : QSharedPointer<Data>()));
}

void DataContainerController::setParameters(QSharedPointer<Data> containerData,
                                            const QList<QPair<ParameterKey, QVariant>>& values, int)
{
    submit(new Jobs::ParameterSet(containerData, values));
}

void DataContainerController::setParameter(QSharedPointer<Data> containerData,
                                           const ParameterKey& key, const QVariant& value, int)
{
    submit(new Jobs::ParameterSet(containerData, key, value));
}

void DataContainerController::read(QSharedPointer<Data> containerData, const ChannelKey& key,
                                   const Timespan& span)
{
    submit(new Jobs::ChannelRead(containerData, m_controllerData, key, span));
}

void DataContainerController::free(QSharedPointer<Data> containerData)
{
    submit(new Jobs::ChannelFree(containerData));
}

void DataContainerController::refreshView(QSharedPointer<Data> containerData,
                                          QSharedPointer<AbstractChannelView> view)
{
    // A missing view and, below, a view without a channel both end the call quietly, with no job
    // queued.
    if (!view)
        return;
    const QSharedPointer<AbstractChannel> channel = view->channel();
    if (!channel)
        return;
    submit(new Jobs::ChannelViewRefresh(containerData, m_controllerData, channel->key(), view));
}

void DataContainerController::refreshChannelPlotView(QSharedPointer<Data> containerData,
                                                     QSharedPointer<ChannelPlotView> view)
{
    submit(new Jobs::ChannelPlotViewRefresh(containerData, m_controllerData, view));
}

bool DataContainerController::refreshParameterView(QSharedPointer<ParameterView> view, bool wait)
{
    if (!view)
        return true;
    const QSharedPointer<Parameter> parameter = view->parameter();
    BackgroundWorker* worker = CoreContext::instance()->backgroundWorker();
    if (!wait || worker->isWorkerThread()) {
        // The worker would wait for a job that can only run after the wait.
        submit(new Jobs::ParameterViewRefresh(parameter, view));
        // True says only that the job is queued here; the view may still be unfilled.
        return true;
    }
    if (worker->isStopped()) {
        // A stopped worker runs nothing more: waiting would only freeze the caller.
        qWarning() << "[DataContainerController]:"
                   << "Background worker stopped, parameter view not refreshed";
        return false;
    }

    // Shared with the job: a job that runs after the wait gave up still finds both alive.
    QSharedPointer<QReadWriteLock> lock(new QReadWriteLock);
    QSharedPointer<QWaitCondition> condition(new QWaitCondition);
    // Taken before the job is submitted and given up only inside the wait, so a job that takes the
    // lock before it signals cannot do so too early. Declared last, the locker unlocks before the
    // lock can be destroyed.
    QWriteLocker locker(lock.data());
    submit(new Jobs::ParameterViewRefresh(parameter, view, lock, condition));
    // The wait holds the lock again when it returns, with false after ParameterViewWaitMs. The job
    // is not withdrawn then and may still fill the view later.
    if (!condition->wait(lock.data(), QDeadlineTimer(ParameterViewWaitMs))) {
        qWarning() << "[DataContainerController]:"
                   << "Background worker busy, parameter view not refreshed within"
                   << ParameterViewWaitMs << "ms";
        return false;
    }
    return true;
}

// Ask again after addParameters, which puts another store in place.
QSharedPointer<Data> DataContainerController::controllerData() const
{
    return m_controllerData;
}

int DataContainerController::lastSequenceNumber(const ChannelKey& key) const
{
    // value() adds no entry for a channel that has had no chunk yet.
    return m_sequenceNumbers.value(key, 0);
}

QSharedPointer<JobHandle>
DataContainerController::queueChange(const Db::DataContainerEntity& entity,
                                     const QSharedPointer<Data>& containerData,
                                     const ChannelKey& key, AbstractJob* job)
{
    // The job was not submitted, so it is still owned here and must be deleted. The hook is
    // skipped too, and the caller gets a null handle.
    if (m_dropping) {
        delete job;
        ++m_dropped;
        return {};
    }
    // Submitting first puts the jobs that the hook queues behind the change they react to.
    QSharedPointer<JobHandle> handle = submit(job);
    channelChanged(entity, containerData, key);
    return handle;
}

int DataContainerController::containerSemantic(const Db::DataContainerEntity& entity)
{
    return entity.semantic();
}

int DataContainerController::nextSequenceNumber(const ChannelKey& key)
{
    // operator[] inserts 0 for a new channel, so its first number is 1 and 0 stays free to mean
    // that there was none.
    int& number = m_sequenceNumbers[key];
    return ++number;
}

// Queues one redraw for each change, behind the job that queueChange has just submitted.
void ChannelPlotController::channelChanged(const Db::DataContainerEntity& entity,
                                           QSharedPointer<Data> containerData,
                                           const ChannelKey& key)
{
    DataContainerController::channelChanged(entity, containerData, key);
    submit(new Jobs::DataContainerRefreshChannelPlotViews(entity, containerData, controllerData()));
}
