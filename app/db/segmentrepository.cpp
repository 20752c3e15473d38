/*
 * Finds the segments of a cable and swaps the rows of segments that got a new id. Loading only
 * empties the look-up from segment to phase and tests that the table can be read. The first
 * question about a cable fills the look-up from a single column, and later ones reuse it until the
 * next load. Swapping works directly on the database rows, one segment after the other.
 */
#include "db/segmentrepository.h"

#include "db/recordwrites.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"

#include "cables/entities/phase.h"
#include "cables/entities/segment.h"

#include <QtDebug>

namespace Db {

namespace {

using Cables::Entities::Segment;
using Ferra::Entities::Enumerations::EntityState;
using RecordStore::CableUnit;

RecordStore::CollectionPointer<Segment>
segments(const std::shared_ptr<RecordStore::RepositoryManager>& manager)
{
    return RecordWrites::cableCollection(manager,
                                         [](const CableUnit& unit) { return unit.Segments(); });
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
    m_phaseOfSegment.clear();
    // Reset before anything can fail, so the next look-up reads the column again even after a
    // failed load.
    m_phasesRead = false;
    const auto collection = segments(repositoryManager());
    if (!collection)
        return false;
    // The cable repository reads every segment row at load already; the look-up by cable reads
    // its column when first asked. A read of one row here still makes a table that cannot be
    // read fail the load, as the whole read did.
    bool ok = false;
    // Only ok counts here; whether a row was found makes no difference.
    collection->GetById(QUuid(), &ok);
    return ok;
}

bool SegmentRepository::readPhases() const
{
    // The write lock covers the test as well as the filling, so two threads asking first at the
    // same time read the column once.
    QWriteLocker lock(&cacheLock);
    if (m_phasesRead)
        return true;
    const auto collection = segments(repositoryManager());
    if (!collection)
        return false;
    bool ok = false;
    const QHash<QUuid, QVariant> phases = collection->GetColumn(QStringLiteral("phase_id"), &ok);
    if (!ok)
        return false;
    // Reached only after a successful read. A failed one leaves m_phasesRead false, and the next
    // look-up tries again.
    m_phaseOfSegment.clear();
    m_phaseOfSegment.reserve(phases.size());
    for (auto it = phases.cbegin(); it != phases.cend(); ++it)
        m_phaseOfSegment.insert(it.key(), QUuid(it.value().toString()));
    m_phasesRead = true;
    return true;
}

QList<QUuid> SegmentRepository::segmentIdsOfCable(const QUuid& cableId) const
{
    const CableManager* model = CoreContext::instance()->cableManager();
    const Cable* cable = model ? model->cable(cableId) : nullptr;
    if (!cable)
        return {};
    // Must run before the read lock below is taken, because readPhases takes the write lock.
    if (!readPhases()) {
        qWarning() << "[SegmentRepository]: cannot read the phases of the segments of cable"
                   << cableId.toString();
        return {};
    }
    const auto phaseIds = cable->entity().phaseMap().keys();
    QList<QUuid> ids;
    QReadLocker lock(&cacheLock);
    // For a cable with phases A and B this collects each segment whose phase is A or B. The ids
    // come in hash order, not in their order along the cable.
    for (auto it = m_phaseOfSegment.cbegin(); it != m_phaseOfSegment.cend(); ++it) {
        if (phaseIds.contains(it.value()))
            ids.append(it.key());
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
    // A segment that fails is skipped and the others are still handled; the result is then false.
    for (const SegmentEntity& segment : replaced) {
        const auto record = segment.segment();
        const QUuid oldId = segment.replacedId();
        if (!record || oldId.isNull()) {
            success = false;
            continue;
        }
        // The id is the stored one, so there is no row to swap and an update is enough. It is made
        // only in state Modified; any other state counts as a failure.
        if (oldId == record->Id()) {
            success = record->EntityState() == EntityState::Modified &&
                      collection->Update({record}) && success;
            continue;
        }
        bool ok = false;
        // ok tells a failed read from a missing row. After a failed read the old row may still
        // exist, so nothing is inserted.
        const auto old = collection->GetById(oldId, &ok);
        if (!ok) {
            success = false;
            continue;
        }
        // A row already gone needs no deleting; the segment still goes in under its new id.
        if (old && !collection->Delete({old})) {
            // Inserting after a failed delete would leave the segment stored under both ids.
            success = false;
            continue;
        }
        // Insert stands before success in the expression, so an earlier failure does not keep it
        // from running.
        success = collection->Insert({record}) && success;
    }
    return success;
}

} // namespace Db
