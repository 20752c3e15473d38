/*
 * Keeps the live cables, stations and segment types in step with the database's repositories.
 * Loading registers what others refer to first and the cables last. An addition enters the
 * repository, then the registry, and is announced once both hold it; a removal deletes the record
 * first and is announced while the object can still be looked up. Saving a cable gathers its
 * changed parts into one transaction, puts the record states back if that fails, and re-reads the
 * cable if it succeeds.
 */
#include "cables/cablemanager.h"

#include "cables/cable.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/segmentisolation.h"
#include "cables/station.h"
#include "db/cablerepository.h"
#include "db/cordbookmeasureentity.h"
#include "db/cordbookmeasuresrepository.h"
#include "db/databasemanager.h"
#include "db/ratingrepository.h"
#include "db/segmentdescriptionrepository.h"
#include "db/segmentinsulationrepository.h"
#include "db/segmenttyperepository.h"
#include "db/stationentity.h"
#include "db/stationrepository.h"
#include "db/switchgearrepository.h"
#include "db/taskentity.h"
#include "db/taskrepository.h"
#include "db/terminationrepository.h"
#include "exchange/cablenode.h"
#include "exchange/stationnode.h"

#include "recordstore/transactionscope.h"

#include <QDebug>
#include <QPointer>

#include <utility>
#include <vector>

namespace {

const char* const Tag = "[CableManager]:";

// The states of a cable's records, to put back when a write that changed them is rolled back.
class StateSnapshot
{
public:
    void add(const Db::AbstractEntity& entity)
    {
        // An entity without a record has no state to keep and is left out.
        if (const auto record = entity.entity())
            m_states.emplace_back(record, record->EntityState());
    }
    void restore() const
    {
        for (const auto& [record, state] : m_states)
            record->SetEntityState(state);
    }

private:
    // Holding the records by shared pointer keeps them alive until restore(). A station that is
    // both ends of a cable is entered twice, harmlessly, as both states are taken before the
    // write.
    std::vector<std::pair<std::shared_ptr<Ferra::Entities::Entity>,
                          Ferra::Entities::Enumerations::EntityState>>
        m_states;
};

QString stationName(const Station* station)
{
    return station ? station->name() : QString();
}

} // namespace

CableManager::CableManager(Db::DatabaseManager* databaseManager, QObject* parent)
    : AbstractManager(1, parent)
    , m_databaseManager(databaseManager)
{
    // Only connects; the registries stay empty until initialize() or the first reload.
    if (m_databaseManager)
        connect(m_databaseManager, &Db::DatabaseManager::reloaded, this, &CableManager::reload);
}

// Succeeds without a database as well: load() then returns at once, leaving the registries and the
// cable types as they are.
bool CableManager::initialize()
{
    load();
    return true;
}

void CableManager::shutdown() {}

void CableManager::notificationAcknowledged(int) {}

// The old objects have to leave the registries before load() registers the database's records
// under the same ids. The cable types are emptied too and come back as load()'s last step, so
// without a database manager they stay empty.
void CableManager::reload()
{
    clearRegistries();
    setCableTypes({});
    load();
}

Db::CableRepository* CableManager::cableRepository() const
{
    return m_databaseManager ? m_databaseManager->cableRepository() : nullptr;
}

// A repository that isn't there is skipped and the others are still loaded. Segment types, switch
// gears and terminations are registered without a signal; the other kinds are announced one by
// one.
void CableManager::load()
{
    if (!m_databaseManager)
        return;
    // References first: every object finds what it refers to registered when it is made.
    if (auto* isolations = m_databaseManager->segmentInsulationRepository()) {
        for (const Db::SegmentInsulationEntity* entity : isolations->entities()) {
            // A record that can't be registered is passed over without a signal, and loading goes
            // on with the next.
            if (SegmentIsolation* isolation = registerSegmentIsolation(*entity))
                emit segmentIsolationAdded(isolation->id());
        }
    }
    if (auto* types = m_databaseManager->segmentTypeRepository()) {
        for (const Db::SegmentTypeEntity* entity : types->entities())
            registerSegmentType(*entity);
    }
    if (auto* switchGears = m_databaseManager->switchGearRepository()) {
        for (const Db::SwitchGearEntity* entity : switchGears->entities())
            registerSwitchGear(*entity);
    }
    if (auto* terminations = m_databaseManager->terminationRepository()) {
        for (const Db::TerminationEntity* entity : terminations->entities())
            registerTerminator(*entity);
    }
    if (auto* descriptions = m_databaseManager->segmentDescriptionRepository()) {
        for (const Db::SegmentDescriptionEntity* entity : descriptions->entities()) {
            SegmentDescription* description = registerSegmentDescription(*entity);
            if (!description)
                continue;
            // A type without velocity of its own follows its insulation's.
            if (SegmentIsolation* isolation = description->segmentIsolation()) {
                // Qt::UniqueConnection prevents a second connection for the same pair, which would
                // run the slot twice per change. It works only with member functions, so a lambda
                // can't take the slot's place.
                connect(isolation, &SegmentIsolation::velocityChanged, description,
                        &SegmentDescription::onSegmentIsolationVelocityChanged,
                        Qt::UniqueConnection);
            }
            emit segmentDescriptionAdded(description->id());
        }
    }
    if (auto* stations = m_databaseManager->stationRepository()) {
        for (const Db::StationEntity* entity : stations->entities()) {
            if (Station* station = registerStation(*entity))
                emit stationAdded(station->id());
        }
    }
    if (Db::CableRepository* repository = cableRepository()) {
        const QList<Db::CableEntity*> entities = repository->cables();
        for (const Db::CableEntity* entity : entities) {
            // The conditional covers a null entry in the repository's list as well as a failed
            // registration.
            if (Cable* cable = entity ? registerCable(*entity) : nullptr)
                emit cableAdded(cable->id());
        }
    }
    setCableTypes({1, 2, 3});
}

// The new cable is held by the repository's cache and the registry, or by neither.
Cable* CableManager::addCable(const QUuid& id)
{
    Db::CableRepository* repository = cableRepository();
    Db::CableEntity entity = repository ? repository->createCable(id) : Db::CableEntity();
    // A null id may get this far, for instance without a repository; the id is settled here
    // because the checks and the signal below use it.
    if (entity.id().isNull())
        entity.setId(QUuid::createUuid());
    const QUuid cableId = entity.id();
    // The order counts: add() comes last, so an id that is already registered never touches the
    // repository.
    if (!repository || containsCable(cableId) || !repository->add(entity)) {
        qWarning() << Tag << "Can't add new cable!" << 209;
        return nullptr;
    }
    Cable* added = registerCable(entity);
    if (!added) {
        qWarning() << Tag << "Can't add new cable!" << 223;
        // Takes the entity out again, or the repository would go on holding a cable that has no
        // live object.
        repository->discard(cableId);
        return nullptr;
    }
    // Emitted after registration, so a receiver can look the cable up by its id at once.
    emit cableAdded(cableId);
    return added;
}

Station* CableManager::addStation(const QUuid& id)
{
    Db::StationRepository* repository =
        m_databaseManager ? m_databaseManager->stationRepository() : nullptr;
    const Db::StationEntity entity(id);
    // A null id is refused here, whereas addCable() and addSegmentDescription() replace it with a
    // fresh one.
    if (!repository || id.isNull() || station(id) || !repository->add(entity)) {
        qWarning() << Tag << "Can't add new Station!" << 294;
        return nullptr;
    }
    Station* added = registerStation(entity);
    if (!added) {
        qWarning() << Tag << "Can't add new Station!" << 307;
        repository->discard(id);
        return nullptr;
    }
    emit stationAdded(id);
    return added;
}

SegmentDescription* CableManager::addSegmentDescription(const QUuid& id)
{
    Db::SegmentDescriptionRepository* repository =
        m_databaseManager ? m_databaseManager->segmentDescriptionRepository() : nullptr;
    // The id is fixed when the entity is built, so the duplicate check, the repository and the
    // signal all use the same one.
    const Db::SegmentDescriptionEntity entity(id.isNull() ? QUuid::createUuid() : id);
    const QUuid descriptionId = entity.id();
    if (!repository || segmentDescription(descriptionId) || !repository->add(entity)) {
        qWarning() << Tag << "Can't add new SegmentDescription!" << 267;
        return nullptr;
    }
    SegmentDescription* added = registerSegmentDescription(entity);
    if (!added) {
        qWarning() << Tag << "Can't add new SegmentDescription!" << 280;
        repository->remove(entity);
        return nullptr;
    }
    emit segmentDescriptionAdded(descriptionId);
    return added;
}

// Goes past the repository altogether and emits no cableAdded, so listeners to that signal don't
// learn of temporary cables from here.
Cable* CableManager::addTemporaryCable(const QUuid& id)
{
    Db::CableEntity entity;
    // A given id wins; otherwise the entity keeps the id it was made with, and a fresh one is made
    // only if that is null.
    if (!id.isNull())
        entity.setId(id);
    else if (entity.id().isNull())
        entity.setId(QUuid::createUuid());
    Cable* cable = registerTemporaryCable(entity);
    if (!cable) {
        qWarning() << Tag << "Can't add temporary cable!" << 680;
        return nullptr;
    }
    // Whoever drops it from the registry may leave it behind; the manager takes it down then.
    cable->setParent(this);
    return cable;
}

// The record goes first: if the database refuses, the object stays registered and nothing has been
// announced.
bool CableManager::removeCable(const QUuid& id)
{
    Cable* known = cable(id);
    if (!known) {
        qWarning() << Tag << "Can't find Cable" << id;
        return false;
    }
    Db::CableRepository* repository = cableRepository();
    if (known->isNew()) {
        // Never stored: it only leaves the cache, so that no reload brings it back.
        if (repository)
            repository->discard(id);
    } else if (!repository || !repository->remove(known->entity())) {
        qWarning() << Tag << "Can't remove Cable" << id;
        return false;
    }
    // Has to come before unregisterCable(), while receivers can still reach the cable by its id.
    emit cableRemoving(id);
    return unregisterCable(id);
}

bool CableManager::removeStation(const QUuid& id)
{
    Station* known = station(id);
    if (!known) {
        qWarning() << Tag << "Can't find Station" << id;
        return false;
    }
    Db::StationRepository* repository =
        m_databaseManager ? m_databaseManager->stationRepository() : nullptr;
    // A station that was never stored has no row to delete and only leaves the repository's cache.
    if (!known->isStored()) {
        if (repository)
            repository->discard(id);
    } else if (repository && repository->entity(id)->id() != id) {
        // Already deleted with the last cable that used it.
    } else if (!repository || !repository->remove(known->entity())) {
        qWarning() << Tag << "Can't remove Station" << id;
        return false;
    }
    emit stationRemoving(id);
    return unregisterStation(id);
}

// Looks for users of the type before anything is changed, so a refusal leaves the record, registry
// and object untouched. The collected pointers are borrowed and serve only for this check.
bool CableManager::removeSegmentDescription(const QUuid& id)
{
    // The live cables hold edits not yet stored; the repository holds what is stored.
    QList<const Db::CableEntity*> entities;
    for (const Cable* each : cables())
        entities.append(&each->entity());
    if (Db::CableRepository* repository = cableRepository()) {
        for (const Db::CableEntity* entity : repository->cables()) {
            // A cable with a live object is judged by that object alone; its stored form is left
            // out so that the two can't disagree.
            if (!containsCable(entity->id()))
                entities.append(entity);
        }
    }
    for (const Db::CableEntity* entity : std::as_const(entities)) {
        for (const Db::SegmentEntity& segment : entity->segmentMap()) {
            // Segments marked as deleted no longer count as users, even if that deletion has yet
            // to be stored.
            if (!segment.isDeleted() && segment.detailId() == id) {
                qWarning() << Tag << "Can't remove SegmentDescription because it is in use by cable"
                           << entity->id().toString() << "in phase" << segment.phaseIndex();
                return false;
            }
        }
    }
    SegmentDescription* known = segmentDescription(id);
    if (!known) {
        qWarning() << Tag << "Can't find SegmentDescription" << id;
        return false;
    }
    Db::SegmentDescriptionRepository* repository =
        m_databaseManager ? m_databaseManager->segmentDescriptionRepository() : nullptr;
    // An entity with a null id has no record to delete, so the repository isn't asked and its
    // absence is no failure.
    if (!known->entity().id().isNull() && (!repository || !repository->remove(known->entity()))) {
        qWarning() << Tag << "Can't remove SegmentDescription" << id;
        return false;
    }
    emit segmentDescriptionRemoving(id);
    // Only takes the object off the registry; it is still needed for deleteLater() below.
    takeSegmentDescription(id);
    // Views that still show it learnt of the removal above; they let go before the next turn of
    // the event loop.
    known->deleteLater();
    return true;
}

// Replaces the live state by what the database holds, so edits not yet stored are lost. A cable
// that was never stored can't be re-read and gives false; on every failure the object stays as it
// was.
bool CableManager::reloadCable(Cable* cable)
{
    if (!cable) {
        qWarning() << Tag << "Cable is 0!";
        return false;
    }
    Db::CableRepository* repository = cableRepository();
    if (!cable->isStored() || !repository)
        return false;
    bool valid = false;
    const Db::CableEntity stored = repository->refresh(cable->id(), &valid);
    if (!valid)
        return false;
    // The ends' objects take over the records the refresh read with the cable.
    if (Db::StationRepository* stations =
            m_databaseManager ? m_databaseManager->stationRepository() : nullptr) {
        for (const QUuid& stationId : {stored.stationAId(), stored.stationBId()}) {
            Station* end = station(stationId);
            const Db::StationEntity* record = stations->entity(stationId);
            // An end without a live object, or whose lookup returns a record with another id, is
            // skipped. A station at both ends is simply set twice.
            if (end && !stationId.isNull() && record->id() == stationId)
                end->setEntity(*record);
        }
    }
    // Comes after the stations, so that both ends already carry their fresh records when the cable
    // takes over its own.
    cable->setEntity(stored);
    return true;
}

// Works as reloadCable() does, without dependent objects: unsaved edits give way to the stored
// record, and false leaves the description unchanged.
bool CableManager::reloadSegmentDescription(SegmentDescription* description)
{
    if (!description) {
        qWarning() << Tag << "SegmentDescription is 0!";
        return false;
    }
    auto* repository =
        m_databaseManager ? m_databaseManager->segmentDescriptionRepository() : nullptr;
    if (!description->isStored() || !repository)
        return false;
    // The entity comes back by value and can't signal a failure itself; the flag does, and has to
    // be checked before the entity is used.
    bool valid = false;
    const Db::SegmentDescriptionEntity stored = repository->refresh(description->id(), &valid);
    if (!valid)
        return false;
    description->setEntity(stored);
    return true;
}

bool CableManager::reloadSegmentIsolation(SegmentIsolation* isolation)
{
    if (!isolation) {
        qWarning() << Tag << "SegmentIsolation is 0!";
        return false;
    }
    auto* repository =
        m_databaseManager ? m_databaseManager->segmentInsulationRepository() : nullptr;
    if (!isolation->isStored() || !repository)
        return false;
    bool valid = false;
    const Db::SegmentInsulationEntity stored = repository->refresh(isolation->id(), &valid);
    if (!valid)
        return false;
    isolation->setEntity(stored);
    return true;
}

// Re-reads this one station; the cables that end at it are not re-read with it.
bool CableManager::reloadStation(Station* station)
{
    if (!station) {
        qWarning() << Tag << "Station is 0!";
        return false;
    }
    auto* repository = m_databaseManager ? m_databaseManager->stationRepository() : nullptr;
    if (!station->isStored() || !repository)
        return false;
    bool valid = false;
    const Db::StationEntity stored = repository->refresh(station->id(), &valid);
    if (!valid)
        return false;
    station->setEntity(stored);
    return true;
}

// If only a segment was edited, the cable's own record still reads unchanged and the repository
// would pass the edit by. The parts are therefore searched and the cable is marked in their stead.
// Despite the const this alters the record, which is reached through a pointer.
bool CableManager::prepareCableWrite(Cable* cable) const
{
    const Db::CableEntity& entity = cable->entity();
    if (!entity.isUnchanged())
        return true;
    // A missing rating counts as unchanged; the same goes for a missing station below.
    bool partChanged = !entity.rating().isNull() && !entity.rating().isUnchanged();
    for (const Db::PhaseEntity& phase : entity.phaseMap())
        partChanged = partChanged || !phase.isUnchanged();
    for (const Db::SegmentEntity& segment : entity.segmentMap())
        partChanged = partChanged || !segment.isUnchanged();
    for (const Station* end : {cable->stationA(), cable->stationB()})
        partChanged = partChanged || (end && !end->entity().isUnchanged());
    if (!partChanged)
        return false;
    // The repository writes a cable whole when its own record says so.
    entity.entity()->SetEntityState(Ferra::Entities::Enumerations::EntityState::Modified);
    return true;
}

// Runs in a fixed order: decide whether to write, set the time, make sure the repository holds the
// cable, note the record states, write in one transaction, then either put everything back or
// re-read.
bool CableManager::saveCable(Cable* cable)
{
    if (!cable) {
        qWarning() << Tag << "Cable is 0!";
        return false;
    }
    Db::CableRepository* repository = cableRepository();
    const QUuid id = cable->id();
    if (!repository) {
        qWarning() << Tag << "Can't save Cable" << id;
        return false;
    }
    // Nothing to write counts as success; the time stays as it is and no re-read takes place.
    if (!prepareCableWrite(cable))
        return true;

    const Db::CableEntity& entity = cable->entity();
    // A write is a change of the cable, dated now unless its time was given (an import keeps
    // the source's); a failed write keeps the time it had.
    const QDateTime lastModified = entity.timestamp();
    if (!cable->isLastModifiedGiven())
        entity.entity()->SetTimestamp(QDateTime::currentDateTime());
    // The repository only writes cables it holds; a first save that fails leaves none behind.
    const bool added = !repository->contains(id);
    if (added && !repository->add(entity)) {
        qWarning() << Tag << "Can't save Cable" << id;
        return false;
    }
    // A failed write puts every record back into the state it had, so the next save tries the
    // same again.
    StateSnapshot states;
    // Taken after prepareCableWrite(), so a mark it set is part of the snapshot. After a failed
    // write the cable still reads modified and the next save goes ahead.
    states.add(entity);
    for (const Db::PhaseEntity& phase : entity.phaseMap())
        states.add(phase);
    for (const Db::SegmentEntity& segment : entity.segmentMap())
        states.add(segment);
    for (const Station* end : {cable->stationA(), cable->stationB()}) {
        if (end)
            states.add(end->entity());
    }
    // Gathered before the transaction opens; the pointers must not be used after reloadCable(),
    // which gives the cable a new entity.
    const QList<Db::RatingEntity*> ratings = cableRatings(id);
    for (const Db::RatingEntity* rating : ratings)
        states.add(*rating);

    // The manager needs no check here: cableRepository() returns a repository only when there is
    // one.
    Db::RatingRepository* ratingRepository = m_databaseManager->ratingRepository();
    bool saved = false;
    {
        // The inner block ends the transaction before the record states are put back or the cable
        // is read again.
        RecordStore::TransactionScope transaction(m_databaseManager->repositoryManager());
        // Each step runs only if the one before succeeded, so commit() is reached with everything
        // written. Ratings follow the cable they belong to; without any, a missing rating
        // repository doesn't matter.
        saved = transaction.isActive() && repository->save(entity) &&
                (ratings.isEmpty() || (ratingRepository && ratingRepository->saveAll(ratings))) &&
                transaction.commit();
    }
    if (!saved) {
        states.restore();
        entity.entity()->SetTimestamp(lastModified);
        if (added)
            repository->discard(id);
        qWarning() << Tag << "Can't save Cable" << id;
        return false;
    }
    // Announced only once the write is committed, and not at all when the time was given and so
    // stayed the same.
    if (entity.timestamp() != lastModified)
        emit cable->lastModifiedChanged();
    // Brings the live objects in line with the stored rows; the caller gets the result of this
    // re-read.
    return reloadCable(cable);
}

// The object gets the entity back through setEntity() only after a successful write; on failure
// that step is skipped and false returned.
bool CableManager::saveSegmentDescription(SegmentDescription* description)
{
    if (!description) {
        qWarning() << Tag << "SegmentDescription is 0!";
        return false;
    }
    auto* repository =
        m_databaseManager ? m_databaseManager->segmentDescriptionRepository() : nullptr;
    const Db::SegmentDescriptionEntity entity = description->entity();
    if (!repository || !repository->save(entity)) {
        qWarning() << Tag << "Can't save SegmentDescription" << description->id();
        return false;
    }
    description->setEntity(entity);
    return true;
}

bool CableManager::saveSegmentIsolation(SegmentIsolation* isolation)
{
    if (!isolation) {
        qWarning() << Tag << "SegmentIsolation is 0!";
        return false;
    }
    auto* repository =
        m_databaseManager ? m_databaseManager->segmentInsulationRepository() : nullptr;
    const Db::SegmentInsulationEntity entity = isolation->entity();
    if (!repository || !repository->save(entity)) {
        qWarning() << Tag << "Can't save SegmentIsolation" << isolation->id();
        return false;
    }
    isolation->setEntity(entity);
    return true;
}

// Stores the station alone. saveCable() is the way to write it together with a cable, in one
// transaction.
bool CableManager::saveStation(Station* station)
{
    if (!station) {
        qWarning() << Tag << "Station is 0!";
        return false;
    }
    auto* repository = m_databaseManager ? m_databaseManager->stationRepository() : nullptr;
    const Db::StationEntity entity = station->entity();
    if (!repository || !repository->save(entity)) {
        qWarning() << Tag << "Can't save Station" << station->id();
        return false;
    }
    station->setEntity(entity);
    return true;
}

// Looked up by a fixed id among the registered types, so it is null until load() has registered
// that type.
SegmentDescription* CableManager::defaultCableDescription() const
{
    return segmentDescription(QUuid(QStringLiteral("{02624102-9335-dd5f-36bf-6149b8f93774}")));
}

SegmentDescription* CableManager::defaultJointDescription() const
{
    return segmentDescription(defaultJointDescriptionId());
}

// Static, so that the id can be compared without a manager at hand.
QUuid CableManager::defaultJointDescriptionId()
{
    return QUuid(QStringLiteral("{45c6c0b5-f2d4-338e-d0db-4737fb6cc0a7}"));
}

QUuid CableManager::findCable(const QString& stationA, const QString& stationB,
                              const QString& number, const QString& location,
                              Qt::CaseSensitivity sensitivity) const
{
    for (const Cable* candidate : cablesNumbered(number)) {
        // cablesNumbered() merely narrows the search; this comparison decides, with the caller's
        // case sensitivity. "k1" is no match for "K1" when case counts.
        if (QString::compare(candidate->cableNumber(), number, sensitivity) != 0)
            continue;
        // The direction counts: a cable from X to Y is not found when asked for as Y to X.
        if (QString::compare(candidate->location(), location, sensitivity) == 0 &&
            QString::compare(stationName(candidate->stationA()), stationA, sensitivity) == 0 &&
            QString::compare(stationName(candidate->stationB()), stationB, sensitivity) == 0)
            return candidate->id();
    }
    return QUuid();
}

// A station is matched by its record's location text, which is compared with the live station's
// name. A node without a station passes an empty name and so finds cables lacking that end.
QUuid CableManager::findCable(const CableNode& node, Qt::CaseSensitivity sensitivity) const
{
    const QSharedPointer<StationNode> stationA = node.stationA();
    const QSharedPointer<StationNode> stationB = node.stationB();
    return findCable(stationA ? stationA->record().location : QString(),
                     stationB ? stationB->record().location : QString(), node.record().number,
                     node.record().location, sensitivity);
}

// The exception lets a cable be checked against all others without its own number counting as
// taken; null excepts none.
bool CableManager::containsCableNumber(const QString& number, const Cable* except,
                                       Qt::CaseSensitivity sensitivity) const
{
    for (const Cable* candidate : cablesNumbered(number)) {
        if (candidate != except &&
            QString::compare(candidate->cableNumber(), number, sensitivity) == 0)
            return true;
    }
    return false;
}

// Cables that were added but not yet saved don't count.
bool CableManager::hasStoredCables() const
{
    for (const Cable* candidate : cables()) {
        if (candidate->isStored())
            return true;
    }
    return false;
}

// The result borrows its pointers from the cable, the tasks and the rating repository. Entries
// stay valid only as long as those owners keep their entities, so use the list at once and don't
// store it.
QList<Db::RatingEntity*> CableManager::cableRatings(const QUuid& cableId) const
{
    QList<Db::RatingEntity*> result;
    if (Cable* own = cable(cableId)) {
        // The cable's copy shares its record with the rating repository's.
        auto& rating = const_cast<Db::RatingEntity&>(own->rating());
        // A rating that names another cable is left out, so saving this cable can't write it.
        if (!rating.isNull() && rating.cableId() == cableId)
            result.append(&rating);
    }
    if (!m_databaseManager)
        return result;
    if (Db::TaskRepository* tasks = m_databaseManager->taskRepository()) {
        for (Db::TaskEntity* task : tasks->tasksOfCable(cableId)) {
            Db::RatingEntity& rating = task->rating();
            // Only a rating that carries a task id is taken from a task.
            if (!rating.isNull() && !rating.taskId().isNull())
                result.append(&rating);
        }
    }
    Db::RatingRepository* ratings = m_databaseManager->ratingRepository();
    Db::CordbookMeasuresRepository* measures = m_databaseManager->cordbookMeasuresRepository();
    if (ratings && measures) {
        const Db::CordbookMeasuresRepository::Measures byNumber = measures->measures();
        for (Db::RatingEntity* rating : ratings->ratings()) {
            const int number = rating->measureId();
            // A rating with measureId 0 is tied to no measurement and is passed over before the
            // lookup.
            if (number == 0)
                continue;
            const Db::CordbookMeasureEntity* measure = byNumber.value(number);
            // The measurement links rating and cable: the rating counts if its number is known and
            // that measurement belongs to the cable. An unknown number gives null and is skipped.
            if (measure && measure->cableId() == cableId)
                result.append(rating);
        }
    }
    return result;
}

// The zones are computed from the global deviation range and then kept, so they have to be rebuilt
// when that setting changes. Segment distances don't depend on it and are left alone.
void CableManager::rebuildLocationMaps()
{
    for (Cable* each : cables())
        each->updateLocationMaps();
}

// The number is cast without a check, so it has to be a valid StatusType. Title and text are
// joined by a bare colon: "Import" and "done" become "Import:done".
void CableManager::notify(int statusType, const QString& title, const QString& text)
{
    emit notification(static_cast<StatusType>(statusType), title + QLatin1Char(':') + text, -1, -1);
}
