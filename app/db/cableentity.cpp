/*
 * Wraps a cable record and keeps maps of its phase and segment wrappers, keyed by id, beside it.
 * Simple properties pass through RecordAccess, with a default value for reads. Phases and segments
 * are filed twice, in these maps and in the records, and addPhase() and addSegment() keep the two
 * in step. A segment can be filed only once its phase is, so addSegment() and createSegment()
 * settle the phase first. Copies of the wrapper share the cable record but carry their own maps
 * and rating.
 */
#include "db/cableentity.h"

#include "db/recordaccess.h"
#include "db/stationentity.h"

#include "core/unitconverter.h"

#include "cables/entities/cable.h"
#include "cables/entities/owner.h"
#include "cables/entities/phase.h"
#include "cables/entities/segment.h"
#include "cables/entities/station.h"
#include "cables/validators/pdcablevalidator.h"

namespace Db {

namespace {
const char* const Tag = "[Cable]:";
} // namespace

using Cables::Entities::Cable;
using Cables::Entities::Owner;
using Cables::Entities::Enumerations::CableType;
using Ferra::Entities::Enumerations::EntityState;

CableEntity::CableEntity()
    : AbstractEntity(std::make_shared<Cable>())
{
    // A new cable gets an owner record at once, so that setOwnerName() has one to rename. Both
    // records are marked New.
    auto owner = std::make_shared<Owner>();
    owner->SetEntityState(EntityState::New);
    cable()->SetOwner(owner);
    entity()->SetEntityState(EntityState::New);
}

// Takes the record as it stands and files nothing from it: the maps stay empty until addPhase()
// and addSegment() are called.
CableEntity::CableEntity(std::shared_ptr<Cable> cable)
    : AbstractEntity(std::move(cable))
{}

CableEntity::CableEntity(const CableEntity& other) = default;
CableEntity& CableEntity::operator=(const CableEntity& other) = default;
CableEntity::~CableEntity() = default;

// Sharing the cable record is not enough, because copies can differ in their maps and rating. The
// base comparison runs first, so a null wrapper is unequal before any map is compared.
bool CableEntity::operator==(const CableEntity& other) const
{
    return AbstractEntity::operator==(other) && m_segments == other.m_segments &&
           m_phases == other.m_phases && m_rating == other.m_rating;
}

// Empty also when the wrapped entity is not a Cable, so the accessors treat a record of another
// type like a missing one.
std::shared_ptr<Cable> CableEntity::cable() const
{
    return typed<Cable>();
}

QString CableEntity::number() const
{
    return RecordAccess::read(cable(), Tag, QString(), [](const Cable& c) { return c.Number(); });
}

void CableEntity::setNumber(const QString& number)
{
    // An empty number is only warned about; it is stored all the same.
    if (number.isEmpty())
        qWarning() << Tag << "Cable number should not be empty!";
    RecordAccess::write(cable(), Tag, [&](Cable& c) { c.SetNumber(number); });
}

CableType CableEntity::type() const
{
    return RecordAccess::read(cable(), Tag, CableType(0), [](Cable& c) { return c.Type(); });
}

void CableEntity::setType(CableType type)
{
    RecordAccess::write(cable(), Tag, [&](Cable& c) { c.SetType(type); });
}

QString CableEntity::ownerName() const
{
    return RecordAccess::read(cable(), Tag, QString(), [](Cable& c) {
        const auto owner = c.Owner();
        // A cable without an owner record reads as an empty name.
        return owner ? owner->Name() : QString();
    });
}

void CableEntity::setOwnerName(const QString& name)
{
    RecordAccess::write(cable(), Tag, [&](Cable& c) {
        auto owner = c.Owner();
        // Only a missing owner is created. An existing one is renamed in place, so whoever shares
        // that owner record sees the new name.
        if (!owner) {
            auto fresh = std::make_shared<Owner>();
            fresh->SetEntityState(EntityState::New);
            owner = fresh;
        }
        owner->SetName(name);
        c.SetOwner(owner);
    });
}

QString CableEntity::comment() const
{
    return RecordAccess::read(cable(), Tag, QString(), [](const Cable& c) { return c.Comment(); });
}

void CableEntity::setComment(const QString& comment)
{
    RecordAccess::write(cable(), Tag, [&](Cable& c) { c.SetComment(comment); });
}

int CableEntity::importance() const
{
    return RecordAccess::read(cable(), Tag, 0, [](const Cable& c) { return c.Importance(); });
}

void CableEntity::setImportance(int importance)
{
    RecordAccess::write(cable(), Tag, [&](Cable& c) { c.SetImportance(importance); });
}

QDate CableEntity::installationDate() const
{
    return RecordAccess::read(cable(), Tag, QDate(),
                              [](const Cable& c) { return c.InstallationDate(); });
}

void CableEntity::setInstallationDate(const QDate& date)
{
    RecordAccess::write(cable(), Tag, [&](Cable& c) { c.SetInstallationDate(date); });
}

QString CableEntity::city() const
{
    return RecordAccess::read(cable(), Tag, QString(), [](const Cable& c) { return c.City(); });
}

void CableEntity::setCity(const QString& city)
{
    RecordAccess::write(cable(), Tag, [&](Cable& c) { c.SetCity(city); });
}

double CableEntity::voltage() const
{
    // The record holds the RMS value, while callers work with the peak value. The default of -1
    // stands apart from real voltages, since setVoltage() stores nothing below 0.
    return RecordAccess::read(cable(), Tag, -1.0,
                              [](const Cable& c) { return UnitConverter::rmsToPeak(c.Voltage()); });
}

void CableEntity::setVoltage(double voltage)
{
    // Clamped before the conversion; a -1 read from voltage() and passed back is therefore stored
    // as 0.
    if (voltage < 0.0) {
        qWarning() << Tag << "newVoltage is less than 0! Clamping to 0.";
        voltage = 0.0;
    }
    RecordAccess::write(cable(), Tag,
                        [&](Cable& c) { c.SetVoltage(UnitConverter::peakToRms(voltage)); });
}

// A station wrapper without a record detaches this end of the cable.
void CableEntity::setStationA(const StationEntity& station)
{
    RecordAccess::write(cable(), Tag, [&](Cable& c) {
        const auto record = station.station();
        c.SetStationA(record);
        // Without a station record the end has none.
        if (!record)
            c.SetStationAId(QUuid());
    });
}

void CableEntity::setStationB(const StationEntity& station)
{
    RecordAccess::write(cable(), Tag, [&](Cable& c) {
        const auto record = station.station();
        c.SetStationB(record);
        // Without a station record the end has none.
        if (!record)
            c.SetStationBId(QUuid());
    });
}

QUuid CableEntity::stationAId() const
{
    return RecordAccess::read(cable(), Tag, QUuid(), [](const Cable& c) { return c.StationAId(); });
}

QUuid CableEntity::stationBId() const
{
    return RecordAccess::read(cable(), Tag, QUuid(), [](const Cable& c) { return c.StationBId(); });
}

QUuid CableEntity::switchgearAId() const
{
    return RecordAccess::read(cable(), Tag, QUuid(),
                              [](const Cable& c) { return c.SwitchgearAId(); });
}

void CableEntity::setSwitchgearAId(const QUuid& id)
{
    RecordAccess::write(cable(), Tag, [&](Cable& c) { c.SetSwitchgearAId(id); });
}

QUuid CableEntity::switchgearBId() const
{
    return RecordAccess::read(cable(), Tag, QUuid(),
                              [](const Cable& c) { return c.SwitchgearBId(); });
}

void CableEntity::setSwitchgearBId(const QUuid& id)
{
    RecordAccess::write(cable(), Tag, [&](Cable& c) { c.SetSwitchgearBId(id); });
}

QUuid CableEntity::terminationAId() const
{
    return RecordAccess::read(cable(), Tag, QUuid(),
                              [](const Cable& c) { return c.TerminationAId(); });
}

void CableEntity::setTerminationAId(const QUuid& id)
{
    RecordAccess::write(cable(), Tag, [&](Cable& c) { c.SetTerminationAId(id); });
}

QUuid CableEntity::terminationBId() const
{
    return RecordAccess::read(cable(), Tag, QUuid(),
                              [](const Cable& c) { return c.TerminationBId(); });
}

void CableEntity::setTerminationBId(const QUuid& id)
{
    RecordAccess::write(cable(), Tag, [&](Cable& c) { c.SetTerminationBId(id); });
}

bool CableEntity::validate() const
{
    return RecordAccess::read(cable(), Tag, false, [](Cable& c) {
        // The validator reports success as 0; any other result makes the cable invalid.
        return Cables::Validators::PdCableValidator::validate(&c) == 0;
    });
}

unsigned int CableEntity::segmentIdFingerprint() const
{
    const auto record = cable();
    // Reads the record directly and gives 0 without one, logging nothing here.
    return record ? record->segmentIdFingerprint() : 0u;
}

// All checks come before the first change, so a refused phase leaves the record and the map
// untouched. Both id and index must be new to the cable.
bool CableEntity::addPhase(const PhaseEntity& phase)
{
    const auto record = cable();
    if (!record) {
        RecordAccess::warnNull(Tag);
        return false;
    }
    if (!phase.isValid()) {
        qWarning() << Tag << "phaseEntity has no id!";
        return false;
    }
    if (m_phases.contains(phase.id())) {
        qWarning() << Tag << "phaseEntity already added!";
        return false;
    }
    if (hasPhaseIndex(phase.index())) {
        qWarning() << Tag << "phaseEntity with index" << phase.index() << "already added";
        return false;
    }
    PhaseEntity filed(phase);
    // Set before filing, so that the record and the map receive a phase that already names this
    // cable.
    filed.setCableId(record->Id());
    record->AddPhase(filed.phase());
    m_phases.insert(filed.id(), filed);
    return true;
}

// Looks for the segment's phase in three steps: one filed under its phase id, else its own phase,
// filed now, else the cable's phase of the same index. For example, a segment bringing a different
// phase object with index 1 ends up on the cable's existing phase 1, because addPhase() refuses
// the second index 1.
bool CableEntity::addSegment(const SegmentEntity& segment)
{
    if (!segment.isValid()) {
        qWarning() << Tag << "SegmentEntity has no id!";
        return false;
    }
    SegmentEntity filed(segment);
    if (!m_phases.contains(filed.phaseId())) {
        const PhaseEntity own(filed.phase());
        if (!addPhase(own)) {
            // A segment without a phase of the cable would be saved beside every phase; it is
            // better not filed at all.
            const int index = filed.phaseIndex();
            // The sign is tested before the cast, as -1 would become a huge unsigned index. Asking
            // hasPhaseIndex() first also keeps phaseByIndex() from handing out its fallback.
            if (index < 0 || !hasPhaseIndex(unsigned(index)))
                return false;
            filed.setPhase(phaseByIndex(unsigned(index)));
        } else {
            filed.setPhase(own);
        }
    }
    // Looked up again because the phase may just have changed, and through the map so that the
    // segment joins the phase record filed in this cable.
    const auto phase = m_phases.value(filed.phaseId()).phase();
    if (!phase)
        return false;
    // Unlike in addPhase(), a known id is not refused: insert() replaces the wrapper filed under
    // it.
    m_segments.insert(filed.id(), filed);
    phase->AddSegment(filed.segment());
    return true;
}

SegmentEntity& CableEntity::createSegment(unsigned int phaseIndex, const QUuid& id)
{
    // A record removed in this edit gives its place under its id to the new one, and leaves its
    // phase, so that no phase lists both.
    const auto removed = id.isNull() ? m_segments.end() : m_segments.find(id);
    if (removed != m_segments.end() && removed->isDeleted()) {
        if (const auto phase = removed->phase())
            phase->RemoveSegment(removed->segment());
        // Erased last, since the iterator and the wrapper it points to are gone afterwards.
        m_segments.erase(removed);
    }
    SegmentEntity created;
    // With a null id the segment keeps the id it was constructed with.
    if (!id.isNull())
        created.setId(id);
    // The phase must be filed before phaseByIndex() is called below, which would otherwise return
    // its shared fallback.
    if (!hasPhaseIndex(phaseIndex)) {
        PhaseEntity phase;
        phase.setIndex(phaseIndex);
        addPhase(phase);
    }
    created.setPhase(phaseByIndex(phaseIndex));
    addSegment(created);
    // Refers to the filed wrapper in m_segments, so edits reach it; do not hold the reference
    // across changes to the map.
    return segment(created.id());
}

bool CableEntity::removeSegment(const SegmentEntity& segment)
{
    if (!segment.isValid()) {
        qWarning() << Tag << "SegmentEntity has no id!";
        return false;
    }
    // Only marks the record. The segment stays in m_segments and in its phase, and segmentIds()
    // still lists it, until createSegment() reuses the id or the maps are cleared.
    segment.entity()->SetEntityState(EntityState::Deleted);
    return true;
}

SegmentEntity& CableEntity::segment(const QUuid& id)
{
    const auto it = m_segments.find(id);
    if (it != m_segments.end())
        return it.value();
    qWarning() << Tag << "SegmentEntity" << id << "does not exist !";
    // One static object serves every miss, so the returned reference is valid but belongs to no
    // cable. Callers unsure of an id can check segmentIds() first.
    static SegmentEntity fallback;
    return fallback;
}

const SegmentEntity& CableEntity::segment(const QUuid& id) const
{
    // constFind() does not detach a shared map, so a const lookup never copies it.
    const auto it = m_segments.constFind(id);
    if (it != m_segments.constEnd())
        return it.value();
    qWarning() << Tag << "SegmentEntity" << id << "does not exist !";
    static const SegmentEntity fallback;
    return fallback;
}

// Searches linearly, because the map is keyed by id. addPhase() refuses a second phase with the
// same index, so the first hit settles it.
PhaseEntity& CableEntity::phaseByIndex(unsigned int index)
{
    for (auto it = m_phases.begin(); it != m_phases.end(); ++it) {
        if (it->index() == index)
            return it.value();
    }
    qWarning() << Tag << "PhaseEntity" << QUuid() << "does not exist !";
    static PhaseEntity fallback;
    return fallback;
}

bool CableEntity::hasPhaseIndex(unsigned int index) const
{
    for (const PhaseEntity& phase : m_phases) {
        if (phase.index() == index)
            return true;
    }
    return false;
}

QList<PhaseEntity> CableEntity::phases() const
{
    return m_phases.values();
}

QSet<QUuid> CableEntity::segmentIds() const
{
    QSet<QUuid> ids;
    for (auto it = m_segments.cbegin(); it != m_segments.cend(); ++it)
        ids.insert(it.key());
    return ids;
}

bool CableEntity::clearPhasesAndSegments()
{
    // Only the wrapper's maps are emptied; the cable record keeps the phases added to it.
    m_segments.clear();
    m_phases.clear();
    return true;
}

bool CableEntity::setRating(const RatingEntity& rating)
{
    // A rating that names no cable is refused, and the previous rating stays in place.
    if (rating.cableId().isNull()) {
        qWarning() << Tag << "ratingEntity has no cableId!";
        return false;
    }
    m_rating = rating;
    return true;
}

} // namespace Db
