#include "db/ratingrepository.h"

#include "db/recordwrites.h"

#include "cables/entities/rating.h"

#include <optional>

namespace Db {

namespace {

const char* const Tag = "[RatingRepository]:";

using Cables::Entities::Rating;
using Ferra::Entities::Enumerations::EntityState;

RecordStore::CollectionPointer<Rating>
collection(const std::shared_ptr<RecordStore::RepositoryManager>& manager)
{
    return RecordWrites::cableCollection(
        manager, [](const RecordStore::CableUnit& unit) { return unit.Ratings(); });
}

} // namespace

RatingRepository::RatingRepository(QObject* parent)
    : AbstractRepository(parent)
{}

RatingRepository::~RatingRepository() = default;

void RatingRepository::shutdown() {}

bool RatingRepository::load()
{
    QWriteLocker lock(&cacheLock);
    m_cache.clear();
    QHash<QUuid, std::shared_ptr<Rating>> records;
    if (!RecordWrites::readAll(collection(repositoryManager()), records))
        return false;
    for (const auto& record : std::as_const(records))
        m_cache.insert(record->Id(), RatingEntity(record));
    return true;
}

bool RatingRepository::add(const RatingEntity& rating)
{
    const QUuid id = rating.id();
    std::optional<RatingEntity> cached;
    {
        QReadLocker lock(&cacheLock);
        if (const auto* entry = m_cache.find(id))
            cached = *entry;
    }
    if (!mayAdd(rating, cached ? &*cached : nullptr, Tag, "RatingEntity",
                [&] { return remove(*cached); }))
        return false;
    QWriteLocker lock(&cacheLock);
    m_cache.insert(id, rating);
    return true;
}

RatingEntity* RatingRepository::rating(const QUuid& id)
{
    QWriteLocker lock(&cacheLock);
    if (RatingEntity* cached = m_cache.find(id))
        return cached;
    m_strays.push_back(std::make_unique<RatingEntity>(QUuid()));
    return m_strays.back().get();
}

RatingEntity* RatingRepository::ratingOfCable(const QUuid& cableId) const
{
    QReadLocker lock(&cacheLock);
    for (RatingEntity* rating : m_cache.all()) {
        if (rating->cableId() == cableId)
            return rating;
    }
    return nullptr;
}

RatingEntity* RatingRepository::ratingOfTaskWithoutCable(const QUuid& taskId) const
{
    QReadLocker lock(&cacheLock);
    for (RatingEntity* rating : m_cache.all()) {
        if (rating->taskId() == taskId && rating->cableId().isNull())
            return rating;
    }
    return nullptr;
}

RatingRepository::Index RatingRepository::index() const
{
    QReadLocker lock(&cacheLock);
    Index index;
    const QList<RatingEntity*> all = m_cache.all();
    index.byCable.reserve(all.size());
    // In the cache's order, the first match wins, as with the single look-ups.
    for (RatingEntity* rating : all) {
        const QUuid cableId = rating->cableId();
        if (!index.byCable.contains(cableId))
            index.byCable.insert(cableId, rating);
        if (cableId.isNull() && !index.byTaskWithoutCable.contains(rating->taskId()))
            index.byTaskWithoutCable.insert(rating->taskId(), rating);
    }
    return index;
}

bool RatingRepository::remove(const RatingEntity& rating)
{
    const auto ratings = collection(repositoryManager());
    const auto record = rating.rating();
    if (!ratings || !record || !ratings->Delete({record}))
        return false;
    forget(record->Id());
    return true;
}

void RatingRepository::forget(const QUuid& id)
{
    QWriteLocker lock(&cacheLock);
    m_cache.take(id);
}

bool RatingRepository::save(const RatingEntity& rating)
{
    if (!RecordWrites::writeByState(collection(repositoryManager()), rating.rating(), Tag))
        return false;
    QWriteLocker lock(&cacheLock);
    m_cache.bringInLine(rating.id(), rating, true);
    return true;
}

bool RatingRepository::saveAll(const QList<RatingEntity*>& ratings)
{
    bool success = true;
    for (const RatingEntity* rating : ratings)
        success = (rating && save(*rating)) && success;
    return success;
}

bool RatingRepository::remapSegmentValues(const QUuid& ratingId, const SegmentIdMap& segmentIds)
{
    std::shared_ptr<Rating> record;
    {
        QReadLocker lock(&cacheLock);
        if (const RatingEntity* cached = m_cache.find(ratingId))
            record = cached->rating();
    }
    if (!record || record->EntityState() == EntityState::New)
        return false;

    // The state tells afterwards whether the remap changed anything; changes made before it
    // must not be forgotten when it changed nothing.
    const EntityState before = record->EntityState();
    record->SetEntityState(EntityState::Unchanged);
    for (auto entry = segmentIds.cbegin(); entry != segmentIds.cend(); ++entry) {
        int phase = entry.key();
        for (auto other = segmentIds.cbegin(); other != segmentIds.cend(); ++other) {
            if (other.value() == entry.value()) {
                phase = other.key();
                break;
            }
        }
        const QMultiMap<QUuid, double> values = record->ratingValuesBySegmentId(phase);
        for (const auto& [oldId, newId] : entry.value()) {
            const double value = values.value(oldId, 0.0);
            record->removeValue(phase, RatingEntity::segmentKey(oldId));
            record->setValue(phase, RatingEntity::segmentKey(newId), value);
        }
    }
    if (record->EntityState() != EntityState::Unchanged)
        return true;
    record->SetEntityState(before);
    return false;
}

} // namespace Db
