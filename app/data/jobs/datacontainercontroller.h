#pragma once

#include "data/channelkey.h"
#include "data/channels/chunk.h"
#include "data/timespan.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QVariant>

class AbstractChannelBackend;
class AbstractJob;
class AbstractChannelView;
class ChannelPlotView;
class Data;
class DataContainer;
class JobHandle;
class ParameterView;
struct ChannelInfo;
namespace Db {
class DataContainerEntity;
} // namespace Db

// Turns a data container's requests to change or refresh data into jobs for the background
// worker. It numbers the chunk jobs of each channel, creates the backends of new channels and
// keeps a store of its own, the controller data, which the channel jobs hand to the processing.
class DataContainerController
{
public:
    // The longest time a GUI-thread reader waits for the worker to fill a parameter view.
    static constexpr int ParameterViewWaitMs = 5000;

    DataContainerController();
    virtual ~DataContainerController();

    DataContainerController(const DataContainerController&) = delete;
    DataContainerController& operator=(const DataContainerController&) = delete;

    virtual QSet<int> deviceSemantics(const DataContainer& container);
    virtual void setupData(DataContainer* container);
    virtual void linkChannels(DataContainer* container);
    virtual AbstractChannelBackend* createBackend(const Db::DataContainerEntity& entity,
                                                  const ManagedDeviceUuid& device,
                                                  const ChannelInfo& info);
    virtual void addParameters(DataContainer* container);
    virtual void initializeChannel(const Db::DataContainerEntity& entity,
                                   QSharedPointer<Data> containerData, const ChannelKey& key);
    virtual QSharedPointer<JobHandle>
    appendChannel(const Db::DataContainerEntity& entity, QSharedPointer<Data> sourceData,
                  QSharedPointer<Data> sourceControllerData, const ChannelKey& sourceKey,
                  QSharedPointer<Data> containerData, const ChannelKey& key, const Timespan& span);
    virtual QSharedPointer<JobHandle> appendChunk(const Db::DataContainerEntity& entity,
                                                  QSharedPointer<Data> containerData,
                                                  const ChannelKey& key, ChunkPtr chunk);
    virtual void clearData(const Db::DataContainerEntity& entity,
                           QSharedPointer<Data> containerData, const ChannelKey& key);
    virtual QSharedPointer<JobHandle> replaceChunk(const Db::DataContainerEntity& entity,
                                                   QSharedPointer<Data> containerData,
                                                   const ChannelKey& key, const Timespan& replaced,
                                                   ChunkPtr chunk);
    virtual QSharedPointer<JobHandle> insertChunk(const Db::DataContainerEntity& entity,
                                                  QSharedPointer<Data> containerData,
                                                  const ChannelKey& key, ChunkPtr chunk);
    virtual void channelChanged(const Db::DataContainerEntity& entity,
                                QSharedPointer<Data> containerData, const ChannelKey& key);
    virtual void assignParameters(QSharedPointer<Data> containerData, DataContainer* source,
                                  const QList<QPair<ParameterKey, ParameterKey>>& pairs,
                                  int containerSemantic);
    virtual void assignParameter(QSharedPointer<Data> containerData, const ParameterKey& key,
                                 DataContainer* source, const ParameterKey& sourceKey,
                                 int containerSemantic);
    virtual void setParameters(QSharedPointer<Data> containerData,
                               const QList<QPair<ParameterKey, QVariant>>& values,
                               int containerSemantic);
    virtual void setParameter(QSharedPointer<Data> containerData, const ParameterKey& key,
                              const QVariant& value, int containerSemantic);

    void read(QSharedPointer<Data> containerData, const ChannelKey& key, const Timespan& span);
    void free(QSharedPointer<Data> containerData);
    void refreshView(QSharedPointer<Data> containerData, QSharedPointer<AbstractChannelView> view);
    void refreshChannelPlotView(QSharedPointer<Data> containerData,
                                QSharedPointer<ChannelPlotView> view);
    // With wait, blocks until the worker has filled the view, unless called on the worker, at
    // most ParameterViewWaitMs, and not at all when the worker has stopped. False when it gave
    // up waiting.
    bool refreshParameterView(QSharedPointer<ParameterView> view, bool wait);

    QSharedPointer<Data> controllerData() const;
    // The sequence number the last chunk job of the channel got; 0 before the first.
    int lastSequenceNumber(const ChannelKey& key) const;

    // The container is being removed with its folder: from now on changes of its channels'
    // data are dropped instead of queued (records still in flight from the devices would be
    // stored into a folder that is gone). How many were dropped is logged once, at the end,
    // naming the container by the text.
    void dropChanges(const QString& container);
    bool isDroppingChanges() const { return m_dropping; }

protected:
    static int containerSemantic(const Db::DataContainerEntity& entity);
    // Queues a job that changes the channel's data, then runs the channel-change hook.
    QSharedPointer<JobHandle> queueChange(const Db::DataContainerEntity& entity,
                                          const QSharedPointer<Data>& containerData,
                                          const ChannelKey& key, AbstractJob* job);
    int nextSequenceNumber(const ChannelKey& key);

private:
    QSharedPointer<Data> m_controllerData;
    QHash<ChannelKey, int> m_sequenceNumbers;
    bool m_dropping = false;
    int m_dropped = 0;
    QString m_droppedContainer;
};

// The controller of channel plots: every change of a channel's data redraws the plot's views.
class ChannelPlotController : public DataContainerController
{
public:
    void channelChanged(const Db::DataContainerEntity& entity, QSharedPointer<Data> containerData,
                        const ChannelKey& key) override;
};
