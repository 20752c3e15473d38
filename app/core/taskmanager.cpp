#include "core/taskmanager.h"

TaskManager::TaskManager(Db::DatabaseManager* databaseManager, QObject* parent)
    : AbstractManager(6, parent)
    , m_databaseManager(databaseManager)
{}

bool TaskManager::initialize()
{
    return true;
}

void TaskManager::shutdown() {}

void TaskManager::notificationAcknowledged(int) {}
