#include "data/jobs/databasedefragmentation.h"

#include "core/corecontext.h"
#include "core/taskmanager.h"
#include "data/jobs/directorydelete.h"

#include <QDebug>
#include <QMetaObject>
#include <QSemaphore>
#include <QSet>
#include <QSharedPointer>
#include <QThread>

#include <atomic>

namespace Jobs {

namespace {

const char Tag[] = "[Jobs::DatabaseDefragmentation]:";
constexpr int GuiWaitMs = 5000;

// The registry and its tasks live in the GUI thread: the removal runs there while this job
// waits, for a bounded time. A removal the GUI thread has not taken up by then is cancelled and
// counts as failed; one it has begun is waited for, since the database will hold its outcome.
// Either way the count the job reports matches what the database holds.
bool removeInOwnThread(TaskManager* manager, const QUuid& id)
{
    if (manager->thread() == QThread::currentThread())
        return manager->removeTask(id);
    enum State
    {
        Queued,
        Running,
        Cancelled
    };
    struct Outcome
    {
        QSemaphore done;
        std::atomic<int> state{Queued};
        std::atomic<bool> removed{false};
    };
    const auto outcome = QSharedPointer<Outcome>::create();
    QMetaObject::invokeMethod(
        manager,
        [manager, id, outcome] {
            int expected = Queued;
            if (!outcome->state.compare_exchange_strong(expected, Running))
                return;
            outcome->removed = manager->removeTask(id);
            outcome->done.release();
        },
        Qt::QueuedConnection);
    if (outcome->done.tryAcquire(1, GuiWaitMs))
        return outcome->removed;
    int expected = Queued;
    if (outcome->state.compare_exchange_strong(expected, Cancelled)) {
        qWarning().noquote() << Tag << "The GUI thread did not remove task" << id.toString()
                             << "in time; the removal is cancelled";
        return false;
    }
    // Running: the GUI thread is inside the removal, which ends on its own.
    while (!outcome->done.tryAcquire(1, GuiWaitMs))
        qWarning().noquote() << Tag << "Still waiting for the GUI thread to remove task"
                             << id.toString();
    return outcome->removed;
}

} // namespace

DatabaseDefragmentation::DatabaseDefragmentation(int mode)
    : m_mode(mode)
{}

bool DatabaseDefragmentation::execute()
{
    TaskManager* manager = CoreContext::instance()->taskManager();
    m_countAllTasks = manager ? manager->taskCount() : 0;
    // After a failed load the caches hold less than the database: every task would look broken.
    if (!manager || !manager->isDatabaseLoaded()) {
        qWarning() << Tag << "The database was not loaded completely; the repair does not run";
        m_defragmentation = 0;
        emit defragmentationChanged(0, m_countAllTasks);
        return false;
    }

    QList<QUuid> broken = manager->tasksWithoutFolder();
    QSet<QUuid> seen(broken.cbegin(), broken.cend());
    for (const QUuid& id : manager->tasksWithInvalidCable()) {
        if (!seen.contains(id)) {
            seen.insert(id);
            broken.append(id);
        }
    }
    const QStringList folders = manager->orphanTaskFolders();
    m_defragmentation = broken.size() + folders.size();
    emit defragmentationChanged(m_defragmentation, m_countAllTasks);
    if (m_mode != 1)
        return true;

    for (const QUuid& id : std::as_const(broken)) {
        if (!removeInOwnThread(manager, id)) {
            qWarning().noquote() << Tag << "Could not remove task" << id.toString();
            emit defragmentationChanged(m_defragmentation, m_countAllTasks);
            return false;
        }
        qWarning().noquote() << Tag << "Removed task" << id.toString();
        --m_defragmentation;
    }
    emit defragmentationChanged(m_defragmentation, m_countAllTasks);

    m_defragmentation -= folders.size();
    for (const QString& folder : folders)
        qWarning().noquote() << Tag << "Removing unclaimed task folder" << folder;
    auto* deletion = new DirectoryDelete(folders);
    connect(deletion, &AbstractJob::finished, this, &DatabaseDefragmentation::onDeleteFinished,
            Qt::DirectConnection);
    CoreContext::instance()->addJob(deletion);
    return true;
}

void DatabaseDefragmentation::onDeleteFinished()
{
    emit defragmentationChanged(m_defragmentation, m_countAllTasks);
}

} // namespace Jobs
