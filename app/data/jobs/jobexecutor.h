#pragma once

#include "data/jobs/abstractjob.h"

#include <QObject>
#include <QReadWriteLock>

#include <atomic>

// Runs one job tree per execute call in the thread it lives in: the job first, then the child
// jobs breadth-first. Reports whether the current tree has been running longer than a bound.
class JobExecutor : public QObject
{
    Q_OBJECT

public:
    // A timeout of 0 or less disables isTimedOut.
    explicit JobExecutor(qint64 timeout, QObject* parent = nullptr);

    bool isTimedOut() const;
    // True while an execute call is in progress.
    bool isRunning() const;
    // True once stop was called; such an executor runs no job any more.
    bool isStopRequested() const { return m_stopRequested.load(); }

signals:
    void executionFinished();

public slots:
    void execute(AbstractJobSharedPtr job);
    void stop();

private:
    const qint64 m_timeout;
    bool m_running = false;
    std::atomic<bool> m_stopRequested{false};
    qint64 m_startTime = 0;
    // Only touched in the executor's thread: a job that queues a job on the worker thread runs
    // it inside its own execute call, and the outer tree must stay marked as running.
    int m_depth = 0;
    mutable QReadWriteLock m_lock;
};
