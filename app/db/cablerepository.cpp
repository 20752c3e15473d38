/*
 * Keeps the cables of the program in a cache and moves each one, with its parts, between that
 * cache and the database. A load reads the segment, phase and cable tables whole, joins them in
 * memory by id, links stations, segment descriptions, terminations and ratings from their own
 * repositories, and then fills the cache. Edited cables come back through add, which caches them,
 * and save, which refuses a cable that is not cached. Save and remove wrap their database writes
 * in a transaction, and remove changes the caches after the commit. The cache is guarded by
 * cacheLock, which the methods take themselves, so none of them may be called while the lock is
 * held.
 */
#include "db/cablerepository.h"

#include "db/databasemanager.h"
#include "db/ratingrepository.h"
#include "db/recordwrites.h"
#include "db/segmentdescriptionrepository.h"
#include "db/segmentrepository.h"
#include "db/stationrepository.h"
#include "db/terminationrepository.h"
#include "db/unusablerecords.h"

#include "recordstore/transactionscope.h"

#include "cables/entities/cable.h"
#include "cables/entities/phase.h"
#include "cables/entities/rating.h"
#include "cables/entities/segment.h"
#include "cables/entities/station.h"

#include <cmath>
#include <optional>

namespace Db {

namespace {

// Longer than any cable's section could be: a stored length beyond it is a fault of the row.
constexpr double MaximumSectionLength = 1e6;

const char* const Tag = "[CableRepository]:";

using Cables::Entities::Cable;
using Cables::Entities::Phase;
using Cables::Entities::Segment;
using Ferra::Entities::Enumerations::EntityState;
using RecordStore::CableUnit;
using RecordStore::CollectionPointer;

// The callable picks one collection out of a cable unit, so the accessors below differ in that
// choice alone.
template <class Pick>
auto unitCollection(const std::shared_ptr<RecordStore::RepositoryManager>& manager, Pick&& pick)
{
    return RecordWrites::cableCollection(manager, std::forward<Pick>(pick));
}

// Gives the cable collection, or a null pointer that a caller has to expect: run turns it into a
// failed step, while refresh and save test for it themselves.
CollectionPointer<Cable> cablesOf(const std::shared_ptr<RecordStore::RepositoryManager>& m)
{
    return unitCollection(m, [](const CableUnit& unit) { return unit.Cables(); });
}

CollectionPointer<Phase> phasesOf(const std::shared_ptr<RecordStore::RepositoryManager>& m)
{
    return unitCollection(m, [](const CableUnit& unit) { return unit.Phases(); });
}

CollectionPointer<Segment> segmentsOf(const std::shared_ptr<RecordStore::RepositoryManager>& m)
{
    return unitCollection(m, [](const CableUnit& unit) { return unit.Segments(); });
}

// Takes the operation as a member pointer so that Insert, Update and Delete share one null check.
// Empty lists are passed on as well: a save with one modified phase still calls Insert and Delete
// with nothing in them, and a false from either would fail that save.
template <class T>
bool run(bool (RecordStore::Repositories::Collection<T>::*call)(
             const std::vector<std::shared_ptr<T>>&) const,
         const CollectionPointer<T>& collection, const std::vector<std::shared_ptr<T>>& records)
{
    return collection && ((*collection).*call)(records);
}

} // namespace

CableRepository::CableRepository(QObject* parent)
    : AbstractRepository(parent)
{}

CableRepository::~CableRepository() = default;

void CableRepository::shutdown() {}

// Initialises on first use, so callers can ask again before each use at no cost once it is done. A
// null repository or a missing database manager gives false, which lets callers pass the result of
// a failed lookup straight in.
bool CableRepository::prepare(AbstractRepository* repository) const
{
    const auto manager = databaseManager();
    return manager && repository && (repository->isInitialized() || repository->init(manager));
}

// Has to run after the last setter and the last addSegment of a read. A state left over from the
// assembly would make the next save write rows that nobody edited.
void CableRepository::markAsRead(const CableEntity& cable)
{
    cable.entity()->SetEntityState(EntityState::Unchanged);
    for (const PhaseEntity& phase : cable.phaseMap())
        phase.entity()->SetEntityState(EntityState::Unchanged);
    for (const SegmentEntity& segment : cable.segmentMap())
        segment.entity()->SetEntityState(EntityState::Unchanged);
}

// Empties the cache before anything can fail, so a load that returns false leaves no cables rather
// than old ones. Unreadable tables or an unavailable station, description or termination
// repository end the load; a missing rating repository does not.
bool CableRepository::load()
{
    {
        QWriteLocker lock(&cacheLock);
        m_cache.clear();
    }
    const auto manager = databaseManager();
    if (!manager)
        return false;
    auto* stations = manager->stationRepository();
    auto* descriptions = manager->segmentDescriptionRepository();
    auto* terminations = manager->terminationRepository();
    if (!prepare(stations) || !prepare(descriptions) || !prepare(terminations))
        return false;

    const auto repositories = repositoryManager();
    QHash<QUuid, std::shared_ptr<Segment>> segmentRecords;
    QHash<QUuid, std::shared_ptr<Phase>> phaseRecords;
    QHash<QUuid, std::shared_ptr<Cable>> cableRecords;
    // All phases in one read rather than one read per segment; segments of one phase then share
    // its record, as the segments filed into a cable do.
    if (!RecordWrites::readAll(segmentsOf(repositories), segmentRecords) ||
        !RecordWrites::readAll(phasesOf(repositories), phaseRecords) ||
        !RecordWrites::readAll(cablesOf(repositories), cableRecords))
        return false;

    // Rows that cannot be used are named; what the program made of them so far stays as it was.
    for (const auto& phase : std::as_const(phaseRecords)) {
        // The report is all that happens here: a phase with index 3 stays in the map, and its
        // segments are still filed into their cable.
        if (phase->Index() > 2)
            UnusableRecords::report(QStringLiteral("phases"), phase->Id(),
                                    QStringLiteral("phase index %1 is none of 0, 1, 2")
                                        .arg(phase->Index()));
        if (!cableRecords.contains(phase->CableId()))
            UnusableRecords::report(QStringLiteral("phases"), phase->Id(),
                                    QStringLiteral("its cable %1 is not stored")
                                        .arg(phase->CableId().toString(QUuid::WithoutBraces)));
    }
    // Grouping by cable id first lets the cable loop fetch its own segments with one lookup.
    // Segments whose phase names a cable that is not stored end up under an id that loop never
    // asks for, so they reach no cable.
    QHash<QUuid, QList<SegmentEntity>> segmentsByCable;
    for (const auto& record : std::as_const(segmentRecords)) {
        const auto phase = phaseRecords.value(record->PhaseId());
        // Both limits are themselves accepted: 0 and 1000000 pass, while -0.5 and 1000001 are
        // reported. NaN and infinity are left out of the check and give no report. A reported
        // segment is still used.
        const double length = record->Length();
        if (std::isfinite(length) && (length < 0.0 || length > MaximumSectionLength))
            UnusableRecords::report(QStringLiteral("segments"), record->Id(),
                                    QStringLiteral("length %1 m is no length of a section")
                                        .arg(length));
        if (!phase) {
            UnusableRecords::report(QStringLiteral("segments"), record->Id(),
                                    QStringLiteral("its phase %1 is not stored")
                                        .arg(record->PhaseId().toString(QUuid::WithoutBraces)));
            // The phase is the link from a segment to its cable, so without it there is no cable
            // to file the segment under.
            continue;
        }
        SegmentEntity segment(record, phase);
        // The description comes from the repository's cache and not from a read per segment. For a
        // missing one the repository's placeholder is linked, which saveSegments later recognises
        // and does not write.
        segment.setDetail(*descriptions->entity(record->DetailId()));
        segmentsByCable[phase->CableId()].append(segment);
    }

    // One database read per distinct termination, not two per cable.
    QHash<QUuid, QUuid> canonical;
    // Answers from the local map first and asks the repository once for an id not seen before.
    // With 50 cables that have the same termination at both ends, 100 calls lead to one question.
    const auto canonicalId = [&](const QUuid& id) {
        const auto it = canonical.constFind(id);
        if (it != canonical.constEnd())
            return it.value();
        return canonical[id] = terminations->canonicalId(id);
    };

    QHash<QUuid, bool> knownTerminations;
    const auto isKnownTermination = [&](const QUuid& id) {
        // No termination and the unknown termination are both legitimate entries of a cable, so
        // neither is looked up or reported.
        if (id.isNull() || id == TerminationRepository::UnknownId)
            return true;
        const auto it = knownTerminations.constFind(id);
        if (it != knownTerminations.constEnd())
            return it.value();
        bool valid = false;
        // The returned entity is not needed; the flag alone tells whether the id is stored. The
        // answer is kept for misses too, so a missing termination is looked up once but reported
        // for each cable end that names it.
        terminations->refresh(id, &valid);
        return knownTerminations[id] = valid;
    };

    RatingRepository* ratingRepository = manager->ratingRepository();
    // Without a usable rating repository the index is empty, attachRating finds nothing, and the
    // cables keep the rating their constructor gave them.
    const RatingRepository::Index ratings =
        prepare(ratingRepository) ? ratingRepository->index() : RatingRepository::Index();

    QList<CableEntity> loaded;
    loaded.reserve(cableRecords.size());
    for (const auto& record : std::as_const(cableRecords)) {
        CableEntity cable(record);
        attachRating(&cable, ratings);
        for (const SegmentEntity& segment : segmentsByCable.value(record->Id()))
            cable.addSegment(segment);
        if (record->Length() < 0.0)
            UnusableRecords::report(QStringLiteral("cables"), record->Id(),
                                    QStringLiteral("length %1 m is negative")
                                        .arg(record->Length()));
        // A station that is not cached would hand over its placeholder's null id and lose the
        // cable's link to its stored station.
        for (const bool endA : {true, false}) {
            // Both ends go through the same steps, and an end that fails is skipped without
            // affecting the other.
            const QUuid stationId = endA ? record->StationAId() : record->StationBId();
            const StationEntity* station = stations->entity(stationId);
            // The repository answers a miss with a placeholder, so the id has to be compared
            // before the station is used. A null id means an open end and is passed over without a
            // report; any other mismatch is reported.
            if (station->isNull() || station->id() != stationId || stationId.isNull()) {
                if (!stationId.isNull())
                    UnusableRecords::report(
                        QStringLiteral("cables"), record->Id(),
                        QStringLiteral("station %1 %2 is not stored")
                            .arg(endA ? QStringLiteral("A") : QStringLiteral("B"),
                                 stationId.toString(QUuid::WithoutBraces)));
                // Skipping the setter leaves the station id in the record as it was read, so the
                // link survives a later save.
                continue;
            }
            if (endA)
                cable.setStationA(*station);
            else
                cable.setStationB(*station);
        }
        for (const QUuid& termination : {record->TerminationAId(), record->TerminationBId()}) {
            if (!isKnownTermination(termination))
                UnusableRecords::report(QStringLiteral("cables"), record->Id(),
                                        QStringLiteral("termination %1 is not stored")
                                            .arg(termination.toString(QUuid::WithoutBraces)));
        }
        // The canonical id may differ from the stored one. Since markAsRead follows, such a
        // substitution does not by itself count as an edit of the cable.
        cable.setTerminationAId(canonicalId(record->TerminationAId()));
        cable.setTerminationBId(canonicalId(record->TerminationBId()));
        markAsRead(cable);
        loaded.append(cable);
    }

    // The lock is taken for the inserts alone, not for the database reads above. Until then other
    // threads find the cache empty, never half filled by this load.
    QWriteLocker lock(&cacheLock);
    for (const CableEntity& cable : std::as_const(loaded))
        m_cache.insert(cable.id(), cable);
    return true;
}

// Looks the rating up by cable id and leaves the cable untouched on a miss. A rating without a
// cable id gets this one before it is attached, so the rating in the index and the one in the
// cable name the same cable.
void CableRepository::attachRating(CableEntity* cable, const RatingRepository::Index& ratings)
{
    if (!cable)
        return;
    RatingEntity* rating = ratings.byCable.value(cable->id());
    if (!rating)
        return;
    if (rating->cableId().isNull())
        rating->setCableId(cable->id());
    cable->setRating(*rating);
}

// Caches the cable without writing its row; that is left to save. The decision whether a cable
// with the same id may be replaced lies with mayAdd, which gets the cached one and a way to remove
// it.
bool CableRepository::add(const CableEntity& cable)
{
    const QUuid id = cable.id();
    // The cached cable is copied out so that the lock is free again before mayAdd runs. Its
    // callback calls remove, which takes the write lock, and that would block forever on a read
    // lock still held by this thread.
    std::optional<CableEntity> cached;
    {
        QReadLocker lock(&cacheLock);
        if (const auto* entry = m_cache.find(id))
            cached = *entry;
    }
    if (!mayAdd(cable, cached ? &*cached : nullptr, Tag, "CableEntity",
                [&] { return remove(*cached); }))
        return false;

    CableEntity copy(cable);
    const auto manager = databaseManager();
    RatingRepository* ratings = manager ? manager->ratingRepository() : nullptr;
    if (ratings && ratings->isInitialized()) {
        // The id is filled in before the rating is filed, since load finds ratings again by their
        // cable id.
        if (copy.rating().cableId().isNull())
            copy.rating().setCableId(id);
        ratings->add(copy.rating());
    }
    QWriteLocker lock(&cacheLock);
    m_cache.insert(id, copy);
    return true;
}

CableEntity CableRepository::cable(const QUuid& id) const
{
    QReadLocker lock(&cacheLock);
    if (const CableEntity* cached = m_cache.find(id))
        return *cached;
    return CableEntity();
}

// The entries are the cached cables themselves and not copies, so an edit made through a pointer
// is seen by later readers. The lock protects the building of the list, not the use of its
// pointers afterwards.
QList<CableEntity*> CableRepository::cables() const
{
    QReadLocker lock(&cacheLock);
    QList<CableEntity*> result;
    for (CableEntity* cable : m_cache.all()) {
        if (!cable->isDeleted())
            result.append(cable);
    }
    return result;
}

// The result is not cached, so it has to go through add before save accepts it. A null id keeps
// the one from the constructor.
CableEntity CableRepository::createCable(const QUuid& id) const
{
    CableEntity cable;
    if (!id.isNull())
        cable.setId(id);
    return cable;
}

// Cables marked Deleted count as well, although cables() leaves them out.
bool CableRepository::contains(const QUuid& id) const
{
    QReadLocker lock(&cacheLock);
    return m_cache.contains(id);
}

// The test and the removal happen under one write lock, so the cable cannot be saved into the
// cache as stored between them.
void CableRepository::discard(const QUuid& id)
{
    QWriteLocker lock(&cacheLock);
    const CableEntity* cached = m_cache.find(id);
    if (cached && cached->isNew())
        m_cache.take(id);
}

// Replaces the record, stations and segments inside the cached cable and returns a copy of it; the
// rating is not read again. The flag starts as false and changes only for a cached cable: an id
// that is stored but not cached gives a default cable and false.
CableEntity CableRepository::refresh(const QUuid& id, bool* valid)
{
    if (valid)
        *valid = false;
    const auto manager = databaseManager();
    if (!manager)
        return CableEntity();
    auto* stations = manager->stationRepository();
    auto* descriptions = manager->segmentDescriptionRepository();
    prepare(stations);
    prepare(descriptions);

    const auto repositories = repositoryManager();
    const auto cables = cablesOf(repositories);
    const auto record = cables ? cables->GetById(id) : nullptr;
    if (!record) {
        qWarning() << Tag << "Can't load CableEntity" << id << "from Database!";
        return CableEntity();
    }

    QWriteLocker lock(&cacheLock);
    if (CableEntity* cached = m_cache.find(id)) {
        // The new record comes first because the station links and segments that follow are set on
        // top of it.
        cached->setEntity(record);
        for (const bool endA : {true, false}) {
            const QUuid stationId = endA ? record->StationAId() : record->StationBId();
            if (stationId.isNull())
                continue;
            const StationEntity station = stations->refresh(stationId);
            // A station that cannot be read leaves the end with the id from the new record.
            if (station.isNull())
                continue;
            if (endA)
                cached->setStationA(station);
            else
                cached->setStationB(station);
        }
        // The old parts have to go before the stored ones are filed, or segments deleted from the
        // database in the meantime would stay in the cable.
        cached->clearPhasesAndSegments();
        QHash<QUuid, std::shared_ptr<Segment>> segmentRecords;
        QHash<QUuid, std::shared_ptr<Phase>> phaseRecords;
        if (RecordWrites::readAll(segmentsOf(repositories), segmentRecords) &&
            RecordWrites::readAll(phasesOf(repositories), phaseRecords)) {
            for (const auto& segmentRecord : std::as_const(segmentRecords)) {
                const auto phase = phaseRecords.value(segmentRecord->PhaseId());
                // A segment row names its phase and not its cable, so membership is decided by way
                // of the phase. Segments of other cables and those without a stored phase drop out
                // here.
                if (!phase || phase->CableId() != id)
                    continue;
                SegmentEntity segment(segmentRecord, phase);
                const auto description = descriptions->refresh(segmentRecord->DetailId());
                if (!description.isNull())
                    segment.setDetail(description);
                cached->addSegment(segment);
            }
        }
        markAsRead(*cached);
        if (valid)
            *valid = cached->isValid();
    }
    // The final lookup takes the read lock, which would block on the write lock still held by this
    // thread.
    lock.unlock();
    return cable(id);
}

// Works out which rows go, deletes them in one transaction, and drops the cached entries after the
// commit, so a failure leaves the cache as it was. Segments, phases and stations come from the
// cable passed in, the rating from the cached copy.
bool CableRepository::remove(const CableEntity& cable)
{
    if (!cable.isValid()) {
        qWarning() << Tag << "CableEntity id not valid!";
        return false;
    }
    const QUuid id = cable.id();
    std::optional<CableEntity> cached;
    bool stationAUsed = false;
    bool stationBUsed = false;
    {
        QReadLocker lock(&cacheLock);
        if (const auto* entry = m_cache.find(id))
            cached = *entry;
        if (!cached) {
            qWarning() << Tag << "CableEntity" << id << "does not exist in repository!";
            return false;
        }
        const QUuid stationA = cable.stationAId();
        const QUuid stationB = cable.stationBId();
        for (const CableEntity* other : m_cache.all()) {
            if (stationAUsed && stationBUsed)
                break;
            if (other->id() == id)
                continue;
            const QUuid otherA = other->stationAId();
            const QUuid otherB = other->stationBId();
            // Either end of another cable keeps a station in use. If this cable runs from P to Q
            // and another from Q to R, Q is marked as used and P is left to be deleted.
            stationAUsed = stationAUsed || otherA == stationA || otherB == stationA;
            stationBUsed = stationBUsed || otherA == stationB || otherB == stationB;
        }
    }

    const auto manager = databaseManager();
    StationRepository* stations = manager ? manager->stationRepository() : nullptr;
    RatingRepository* ratings = manager ? manager->ratingRepository() : nullptr;
    std::vector<std::shared_ptr<Cables::Entities::Station>> orphans;
    if ((!stationAUsed || !stationBUsed) && prepare(stations)) {
        for (const auto& [used, stationId] : {std::pair{stationAUsed, cable.stationAId()},
                                              std::pair{stationBUsed, cable.stationBId()}}) {
            // The id comparison rejects the placeholder for a station that is not cached, so its
            // record is never handed to the delete. If the station repository is unavailable, the
            // stations stay and the cable is still removed.
            const StationEntity* station = stations->entity(stationId);
            if (!used && !stationId.isNull() && station->id() == stationId)
                orphans.push_back(station->station());
        }
    }

    std::vector<std::shared_ptr<Segment>> segmentRecords;
    std::vector<std::shared_ptr<Phase>> phaseRecords;
    for (const SegmentEntity& segment : cable.segmentMap()) {
        if (!segment.isValid())
            continue;
        segmentRecords.push_back(segment.segment());
        if (segment.phase())
            phaseRecords.push_back(segment.phase());
    }

    const auto repositories = repositoryManager();
    using RecordStore::Repositories::Collection;
    const bool ratingKnown = ratings && ratings->isInitialized();
    const auto ratingRecord = cached->rating().rating();
    {
        // The block ends the transaction before the caches are touched. The steps are joined by
        // &&, so the first failure stops the rest, and leaving the block without a commit undoes
        // those already done.
        RecordStore::TransactionScope transaction(repositories);
        const bool deleted =
            transaction.isActive() &&
            run(&Collection<Phase>::Delete, phasesOf(repositories), phaseRecords) &&
            run(&Collection<Segment>::Delete, segmentsOf(repositories), segmentRecords) &&
            run(&Collection<Cable>::Delete, cablesOf(repositories), {cable.cable()}) &&
            (!ratingKnown || !ratingRecord ||
             run(&Collection<Cables::Entities::Rating>::Delete,
                 unitCollection(repositories, [](const CableUnit& unit) { return unit.Ratings(); }),
                 {ratingRecord})) &&
            (orphans.empty() ||
             run(&Collection<Cables::Entities::Station>::Delete,
                 unitCollection(repositories,
                                [](const CableUnit& unit) { return unit.Stations(); }),
                 orphans));
        // Nothing is gone unless everything is: a cable without its phases, or phases without
        // their cable, would be found half at the next start.
        if (!deleted || !transaction.commit()) {
            qWarning() << Tag << "CableEntity" << id << "could not be removed; nothing was deleted";
            return false;
        }
    }

    {
        QWriteLocker lock(&cacheLock);
        m_cache.take(id);
    }
    // The other repositories still hold the deleted rating and stations in memory and have to drop
    // them, now that the rows are certainly gone.
    if (ratingKnown && ratingRecord)
        ratings->forget(ratingRecord->Id());
    for (const auto& station : orphans)
        stations->forget(station->Id());
    return true;
}

// Writes stations first, then phases, segments and the cable row, choosing insert or update by the
// state of the cable. Most failures return early and rely on the transaction's destructor to roll
// back.
bool CableRepository::save(const CableEntity& cable)
{
    if (!cable.isValid()) {
        qWarning() << Tag << "CableEntity id not valid!";
        return false;
    }
    const QUuid id = cable.id();
    {
        QReadLocker lock(&cacheLock);
        if (!m_cache.contains(id)) {
            qWarning() << Tag << "CableEntity" << id << "is not in the repository and is not saved";
            return false;
        }
    }
    const auto manager = databaseManager();
    StationRepository* stations = manager ? manager->stationRepository() : nullptr;
    if (!prepare(manager ? manager->segmentDescriptionRepository() : nullptr) || !prepare(stations))
        return false;

    // Opened before the first station is written, so that the station writes are undone too when a
    // later step fails.
    RecordStore::TransactionScope transaction(repositoryManager());
    if (!transaction.isActive())
        return false;
    for (const QUuid& stationId : {cable.stationAId(), cable.stationBId()}) {
        // A missing station gives a placeholder with another id. It is skipped without failing, so
        // a cable with an open or unresolved end can still be saved.
        const StationEntity* station = stations->entity(stationId);
        if (!stationId.isNull() && station->id() == stationId && !stations->save(*station))
            return false;
    }
    // Any failing step rolls back all of them: a cable is stored whole or as it was before.
    if (!savePhases(cable) || !saveSegments(cable))
        return false;

    const auto cables = cablesOf(repositoryManager());
    const auto record = cable.cable();
    if (cable.isNew()) {
        if (!cables || !cables->Insert({record})) {
            qWarning() << Tag << "failed to insert cable";
            return false;
        }
    } else if (cable.isModified()) {
        if (!cables || !cables->Update({record})) {
            qWarning() << Tag << "failed to update cable";
            return false;
        }
    } else {
        qWarning() << Tag << "Can't handle cable state" << int(record->EntityState());
        // The cable row needs no write, but what was written of its parts stands.
        transaction.commit();
        return false;
    }
    if (!transaction.commit())
        return false;

    QWriteLocker lock(&cacheLock);
    const CableEntity* cached = m_cache.find(id);
    // The copies share the record, so setting its state here also affects the caller's cable. Left
    // as New, the record would be inserted again by the next save. A cached cable that is already
    // stored and equal needs neither step.
    if (!cached || !(cached->isStored() && *cached == cable)) {
        record->SetEntityState(EntityState::Unchanged);
        // The lock was free during the writes, so the entry may have been removed since the first
        // check; in that case the saved cable is inserted anew.
        if (cached)
            *m_cache.find(id) = cable;
        else
            m_cache.insert(id, cable);
    }
    return true;
}

// Sorts the phases by record state into three lists and writes each list with one call. It opens
// no transaction of its own; save supplies the one that undoes a partial write.
bool CableRepository::savePhases(const CableEntity& cable)
{
    std::vector<std::shared_ptr<Phase>> updates;
    std::vector<std::shared_ptr<Phase>> inserts;
    std::vector<std::shared_ptr<Phase>> deletes;
    for (const PhaseEntity& phase : cable.phaseMap()) {
        const auto record = phase.phase();
        // A phase without a record is treated as Unchanged: it is logged and skipped but does not
        // fail the save.
        const EntityState state = record ? record->EntityState() : EntityState::Unchanged;
        if (state == EntityState::Modified)
            updates.push_back(record);
        else if (state == EntityState::New)
            inserts.push_back(record);
        else if (state == EntityState::Deleted)
            deletes.push_back(record);
        else
            qWarning() << Tag << "can't handle phases state" << int(state);
    }
    using RecordStore::Repositories::Collection;
    const auto phases = phasesOf(repositoryManager());
    const bool inserted = run(&Collection<Phase>::Insert, phases, inserts);
    const bool updated = run(&Collection<Phase>::Update, phases, updates);
    const bool deleted = run(&Collection<Phase>::Delete, phases, deletes);
    if (inserted && updated && deleted)
        return true;
    qWarning() << Tag << "failed to update cable [phases]";
    return false;
}

// Saves the descriptions the segments use, then swaps replaced segments, then inserts, updates and
// deletes the rest. Like savePhases it relies on the caller's transaction.
bool CableRepository::saveSegments(const CableEntity& cable)
{
    const auto manager = databaseManager();
    SegmentDescriptionRepository* descriptions =
        manager ? manager->segmentDescriptionRepository() : nullptr;
    SegmentRepository* segmentRepository = manager ? manager->segmentRepository() : nullptr;

    QSet<QUuid> detailIds;
    QList<SegmentEntity> replaced;
    std::vector<std::shared_ptr<Segment>> updates;
    std::vector<std::shared_ptr<Segment>> inserts;
    std::vector<std::shared_ptr<Segment>> deletes;
    for (const SegmentEntity& segment : cable.segmentMap()) {
        const QUuid detailId = segment.detailId();
        // Several segments often share a description; the set makes sure that it is saved once.
        // Ten segments with two descriptions lead to at most two saves.
        if (descriptions && !detailIds.contains(detailId)) {
            detailIds.insert(detailId);
            // Only a description the repository holds is saved. A segment may name none, or one
            // that is missing and was linked to the repository's placeholder when loaded. A
            // refused save writes nothing that would fail the transaction, so it has to stop
            // the cable's save here.
            if (!detailId.isNull() && descriptions->contains(detailId) &&
                !descriptions->save(*descriptions->entity(detailId))) {
                qWarning() << Tag << "failed to update cable [segments]: segment description"
                           << detailId << "was not saved";
                return false;
            }
        }
        const auto record = segment.segment();
        switch (record ? record->EntityState() : EntityState::Unchanged) {
        case EntityState::Replaced:
            // Replaced segments are collected as whole entities, because the segment repository
            // carries out the swap; the other states need just the record.
            replaced.append(segment);
            break;
        case EntityState::Modified:
            updates.push_back(record);
            break;
        case EntityState::New:
            inserts.push_back(record);
            break;
        case EntityState::Deleted:
            deletes.push_back(record);
            break;
        default:
            break;
        }
    }

    // With nothing to replace the segment repository is not touched and need not be available.
    // Otherwise a failed swap is remembered, and the method returns false after the remaining
    // writes.
    const bool swapped = replaced.isEmpty() || (prepare(segmentRepository) &&
                                                segmentRepository->replaceSegments(replaced));
    using RecordStore::Repositories::Collection;
    const auto segments = segmentsOf(repositoryManager());
    const bool inserted = run(&Collection<Segment>::Insert, segments, inserts);
    const bool updated = run(&Collection<Segment>::Update, segments, updates);
    const bool deleted = run(&Collection<Segment>::Delete, segments, deletes);
    if (swapped && inserted && updated && deleted)
        return true;
    qWarning() << Tag << "failed to update cable [segments]";
    return false;
}

} // namespace Db
