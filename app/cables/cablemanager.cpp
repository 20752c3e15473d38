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

Db::CableRepository* CableManager::cableRepository() const
{
    return m_databaseManager ? m_databaseManager->cableRepository() : nullptr;
}

Cable* CableManager::addCable(const QUuid& id)
{
    Db::CableRepository* repository = cableRepository();
    const QUuid cableId = id.isNull() ? QUuid::createUuid() : id;
    if (!repository || containsCable(cableId) || repository->contains(cableId))
        return nullptr;
    Cable* added = registerCable(repository->createCable(cableId));
    if (added)
        emit cableAdded(cableId);
    return added;
}

Db::StationEntity* CableManager::addStation(const QUuid& id)
{
    Db::StationRepository* repository =
        m_databaseManager ? m_databaseManager->stationRepository() : nullptr;
    if (!repository || id.isNull() || repository->entity(id)->id() == id)
        return nullptr;
    if (!repository->save(Db::StationEntity(id)))
        return nullptr;
    Db::StationEntity* station = repository->entity(id);
    if (station->id() != id)
        return nullptr;
    emit stationAdded(id);
    return station;
}

void CableManager::loadCables()
{
    Db::CableRepository* repository = cableRepository();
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
    Db::CableRepository* repository = cableRepository();
    if (!known->isNew()) {
        if (!repository || !repository->remove(known->entity()))
            return false;
    } else if (repository) {
        repository->discard(id);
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
