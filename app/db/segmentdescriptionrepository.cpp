/*
 * Keeps the catalogue of cable and joint designs in a cache, links each to its insulation and
 * segment type, and writes changes back. The insulation and type repositories must be ready before
 * the rows are read, which `prepareCatalogues` sees to. After the first load `checkDefaults`
 * inserts the standard designs that are missing and loads again. Changes reach the database first
 * and the cache only when that succeeded, except for `add`, which puts a new design in the cache
 * for a later `save`.
 */
#include "db/segmentdescriptionrepository.h"

#include "db/databasemanager.h"
#include "db/recordwrites.h"
#include "db/segmentinsulationrepository.h"
#include "db/segmenttyperepository.h"

#include "cables/entities/segmentdetail.h"

#include <QMap>
#include <QSet>
#include <optional>

namespace Db {

namespace {

const char* const Tag = "[SegmentDescriptionRepository]:";

using Cables::Entities::SegmentDetail;
using Ferra::Entities::Enumerations::EntityState;

RecordStore::CollectionPointer<SegmentDetail>
collection(const std::shared_ptr<RecordStore::RepositoryManager>& manager)
{
    return RecordWrites::cableCollection(
        manager, [](const RecordStore::CableUnit& unit) { return unit.SegmentDetails(); });
}

// With a null id the record keeps the id it was made with; fixed defaults pass their own, so that
// they can be recognised on the next start.
std::shared_ptr<SegmentDetail> makeDetail(const QUuid& id, const QUuid& typeId,
                                          const QUuid& insulationId, double velocity,
                                          const QString& name)
{
    auto detail = std::make_shared<SegmentDetail>();
    if (!id.isNull())
        detail->SetId(id);
    detail->SetTypeId(typeId);
    detail->SetInsulationId(insulationId);
    detail->SetVelocity(velocity);
    detail->SetName(name);
    return detail;
}

} // namespace

SegmentDescriptionRepository::SegmentDescriptionRepository(QObject* parent)
    : AbstractRepository(parent)
{}

SegmentDescriptionRepository::~SegmentDescriptionRepository() = default;

// The order matters: `checkDefaults` compares the standard designs with what the cache holds after
// loading.
bool SegmentDescriptionRepository::init(std::shared_ptr<DatabaseManager> databaseManager)
{
    const bool loaded = AbstractRepository::init(std::move(databaseManager));
    const bool defaults = checkDefaults();
    return loaded && defaults;
}

void SegmentDescriptionRepository::shutdown() {}

// Initialises the insulation and type repositories unless that has been done, and stops at the
// first that fails. `load` and `refresh` both call it, so neither depends on the order in which
// the repositories are started.
bool SegmentDescriptionRepository::prepareCatalogues()
{
    const auto manager = databaseManager();
    if (!manager)
        return false;
    // The casts give both pointers the one type that the list in braces needs.
    for (AbstractRepository* catalogue :
         {static_cast<AbstractRepository*>(manager->segmentInsulationRepository()),
          static_cast<AbstractRepository*>(manager->segmentTypeRepository())}) {
        if (!catalogue->isInitialized() && !catalogue->init(manager))
            return false;
    }
    return true;
}

bool SegmentDescriptionRepository::load()
{
    {
        QWriteLocker lock(&cacheLock);
        m_cache.clear();
    }
    if (!prepareCatalogues())
        return false;
    QHash<QUuid, std::shared_ptr<SegmentDetail>> records;
    // An empty table passes as a successful read with no records, which lets `checkDefaults` fill
    // it; only a failed read ends the load here.
    if (!RecordWrites::readAll(collection(repositoryManager()), records))
        return false;
    const auto manager = databaseManager();
    const auto* insulations = manager->segmentInsulationRepository();
    const auto* types = manager->segmentTypeRepository();
    QWriteLocker lock(&cacheLock);
    for (const auto& record : std::as_const(records)) {
        // Remembered before the two setters below, which work on this same record, and put back
        // after them.
        const EntityState loaded = record->EntityState();
        SegmentDescriptionEntity description(record);
        description.setInsulation(*insulations->entity(record->InsulationId()));
        description.setType(*types->entity(record->TypeId()));
        // Linking the catalogue records is no change of the stored row.
        record->SetEntityState(loaded);
        m_cache.insert(record->Id(), description);
    }
    return true;
}

// Only the cache receives the new design; `save` writes the row and refuses a design that was not
// added before.
bool SegmentDescriptionRepository::add(const SegmentDescriptionEntity& description)
{
    const QUuid id = description.id();
    std::optional<SegmentDescriptionEntity> cached;
    {
        QReadLocker lock(&cacheLock);
        // Copied so that the lock can be released: `remove` takes the write lock itself and drops
        // the entry.
        if (const auto* entry = m_cache.find(id))
            cached = *entry;
    }
    if (!mayAdd(description, cached ? &*cached : nullptr, Tag, "SegmentDescriptionEntity",
                [&] { return remove(*cached); }))
        return false;
    QWriteLocker lock(&cacheLock);
    m_cache.insert(id, description);
    return true;
}

// The entry leaves the cache only after its row was deleted, so a failed delete keeps the design
// available.
bool SegmentDescriptionRepository::remove(const SegmentDescriptionEntity& description)
{
    if (!description.isValid()) {
        qWarning() << Tag << "SegmentDescriptionEntity has no id!";
        return false;
    }
    const auto details = collection(repositoryManager());
    if (!details || !details->Delete({description.detail()}))
        return false;
    QWriteLocker lock(&cacheLock);
    m_cache.take(description.id());
    return true;
}

// Needs a design that is already cached. The record's state then decides between writing, deleting
// and doing nothing.
bool SegmentDescriptionRepository::save(const SegmentDescriptionEntity& description)
{
    if (!description.isValid()) {
        qWarning() << Tag << "SegmentDescriptionEntity has no id!";
        return false;
    }
    const QUuid id = description.id();
    {
        // The block ends the read lock before the write lock further down; taking the second while
        // still holding the first would block this thread for good.
        QReadLocker lock(&cacheLock);
        if (!m_cache.contains(id)) {
            qWarning() << Tag << "SegmentDescriptionEntity" << id
                       << "is not in the repository and is not saved";
            return false;
        }
    }
    if (!RecordWrites::writeByState(collection(repositoryManager()), description.detail(), Tag)) {
        qWarning().noquote() << Tag << "Entity with id " << id.toString()
                             << " could not be saved. Entity state: "
                             << int(description.entity()->EntityState());
        return false;
    }
    // Reached only after a successful write, so the cache never runs ahead of the table.
    QWriteLocker lock(&cacheLock);
    m_cache.bringInLine(id, description, false);
    return true;
}

// Reads one row again and puts it into the cached entry, together with its insulation and type.
// The caller gets a copy, and the placeholder when the row cannot be read.
SegmentDescriptionEntity SegmentDescriptionRepository::refresh(const QUuid& id, bool* valid)
{
    if (valid)
        *valid = false;
    prepareCatalogues();
    const auto details = collection(repositoryManager());
    const auto record = details ? details->GetById(id) : nullptr;
    if (!record) {
        qWarning() << Tag << "Can't load SegmentDetailEntity" << id << "from Database!";
        return *entity(QUuid());
    }
    SegmentDescriptionEntity* cached = nullptr;
    {
        QReadLocker lock(&cacheLock);
        cached = m_cache.find(id);
    }
    if (cached) {
        const auto manager = databaseManager();
        QWriteLocker lock(&cacheLock);
        // The entry is changed in place and not replaced, so pointers handed out earlier by
        // `entity` show the new values.
        cached->setEntity(record);
        const auto insulation =
            manager->segmentInsulationRepository()->refresh(record->InsulationId());
        // If the insulation cannot be read again, the link is left as the fresh record has it; the
        // type below is treated the same way.
        if (!insulation.isNull())
            cached->setInsulation(insulation);
        const auto type = manager->segmentTypeRepository()->refresh(record->TypeId());
        if (!type.isNull())
            cached->setType(type);
        if (valid)
            *valid = cached->isValid();
    } else if (valid) {
        *valid = true;
    }
    return *entity(id);
}

// Never returns null, so callers may use the result at once; `contains` tells whether the id is
// really there.
SegmentDescriptionEntity* SegmentDescriptionRepository::entity(const QUuid& id) const
{
    QReadLocker lock(&cacheLock);
    if (SegmentDescriptionEntity* cached = m_cache.find(id))
        return cached;
    // One object shared by all lookups that fail. It must not be changed through the returned
    // pointer, or the change would show up for every other unknown id.
    static SegmentDescriptionEntity placeholder;
    return &placeholder;
}

bool SegmentDescriptionRepository::contains(const QUuid& id) const
{
    QReadLocker lock(&cacheLock);
    return m_cache.contains(id);
}

QList<SegmentDescriptionEntity*> SegmentDescriptionRepository::entities() const
{
    QReadLocker lock(&cacheLock);
    return m_cache.all();
}

// Adds what is missing from three groups: a cable design for each insulation, the fixed joints,
// and the unknown cable piece. It starts from the full set, strikes out what the cache holds and
// inserts the rest.
bool SegmentDescriptionRepository::checkDefaults()
{
    const auto repositories = repositoryManager();
    const auto manager = databaseManager();
    if (!repositories || !manager) {
        qWarning() << Tag << "missing ferraRepositoryManager while checking default values";
        return false;
    }
    const auto* insulations = manager->segmentInsulationRepository();
    const auto* types = manager->segmentTypeRepository();
    const QUuid jointTypeId = types->jointTypeId();
    const QUuid cableTypeId = types->cableTypeId();
    // Starts with all insulations and loses those that a cable design uses. With insulations A, B
    // and C and cable designs for A and C, only B remains and gets a new design.
    QSet<QUuid> uncovered;
    for (const auto* insulation : insulations->entities())
        uncovered.insert(insulation->id());

    // The ids are fixed because a default is recognised by its id and not by its name, so a
    // renamed joint is not inserted again.
    QMap<QUuid, QString> joints{
        {QUuid(QStringLiteral("{9667eccf-2f38-40e0-9b2c-543781b6c11b}")), "OilFilled"},
        {QUuid(QStringLiteral("{942dbd66-0d02-4b22-bf32-c60eeaf942d5}")), "CastResin"},
        {QUuid(QStringLiteral("{54032e86-40b9-4df4-a24d-4775cb0c0eb2}")), "ColdShrink"},
        {QUuid(QStringLiteral("{a9bd4245-22bb-44c9-b655-d6a1741aaf24}")), "HeatShrink"},
        {QUuid(QStringLiteral("{59b7ca2c-0db1-4dcc-a9a1-98c6c12c0c38}")), "SlipOn"},
        {QUuid(QStringLiteral("{3cd6d253-a34b-49d3-8c8f-c8ba6910048a}")), "Taped"},
        {SegmentDescriptionEntity::UnknownJointId, "Joint"}};
    bool segmentPresent = false;
    {
        QReadLocker lock(&cacheLock);
        for (const auto* description : m_cache.all()) {
            const QUuid id = description->id();
            // A default whose id is taken is never inserted again, whatever became of the row:
            // a second insert under its id would fail on the key and stop the start.
            joints.remove(id);
            if (id == SegmentDescriptionEntity::UnknownCablePieceId)
                segmentPresent = true;
            // Only a cable design covers an insulation; a joint that names one does not count.
            if (description->isCableType())
                uncovered.remove(description->insulationId());
        }
    }

    std::vector<std::shared_ptr<SegmentDetail>> missing;
    // These designs take the name and velocity of their insulation. They need no fixed id, since
    // the insulation they name is enough to find them again.
    for (const QUuid& insulationId : std::as_const(uncovered)) {
        const auto* insulation = insulations->entity(insulationId);
        missing.push_back(makeDetail(QUuid(), cableTypeId, insulationId, insulation->velocity(),
                                     insulation->name()));
    }
    // Joints get no insulation and a velocity of 0. If five of the seven were cached, two are
    // added here.
    for (auto it = joints.cbegin(); it != joints.cend(); ++it)
        missing.push_back(makeDetail(it.key(), jointTypeId, QUuid(), 0.0, it.value()));
    if (!segmentPresent) {
        const auto* unknown = insulations->entity(SegmentInsulationEntity::UnknownId);
        missing.push_back(makeDetail(SegmentDescriptionEntity::UnknownCablePieceId, cableTypeId,
                                     unknown->id(), unknown->velocity(),
                                     QStringLiteral("Segment")));
    }
    const auto details = collection(repositories);
    // All missing rows go in with one call. On a start where nothing is missing the list is empty,
    // and the insert must still report success.
    if (!details || !details->Insert(missing)) {
        qWarning() << Tag << "not all default values where insert into DB";
        return false;
    }
    // Reads everything again, so that the new rows enter the cache the same way as the others,
    // with their insulation and type linked.
    return load();
}

} // namespace Db
