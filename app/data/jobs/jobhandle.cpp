#include "data/jobs/jobhandle.h"

JobHandle::JobHandle(const AbstractJobSharedPtr& job)
    : QObject(nullptr)
    , m_job(job)
{}

QSharedPointer<JobHandle> JobHandle::create(const AbstractJobSharedPtr& job)
{
    QSharedPointer<JobHandle> handle(new JobHandle(job));
    if (!job.isNull())
        job->setJobHandle(handle);
    return handle;
}

void JobHandle::addJobHandle(const QSharedPointer<JobHandle>& handle)
{
    QWriteLocker locker(&m_lock);
    m_handles.append(handle);
}

void JobHandle::cancel()
{
    // The job's lock is released before the handle's lock is taken; a child's locks are only
    // taken while its parent's handle lock is held, never the other way round.
    if (const AbstractJobSharedPtr job = m_job.toStrongRef())
        job->cancel();

    QWriteLocker locker(&m_lock);
    const QList<QSharedPointer<JobHandle>> handles = m_handles;
    for (const QSharedPointer<JobHandle>& handle : handles)
        handle->cancel();
    m_handles.clear();
}
