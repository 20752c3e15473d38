#include "cables/cablemanager.h"

CableManager::CableManager(Db::DatabaseManager* databaseManager, QObject* parent)
    : AbstractManager(1, parent)
    , m_databaseManager(databaseManager)
{}

bool CableManager::initialize()
{
    return true;
}

void CableManager::shutdown() {}

void CableManager::notificationAcknowledged(int) {}
