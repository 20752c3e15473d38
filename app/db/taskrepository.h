#pragma once

#include "db/abstractrepository.h"

namespace Db {

// The tasks. Reads nothing yet: the records come with their own repository code.
class TaskRepository : public AbstractRepository
{
    Q_OBJECT
public:
    explicit TaskRepository(QObject* parent = nullptr);
    ~TaskRepository() override;

    void shutdown() override;
    bool load() override;
};

} // namespace Db
