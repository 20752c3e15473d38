// The segment structure of a cable: records, phase order, segment objects and the use counts
// of the descriptions its segments name.

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "core/corecontext.h"

#include <QDebug>

#include <algorithm>

namespace {

const char* const Tag = "[Cable]:";

bool lengthsEqual(double a, double b)
{
    return a == b || qFuzzyCompare(a, b);
}

} // namespace

// Looks the description up through the core's manager at each call. A null id, no core or no
// manager all give nullptr, so callers have to test the result.
SegmentDescription* Cable::descriptionById(const QUuid& id)
{
    if (id.isNull())
        return nullptr;
    const CoreContext* core = CoreContext::existingInstance();
    const CableManager* manager = core ? core->cableManager() : nullptr;
    return manager ? manager->segmentDescription(id) : nullptr;
}

// Sorted by id, not by position, so that loops over the records run in the same order whatever
// order the map has. Removed records that are still in the map are listed too; renumberPhase
// filters them out itself.
QList<QUuid> Cable::orderedSegmentIds() const
{
    QList<QUuid> ids = m_entity.segmentMap().keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}

Segment* Cable::segment(const QUuid& id) const
{
    return m_segments.value(id);
}

// For a single phase the index is read from each segment's record, not from m_phaseOrder. The
// result follows m_segments, which is keyed by id; segmentsOfPhase gives position order.
QList<Segment*> Cable::segments(int phase) const
{
    if (phase == AllPhases)
        return m_segments.values();
    return findSegments([phase](const Segment* segment) { return segment->phaseIndex() == phase; });
}

// An empty filter accepts every segment.
QList<Segment*> Cable::findSegments(const SegmentFilter& filter) const
{
    QList<Segment*> result;
    for (Segment* segment : m_segments) {
        if (!filter || filter(segment))
            result.append(segment);
    }
    return result;
}

QList<Segment*> Cable::allSegments() const
{
    return m_segments.values();
}

// The inner map is keyed by position, so its values come out in the order along the phase. A phase
// without an entry gives an empty list.
QList<QUuid> Cable::segmentsOfPhase(unsigned int phase) const
{
    return m_phaseOrder.value(phase).values();
}

QSet<int> Cable::phaseIndices() const
{
    QSet<int> phases;
    for (const Db::SegmentEntity& record : m_entity.segmentMap())
        phases.insert(record.phaseIndex());
    return phases;
}

int Cable::phaseCount() const
{
    return phaseIndices().size();
}

// AllPhases asks for segment objects, a single phase for entries in m_phaseOrder, so the second
// answer is only as current as the last update of that map.
bool Cable::hasSegments(unsigned int phase) const
{
    if (phase == AllPhases)
        return !m_segments.isEmpty();
    return !m_phaseOrder.value(phase).isEmpty();
}

// A position outside the phase, like an unknown phase, gives a null id.
QUuid Cable::segmentIdAt(int position, unsigned int phase) const
{
    return m_phaseOrder.value(phase).value(position);
}

// Gives the ordinal among the segments that pass the filter, which can be lower than the stored
// position. With cable, joint, cable in the phase and a filter that drops joints, the last segment
// has position 2 but ordinal 1. A segment that fails the filter itself gives -1.
int Cable::segmentIndex(const QUuid& id, unsigned int phase, const SegmentFilter& filter) const
{
    if (id.isNull())
        return -1;
    int ordinal = 0;
    for (const QUuid& segmentId : m_phaseOrder.value(phase)) {
        const Segment* object = m_segments.value(segmentId);
        if (!object || (filter && !filter(object)))
            continue;
        if (segmentId == id)
            return ordinal;
        ++ordinal;
    }
    return -1;
}

// Walks forward from the record's stored index to the first segment that passes the filter. The
// phase has to be the segment's own, because the index is applied to that phase's order. An
// unknown id or the end of the phase gives a null id.
QUuid Cable::nextSegmentId(const QUuid& id, unsigned int phase, const SegmentFilter& filter) const
{
    const Db::SegmentEntity& record = m_entity.segment(id);
    if (record.isNull() || record.id().isNull() || !m_entity.segmentMap().contains(id))
        return QUuid();
    const QMap<int, QUuid> order = m_phaseOrder.value(phase);
    // The size serves as the upper bound because renumberPhase numbers positions from 0 without
    // gaps.
    for (int position = static_cast<int>(record.index()) + 1; position < order.size(); ++position) {
        const Segment* object = m_segments.value(order.value(position));
        if (!object)
            return QUuid();
        if (!filter || filter(object))
            return object->id();
    }
    return QUuid();
}

// The backward counterpart of nextSegmentId. A position without an object is passed over here,
// whereas the forward search stops at one. Phase -1 gives a null id before it could be cast to
// unsigned.
QUuid Cable::previousSegmentId(const QUuid& id, int phase, const SegmentFilter& filter) const
{
    const Db::SegmentEntity& record = m_entity.segment(id);
    if (phase == -1 || record.isNull() || record.id().isNull() ||
        !m_entity.segmentMap().contains(id))
        return QUuid();
    const QMap<int, QUuid> order = m_phaseOrder.value(static_cast<unsigned int>(phase));
    for (int position = static_cast<int>(record.index()) - 1; position >= -1; --position) {
        const Segment* object = m_segments.value(order.value(position));
        if (object && (!filter || filter(object)))
            return object->id();
    }
    return QUuid();
}

Segment* Cable::firstSegment(unsigned int phase) const
{
    const QMap<int, QUuid> order = m_phaseOrder.value(phase);
    // first() needs a non-empty map, so an empty phase is answered beforehand.
    return order.isEmpty() ? nullptr : m_segments.value(order.first());
}

Segment* Cable::lastSegment(unsigned int phase) const
{
    const QMap<int, QUuid> order = m_phaseOrder.value(phase);
    return order.isEmpty() ? nullptr : m_segments.value(order.last());
}

bool Cable::usesSegmentDescription(const QUuid& descriptionId) const
{
    return m_descriptionUseCounts.value(descriptionId) > 0;
}

// Writes a complete record first, moves the records behind it up by one, and only then builds the
// object that reads from it. If a record that is not removed already holds the id, nothing changes
// and the result is nullptr. A null id skips that check.
Segment* Cable::insertSegment(unsigned int phase, SegmentDescription* description,
                              const QDate& installationDate, double length, int after,
                              const QUuid& id)
{
    // A second record under one id would replace the first in the cable record and leave its
    // object behind. A segment removed in this edit may come back under its id: its record is
    // a new one until the caller says it writes over the removed one's row.
    const auto held =
        id.isNull() ? m_entity.segmentMap().constEnd() : m_entity.segmentMap().constFind(id);
    if (held != m_entity.segmentMap().constEnd() && !held->isDeleted()) {
        qWarning() << Tag << "Segment" << id << "already contained in cable" << this->id();
        return nullptr;
    }
    int position = 0;
    if (after == AppendPosition) {
        // With positions 0 to 2 in use the new segment gets 3; an empty phase starts at 0.
        const QMap<int, QUuid> order = m_phaseOrder.value(phase);
        position = order.isEmpty() ? 0 : order.lastKey() + 1;
    } else {
        // The new segment goes directly behind the given position: 1 gives 2, while -1 or anything
        // lower gives 0, the start of the phase.
        position = std::max(after, -1) + 1;
    }

    Db::SegmentEntity& created = m_entity.createSegment(phase, id);
    // Read back from the record, since the caller may have passed a null id.
    const QUuid createdId = created.id();
    created.setLength(length);
    if (description)
        created.setDetail(description->entity());
    created.setIndex(static_cast<unsigned int>(position));
    created.setInstallationDate(installationDate);

    // Removed records move as well, so that a save writes consistent positions.
    for (auto it = m_entity.segmentMap().begin(); it != m_entity.segmentMap().end(); ++it) {
        if (it.key() == createdId || it->phaseIndex() != static_cast<int>(phase))
            continue;
        // Inserting at 2 turns the indexes 2 and 3 into 3 and 4, which leaves 2 to the new record
        // alone. That record is skipped above, or it would move as well.
        if (it->index() >= static_cast<unsigned int>(position))
            it->setIndex(it->index() + 1);
    }

    createSegmentObject(createdId);
    return m_segments.value(createdId);
}

// Compares the new values with the record and applies the differences. Distances and location maps
// are rebuilt before the first signal, so slots read the new geometry. A null description leaves
// the present one in place; false is returned only for a segment without an object.
bool Cable::updateSegment(const QUuid& id, int phase, SegmentDescription* description,
                          const QDate& installationDate, double length)
{
    if (!m_segments.contains(id))
        return false;
    Db::SegmentEntity& record = m_entity.segment(id);
    // Kept because setPhase overwrites it, and the phase left behind has to be renumbered too.
    const int oldPhase = record.phaseIndex();
    bool phaseMoved = phase != oldPhase;
    const bool lengthDiffers = !lengthsEqual(length, record.length());
    const QDate oldDate = record.installationDate();

    if (phaseMoved) {
        bool found = false;
        // A phase counts as present only if some record already carries its index. Otherwise the
        // move is dropped with a warning, but the other values are still applied and the call
        // succeeds.
        for (const QUuid& otherId : orderedSegmentIds()) {
            if (m_entity.segmentMap().value(otherId).phaseIndex() == phase) {
                found = true;
                break;
            }
        }
        if (found) {
            record.setPhase(m_entity.phaseByIndex(static_cast<unsigned int>(phase)));
        } else {
            qWarning() << Tag << "Phase with Index" << phase << "not contained in cable"
                       << this->id() << "(1069)";
            // The segment stays where it was, so its position there must stay too.
            phaseMoved = false;
        }
    }
    if (lengthDiffers)
        record.setLength(length);

    const QUuid newDescriptionId = description ? description->id() : QUuid();
    const bool descriptionDiffers = description && newDescriptionId != record.detailId();
    if (descriptionDiffers) {
        // The old description is found through the record's detail id, so it has to be released
        // before setDetail replaces that id.
        releaseSegmentDescription(descriptionById(record.detailId()));
        registerSegmentDescription(description);
        record.setDetail(description->entity());
    }

    if (phaseMoved) {
        // This index is only provisional: renumbering the target phase replaces it with a gapless
        // position and enters the segment in m_phaseOrder. Renumbering the old phase afterwards
        // drops the segment there and closes its gap.
        record.setIndex(static_cast<unsigned int>(AppendPosition));
        renumberPhase(static_cast<unsigned int>(phase));
        if (oldPhase >= 0)
            renumberPhase(static_cast<unsigned int>(oldPhase));
        updateDistances();
        updateLocationMaps();
    } else if (lengthDiffers) {
        updateDistances();
        updateLocationMaps();
    }

    emit segmentListChanged(this->id());
    if (phaseMoved || lengthDiffers)
        emit lengthChanged();
    if (phaseMoved || lengthDiffers || descriptionDiffers)
        emit velocityChanged();
    if (installationDate != oldDate)
        record.setInstallationDate(installationDate);
    emit changed(this->id());
    return true;
}

bool Cable::removeSegment(const QUuid& id)
{
    const Segment* object = m_segments.value(id);
    if (!object)
        return false;
    // Read now, because removeSegmentObject deletes the object.
    const int phase = object->phaseIndex();
    if (!removeSegmentObject(id))
        return false;
    if (phase >= 0)
        renumberPhase(static_cast<unsigned int>(phase));
    updateDistances();
    updateLocationMaps();
    emit segmentListChanged(this->id());
    emit lengthChanged();
    emit velocityChanged();
    emit changed(this->id());
    return true;
}

// Stops at the first segment that can't be removed. Those removed before it stay removed, and
// distances and location maps are still rebuilt, but false is returned without signals. A cable
// without segments succeeds and does signal.
bool Cable::removeAllSegments()
{
    // A copy of the keys, since each removal changes m_segments.
    const QList<QUuid> ids = m_segments.keys();
    bool removed = true;
    for (const QUuid& segmentId : ids) {
        const int phase = m_segments.value(segmentId)->phaseIndex();
        if (!removeSegmentObject(segmentId)) {
            removed = false;
            break;
        }
        if (phase >= 0)
            renumberPhase(static_cast<unsigned int>(phase));
    }
    updateDistances();
    updateLocationMaps();
    if (!removed)
        return false;
    emit segmentListChanged(id());
    emit lengthChanged();
    emit velocityChanged();
    emit changed(id());
    return true;
}

// The record has to exist with its detail set by now: the object holds no data and finds its
// description through the record. The cable is the object's parent and so owns it.
void Cable::createSegmentObject(const QUuid& id)
{
    auto* object = new Segment(id, this);
    m_segments.insert(id, object);
    registerSegmentDescription(object->segmentDescription());
}

// With markDeleted false only the object and its entries in the cable's maps go, and the record is
// left as it is. Renumbering, distances and signals are up to the caller.
bool Cable::removeSegmentObject(const QUuid& id, bool markDeleted)
{
    Segment* object = m_segments.value(id);
    if (!object) {
        qWarning() << Tag << "Segment" << id << "not contained in cable" << this->id();
        return false;
    }
    releaseSegmentDescription(object->segmentDescription());
    if (markDeleted && !m_entity.removeSegment(m_entity.segment(id))) {
        qWarning() << Tag << "Can't remove Segment" << id << "from cable" << this->id();
        return false;
    }
    m_segments.remove(id);
    // Position and phase are read through the object, so this has to come before the delete.
    const int position = object->position();
    const int phase = object->phaseIndex();
    // The contains test keeps operator[] from adding an empty entry for an unknown phase.
    if (phase >= 0 && m_phaseOrder.contains(static_cast<unsigned int>(phase))) {
        QMap<int, QUuid>& order = m_phaseOrder[static_cast<unsigned int>(phase)];
        order.remove(position);
    }
    m_distances.remove(id);
    delete object;
    return true;
}

// Counts one use per segment and connects only at the first. Three segments with one description
// give a count of 3 and a single connection, so one change of the description calls the slot once.
void Cable::registerSegmentDescription(SegmentDescription* description)
{
    if (!description)
        return;
    const QUuid descriptionId = description->id();
    int& count = m_descriptionUseCounts[descriptionId];
    if (count > 0) {
        ++count;
        return;
    }
    // The count keeps the connection single; a unique connection would scan every cable that
    // listens to the type.
    connect(description, &SegmentDescription::changed, this, &Cable::onSegmentDescriptionChanged);
    count = 1;
}

// Must be paired with registerSegmentDescription. A count of 3 falls to 2 and the connection
// stays; at 1 the entry goes and the cable stops listening. A description that was not counted is
// ignored.
void Cable::releaseSegmentDescription(SegmentDescription* description)
{
    if (!description)
        return;
    const QUuid descriptionId = description->id();
    const auto it = m_descriptionUseCounts.find(descriptionId);
    if (it == m_descriptionUseCounts.end())
        return;
    if (it.value() <= 1) {
        disconnect(description, nullptr, this, nullptr);
        m_descriptionUseCounts.erase(it);
        return;
    }
    --it.value();
}

// Rebuilds the phase's entry in m_phaseOrder from the records and closes gaps in their indexes: 0,
// 2, 5 become 0, 1, 2. Removed records are left out and keep their index.
void Cable::renumberPhase(unsigned int phase)
{
    QMap<unsigned int, QUuid> claimed;
    for (const QUuid& segmentId : orderedSegmentIds()) {
        // Read as it is: the segment list may be shared with the repository's cache, and only a
        // position that changes needs a list of the cable's own.
        const Db::SegmentEntity& record = std::as_const(m_entity).segment(segmentId);
        if (record.isDeleted() || record.phaseIndex() != static_cast<int>(phase))
            continue;
        const unsigned int position = record.index();
        // Ids arrive sorted, so of two records at one position the lower id keeps it. The other is
        // reported and gets no place in the order.
        if (claimed.contains(position)) {
            qWarning() << Tag << "Multiple segements at Position" << position << "in phase"
                       << record.phaseId();
            continue;
        }
        claimed.insert(position, segmentId);
    }
    QMap<int, QUuid> order;
    int position = 0;
    // The map iterates by ascending old index, so the relative order survives the renumbering.
    for (const QUuid& segmentId : std::as_const(claimed)) {
        if (std::as_const(m_entity).segment(segmentId).index() !=
            static_cast<unsigned int>(position))
            m_entity.segment(segmentId).setIndex(static_cast<unsigned int>(position));
        order.insert(position, segmentId);
        ++position;
    }
    m_phaseOrder.insert(phase, order);
}
