/*
 * Fills a cache of wrappers, one for each measure id, from the Cordbook records and hands out
 * plain pointers to them. load() empties the cache, fetches the records through the repository
 * manager and wraps them; measures() copies the pointers into a map for the caller. Both work
 * under cacheLock, load() as writer and measures() as reader.
 */
#include "db/cordbookmeasuresrepository.h"

#include "db/cordbookmeasureentity.h"

#include "recordstore/repositorymanager.h"

#include <QDebug>

namespace Db {

namespace {
const char* const RepositoryTag = "[CordbookMeasuresRepository]:";
} // namespace

CordbookMeasureEntity::CordbookMeasureEntity(
    std::shared_ptr<RecordStore::Entities::CordbookMeasure> measure)
    : DataContainerEntity(std::move(measure))
{}

CordbookMeasureEntity::~CordbookMeasureEntity() = default;

QUuid CordbookMeasureEntity::cableId() const
{
    const auto record = measure();
    // Without a usable record the caller gets a null QUuid, not an error.
    if (isNull() || !record) {
        qWarning() << "[CordbookMeasureEntity]: "
                   << "Entity is Null!";
        return QUuid();
    }
    return record->CableId();
}

std::shared_ptr<RecordStore::Entities::CordbookMeasure> CordbookMeasureEntity::measure() const
{
    return typed<RecordStore::Entities::CordbookMeasure>();
}

CordbookMeasuresRepository::CordbookMeasuresRepository(QObject* parent)
    : AbstractRepository(parent)
    , m_cache(std::make_unique<std::map<int, std::unique_ptr<CordbookMeasureEntity>>>())
{}

CordbookMeasuresRepository::~CordbookMeasuresRepository() = default;

void CordbookMeasuresRepository::shutdown() {}

bool CordbookMeasuresRepository::load()
{
    QWriteLocker lock(&cacheLock);
    // Destroys the earlier wrappers, so pointers handed out by measures() end here even if the
    // load then fails.
    m_cache = std::make_unique<std::map<int, std::unique_ptr<CordbookMeasureEntity>>>();

    const auto manager = repositoryManager();
    if (!manager) {
        qWarning() << RepositoryTag << "No database connection to read the measures from";
        return false;
    }
    const auto unit = manager->CordbookRepositories();
    // A database without Cordbook measures counts as loaded, with an empty cache.
    if (!unit || !unit->Measures())
        return true;

    bool ok = false;
    const auto records = unit->Measures()->GetAll(&ok);
    if (!ok) {
        // An empty cache must not pass for an empty table.
        qWarning() << RepositoryTag << "Failed to read the Cordbook measures";
        return false;
    }
    // Of two records with measure id 7, the later one replaces the earlier wrapper.
    for (const auto& record : records)
        (*m_cache)[record->MeasureId()] = std::make_unique<CordbookMeasureEntity>(record);
    return true;
}

CordbookMeasuresRepository::Measures CordbookMeasuresRepository::measures() const
{
    QReadLocker lock(&cacheLock);
    Measures result;
    for (const auto& [measureId, entity] : *m_cache)
        result.insert(measureId, entity.get());
    return result;
}

} // namespace Db
