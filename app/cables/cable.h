#pragma once

#include "db/cableentity.h"

#include <QHash>
#include <QList>
#include <QObject>

class AbstractCableDataSource;

// The program's live object for one cable of the database. It keeps its own copy of the cable's
// record, with the records of its phases, segments and rating.
class Cable : public QObject
{
    Q_OBJECT
public:
    Cable(const Db::CableEntity& entity, AbstractCableDataSource* dataSource);
    ~Cable() override;

    QUuid id() const;
    const Db::CableEntity& entity() const { return m_entity; }
    void setEntity(const Db::CableEntity& entity);

signals:
    void cableTypeChanged();
    void stationAChanged();
    void stationBChanged();
    void changed();
    // The lengths or velocities of the cable's segments changed.
    void lengthChanged();
    void velocityChanged();

public:
    AbstractCableDataSource* dataSource() const { return m_dataSource; }
    // The cable holds all a PD measurement needs.
    bool isValid() const { return m_entity.validate(); }
    // Ids of the stations at either end; null when there is none.
    QUuid stationA() const { return m_entity.stationAId(); }
    QUuid stationB() const { return m_entity.stationBId(); }
    // Ids of the terminations at either end; null when there is none.
    QUuid terminationA() const { return m_entity.terminationAId(); }
    QUuid terminationB() const { return m_entity.terminationBId(); }
    // The record has never been stored.
    bool isNew() const { return m_entity.isNew(); }
    // The cable has been written to the database.
    bool isPersistent() const { return !m_entity.isNull() && !m_entity.isNew(); }
    // Writes the cable with its stations, phases and segments, all or nothing, and takes the
    // stored record back; false without repository or when the write failed.
    bool save();
    // Drops unsaved edits: takes the stored record with its stations back from the database.
    bool reload();
    void setCableType(int cableType);
    // A null station leaves the end as it is.
    void setStationA(const Db::StationEntity* station);
    void setStationB(const Db::StationEntity* station);
    QString cableNumber() const { return m_entity.number(); }
    // Where the cable is: the city of its station A when it has one, else its own city.
    QString location() const;
    // Volts peak; -1 without record.
    double operationVoltage() const;
    // Summed stored length in metres of the phase's live segment records, joints included; for
    // 1000 the longest phase; 0 for a phase without segments.
    double phaseLength(int phase) const;
    // The propagation velocity v in m/s (the full velocity, as stored with the cable types):
    // the length-weighted mean over the phase's segments; for 1000 and for a phase without
    // segments the largest mean of all phases; 0 for a cable without segments.
    double phaseVelocity(int phase) const;
    // The live segment records of the phase (index 0, 1, 2), ordered by their position.
    QList<Db::SegmentEntity> segments(int phase) const;
    // Ids of the segments of the phase, ordered by their position.
    QList<QUuid> segmentsOfPhase(int phase) const;
    // Ids of the segments of every phase that has any, each phase ordered by position.
    QHash<int, QList<QUuid>> segmentsByPhase() const;

private:
    AbstractCableDataSource* m_dataSource = nullptr;
    Db::CableEntity m_entity;
};
