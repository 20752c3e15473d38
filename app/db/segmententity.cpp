/*
 * Wraps one segment record together with the phase object it lies on. The getters and setters
 * reach the record through RecordAccess, each getter naming a fallback value, while the phase is
 * held here as a pointer beside the record. The phase is therefore known twice, as an object and
 * as the id in the record, and setPhase is what keeps the two in step. A segment that gets a new
 * id remembers the stored one, which SegmentRepository::replaceSegments later needs to find the
 * old row.
 */
#include "db/segmententity.h"

#include "db/phaseentity.h"
#include "db/recordaccess.h"
#include "db/segmentdescriptionentity.h"

#include "cables/entities/phase.h"
#include "cables/entities/segment.h"
#include "cables/entities/segmentdetail.h"

namespace Db {

namespace {
const char* const Tag = "[Segment]:";
} // namespace

using Cables::Entities::Phase;
using Cables::Entities::Segment;
using Ferra::Entities::Enumerations::EntityState;

SegmentEntity::SegmentEntity()
    : AbstractEntity(std::make_shared<Segment>())
    , m_phase(std::make_shared<Phase>())
{
    // State New also matters to setId: a fresh segment has no stored row, so changing its id
    // leaves replacedId null.
    entity()->SetEntityState(EntityState::New);
    m_phase->SetEntityState(EntityState::New);
    // From the start phaseId gives the id of the same object that phase returns.
    segment()->SetPhaseId(m_phase->Id());
}

SegmentEntity::SegmentEntity(std::shared_ptr<Segment> segment, PhasePointer phase)
    : AbstractEntity(std::move(segment))
    , m_phase(std::move(phase))
{}

SegmentEntity::SegmentEntity(const SegmentEntity& other) = default;
SegmentEntity& SegmentEntity::operator=(const SegmentEntity& other) = default;
SegmentEntity::~SegmentEntity() = default;

bool SegmentEntity::operator==(const SegmentEntity& other) const
{
    // The phases are compared as pointers, so two separate phase objects with equal contents make
    // the segments unequal. The remembered replaced id is not compared.
    return AbstractEntity::operator==(other) && m_phase == other.m_phase;
}

std::shared_ptr<Segment> SegmentEntity::segment() const
{
    return typed<Segment>();
}

QDate SegmentEntity::installationDate() const
{
    return RecordAccess::read(segment(), Tag, QDate(),
                              [](const Segment& segment) { return segment.InstallationDate(); });
}

void SegmentEntity::setInstallationDate(const QDate& date)
{
    RecordAccess::write(segment(), Tag,
                        [&](Segment& segment) { segment.SetInstallationDate(date); });
}

double SegmentEntity::length() const
{
    // The fallback -1.0 cannot be mistaken for a length set here, because setLength stores nothing
    // below 0.
    return RecordAccess::read(segment(), Tag, -1.0,
                              [](const Segment& segment) { return segment.Length(); });
}

void SegmentEntity::setLength(double length)
{
    if (length < 0.0) {
        qWarning() << Tag << "newLength is less than 0! Clamping to 0.";
        length = 0.0;
    }
    RecordAccess::write(segment(), Tag, [&](Segment& segment) { segment.SetLength(length); });
}

unsigned int SegmentEntity::index() const
{
    return RecordAccess::read(segment(), Tag, 0u,
                              [](const Segment& segment) { return segment.Index(); });
}

void SegmentEntity::setIndex(unsigned int index)
{
    RecordAccess::write(segment(), Tag, [&](Segment& segment) { segment.SetIndex(index); });
}

QUuid SegmentEntity::phaseId() const
{
    return RecordAccess::read(segment(), Tag, QUuid(),
                              [](const Segment& segment) { return segment.PhaseId(); });
}

QUuid SegmentEntity::detailId() const
{
    return RecordAccess::read(segment(), Tag, QUuid(),
                              [](const Segment& segment) { return segment.DetailId(); });
}

void SegmentEntity::setDetail(const SegmentDescriptionEntity& description)
{
    RecordAccess::write(segment(), Tag,
                        [&](Segment& segment) { segment.SetDetail(description.detail()); });
}

void SegmentEntity::setPhase(const PhaseEntity& phase)
{
    // The phase object is taken over even when there is no record; only the id inside the record
    // depends on one.
    m_phase = phase.phase();
    if (const auto record = segment())
        record->SetPhaseId(phase.id());
}

int SegmentEntity::phaseIndex() const
{
    // This is the index of the phase itself, not the segment's place in it, which index gives.
    return m_phase ? int(m_phase->Index()) : -1;
}

void SegmentEntity::setId(const QUuid& id)
{
    const auto record = segment();
    // Setting the id the record already has must not count as a replacement, so it leaves the
    // remembered id alone.
    if (!record || record->Id() == id)
        return;
    // Only a stored row can be replaced; a second change before the save still replaces the
    // row of the first.
    const auto state = record->EntityState();
    // State and old id have to be read before SetId below, which overwrites the only copy of the
    // old id.
    if (state == EntityState::Unchanged || state == EntityState::Modified)
        m_replacedId = record->Id();
    record->SetId(id);
}

} // namespace Db
