#pragma once

#include "data/jobs/abstractjob.h"

#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QWeakPointer>

// Lets the creator of a job cancel it and everything it spawned. A handle refers to its job
// weakly and holds the handles of the job's children strongly, so the handle tree lives as long
// as the creator keeps the root handle.
class JobHandle : public QObject
{
    Q_OBJECT

public:
    static QSharedPointer<JobHandle> create(const AbstractJobSharedPtr& job);

    void addJobHandle(const QSharedPointer<JobHandle>& handle);
    void cancel();

private:
    explicit JobHandle(const AbstractJobSharedPtr& job);

    QWeakPointer<AbstractJob> m_job;
    QList<QSharedPointer<JobHandle>> m_handles;
    QReadWriteLock m_lock;
};
