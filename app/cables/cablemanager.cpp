#include "cables/cablemanager.h"

#include "cables/cable.h"
#include "cables/station.h"
#include "db/cablerepository.h"
#include "db/databasemanager.h"
#include "db/segmentdescriptionrepository.h"
#include "db/segmentinsulationrepository.h"
#include "db/segmenttyperepository.h"
#include "db/stationentity.h"
#include "db/stationrepository.h"
#include "db/switchgearrepository.h"
#include "db/terminationrepository.h"

CableManager::CableManager(Db::DatabaseManager* databaseManager, QObject* parent)
    : AbstractManager(1, parent)
    , m_databaseManager(databaseManager)
{
    if (m_databaseManager)
        connect(m_databaseManager, &Db::DatabaseManager::reloaded, this, &CableManager::reload);
}

bool CableManager::initialize()
{
    loadCatalogue();
    loadCables();
    return true;
}

void CableManager::reload()
{
    clearRegistries();
    loadCatalogue();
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

Station* CableManager::addStation(const QUuid& id)
{
    Db::StationRepository* repository =
        m_databaseManager ? m_databaseManager->stationRepository() : nullptr;
    if (!repository || id.isNull() || repository->entity(id)->id() == id)
        return nullptr;
    if (!repository->save(Db::StationEntity(id)))
        return nullptr;
    const Db::StationEntity* stored = repository->entity(id);
    if (stored->id() != id)
        return nullptr;
    Station* station = registerStation(*stored);
    if (station)
        emit stationAdded(id);
    return station;
}

bool CableManager::reloadCable(Cable* cable)
{
    Db::CableRepository* repository = cableRepository();
    if (!repository || !cable)
        return false;
    bool valid = false;
    const Db::CableEntity stored = repository->refresh(cable->id(), &valid);
    if (!valid)
        return false;
    cable->setEntity(stored);
    return true;
}

bool CableManager::saveCable(Cable* cable)
{
    Db::CableRepository* repository = cableRepository();
    if (!repository || !cable)
        return false;
    const QUuid id = cable->id();
    // The repository only writes cables it holds; a first save that fails leaves none behind.
    const bool added = !repository->contains(id);
    if (added && !repository->add(cable->entity()))
        return false;
    if (!repository->save(cable->entity())) {
        if (added)
            repository->discard(id);
        return false;
    }
    return reloadCable(cable);
}

bool CableManager::reloadSegmentDescription(SegmentDescription*)
{
    return false;
}

bool CableManager::reloadSegmentIsolation(SegmentIsolation*)
{
    return false;
}

bool CableManager::reloadStation(Station*)
{
    return false;
}

bool CableManager::saveSegmentDescription(SegmentDescription*)
{
    return false;
}

bool CableManager::saveSegmentIsolation(SegmentIsolation*)
{
    return false;
}

bool CableManager::saveStation(Station*)
{
    return false;
}

void CableManager::loadCatalogue()
{
    if (!m_databaseManager)
        return;
    if (auto* types = m_databaseManager->segmentTypeRepository()) {
        for (const Db::SegmentTypeEntity* entity : types->entities())
            registerSegmentType(*entity);
    }
    if (auto* isolations = m_databaseManager->segmentInsulationRepository()) {
        for (const Db::SegmentInsulationEntity* entity : isolations->entities())
            registerSegmentIsolation(*entity);
    }
    if (auto* descriptions = m_databaseManager->segmentDescriptionRepository()) {
        for (const Db::SegmentDescriptionEntity* entity : descriptions->entities())
            registerSegmentDescription(*entity);
    }
    if (auto* stations = m_databaseManager->stationRepository()) {
        for (const Db::StationEntity* entity : stations->entities())
            registerStation(*entity);
    }
    if (auto* switchGears = m_databaseManager->switchGearRepository()) {
        for (const Db::SwitchGearEntity* entity : switchGears->entities())
            registerSwitchGear(*entity);
    }
    if (auto* terminations = m_databaseManager->terminationRepository()) {
        for (const Db::TerminationEntity* entity : terminations->entities())
            registerTerminator(*entity);
    }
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
    if (!repository->remove(*station))
        return false;
    unregisterStation(id);
    return true;
}
