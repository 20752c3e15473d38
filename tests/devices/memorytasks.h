#pragma once

// A task registry that keeps its entities in memory, for runs that need tasks but no database.

#include "db/taskentity.h"
#include "devices/abstracttaskdatasource.h"

class MemoryTasks : public AbstractTaskDataSource
{
protected:
    bool onTaskAdded(Task*) override { return true; }
    bool removeTaskEntity(const Db::TaskEntity&) override { return true; }
    Db::TaskEntity loadTaskEntity(const QUuid&, bool* ok) override
    {
        *ok = false;
        return Db::TaskEntity();
    }
    bool saveTaskEntity(const Db::TaskEntity&) override { return true; }
};
