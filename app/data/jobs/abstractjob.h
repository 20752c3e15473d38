#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QString>
#include <QWeakPointer>

class AbstractChannel;
class AbstractJob;
class ChannelChangeSet;
class ChannelPlotViewRepository;
class Data;
class Timespan;
struct ChannelKey;
class ChannelViewRepository;
class JobHandle;
class ParameterViewRepository;
class ProcessingService;
class ViewService;

using AbstractJobSharedPtr = QSharedPointer<AbstractJob>;

// Process-wide source of job ids. Ids run 0 .. 2147483636 and then start again at 0; jobs are
// made in the GUI thread and in the worker thread, so taking an id is one atomic step.
class JobCounter
{
public:
    static constexpr qint32 Modulus = 0x7FFFFFF5;

    // Returns the current value and advances the counter.
    static qint32 next();
    // Sets the value the next job takes; lets tests reach the wrap-around.
    static void setNext(qint32 value);
};

// A unit of work that runs on the background worker's thread. Jobs are always owned through an
// AbstractJobSharedPtr; child jobs that a job adds while it runs are run after it by the executor.
class AbstractJob : public QObject
{
    Q_OBJECT

public:
    AbstractJob();
    ~AbstractJob() override;

    virtual bool checkPrecondition() const;
    virtual QString description() const;
    virtual bool execute() = 0;
    virtual bool onCancel();

    quint64 id() const { return m_id; }
    // The chain of ancestor descriptions; empty for a job queued by its creator.
    QString name() const { return m_name; }

    // The fixed protocol around checkPrecondition and execute; called by the executor.
    bool run();
    void cancel();
    bool isCancelled() const;

    void addJob(const AbstractJobSharedPtr& child);
    QList<AbstractJobSharedPtr> takeJobs();
    void setJobHandle(const QSharedPointer<JobHandle>& handle);

    // Registers AbstractJobSharedPtr under its own name so it can cross threads in signals.
    static void registerMetaType();

signals:
    void checkingPrecondition(quint64 id);
    void preconditionFailed(quint64 id);
    void cancelled(quint64 id);
    void started(quint64 id);
    void finished(quint64 id);

protected:
    // The services of the core context that jobs work with.
    ChannelViewRepository* channelViewRepository() const;
    ChannelPlotViewRepository* channelPlotViewRepository() const;
    ParameterViewRepository* parameterViewRepository() const;
    ProcessingService* processingService() const;
    ViewService* viewService() const;

    // Loads what the channel needs over the span (its sources, transitively, and its own chunks
    // when it is not derived) and, for a derived channel, reruns its processor. A source channel
    // is reported as changed over the span; a derived one by what its processor reports.
    ChannelChangeSet processChannel(const QSharedPointer<Data>& containerData,
                                    const QSharedPointer<Data>& controllerData,
                                    AbstractChannel& channel, const Timespan& timespan);
    // processChannel over all time for every channel of the store; the change sets are dropped.
    void processAllChannels(const QSharedPointer<Data>& containerData,
                            const QSharedPointer<Data>& controllerData);
    // Every source channel of the channel, transitively, each with the span.
    QList<QPair<ChannelKey, Timespan>> sourceChanges(const QSharedPointer<Data>& containerData,
                                                     const AbstractChannel& channel,
                                                     const Timespan& timespan) const;
    // Writes the changed spans of the channels in the set to their storage and adds the channels
    // linked from them (one level). allWritten, when given, tells whether every write succeeded:
    // a chunk that could not be stored must not be reported as a success.
    ChannelChangeSet propagateChanges(const QSharedPointer<Data>& containerData,
                                      const ChannelChangeSet& changes, bool* allWritten = nullptr);

private:
    const quint64 m_id;
    QString m_name;
    QList<AbstractJobSharedPtr> m_jobs;
    QWeakPointer<JobHandle> m_jobHandle;
    bool m_cancelled = false;
    mutable QReadWriteLock m_lock;
};

Q_DECLARE_METATYPE(AbstractJobSharedPtr)
