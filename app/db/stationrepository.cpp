/*
 * Keeps the stored stations in a cache guarded by cacheLock and passes changes on to the station
 * collection. add only caches a station, and save writes it to the database. Database calls that
 * change rows come before the matching cache change, so a failed write or delete leaves the cache
 * as it was. Methods that call one another release the lock first, because remove ends in forget,
 * which takes the write lock itself.
 */
#include "db/stationrepository.h"

#include "db/recordwrites.h"

#include "cables/entities/station.h"

#include <optional>

namespace Db {

namespace {

const char* const Tag = "[StationRepository]:";

using Cables::Entities::Station;

RecordStore::CollectionPointer<Station>
collection(const std::shared_ptr<RecordStore::RepositoryManager>& manager)
{
    return RecordWrites::cableCollection(
        manager, [](const RecordStore::CableUnit& unit) { return unit.Stations(); });
}

} // namespace

StationRepository::StationRepository(QObject* parent)
    : AbstractRepository(parent)
{}

StationRepository::~StationRepository() = default;

void StationRepository::shutdown() {}

bool StationRepository::load()
{
    QWriteLocker lock(&cacheLock);
    // A failed read leaves the cache empty, not with the earlier stations.
    m_cache.clear();
    QHash<QUuid, std::shared_ptr<Station>> records;
    if (!RecordWrites::readAll(collection(repositoryManager()), records))
        return false;
    for (const auto& record : std::as_const(records))
        m_cache.insert(record->Id(), StationEntity(record));
    return true;
}

bool StationRepository::add(const StationEntity& station)
{
    const QUuid id = station.id();
    // A copy is taken because the lock is released before mayAdd, whose callback may call remove
    // and so need the write lock.
    std::optional<StationEntity> cached;
    {
        QReadLocker lock(&cacheLock);
        if (const auto* entry = m_cache.find(id))
            cached = *entry;
    }
    if (!mayAdd(station, cached ? &*cached : nullptr, Tag, "StationEntity",
                [&] { return remove(*cached); }))
        return false;
    QWriteLocker lock(&cacheLock);
    m_cache.insert(id, station);
    return true;
}

bool StationRepository::remove(const StationEntity& station)
{
    const auto stations = collection(repositoryManager());
    const auto record = station.station();
    if (!stations || !record || !stations->Delete({record}))
        return false;
    // Reached only once the row is deleted.
    forget(record->Id());
    return true;
}

void StationRepository::discard(const QUuid& id)
{
    QWriteLocker lock(&cacheLock);
    const StationEntity* cached = m_cache.find(id);
    // The check and the removal share one write lock, so the entry cannot be replaced in between.
    if (cached && cached->isNew())
        m_cache.take(id);
}

void StationRepository::forget(const QUuid& id)
{
    QWriteLocker lock(&cacheLock);
    m_cache.take(id);
}

bool StationRepository::save(const StationEntity& station)
{
    if (!RecordWrites::writeByState(collection(repositoryManager()), station.station(), Tag))
        return false;
    QWriteLocker lock(&cacheLock);
    // The final true asks for a station that is not cached yet to be cached as well;
    // TaskRepository::save passes false.
    m_cache.bringInLine(station.id(), station, true);
    return true;
}

StationEntity StationRepository::refresh(const QUuid& id, bool* valid)
{
    if (valid)
        *valid = false;
    const auto stations = collection(repositoryManager());
    const auto record = stations ? stations->GetById(id) : nullptr;
    // Without a row the cached wrapper keeps its record, and the caller gets what entity() yields
    // for the null id, with valid still false.
    if (!record) {
        qWarning() << Tag << "Can't load StationEntity" << id << "from Database!";
        return *entity(QUuid());
    }
    {
        QWriteLocker lock(&cacheLock);
        // A row that exists but is not cached is not added: valid stays false and the placeholder
        // is returned.
        if (StationEntity* cached = m_cache.find(id)) {
            cached->setEntity(record);
            if (valid)
                *valid = cached->isValid();
        }
    }
    return *entity(id);
}

StationEntity* StationRepository::entity(const QUuid& id) const
{
    QReadLocker lock(&cacheLock);
    if (StationEntity* cached = m_cache.find(id))
        return cached;
    static StationEntity placeholder{QUuid()};
    return &placeholder;
}

QList<StationEntity*> StationRepository::entities() const
{
    QReadLocker lock(&cacheLock);
    return m_cache.all();
}

} // namespace Db
