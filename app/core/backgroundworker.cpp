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
    , m_clock([] { return QDateTime::currentDateTime(); })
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
        JobInfo info;
        info.id = job->id();
        info.name = QString::fromLatin1(job->metaObject()->className());
        info.created = now();
        info.state = Queued;
        m_jobs.insert(info.id, info);
    }

    QSharedPointer<JobHandle> handle = JobHandle::create(job);

    AbstractJob* raw = job.data();
    connect(raw, &AbstractJob::started, this, &BackgroundWorker::onJobStarted);
    connect(raw, &AbstractJob::finished, this, &BackgroundWorker::onJobFinished);
    connect(raw, &AbstractJob::checkingPrecondition, this,
            &BackgroundWorker::onJobCheckingPrecondition);
    connect(raw, &AbstractJob::preconditionFailed, this,
            &BackgroundWorker::onJobPreconditionFailed);
    connect(raw, &AbstractJob::cancelled, this, &BackgroundWorker::onJobCancelled);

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

QList<BackgroundWorker::JobInfo> BackgroundWorker::jobStates() const
{
    QMutexLocker locker(&m_mutex);
    return m_jobs.values();
}

QList<BackgroundWorker::JobInfo> BackgroundWorker::unfinishedJobs() const
{
    QMutexLocker locker(&m_mutex);
    QList<JobInfo> result;
    for (const JobInfo& info : m_jobs) {
        if (isActiveState(info.state))
            result.append(info);
    }
    return result;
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

bool BackgroundWorker::hasUnfinishedWork() const
{
    if (m_executor->isRunning())
        return true;
    QMutexLocker locker(&m_mutex);
    for (const JobInfo& info : m_jobs) {
        if (isActiveState(info.state))
            return true;
    }
    return false;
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

QDateTime BackgroundWorker::now() const
{
    return m_clock();
}

void BackgroundWorker::onExecutorFinished()
{
    if (isIdle())
        emit finished();
}

void BackgroundWorker::endJob(quint64 id, int state)
{
    QMutexLocker locker(&m_mutex);
    auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return;
    it->state = state;
    it->ended = now();
    m_running.removeAll(id);
}

void BackgroundWorker::onJobFinished(quint64 id)
{
    endJob(id, Finished);
}

void BackgroundWorker::onJobStarted(quint64 id)
{
    QMutexLocker locker(&m_mutex);
    auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return;
    it->state = Running;
    m_running.append(id);
}

void BackgroundWorker::onJobCancelled(quint64 id)
{
    endJob(id, Cancelled);
}

void BackgroundWorker::onJobCheckingPrecondition(quint64 id)
{
    QMutexLocker locker(&m_mutex);
    auto it = m_jobs.find(id);
    if (it != m_jobs.end())
        it->state = CheckingPrecondition;
}

void BackgroundWorker::onJobPreconditionFailed(quint64 id)
{
    endJob(id, PreconditionFailed);
}

void BackgroundWorker::onJobCleanup()
{
    m_cleanupTimer.stop();
    {
        QMutexLocker locker(&m_mutex);
        const QDateTime current = now();
        for (auto it = m_jobs.begin(); it != m_jobs.end();) {
            const JobInfo& info = it.value();
            if (!isActiveState(info.state) && info.ended.isValid() &&
                info.ended.secsTo(current) > EntryLifetimeSecs)
                it = m_jobs.erase(it);
            else
                ++it;
        }
    }
    m_cleanupTimer.start();
}
