#pragma once

#include "data/jobs/abstractjob.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>

class JobExecutor;
class JobHandle;

// Owns the thread that runs every job and the executor in it, keeps a table of the jobs it was
// given with their states, and tells the program when the worker becomes busy and idle.
class BackgroundWorker : public QObject
{
    Q_OBJECT

public:
    enum JobState
    {
        Queued = 0,
        CheckingPrecondition = 2,
        PreconditionFailed = 3,
        Cancelled = 4,
        Running = 5,
        Finished = 6,
        Unknown = 7,
    };
    Q_ENUM(JobState)

    struct JobInfo
    {
        quint64 id = 0;
        QString name = QStringLiteral("unknown");
        QDateTime created;
        QDateTime ended;
        int state = Unknown;
    };

    // Source of the current time in milliseconds since the epoch; replaceable so that tests can
    // age table entries.
    using Clock = std::function<qint64()>;

    static constexpr int CleanupIntervalMs = 60000;
    static constexpr qint64 EntryLifetimeSecs = 300;
    // The bound for waiting until queued work has run, used at shut-down and database reload.
    static constexpr qint64 DrainTimeoutMs = 60000;

    BackgroundWorker(qint64 busyTimeout, bool runInCallerThread, QObject* parent = nullptr);
    ~BackgroundWorker() override;

    QSharedPointer<JobHandle> addJob(AbstractJobSharedPtr job);
    void start();
    void stop();

    QList<JobInfo> jobStates() const;
    // Entries still queued, checking their precondition or running.
    QList<JobInfo> unfinishedJobs() const;
    // True while any job handed to the worker has not ended yet (queued, checking its
    // precondition or running).
    bool hasQueuedJobs() const;

    bool isBusy() const;
    bool isIdle() const;
    bool isWorkerThread() const;
    QThread* workerThread() const;
    bool isThreadBusy() const;
    // True when queued jobs will not run: the executor was stopped, or its thread is not running.
    bool isStopped() const;

    // Processes the calling thread's events until every queued job has ended and the executor
    // is done, for at most timeoutMs. Returns whether that state was reached.
    bool waitForIdle(qint64 timeoutMs);
    // waitForIdle, then logs each job that is still unfinished when the bound has passed.
    bool drain(qint64 timeoutMs = DrainTimeoutMs);

    void setClock(Clock clock);

    static bool isActiveState(int state);

signals:
    void addJobSignal(AbstractJobSharedPtr job);
    void started();
    void finished();

public slots:
    void onExecutorFinished();
    void onJobFinished(quint64 id);
    void onJobStarted(quint64 id);
    void onJobCancelled(quint64 id);
    void onJobCheckingPrecondition(quint64 id);
    void onJobPreconditionFailed(quint64 id);
    void onJobCleanup();

private:
    // The table keeps times as milliseconds since the epoch: comparing local QDateTime values
    // converts each of them through the time-zone rules, which made a cleanup of a large table
    // stall the GUI thread. They become local QDateTime values only when the table is read.
    struct Record
    {
        quint64 id = 0;
        QString name;
        qint64 created = 0;
        qint64 ended = -1;
        int state = Unknown;
    };

    static JobInfo toJobInfo(const Record& record);
    QList<JobInfo> copyRecords(bool unfinishedOnly) const;
    // Changes an entry's state and keeps the count of unfinished entries; needs the mutex.
    void setState(Record& record, int state);
    // Applies one of the job's signals to its entry.
    void updateJob(quint64 id, int state);
    bool hasUnfinishedWork() const;

    const bool m_runInCallerThread;
    QThread* m_thread;
    JobExecutor* m_executor;
    // Guards the job table, the running list and the clock: addJob is also called by jobs on
    // the worker thread while the GUI thread runs the slots or a cleanup.
    mutable QMutex m_mutex;
    QHash<quint64, Record> m_jobs;
    int m_unfinished = 0;
    QTimer m_cleanupTimer;
    QList<quint64> m_running;
    Clock m_clock;
};

Q_DECLARE_METATYPE(BackgroundWorker::JobInfo)
