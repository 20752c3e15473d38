#include "db/taskrepository.h"

namespace Db {

TaskRepository::TaskRepository(QObject* parent)
    : AbstractRepository(parent)
{}

TaskRepository::~TaskRepository() = default;

void TaskRepository::shutdown() {}

bool TaskRepository::load()
{
    return true;
}

} // namespace Db
