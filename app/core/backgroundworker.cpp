#include "core/backgroundworker.h"

#include "data/jobs/jobexecutor.h"
#include "data/jobs/jobhandle.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QEventLoop>

namespace {

// How often waitForIdle looks again when no event woke it.
constexpr int IdlePollMs = 20;

} // namespace

BackgroundWorker::BackgroundWorker(qint64 busyTimeout, bool runInCallerThread, QObject* parent)
    : QObject(parent)
    , m_runInCallerThread(runInCallerThread)
    , m_thread(new QThread(this))
    , m_executor(new JobExecutor(busyTimeout))
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    AbstractJob::registerMetaType();
    m_thread->setObjectName(QStringLiteral("BackgroundWorker"));
    if (!m_runInCallerThread)
        m_executor->moveToThread(m_thread);

    m_cleanupTimer.setInterval(CleanupIntervalMs);
    m_cleanupTimer.start();

    connect(this, &BackgroundWorker::addJobSignal, m_executor, &JobExecutor::execute);
    connect(m_executor, &JobExecutor::executionFinished, this,
            &BackgroundWorker::onExecutorFinished);
    connect(&m_cleanupTimer, &QTimer::timeout, this, &BackgroundWorker::onJobCleanup);
}

BackgroundWorker::~BackgroundWorker()
{
    // A running QThread must not be destroyed.
    if (m_thread->isRunning())
        stop();
    delete m_executor;
}

QSharedPointer<JobHandle> BackgroundWorker::addJob(AbstractJobSharedPtr job)
{
    if (job.isNull())
        return {};

    bool wasIdle;
    {
        QMutexLocker locker(&m_mutex);
        wasIdle = m_running.isEmpty();
        // Ids wrap, so an old entry of the same id may still be in the table.
        Record& record = m_jobs[job->id()];
        record.id = job->id();
        record.name = QString::fromLatin1(job->metaObject()->className());
        record.created = m_clock();
        record.ended = -1;
        setState(record, Queued);
    }

    QSharedPointer<JobHandle> handle = JobHandle::create(job);

    AbstractJob* raw = job.data();
    // The table is guarded by the mutex, so the job's signals update it directly in the thread
    // that runs the job: the state is current at once, and a stream of jobs does not pile up
    // events in this object's thread (moving each new job to the worker thread scans them all).
    connect(raw, &AbstractJob::started, this, &BackgroundWorker::onJobStarted,
            Qt::DirectConnection);
    connect(raw, &AbstractJob::finished, this, &BackgroundWorker::onJobFinished,
            Qt::DirectConnection);
    connect(raw, &AbstractJob::checkingPrecondition, this,
            &BackgroundWorker::onJobCheckingPrecondition, Qt::DirectConnection);
    connect(raw, &AbstractJob::preconditionFailed, this, &BackgroundWorker::onJobPreconditionFailed,
            Qt::DirectConnection);
    connect(raw, &AbstractJob::cancelled, this, &BackgroundWorker::onJobCancelled,
            Qt::DirectConnection);

    if (!m_runInCallerThread)
        raw->moveToThread(m_thread);

    // Never under the mutex: called on the worker thread this runs the job at once, and its
    // signals come straight back into the slots below.
    emit addJobSignal(job);
    job.reset();

    if (wasIdle)
        emit started();
    return handle;
}

void BackgroundWorker::start()
{
    m_thread->start(QThread::InheritPriority);
}

void BackgroundWorker::stop()
{
    m_executor->stop();
    m_thread->quit();
    // Events are processed meanwhile, so a job that hands work to this thread can still finish.
    while (m_thread->isRunning()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        m_thread->wait(10);
    }
    m_thread->wait();
}

BackgroundWorker::JobInfo BackgroundWorker::toJobInfo(const Record& record)
{
    JobInfo info;
    info.id = record.id;
    info.name = record.name;
    info.created = QDateTime::fromMSecsSinceEpoch(record.created);
    if (record.ended >= 0)
        info.ended = QDateTime::fromMSecsSinceEpoch(record.ended);
    info.state = record.state;
    return info;
}

QList<BackgroundWorker::JobInfo> BackgroundWorker::copyRecords(bool unfinishedOnly) const
{
    QList<Record> records;
    {
        QMutexLocker locker(&m_mutex);
        records.reserve(unfinishedOnly ? m_unfinished : m_jobs.size());
        for (const Record& record : m_jobs) {
            if (!unfinishedOnly || isActiveState(record.state))
                records.append(record);
        }
    }
    QList<JobInfo> result;
    result.reserve(records.size());
    for (const Record& record : qAsConst(records))
        result.append(toJobInfo(record));
    return result;
}

QList<BackgroundWorker::JobInfo> BackgroundWorker::jobStates() const
{
    return copyRecords(false);
}

QList<BackgroundWorker::JobInfo> BackgroundWorker::unfinishedJobs() const
{
    return copyRecords(true);
}

bool BackgroundWorker::hasQueuedJobs() const
{
    QMutexLocker locker(&m_mutex);
    return m_unfinished > 0;
}

bool BackgroundWorker::isBusy() const
{
    QMutexLocker locker(&m_mutex);
    return !m_running.isEmpty();
}

bool BackgroundWorker::isIdle() const
{
    QMutexLocker locker(&m_mutex);
    return m_running.isEmpty();
}

bool BackgroundWorker::isWorkerThread() const
{
    return QThread::currentThread() == m_executor->thread();
}

QThread* BackgroundWorker::workerThread() const
{
    return m_executor->thread();
}

bool BackgroundWorker::isThreadBusy() const
{
    return m_executor->isTimedOut();
}

bool BackgroundWorker::isStopped() const
{
    if (m_executor->isStopRequested())
        return true;
    return !m_runInCallerThread && !m_thread->isRunning();
}

bool BackgroundWorker::hasUnfinishedWork() const
{
    if (m_executor->isRunning())
        return true;
    QMutexLocker locker(&m_mutex);
    return m_unfinished > 0;
}

bool BackgroundWorker::waitForIdle(qint64 timeoutMs)
{
    if (!hasUnfinishedWork())
        return true;
    // A job waiting for the jobs queued behind it on its own thread would never see them run,
    // and a thread that is not running runs nothing.
    if (!m_runInCallerThread && (isWorkerThread() || !m_thread->isRunning()))
        return false;

    const QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer poll;
    poll.setSingleShot(true);
    connect(&poll, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &BackgroundWorker::finished, &loop, &QEventLoop::quit);
    while (hasUnfinishedWork()) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0)
            return false;
        poll.start(remaining < 0 ? IdlePollMs
                                 : static_cast<int>(qBound<qint64>(1, remaining, IdlePollMs)));
        loop.exec();
    }
    return true;
}

bool BackgroundWorker::drain(qint64 timeoutMs)
{
    if (waitForIdle(timeoutMs))
        return true;
    const QList<JobInfo> pending = unfinishedJobs();
    qWarning() << "[BackgroundWorker]:"
               << "Jobs still unfinished after waiting" << timeoutMs << "ms:" << pending.size();
    for (const JobInfo& info : pending) {
        qWarning() << "[BackgroundWorker]:"
                   << "Unfinished job" << info.id << info.name << "state" << info.state << "created"
                   << info.created;
    }
    return false;
}

void BackgroundWorker::setClock(Clock clock)
{
    QMutexLocker locker(&m_mutex);
    m_clock = std::move(clock);
}

bool BackgroundWorker::isActiveState(int state)
{
    return state == Queued || state == 1 || state == CheckingPrecondition || state == Running;
}

void BackgroundWorker::setState(Record& record, int state)
{
    // A new record starts as Unknown, which counts as ended.
    m_unfinished += int(isActiveState(state)) - int(isActiveState(record.state));
    record.state = state;
}

void BackgroundWorker::onExecutorFinished()
{
    if (isIdle())
        emit finished();
}

void BackgroundWorker::updateJob(quint64 id, int state)
{
    QMutexLocker locker(&m_mutex);
    auto it = m_jobs.find(id);
    // An entry the cleanup already removed stays removed.
    if (it == m_jobs.end())
        return;
    setState(*it, state);
    if (state == Running) {
        m_running.append(id);
    } else if (!isActiveState(state)) {
        it->ended = m_clock();
        m_running.removeAll(id);
    }
}

void BackgroundWorker::onJobFinished(quint64 id)
{
    updateJob(id, Finished);
}

void BackgroundWorker::onJobStarted(quint64 id)
{
    updateJob(id, Running);
}

void BackgroundWorker::onJobCancelled(quint64 id)
{
    updateJob(id, Cancelled);
}

void BackgroundWorker::onJobCheckingPrecondition(quint64 id)
{
    updateJob(id, CheckingPrecondition);
}

void BackgroundWorker::onJobPreconditionFailed(quint64 id)
{
    updateJob(id, PreconditionFailed);
}

void BackgroundWorker::onJobCleanup()
{
    m_cleanupTimer.stop();
    {
        QMutexLocker locker(&m_mutex);
        const qint64 current = m_clock();
        for (auto it = m_jobs.begin(); it != m_jobs.end();) {
            const Record& record = it.value();
            // Whole seconds, truncated, as QDateTime::secsTo counts them.
            if (!isActiveState(record.state) && record.ended >= 0 &&
                (current - record.ended) / 1000 > EntryLifetimeSecs)
                it = m_jobs.erase(it);
            else
                ++it;
        }
    }
    m_cleanupTimer.start();
}
