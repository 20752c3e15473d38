/*
 * Caches the stored switch-gear kinds under cacheLock and sees to it that the built-in ones are in
 * the table. init loads first and then runs checkDefaults, which hands the built-in rows to
 * CatalogDefaults along with callbacks to look into the cache and to reload it.
 */
#include "db/switchgearrepository.h"

#include "db/catalogdefaults.h"
#include "db/recordwrites.h"

#include "cables/entities/switchgear.h"

namespace Db {

namespace {

const char* const Tag = "[SwitchGearRepository]:";

using Cables::Entities::Switchgear;

RecordStore::CollectionPointer<Switchgear>
collection(const std::shared_ptr<RecordStore::RepositoryManager>& manager)
{
    return RecordWrites::cableCollection(
        manager, [](const RecordStore::CableUnit& unit) { return unit.Switchgears(); });
}

} // namespace

SwitchGearRepository::SwitchGearRepository(QObject* parent)
    : AbstractRepository(parent)
{}

SwitchGearRepository::~SwitchGearRepository() = default;

bool SwitchGearRepository::init(std::shared_ptr<DatabaseManager> databaseManager)
{
    const bool loaded = AbstractRepository::init(std::move(databaseManager));
    // Called whether or not the load succeeded; both must succeed for init to return true.
    const bool defaults = checkDefaults();
    return loaded && defaults;
}

void SwitchGearRepository::shutdown() {}

bool SwitchGearRepository::load()
{
    QWriteLocker lock(&cacheLock);
    m_cache.clear();
    QHash<QUuid, std::shared_ptr<Switchgear>> records;
    if (!RecordWrites::readAll(collection(repositoryManager()), records))
        return false;
    // Wrapping a record also corrects an old spelling of its name, so the cached kinds carry the
    // current one.
    for (const auto& record : std::as_const(records))
        m_cache.insert(record->Id(), SwitchGearEntity(record));
    return true;
}

QList<SwitchGearEntity*> SwitchGearRepository::entities() const
{
    QReadLocker lock(&cacheLock);
    return m_cache.all();
}

bool SwitchGearRepository::checkDefaults()
{
    using E = SwitchGearEntity;
    const auto manager = repositoryManager();
    // No lock is held across this call, because the last callback runs load, which needs the write
    // lock. "Carbondioxide" is the spelling that SwitchGearEntity::setName keeps, so the row reads
    // back unchanged.
    return CatalogDefaults::insertMissing<Switchgear>(
        manager, collection(manager), Tag,
        {{E::AirInsulatedId, QStringLiteral("AirInsulated")},
         {E::CarbondioxideId, QStringLiteral("Carbondioxide")},
         {E::OilInsulatedId, QStringLiteral("OilInsulated")},
         {E::Sf6Id, QStringLiteral("SF6")},
         {E::UnknownId, QStringLiteral("Unknown")}},
        [this](const QUuid& id) {
            // Held for this one look-up only.
            QReadLocker lock(&cacheLock);
            return m_cache.contains(id);
        },
        [this] { return load(); });
}

} // namespace Db
