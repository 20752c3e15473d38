/*
 * Keeps the ratings of the database in a cache by id and writes changes back through the record
 * collection. After load has filled the cache, look-ups hand out pointers to the cached wrappers,
 * while add changes the cache and leaves writing the new rating to save. Deleting and saving go to
 * the database first and touch the cache only on success. Methods take cacheLock themselves, so
 * they must not call one another while holding it.
 */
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
    // Fetched anew for each operation, so the repository keeps no collection pointer of its own.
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
    // The cache is emptied before the read, so a failed load leaves it empty rather than holding
    // old ratings. The strays stay, as pointers to them may still be in use.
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
    // Holds a copy so that the read lock can be released before mayAdd runs: its callback calls
    // remove, which takes the write lock, and a thread holding the read lock would block itself
    // there. The callback dereferences the copy, so it may run only when a cached rating was
    // found.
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
    // Each miss creates another stray, so asking twice for an unknown id gives two different
    // ratings. They stay outside the cache and the other look-ups do not find them. The unique_ptr
    // keeps their addresses fixed while the vector grows.
    m_strays.push_back(std::make_unique<RatingEntity>(QUuid()));
    return m_strays.back().get();
}

QList<RatingEntity*> RatingRepository::ratings() const
{
    QReadLocker lock(&cacheLock);
    return m_cache.all();
}

RatingEntity* RatingRepository::ratingOfCable(const QUuid& cableId) const
{
    QReadLocker lock(&cacheLock);
    // A task's rating names the task's cable too: the cable's own rating is the one without a
    // task, and only where the cable has none does the first rating naming it stand in.
    RatingEntity* first = nullptr;
    for (RatingEntity* rating : m_cache.all()) {
        if (rating->cableId() != cableId)
            continue;
        // A task's rating met earlier does not end the search, since the cable's own rating may
        // still follow.
        if (rating->taskId().isNull())
            return rating;
        if (!first)
            first = rating;
    }
    return first;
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
    // In the cache's order, the first match wins, as with the single look-ups; a cable's own
    // rating (without a task) wins over a task's rating naming the cable.
    for (RatingEntity* rating : all) {
        const QUuid cableId = rating->cableId();
        const auto found = index.byCable.constFind(cableId);
        // For one cable, the order task rating, own rating, second own rating ends with the first
        // own rating: it replaces the task's, and nothing replaces it afterwards.
        if (found == index.byCable.constEnd() ||
            (!found.value()->taskId().isNull() && rating->taskId().isNull()))
            index.byCable.insert(cableId, rating);
        if (cableId.isNull() && !index.byTaskWithoutCable.contains(rating->taskId()))
            index.byTaskWithoutCable.insert(rating->taskId(), rating);
    }
    // A task's rating that names the task's cable (as an import stores it) is still the task's
    // rating, where the task has none without a cable.
    for (RatingEntity* rating : all) {
        const QUuid taskId = rating->taskId();
        if (!taskId.isNull() && !rating->cableId().isNull() &&
            !index.byTaskWithoutCable.contains(taskId))
            index.byTaskWithoutCable.insert(taskId, rating);
    }
    return index;
}

bool RatingRepository::remove(const RatingEntity& rating)
{
    const auto ratings = collection(repositoryManager());
    // This pointer keeps the record alive until its id has been used, even if the argument refers
    // to the cached wrapper that forget drops.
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
    // The call to save stands left of the &&, so a failure does not keep the later ratings from
    // being saved. A null pointer counts as a failure, and an empty list succeeds.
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
    // A rating that is not cached or is still New is left untouched.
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
    // Only the record in memory has changed; the caller still has to save the rating.
    if (record->EntityState() != EntityState::Unchanged)
        return true;
    record->SetEntityState(before);
    return false;
}

} // namespace Db
