#pragma once

#include "db/cableentity.h"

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

private:
    AbstractCableDataSource* m_dataSource = nullptr;
    Db::CableEntity m_entity;
};
