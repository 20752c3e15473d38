#pragma once

#include "data/channelkey.h"
#include "data/jobs/abstractjob.h"
#include "data/jobs/channelchangeset.h"
#include "data/timespan.h"
#include "db/datacontainerentity.h"

#include <QSharedPointer>

class AbstractChannel;
class AbstractChannelView;
class ChannelPlotView;
class Data;

namespace Jobs {

// Loads what a channel's views need, brings them up to date and, for every tenth chunk and for
// every refresh that does not come from a chunk, releases loaded data no view shows.
class AbstractChannelRefresh : public AbstractJob
{
    Q_OBJECT
public:
    // Every this many chunk changes of a channel the container's loaded data are released.
    static constexpr int FreeInterval = 10;

    AbstractChannelRefresh(const QSharedPointer<Data>& data,
                           const QSharedPointer<Data>& controllerData, const ChannelKey& key,
                           int sequenceNumber);

    bool checkPrecondition() const override;
    bool execute() override;

    virtual void refreshViews(const QSharedPointer<Data>& data,
                              const ChannelChangeSet& changes) = 0;
    virtual Timespan timespan() const = 0;

    const ChannelKey& channelKey() const { return m_channelKey; }
    int sequenceNumber() const { return m_sequenceNumber; }

protected:
    QSharedPointer<Data> m_dataPtr;
    QSharedPointer<Data> m_controllerDataPtr;

private:
    ChannelKey m_channelKey;
    int m_sequenceNumber;
};

class ChannelRefreshViews : public AbstractChannelRefresh
{
    Q_OBJECT
public:
    // A refresh that completes a change already made (partOfChange) derives the channels that
    // depend on it and is not cancelled with the change's jobs: a stop that drops the records
    // still queued must not leave the record in hand half derived.
    ChannelRefreshViews(const QSharedPointer<Data>& data,
                        const QSharedPointer<Data>& controllerData, const ChannelKey& key,
                        const Timespan& timespan, int sequenceNumber, bool partOfChange = false);

    QString description() const override;
    bool onCancel() override { return !m_partOfChange; }
    void refreshViews(const QSharedPointer<Data>& data, const ChannelChangeSet& changes) override;
    Timespan timespan() const override { return m_timespan; }

private:
    Timespan m_timespan;
    bool m_partOfChange;
};

class ChannelViewRefresh : public AbstractChannelRefresh
{
    Q_OBJECT
public:
    ChannelViewRefresh(const QSharedPointer<Data>& data, const QSharedPointer<Data>& controllerData,
                       const ChannelKey& key, const QSharedPointer<AbstractChannelView>& view);

    bool checkPrecondition() const override;
    QString description() const override;
    void refreshViews(const QSharedPointer<Data>& data, const ChannelChangeSet& changes) override;
    Timespan timespan() const override;

private:
    QSharedPointer<AbstractChannelView> m_view;
};

class ChannelPlotViewRefresh : public AbstractJob
{
    Q_OBJECT
public:
    ChannelPlotViewRefresh(const QSharedPointer<Data>& data,
                           const QSharedPointer<Data>& controllerData,
                           const QSharedPointer<ChannelPlotView>& view);

    bool checkPrecondition() const override;
    bool execute() override;

private:
    QSharedPointer<Data> m_dataPtr;
    QSharedPointer<Data> m_controllerDataPtr;
    QSharedPointer<ChannelPlotView> m_channelPlotViewPtr;
};

class DataContainerRefreshChannelPlotViews : public AbstractJob
{
    Q_OBJECT
public:
    DataContainerRefreshChannelPlotViews(const Db::DataContainerEntity& entity,
                                         const QSharedPointer<Data>& data,
                                         const QSharedPointer<Data>& controllerData);

    bool checkPrecondition() const override;
    bool execute() override;

private:
    Db::DataContainerEntity m_entity;
    QSharedPointer<Data> m_dataPtr;
    QSharedPointer<Data> m_controllerDataPtr;
};

class ChannelRead : public AbstractJob
{
    Q_OBJECT
public:
    ChannelRead(const QSharedPointer<Data>& data, const QSharedPointer<Data>& controllerData,
                const ChannelKey& key, const Timespan& timespan);

    bool checkPrecondition() const override;
    bool execute() override;

private:
    QSharedPointer<Data> m_dataPtr;
    QSharedPointer<Data> m_controllerDataPtr;
    ChannelKey m_channelKey;
    Timespan m_timespan;
};

// Releases the loaded chunk data of the container's channels that no live view shows.
class ChannelFree : public AbstractJob
{
    Q_OBJECT
public:
    explicit ChannelFree(const QSharedPointer<Data>& data);

    bool checkPrecondition() const override;
    bool execute() override;

private:
    void freeChannel(AbstractChannel& channel);

    QSharedPointer<Data> m_dataPtr;
};

// Writes a channel's loaded data of a span to its storage; the creator keeps the channel alive.
class ChannelSave : public AbstractJob
{
    Q_OBJECT
public:
    ChannelSave(AbstractChannel* channel, const Timespan& timespan);

    bool execute() override;

private:
    AbstractChannel* m_channel;
    Timespan m_timespan;
};

} // namespace Jobs
