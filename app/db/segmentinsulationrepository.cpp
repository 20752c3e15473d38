/*
 * Keeps the insulation records in a cache by id and writes changed ones back to the database.
 * Starting up loads the cache, compares it with the table of built-in materials, inserts those
 * that are missing and loads again. The cache is used under cacheLock, and methods that call one
 * another release it first, because the lock cannot be taken again or upgraded by the thread that
 * holds it. Ids without a row are answered from placeholders, which have a mutex of their own.
 */
#include "db/segmentinsulationrepository.h"

#include "db/recordwrites.h"

#include "cables/entities/insulation.h"

namespace Db {

namespace {

const char* const Tag = "[SegmentIsolationRepository]:";

using Cables::Entities::Insulation;

RecordStore::CollectionPointer<Insulation>
collection(const std::shared_ptr<RecordStore::RepositoryManager>& manager)
{
    return RecordWrites::cableCollection(
        manager, [](const RecordStore::CableUnit& unit) { return unit.Insulations(); });
}

// One built-in row; the id refers to the static constant in SegmentInsulationEntity, and the
// velocity is in metres per second.
struct DefaultInsulation
{
    const char* name;
    const QUuid& id;
    double velocity;
};

} // namespace

SegmentInsulationRepository::SegmentInsulationRepository(QObject* parent)
    : AbstractRepository(parent)
{}

SegmentInsulationRepository::~SegmentInsulationRepository() = default;

bool SegmentInsulationRepository::init(std::shared_ptr<DatabaseManager> databaseManager)
{
    const bool loaded = AbstractRepository::init(std::move(databaseManager));
    // Kept in a variable of its own, since joining the two calls with && would skip the check
    // after a failed load.
    const bool defaults = checkDefaults();
    return loaded && defaults;
}

void SegmentInsulationRepository::shutdown() {}

bool SegmentInsulationRepository::load()
{
    QWriteLocker lock(&cacheLock);
    // Cleared before reading, so after a failed read the cache is empty instead of showing old
    // rows.
    m_cache.clear();
    QHash<QUuid, std::shared_ptr<Insulation>> records;
    if (!RecordWrites::readAll(collection(repositoryManager()), records))
        return false;
    for (const auto& record : std::as_const(records))
        m_cache.insert(record->Id(), SegmentInsulationEntity(record));
    return true;
}

bool SegmentInsulationRepository::save(const SegmentInsulationEntity& insulation)
{
    const QUuid id = insulation.id();
    {
        // The read lock ends with this block. Still holding it at the write lock below would
        // deadlock the thread.
        QReadLocker lock(&cacheLock);
        if (!m_cache.contains(id)) {
            qWarning() << Tag << "SegmentInsulationEntity" << id
                       << "is not in the repository and is not saved";
            return false;
        }
    }
    // The database comes first: when the write fails, the cache is not brought in line with the
    // change.
    if (!RecordWrites::writeByState(collection(repositoryManager()), insulation.insulation(), Tag))
        return false;
    QWriteLocker lock(&cacheLock);
    m_cache.bringInLine(id, insulation, false);
    return true;
}

SegmentInsulationEntity SegmentInsulationRepository::refresh(const QUuid& id, bool* valid)
{
    if (valid)
        *valid = false;
    const auto insulations = collection(repositoryManager());
    // The row is read before the lock is taken, so other threads can use the cache during the
    // database access.
    const auto record = insulations ? insulations->GetById(id) : nullptr;
    {
        QWriteLocker lock(&cacheLock);
        if (SegmentInsulationEntity* cached = m_cache.find(id)) {
            // The cached wrapper is updated in place, so pointers that entity handed out earlier
            // show the new record.
            cached->setEntity(record);
            if (valid)
                *valid = cached->isValid();
        }
    }
    // The write lock is released by now, as entity takes the read lock. For an id that is not
    // cached this returns a copy of the placeholder, with valid left false.
    return *entity(id);
}

SegmentInsulationEntity* SegmentInsulationRepository::entity(const QUuid& id) const
{
    {
        QReadLocker lock(&cacheLock);
        if (SegmentInsulationEntity* cached = m_cache.find(id))
            return cached;
    }
    // A description keeps pointing at the insulation it names even when that one is missing.
    const std::lock_guard<std::mutex> lock(m_placeholderLock);
    // The first request for an id creates an empty entry, filled below while the mutex is still
    // held, so no other thread gets a placeholder before its id is set. The map owns it by
    // pointer, which keeps its address fixed as entries are added.
    std::unique_ptr<SegmentInsulationEntity>& placeholder = m_placeholders[id];
    if (!placeholder) {
        placeholder = std::make_unique<SegmentInsulationEntity>();
        placeholder->setId(id);
    }
    return placeholder.get();
}

QList<SegmentInsulationEntity*> SegmentInsulationRepository::entities() const
{
    QReadLocker lock(&cacheLock);
    return m_cache.all();
}

bool SegmentInsulationRepository::checkDefaults()
{
    const auto manager = repositoryManager();
    if (!manager) {
        qWarning() << Tag << "missing ferraRepositoryManager while checking default values";
        return false;
    }
    using E = SegmentInsulationEntity;
    // 166000000 metres per second is 166 metres per microsecond. The order of the rows does not
    // matter, as they are looked up by id.
    const DefaultInsulation defaults[] = {
        {"XLPE", E::XlpeId, 166000000.0},       {"PE", E::PeId, 166000000.0},
        {"PVC", E::PvcId, 152000000.0},         {"PILC", E::PilcId, 160000000.0},
        {"Unknown", E::UnknownId, 160000000.0}, {"EPR", E::EprId, 160000000.0},
        {"Mixed", E::MixedId, 164000000.0}};
    std::vector<std::shared_ptr<Insulation>> missing;
    {
        QReadLocker lock(&cacheLock);
        for (const auto& row : defaults) {
            // Only the id decides, so a built-in insulation whose name or velocity was changed is
            // left as it is.
            if (m_cache.contains(row.id))
                continue;
            SegmentInsulationEntity insulation;
            insulation.setVelocity(row.velocity);
            insulation.setName(QString::fromLatin1(row.name));
            insulation.setId(row.id);
            // The list shares ownership of the record, which therefore outlives the wrapper made
            // in this pass.
            missing.push_back(insulation.insulation());
        }
    }
    if (missing.empty())
        return true;
    const auto insulations = collection(manager);
    if (!insulations || !insulations->Insert(missing)) {
        qWarning() << Tag << "not all default values where insert into DB";
        return false;
    }
    // Brings the inserted rows into the cache. It has to come after the block above, because load
    // takes the write lock.
    return load();
}

} // namespace Db
