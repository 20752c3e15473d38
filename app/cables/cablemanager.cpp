#include "cables/cablemanager.h"

#include "cables/cable.h"
#include "db/cablerepository.h"
#include "db/databasemanager.h"
#include "db/stationentity.h"
#include "db/stationrepository.h"

CableManager::CableManager(Db::DatabaseManager* databaseManager, QObject* parent)
    : AbstractManager(1, parent)
    , m_databaseManager(databaseManager)
{
    if (m_databaseManager)
        connect(m_databaseManager, &Db::DatabaseManager::reloaded, this, &CableManager::reload);
}

bool CableManager::initialize()
{
    loadCables();
    return true;
}

void CableManager::reload()
{
    clearCables();
    loadCables();
}

void CableManager::loadCables()
{
    Db::CableRepository* repository =
        m_databaseManager ? m_databaseManager->cableRepository() : nullptr;
    if (!repository)
        return;
    const QList<Db::CableEntity*> entities = repository->cables();
    for (const Db::CableEntity* entity : entities) {
        if (Cable* cable = entity ? registerCable(*entity) : nullptr)
            emit cableAdded(cable->id());
    }
}

void CableManager::shutdown() {}

void CableManager::notificationAcknowledged(int) {}

bool CableManager::removeCable(const QUuid& id)
{
    Cable* known = cable(id);
    if (!known)
        return false;
    if (!known->isNew()) {
        Db::CableRepository* repository =
            m_databaseManager ? m_databaseManager->cableRepository() : nullptr;
        if (!repository || !repository->remove(known->entity()))
            return false;
    }
    return unregisterCable(id);
}

bool CableManager::removeStation(const QUuid& id)
{
    Db::StationRepository* repository =
        m_databaseManager ? m_databaseManager->stationRepository() : nullptr;
    const Db::StationEntity* station = repository ? repository->entity(id) : nullptr;
    if (!station || station->id().isNull())
        return false;
    return repository->remove(*station);
}
