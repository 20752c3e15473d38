/*
 * Works through a job and its children with a local queue, while a lock guards the running flag
 * and start time for questions from other threads.
 */
#include "data/jobs/jobexecutor.h"

#include <QDateTime>
#include <QDebug>
#include <QQueue>

JobExecutor::JobExecutor(qint64 timeout, QObject* parent)
    : QObject(parent)
    , m_timeout(timeout)
{}

bool JobExecutor::isTimedOut() const
{
    QReadLocker locker(&m_lock);
    return m_running && m_timeout > 0 &&
           QDateTime::currentMSecsSinceEpoch() - m_startTime > m_timeout;
}

bool JobExecutor::isRunning() const
{
    QReadLocker locker(&m_lock);
    return m_running;
}

void JobExecutor::execute(AbstractJobSharedPtr job)
{
    // Only the outermost call sets the clock; nested calls run on its time.
    if (m_depth++ == 0) {
        QWriteLocker locker(&m_lock);
        m_running = true;
        m_startTime = QDateTime::currentMSecsSinceEpoch();
    }

    QQueue<AbstractJobSharedPtr> queue;
    queue.enqueue(job);
    // Otherwise the parameter would keep the root job alive until the call ends.
    job.reset();
    while (!queue.isEmpty() && !m_stopRequested.load()) {
        AbstractJobSharedPtr current = queue.dequeue();
        if (current.isNull())
            continue;
        if (!current->run()) {
            qWarning() << "[JobExecutor]:"
                       << QString::fromLatin1(current->metaObject()->className()) << "failed!";
        }
        // Children go to the back: after a root with children A and B, both run before A's
        // children.
        queue.append(current->takeJobs());
        // The job is destroyed here, in the worker thread, unless someone else still holds it.
        current.reset();
    }

    if (--m_depth == 0) {
        QWriteLocker locker(&m_lock);
        m_running = false;
    }
    emit executionFinished();
}

void JobExecutor::stop()
{
    // The current job is not interrupted; the loop sees the flag before the next one.
    m_stopRequested.store(true);
}
