#pragma once

#include "db/abstractrepository.h"
#include "db/entitycache.h"
#include "db/ratingrepository.h"
#include "db/taskentity.h"

#include <QHash>

#include <functional>

namespace Db {

// Every task of the database with its rating.
class TaskRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit TaskRepository(QObject* parent = nullptr);
    ~TaskRepository() override;

    void shutdown() override;
    bool load() override;

    bool add(const TaskEntity& task);
    // A cached task has this id or this task path.
    bool contains(const QUuid& id, const QString& path) const;
    // All cached tasks, Deleted ones included; valid until the next load.
    QList<TaskEntity*> entities() const;
    // Runs `visit` on every cached task under the cache's read lock, for readers on the worker.
    void forEachEntity(const std::function<void(const TaskEntity&)>& visit) const;
    QHash<QUuid, TaskEntity*> tasksOfCable(const QUuid& cableId) const;
    // Re-reads a cached task; an id that is not cached gives a null wrapper and stays uncached.
    TaskEntity refresh(const QUuid& id, bool* valid = nullptr);
    // Deletes the task row, then its rating.
    bool remove(const TaskEntity& task);
    bool save(const TaskEntity& task);
    void attachRating(TaskEntity* task, const RatingRepository::Index& ratings);

private:
    bool prepare(AbstractRepository* repository) const;
    bool prepareDependencies() const;
    // A valid task that the cache holds; logs the refusal otherwise.
    bool isCached(const TaskEntity& task, const char* missingText) const;

    EntityCache<TaskEntity> m_cache;
};

} // namespace Db
