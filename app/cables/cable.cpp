/*
 * Wraps a cable's database record: getters read it, while setters write to it and, importance and
 * rating aside, emit the property's signal followed by changed(). setEntity() swaps the whole
 * record, keeps the segment objects whose records are equal and replaces the others. Stations,
 * switchgears and terminations are stored as ids and resolved through the data source on each
 * call, so they read as null when not registered there. changed() also leads to
 * emitValidChanged(), which reports validity only when it flips.
 */
#include "cables/cable.h"

#include "cables/abstractcabledatasource.h"
#include "cables/segment.h"
#include "cables/station.h"
#include "cables/switchgear.h"
#include "cables/terminator.h"

#include "cables/entities/rating.h"

#include <QtGlobal>

#include <algorithm>

namespace {

// The tolerance scales with the smaller value: 20000 and 20000.000000001 are equal, as 1e-9 times
// 1e12 is 1000, below 20000. Against zero it shrinks to nothing, so 0 and 1e-20 differ.
bool fuzzyEqual(double a, double b)
{
    // Relative tolerance 1e-12; equal values, zeros included, match at once.
    if (a == b)
        return true;
    return qFuzzyCompare(a, b);
}

} // namespace

Cable::Cable(const Db::CableEntity& entity, AbstractCableDataSource* dataSource)
    : AbstractCableRepositoryObject(dataSource)
{
    setEntity(entity);
    // A first change then announces validity only when it really flips.
    m_valid = isValid();
    // Connected after setEntity(), so the changed() emitted during construction does not get here.
    connect(this, &Cable::changed, this, &Cable::emitValidChanged);
}

Cable::~Cable() = default;

bool Cable::isStored() const
{
    return !m_entity.isNull() && m_entity.isStored();
}

QUuid Cable::id() const
{
    return m_entity.id();
}

bool Cable::reload()
{
    // Without a data source the answer is false, as for a failed reload.
    return dataSource() && dataSource()->reloadCable(this);
}

bool Cable::save()
{
    return dataSource() && dataSource()->saveCable(this);
}

void Cable::setEntity(const Db::CableEntity& entity)
{
    // The cable never holds a null record.
    if (entity.isNull())
        return;
    // The record read from the database holds the time of the last change.
    m_lastModifiedGiven = false;
    // An equal record sends no signals, but the flag above has been cleared all the same.
    if (entity == m_entity)
        return;
    // The differences are taken while the old record is still in place; their signals wait until
    // the new one is set, so that listeners read new values.
    const bool numberDiffers = entity.number() != m_entity.number();
    const bool typeDiffers = entity.type() != m_entity.type();
    const bool commentDiffers = entity.comment() != m_entity.comment();
    const bool dateDiffers = entity.installationDate() != m_entity.installationDate();
    const bool cityDiffers = entity.city() != m_entity.city();
    const bool voltageDiffers = !fuzzyEqual(entity.voltage(), m_entity.voltage());
    const bool segmentsDiffer = !(entity.segmentMap() == m_entity.segmentMap());
    const bool timestampDiffers = entity.timestamp() != m_entity.timestamp();
    const bool ownerDiffers = entity.ownerName() != m_entity.ownerName();
    const bool terminationsDiffer = entity.terminationAId() != m_entity.terminationAId() ||
                                    entity.terminationBId() != m_entity.terminationBId();

    // Sorts the segments into kept, changed, gone and new. With old ids 1, 2, 3 and new ids 2, 3,
    // 4, where the record of 3 differs, objects 1 and 3 are removed, 3 and 4 are created, and 2
    // stays the same object.
    const QSet<QUuid> oldIds = m_entity.segmentIds();
    const QSet<QUuid> newIds = entity.segmentIds();
    QSet<QUuid> changedIds;
    for (const QUuid& segmentId : oldIds) {
        if (newIds.contains(segmentId) &&
            !(m_entity.segmentMap().value(segmentId) == entity.segmentMap().value(segmentId)))
            changedIds.insert(segmentId);
    }
    // The old records may be shared with the new state or a repository cache: the objects go,
    // the records stay as they are.
    for (const QUuid& segmentId : oldIds) {
        const bool replaced = !newIds.contains(segmentId) || changedIds.contains(segmentId);
        if (replaced && m_segments.contains(segmentId))
            removeSegmentObject(segmentId, false);
    }

    m_entity = entity;

    // A set has no fixed iteration order; sorting makes the segment objects arise in the same
    // order for the same ids.
    QList<QUuid> created = newIds.values();
    std::sort(created.begin(), created.end());
    for (const QUuid& segmentId : std::as_const(created)) {
        if ((oldIds.contains(segmentId) && !changedIds.contains(segmentId)) ||
            m_segments.contains(segmentId))
            continue;
        // A record marked as deleted stays in the map but gets no object.
        if (!m_entity.segmentMap().value(segmentId).isDeleted())
            createSegmentObject(segmentId);
    }

    if (numberDiffers)
        emit cableNumberChanged();
    if (typeDiffers)
        emit cableTypeChanged();
    if (commentDiffers)
        emit commentChanged();
    if (dateDiffers)
        emit installationDateChanged();
    if (cityDiffers)
        emit locationChanged();
    if (voltageDiffers)
        emit operationVoltageChanged();
    if (timestampDiffers)
        emit lastModifiedChanged();
    if (ownerDiffers)
        emit carrierChanged();

    if (segmentsDiffer) {
        m_phaseOrder.clear();
        // Negative indices are left out because the cast to unsigned would turn -1 into a huge
        // phase number.
        for (const int phase : phaseIndices()) {
            if (phase >= 0)
                renumberPhase(static_cast<unsigned int>(phase));
        }
        updateDistances();
        updateLocationMaps();
        // Emitted only after phases, distances and location maps are rebuilt, so listeners do not
        // read values of the old segments.
        emit segmentListChanged(id());
        emit lengthChanged();
        emit velocityChanged();
    } else if (terminationsDiffer) {
        // The zones of the ends carry the terminations' ids.
        updateLocationMaps();
    }
    // Comes last, after the signals for single properties, and for any difference between the
    // records, even one without a signal of its own.
    emit changed(id());
}

// Asks the record afresh each time; m_valid only remembers what was last announced.
bool Cable::isValid() const
{
    return m_entity.validate();
}

bool Cable::isNew() const
{
    return m_entity.isNew();
}

QString Cable::cableNumber() const
{
    return m_entity.number();
}

void Cable::setCableNumber(const QString& number)
{
    if (number == m_entity.number())
        return;
    m_entity.setNumber(number);
    // For a registered cable this signal makes the data source refile it, so cablesNumbered()
    // knows the new number by the time changed() is emitted.
    emit cableNumberChanged();
    emit changed(id());
}

int Cable::cableType() const
{
    return static_cast<int>(m_entity.type());
}

// Signals even when the type stays the same, unlike setCableNumber().
void Cable::setCableType(int cableType)
{
    m_entity.setType(static_cast<Cables::Entities::Enumerations::CableType>(cableType));
    emit cableTypeChanged();
    emit changed(id());
}

QString Cable::carrier() const
{
    return m_entity.ownerName();
}

void Cable::setCarrier(const QString& carrier)
{
    if (carrier == m_entity.ownerName())
        return;
    m_entity.setOwnerName(carrier);
    emit carrierChanged();
    emit changed(id());
}

QString Cable::comment() const
{
    return m_entity.comment();
}

void Cable::setComment(const QString& comment)
{
    if (comment == m_entity.comment())
        return;
    m_entity.setComment(comment);
    emit commentChanged();
    emit changed(id());
}

// Limits only what is read: a stored 7 reads as 3 and a stored -1 as 0, while the record keeps its
// value.
int Cable::importance() const
{
    return std::clamp(m_entity.importance(), 0, 3);
}

void Cable::setImportance(int importance)
{
    // Compares with the stored value, not the limited one, so setting 3 over a stored 7 does
    // write.
    if (importance != m_entity.importance())
        m_entity.setImportance(importance);
}

QDate Cable::installationDate() const
{
    return m_entity.installationDate();
}

void Cable::setInstallationDate(const QDate& date)
{
    if (date == m_entity.installationDate())
        return;
    m_entity.setInstallationDate(date);
    emit installationDateChanged();
    emit changed(id());
}

QDateTime Cable::lastModified() const
{
    return m_entity.timestamp();
}

// setEntity() clears the flag again when it takes a record from the database.
void Cable::setLastModified(const QDateTime& lastModified)
{
    // Given, even when it is the same or none: an import keeps the source's as it is.
    m_lastModifiedGiven = true;
    if (lastModified == m_entity.timestamp())
        return;
    m_entity.setTimestamp(lastModified);
    emit lastModifiedChanged();
    emit changed(id());
}

// The city of the station at end A takes precedence. What setLocation() writes shows here only
// while no such station is found.
QString Cable::location() const
{
    if (const Station* station = stationA())
        return station->city();
    return m_entity.city();
}

void Cable::setLocation(const QString& location)
{
    if (location == m_entity.city())
        return;
    m_entity.setCity(location);
    emit locationChanged();
    emit changed(id());
}

double Cable::operationVoltage() const
{
    return m_entity.voltage();
}

void Cable::setOperationVoltage(double voltage)
{
    // Differences within the relative tolerance count as no change, so rounding noise does not
    // mark the cable as changed.
    if (fuzzyEqual(voltage, m_entity.voltage()))
        return;
    m_entity.setVoltage(voltage);
    emit operationVoltageChanged();
    emit changed(id());
}

Station* Cable::stationA() const
{
    return dataSource() ? dataSource()->station(m_entity.stationAId()) : nullptr;
}

Station* Cable::stationB() const
{
    return dataSource() ? dataSource()->station(m_entity.stationBId()) : nullptr;
}

// Null removes the station by storing a null station record. Ids are compared, so another object
// for the same station changes nothing.
void Cable::setStationA(Station* station)
{
    const QUuid stationId = station ? station->id() : QUuid();
    if (stationId == m_entity.stationAId())
        return;
    m_entity.setStationA(station ? station->entity()
                                 : Db::StationEntity(Db::AbstractEntity::EntityPointer()));
    emit stationAChanged();
    emit changed(id());
}

void Cable::setStationB(Station* station)
{
    const QUuid stationId = station ? station->id() : QUuid();
    if (stationId == m_entity.stationBId())
        return;
    m_entity.setStationB(station ? station->entity()
                                 : Db::StationEntity(Db::AbstractEntity::EntityPointer()));
    emit stationBChanged();
    emit changed(id());
}

SwitchGear* Cable::switchgearA() const
{
    return dataSource() ? dataSource()->switchGear(m_entity.switchgearAId()) : nullptr;
}

SwitchGear* Cable::switchgearB() const
{
    return dataSource() ? dataSource()->switchGear(m_entity.switchgearBId()) : nullptr;
}

// Takes any id without looking it up; switchgearA() gives null as long as nothing is registered
// under it.
void Cable::setSwitchgearA(const QUuid& switchgearId)
{
    m_entity.setSwitchgearAId(switchgearId);
    emit switchgearAChanged();
    emit changed(id());
}

void Cable::setSwitchgearB(const QUuid& switchgearId)
{
    m_entity.setSwitchgearBId(switchgearId);
    emit switchgearBChanged();
    emit changed(id());
}

Terminator* Cable::terminationA() const
{
    return dataSource() ? dataSource()->terminator(m_entity.terminationAId()) : nullptr;
}

Terminator* Cable::terminationB() const
{
    return dataSource() ? dataSource()->terminator(m_entity.terminationBId()) : nullptr;
}

void Cable::setTerminationA(const QUuid& terminationId)
{
    m_entity.setTerminationAId(terminationId);
    // The zones of the ends carry the terminations' ids.
    updateLocationMaps();
    // The location maps are brought up to date first, so listeners find the new termination in
    // them.
    emit terminationAChanged();
    emit changed(id());
}

void Cable::setTerminationB(const QUuid& terminationId)
{
    m_entity.setTerminationBId(terminationId);
    // The zones of the ends carry the terminations' ids.
    updateLocationMaps();
    emit terminationBChanged();
    emit changed(id());
}

QDateTime Cable::ratingMeasureTime() const
{
    return m_entity.rating().measureTime();
}

double Cable::ratingSummary() const
{
    const auto record = m_entity.rating().rating();
    return record ? record->summary(-1) : 0.0;
}

// Copies the values one by one into the cable's own rating record, so the two records stay
// separate. Nothing happens when either side has no record, and no signal is emitted.
void Cable::setRating(const Db::RatingEntity& rating)
{
    const auto from = rating.rating();
    Db::RatingEntity& own = m_entity.rating();
    const auto to = own.rating();
    if (!from || !to)
        return;
    to->SetMeasureID(from->measureID());
    to->SetTaskID(from->taskID());
    // The copy gets this cable's id, not the source's, as the rating may come from another cable.
    to->SetCableID(id());
    to->SetComment(from->comment());
    to->SetRating(from->rating());
    to->SetAutomatic(from->automatic());
    to->SetOldCable(from->oldCable());
    to->SetEventselectionmodel(from->eventselectionmodel());
    to->SetMeasureTime(from->measureTime());
    m_entity.setRating(own);
}

int Cable::segmentIdFingerprint() const
{
    return static_cast<int>(m_entity.segmentIdFingerprint());
}

void Cable::emitChanged()
{
    emit changed(id());
}

void Cable::emitSegmentListChanged()
{
    emit segmentListChanged(id());
}

void Cable::emitLengthChanged()
{
    emit lengthChanged();
}

void Cable::emitVelocityChanged()
{
    emit velocityChanged();
}

void Cable::emitValidChanged()
{
    const bool valid = isValid();
    if (valid == m_valid)
        return;
    // Stored before the signal, so a listener that changes the cable again is compared with the
    // new state and the same flip is not announced twice.
    m_valid = valid;
    emit validChanged(valid);
}

// Velocity is announced first; the changed() after it also has the validity checked again.
void Cable::onSegmentDescriptionChanged()
{
    emit velocityChanged();
    emit changed(id());
}
