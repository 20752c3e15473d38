#pragma once

#include "cables/abstractcablerepositoryobject.h"
#include "db/segmentinsulationentity.h"

#include <QColor>
#include <QObject>
#include <QString>

// An insulation material with its propagation velocity and display colour.
class SegmentIsolation : public QObject, public AbstractCableRepositoryObject
{
    Q_OBJECT
public:
    SegmentIsolation(const Db::SegmentInsulationEntity& entity,
                     AbstractCableDataSource* dataSource);
    ~SegmentIsolation() override;

    bool isStored() const override;
    QUuid id() const override;
    bool reload() override;
    bool save() override;

    const Db::SegmentInsulationEntity& entity() const { return m_entity; }
    // Taking over the very record already held does nothing.
    void setEntity(const Db::SegmentInsulationEntity& entity);

    // The translated display name.
    QString name() const;
    // m/s; 0 without record.
    double velocity() const;
    QColor color() const;
    // The colour of an insulation that has neither a colour of its own nor a built-in one.
    static QColor colorFromId(const QUuid& id);
    // 1 to 6 for the built-in insulations, 0 for the fallback, 1000 for any other.
    int kind() const;

signals:
    void changed(const QUuid& id);
    void velocityChanged();

private:
    Db::SegmentInsulationEntity m_entity;
};
