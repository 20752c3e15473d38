#pragma once

#include <QHash>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <atomic>

class Task;
namespace Db {
class TaskEntity;
}

// The registry of the program's task objects: owns them, makes them for stored entities, finds,
// saves, re-reads and removes them. Where it must touch the store or tell the rest of the
// program it calls the hooks a subclass implements. Lives in the GUI thread.
class AbstractTaskDataSource
{
public:
    AbstractTaskDataSource();
    virtual ~AbstractTaskDataSource();

    AbstractTaskDataSource(const AbstractTaskDataSource&) = delete;
    AbstractTaskDataSource& operator=(const AbstractTaskDataSource&) = delete;

    // Null for an entity without id, an id already registered or a refusal of onTaskAdded.
    Task* addTask(const Db::TaskEntity& entity);
    Task* task(const QUuid& id) const;
    bool contains(const QUuid& id) const;
    QList<Task*> tasks() const;
    // The number of registered tasks; safe to ask from any thread.
    int taskCount() const { return m_count.load(); }
    QList<Task*> taskList() const { return tasks(); }
    QStringList testers() const;
    bool saveTask(Task* task);
    bool reloadTask(Task* task);
    // Removes the entity through the hook, then the task's measurements, its folder (through the
    // path guard) and the task object. A refused removal leaves everything in place.
    bool removeTask(const QUuid& id);
    // Runs the registered task's clean-up; false when no task is registered under the id.
    bool cleanupTask(const QUuid& id);
    void clear();

protected:
    virtual bool onTaskAdded(Task* task) = 0;
    virtual bool removeTaskEntity(const Db::TaskEntity& entity) = 0;
    virtual Db::TaskEntity loadTaskEntity(const QUuid& id, bool* ok) = 0;
    virtual bool saveTaskEntity(const Db::TaskEntity& entity) = 0;

private:
    QHash<QUuid, Task*> m_tasks;
    std::atomic<int> m_count{0};
};
