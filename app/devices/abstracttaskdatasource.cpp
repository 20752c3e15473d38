/*
 * Keeps the task objects by entity id and leaves storage to the subclass hooks. Saving and
 * reloading pass an entity through a hook and import it into the task only on success. Removal
 * asks the hook first and deletes the task object last. Each change of the hash is followed by an
 * update of the atomic m_count, which lets other threads ask for the number without touching the
 * hash.
 */
#include "devices/abstracttaskdatasource.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/jobs/directorydelete.h"
#include "data/pathguard.h"
#include "devices/task.h"

#include <QDebug>

namespace {
const char Tag[] = "[AbstractTaskDataSource]:";
} // namespace

AbstractTaskDataSource::AbstractTaskDataSource() = default;

AbstractTaskDataSource::~AbstractTaskDataSource()
{
    // clear itself calls none of the pure virtual hooks, which matters because the subclass part
    // is already gone here.
    clear();
}

Task* AbstractTaskDataSource::addTask(const Db::TaskEntity& entity)
{
    // A null entity is treated like one with a null id, so a single check refuses both.
    const QUuid id = entity.isNull() ? QUuid() : entity.id();
    if (id.isNull()) {
        qWarning() << Tag << "TaskEntity has no id!";
        return nullptr;
    }
    if (m_tasks.contains(id)) {
        qWarning() << Tag << "TaskEntity" << id << "already added!";
        return nullptr;
    }
    auto* task = new Task(entity, this);
    m_tasks.insert(id, task);
    m_count = m_tasks.size();
    // The task is registered before the hook runs, so the hook can already look it up. A hook that
    // refuses must not keep the pointer, as the task is deleted right after.
    if (!onTaskAdded(task)) {
        m_tasks.remove(id);
        m_count = m_tasks.size();
        delete task;
        return nullptr;
    }
    return task;
}

Task* AbstractTaskDataSource::task(const QUuid& id) const
{
    return m_tasks.value(id);
}

bool AbstractTaskDataSource::contains(const QUuid& id) const
{
    return !id.isNull() && m_tasks.contains(id);
}

QList<Task*> AbstractTaskDataSource::tasks() const
{
    return m_tasks.values();
}

QStringList AbstractTaskDataSource::testers() const
{
    QStringList result;
    for (const Task* task : m_tasks) {
        // Each tester appears once. The order follows the hash and is not fixed, so sort the list
        // where the order matters.
        if (task && !result.contains(task->tester()))
            result.append(task->tester());
    }
    return result;
}

bool AbstractTaskDataSource::saveTask(Task* task)
{
    if (!task)
        return false;
    // The hook works on a copy, and the task imports that copy only after the save succeeded.
    const Db::TaskEntity copy(task->taskEntity());
    if (!saveTaskEntity(copy)) {
        qWarning() << Tag << "Can't save TaskEntity!";
        return false;
    }
    task->importEntity(copy);
    return true;
}

bool AbstractTaskDataSource::reloadTask(Task* task)
{
    if (!task)
        return false;
    if (!task->taskEntity().isStored()) {
        qWarning() << Tag << "TaskEntity was never saved in backend!";
        return false;
    }
    // Starts as false, so a hook that never sets it counts as a failure and the task keeps its
    // present entity.
    bool ok = false;
    const Db::TaskEntity loaded = loadTaskEntity(task->entityId(), &ok);
    if (!ok)
        return false;
    task->importEntity(loaded);
    return true;
}

bool AbstractTaskDataSource::cleanupTask(const QUuid& id)
{
    Task* registered = task(id);
    if (!registered) {
        qWarning() << Tag << "Can't find Task" << id;
        return false;
    }
    registered->cleanup();
    return true;
}

bool AbstractTaskDataSource::removeTask(const QUuid& id)
{
    Task* task = m_tasks.value(id);
    if (!task) {
        qWarning() << Tag << "Can't find Task" << id;
        return false;
    }
    // Copied up front because the task path is still needed after the hook has removed the stored
    // entity.
    const Db::TaskEntity entity(task->taskEntity());
    if (!removeTaskEntity(entity)) {
        qWarning() << Tag << "Can't remove Task" << id;
        return false;
    }
    for (const MeasurementUuid& measurement : task->measurementIds())
        task->removeMeasurement(measurement);

    const QString dataPath = GlobalConfiguration::instance()->dataPath();
    // The verdict decides only about the folder. When the path is refused the folder stays on
    // disk, but the task is still unregistered and deleted below.
    const PathGuard::Verdict verdict = PathGuard::checkStored(dataPath, entity.taskPath());
    if (verdict.allowed)
        CoreContext::instance()->addJob(new Jobs::DirectoryDelete({entity.taskPath()}, dataPath));
    else
        qWarning().noquote() << Tag << "Kept the folder of task" << id.toString() << ":"
                             << verdict.reason;

    m_tasks.remove(id);
    m_count = m_tasks.size();
    delete task;
    return true;
}

void AbstractTaskDataSource::clear()
{
    const QList<Task*> all = m_tasks.values();
    // The registry is emptied before the objects are deleted, so a lookup made while a task is
    // being destroyed finds no dangling pointer.
    m_tasks.clear();
    m_count = 0;
    qDeleteAll(all);
}
