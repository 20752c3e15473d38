#pragma once

#include "core/abstractmanager.h"
#include "devices/abstracttaskdatasource.h"

#include <QSet>
#include <QStringList>
#include <QUuid>

#include <memory>

namespace Db {
class DatabaseManager;
class TaskEntity;
} // namespace Db

// Keeps the tasks and their folders below the data folder: the program's task registry on the
// task repository. Makes new tasks with unique folder names, registers the stored ones, and at
// exit removes the tasks left incomplete that hold no measured work.
class TaskManager : public AbstractManager, public AbstractTaskDataSource
{
    Q_OBJECT
public:
    explicit TaskManager(Db::DatabaseManager* databaseManager, QObject* parent = nullptr);
    ~TaskManager() override;

    bool initialize() override;
    void shutdown() override;
    void notificationAcknowledged(int token) override;

    // The distinct non-empty tester names of every task held, sorted for completion lists.
    QStringList testerNames() const;

    // A new task with a new folder name; the folder is made when measurements are saved into it.
    Task* createTask();
    // A task with the given id and folder, as imports bring them; null for a folder path that
    // the path guard refuses.
    Task* createTask(const QUuid& id, const QString& path);
    // Null when a stored task has the id or the path.
    Task* createTaskIfAbsent(const QUuid& id, const QString& path);
    void reload();

    // "Task_*" folders of the data folder that no live task claims, as absolute paths. Links are
    // not listed. These three read the repository caches under their locks, so the repair job
    // may call them on the worker.
    QStringList orphanTaskFolders() const;
    QList<QUuid> tasksWithoutFolder() const;
    QList<QUuid> tasksWithInvalidCable() const;

    // The last database init or reload read everything; without that no task may be judged
    // broken or incomplete.
    bool isDatabaseLoaded() const;

    // "Task_<yyyyMMdd-hhmmss>_<8 upper-case hex digits>".
    static QString newTaskFolderName();

signals:
    void taskAdded(const QUuid& taskId);
    void taskRemoving(const QUuid& taskId);
    void taskGarbageCollectorStarted();
    void taskGarbageCollectorFinished();
    void reloadFinished();

protected:
    bool onTaskAdded(Task* task) override;
    bool removeTaskEntity(const Db::TaskEntity& entity) override;
    Db::TaskEntity loadTaskEntity(const QUuid& id, bool* ok) override;
    bool saveTaskEntity(const Db::TaskEntity& entity) override;

private:
    Task* registerNew(const Db::TaskEntity& entity);
    // Saved measurement data or a report file anywhere below the task folder, or a report
    // record of the task (its id among `reported`, from reportedTasks). A folder the guard
    // refuses counts as holding work: it is not looked into, so nothing can be said about it.
    bool holdsMeasuredWork(const Db::TaskEntity& entity, const QSet<QUuid>& reported) const;
    // The tasks that have a report record, read once for a whole check.
    QSet<QUuid> reportedTasks() const;
    QStringList taskFolderNames() const;

    struct Private;
    std::unique_ptr<Private> d;
};
