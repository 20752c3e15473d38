#include "db/segmentrepository.h"

#include "db/recordwrites.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"

#include "cables/entities/phase.h"
#include "cables/entities/segment.h"

namespace Db {

namespace {

using Cables::Entities::Phase;
using Cables::Entities::Segment;
using Ferra::Entities::Enumerations::EntityState;
using RecordStore::CableUnit;

RecordStore::CollectionPointer<Segment>
segments(const std::shared_ptr<RecordStore::RepositoryManager>& manager)
{
    return RecordWrites::cableCollection(manager,
                                         [](const CableUnit& unit) { return unit.Segments(); });
}

RecordStore::CollectionPointer<Phase>
phases(const std::shared_ptr<RecordStore::RepositoryManager>& manager)
{
    return RecordWrites::cableCollection(manager,
                                         [](const CableUnit& unit) { return unit.Phases(); });
}

} // namespace

SegmentRepository::SegmentRepository(QObject* parent)
    : AbstractRepository(parent)
{}

SegmentRepository::~SegmentRepository() = default;

void SegmentRepository::shutdown() {}

bool SegmentRepository::load()
{
    QWriteLocker lock(&cacheLock);
    m_cache.clear();
    const auto manager = repositoryManager();
    QHash<QUuid, std::shared_ptr<Segment>> segmentRecords;
    QHash<QUuid, std::shared_ptr<Phase>> phaseRecords;
    // One read of all phases instead of one per segment.
    if (!RecordWrites::readAll(segments(manager), segmentRecords) ||
        !RecordWrites::readAll(phases(manager), phaseRecords))
        return false;
    for (const auto& record : std::as_const(segmentRecords))
        m_cache.insert(record->Id(), SegmentEntity(record, phaseRecords.value(record->PhaseId())));
    return true;
}

QList<QUuid> SegmentRepository::segmentIdsOfCable(const QUuid& cableId) const
{
    const CableManager* model = CoreContext::instance()->cableManager();
    const Cable* cable = model ? model->cable(cableId) : nullptr;
    if (!cable)
        return {};
    const auto phaseIds = cable->entity().phaseMap().keys();
    QList<QUuid> ids;
    QReadLocker lock(&cacheLock);
    for (const SegmentEntity* segment : m_cache.all()) {
        if (phaseIds.contains(segment->phaseId()))
            ids.append(segment->id());
    }
    return ids;
}

bool SegmentRepository::replaceSegments(const QList<SegmentEntity>& replaced)
{
    if (replaced.isEmpty())
        return true;
    const auto collection = segments(repositoryManager());
    if (!collection)
        return false;
    bool success = true;
    for (const SegmentEntity& segment : replaced) {
        const auto record = segment.segment();
        const QUuid oldId = segment.replacedId();
        if (!record || oldId.isNull()) {
            success = false;
            continue;
        }
        if (oldId == record->Id()) {
            success = record->EntityState() == EntityState::Modified &&
                      collection->Update({record}) && success;
            continue;
        }
        bool ok = false;
        const auto old = collection->GetById(oldId, &ok);
        if (!ok) {
            success = false;
            continue;
        }
        // A row already gone needs no deleting; the segment still goes in under its new id.
        if (old && !collection->Delete({old})) {
            success = false;
            continue;
        }
        success = collection->Insert({record}) && success;
    }
    return success;
}

} // namespace Db
