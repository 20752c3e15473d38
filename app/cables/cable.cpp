#include "cables/cable.h"

#include "cables/abstractcabledatasource.h"
#include "cables/entities/cable.h"
#include "cables/entities/segment.h"
#include "cables/interfaces/isegmentdetail.h"
#include "cables/interfaces/istation.h"
#include "db/cablerepository.h"
#include "db/segmentdescriptionentity.h"
#include "db/stationentity.h"

#include <algorithm>

namespace {

constexpr int AllPhases = 1000;

bool positionLess(const Db::SegmentEntity& a, const Db::SegmentEntity& b)
{
    return a.index() < b.index();
}

// The description the segment record refers to; null when it has none.
Db::SegmentDescriptionEntity descriptionOf(const Db::SegmentEntity& segment)
{
    const auto record = segment.segment();
    const auto detail = record ? record->Detail() : nullptr;
    return Db::SegmentDescriptionEntity(std::dynamic_pointer_cast<Ferra::Entities::Entity>(detail));
}

// The length a segment contributes to the geometry: a joint none, a cable section at least 1 mm.
double effectiveLength(const Db::SegmentEntity& segment)
{
    const Db::SegmentDescriptionEntity description = descriptionOf(segment);
    const double stored = segment.length();
    const bool joint = (!description.isNull() && !description.typeId().isNull())
                           ? description.isJoint()
                           : stored == 0.0;
    if (joint)
        return 0.0;
    return std::max(stored, 0.001);
}

double segmentVelocity(const Db::SegmentEntity& segment)
{
    const Db::SegmentDescriptionEntity description = descriptionOf(segment);
    return description.isNull() ? 0.0 : std::max(description.velocity(), 0.0);
}

} // namespace

Cable::Cable(const Db::CableEntity& entity, AbstractCableDataSource* dataSource)
    : m_dataSource(dataSource)
{
    setEntity(entity);
}

Cable::~Cable() = default;

QUuid Cable::id() const
{
    return m_entity.id();
}

void Cable::setEntity(const Db::CableEntity& entity)
{
    if (entity == m_entity)
        return;
    const bool segmentsChanged = !(entity.segmentMap() == m_entity.segmentMap());
    m_entity = entity;
    if (segmentsChanged) {
        emit lengthChanged();
        emit velocityChanged();
    }
}

bool Cable::save()
{
    Db::CableRepository* repository = m_dataSource ? m_dataSource->cableRepository() : nullptr;
    if (!repository || m_entity.isNull())
        return false;
    // The repository only writes cables it holds; a first save that fails leaves none behind.
    const bool added = !repository->contains(id());
    if (added && !repository->add(m_entity))
        return false;
    if (!repository->save(m_entity)) {
        if (added)
            repository->discard(id());
        return false;
    }
    return reload();
}

bool Cable::reload()
{
    Db::CableRepository* repository = m_dataSource ? m_dataSource->cableRepository() : nullptr;
    if (!repository)
        return false;
    bool valid = false;
    const Db::CableEntity stored = repository->refresh(id(), &valid);
    if (!valid)
        return false;
    setEntity(stored);
    return true;
}

void Cable::setCableType(int cableType)
{
    m_entity.setType(static_cast<Cables::Entities::Enumerations::CableType>(cableType));
    emit cableTypeChanged();
    emit changed();
}

void Cable::setStationA(const Db::StationEntity* station)
{
    if (!station || station->id() == m_entity.stationAId())
        return;
    m_entity.setStationA(*station);
    emit stationAChanged();
    emit changed();
}

void Cable::setStationB(const Db::StationEntity* station)
{
    if (!station || station->id() == m_entity.stationBId())
        return;
    m_entity.setStationB(*station);
    emit stationBChanged();
    emit changed();
}

QString Cable::location() const
{
    if (!m_entity.isNull() && !m_entity.stationAId().isNull()) {
        const auto record = m_entity.cable();
        if (const auto station = record ? record->StationA() : nullptr)
            return station->City();
    }
    return m_entity.city();
}

double Cable::operationVoltage() const
{
    if (m_entity.isNull())
        return -1.0;
    return m_entity.voltage();
}

double Cable::phaseLength(int phase) const
{
    QHash<int, double> lengths;
    for (const Db::SegmentEntity& segment : m_entity.segmentMap()) {
        if (!segment.isDeleted())
            lengths[segment.phaseIndex()] += segment.length();
    }
    if (phase != AllPhases)
        return lengths.value(phase, 0.0);
    double longest = 0.0;
    for (const double length : std::as_const(lengths))
        longest = std::max(longest, length);
    return longest;
}

double Cable::phaseVelocity(int phase) const
{
    QHash<int, double> lengths;
    QHash<int, double> weighted;
    for (const Db::SegmentEntity& segment : m_entity.segmentMap()) {
        if (segment.isDeleted())
            continue;
        const double length = effectiveLength(segment);
        lengths[segment.phaseIndex()] += length;
        weighted[segment.phaseIndex()] += length * segmentVelocity(segment);
    }
    auto mean = [&](int index) {
        const double length = lengths.value(index);
        return length > 0.0 ? weighted.value(index) / length : 0.0;
    };
    if (phase != AllPhases && lengths.contains(phase))
        return mean(phase);
    double largest = 0.0;
    for (auto it = lengths.cbegin(); it != lengths.cend(); ++it)
        largest = std::max(largest, mean(it.key()));
    return largest;
}

QList<Db::SegmentEntity> Cable::segments(int phase) const
{
    QList<Db::SegmentEntity> result;
    for (const Db::SegmentEntity& segment : m_entity.segmentMap()) {
        if (!segment.isDeleted() && segment.phaseIndex() == phase)
            result.append(segment);
    }
    std::stable_sort(result.begin(), result.end(), positionLess);
    return result;
}

QList<QUuid> Cable::segmentsOfPhase(int phase) const
{
    QList<QUuid> ids;
    for (const Db::SegmentEntity& segment : segments(phase))
        ids.append(segment.id());
    return ids;
}

QHash<int, QList<QUuid>> Cable::segmentsByPhase() const
{
    QSet<int> phases;
    for (const Db::SegmentEntity& segment : m_entity.segmentMap()) {
        if (!segment.isDeleted())
            phases.insert(segment.phaseIndex());
    }
    QHash<int, QList<QUuid>> result;
    for (const int phase : std::as_const(phases))
        result.insert(phase, segmentsOfPhase(phase));
    return result;
}
