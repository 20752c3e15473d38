#pragma once

#include "cables/abstractcablerepositoryobject.h"
#include "db/segmenttypeentity.h"

#include <QObject>
#include <QString>

// The kind of a segment: cable section or joint. Only the two built-in kinds exist.
class SegmentType : public QObject, public AbstractCableRepositoryObject
{
    Q_OBJECT
public:
    SegmentType(const Db::SegmentTypeEntity& entity, AbstractCableDataSource* dataSource);
    ~SegmentType() override;

    bool isStored() const override;
    QUuid id() const override;
    // The catalogue is not edited here: both return false.
    bool reload() override;
    bool save() override;

    const Db::SegmentTypeEntity& entity() const { return m_entity; }
    // The translated display name.
    QString name() const;
    bool isCable() const;
    bool isJoint() const;

private:
    Db::SegmentTypeEntity m_entity;
};
