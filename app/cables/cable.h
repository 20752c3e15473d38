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
    AbstractCableDataSource* dataSource() const { return m_dataSource; }
    // The cable holds all a PD measurement needs.
    bool isValid() const { return m_entity.validate(); }
    // Ids of the stations at either end; null when there is none.
    QUuid stationA() const { return m_entity.stationAId(); }
    QUuid stationB() const { return m_entity.stationBId(); }
    // Ids of the terminations at either end; null when there is none.
    QUuid terminationA() const { return m_entity.terminationAId(); }
    QUuid terminationB() const { return m_entity.terminationBId(); }
    // Ids of the segments of the phase (index 0, 1, 2), in no particular order.
    QList<QUuid> segmentsOfPhase(int phase) const;
    // Ids of the segments of every phase that has any.
    QHash<int, QList<QUuid>> segmentsByPhase() const;

private:
    AbstractCableDataSource* m_dataSource = nullptr;
    Db::CableEntity m_entity;
};
