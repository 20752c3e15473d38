#pragma once

// A task registry that keeps its entities in memory, for runs that need tasks but no database.

#include "db/taskentity.h"
#include "devices/abstracttaskdatasource.h"

#include <QSet>

class MemoryTasks : public AbstractTaskDataSource
{
public:
    // Tasks whose removal the registry refuses, as a failing database would.
    QSet<QUuid> refusedRemovals;

protected:
    bool onTaskAdded(Task*) override { return true; }
    bool removeTaskEntity(const Db::TaskEntity& entity) override
    {
        return !refusedRemovals.contains(entity.id());
    }
    Db::TaskEntity loadTaskEntity(const QUuid&, bool* ok) override
    {
        *ok = false;
        return Db::TaskEntity();
    }
    bool saveTaskEntity(const Db::TaskEntity&) override { return true; }
};
