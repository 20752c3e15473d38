#pragma once

#include "cables/abstractcablerepositoryobject.h"
#include "db/segmentdescriptionentity.h"

#include <QColor>
#include <QObject>
#include <QString>

class SegmentIsolation;
class SegmentType;

// A cable type or a joint type: what a segment is made of. A cable type without a velocity
// of its own follows its insulation's.
class SegmentDescription : public QObject, public AbstractCableRepositoryObject
{
    Q_OBJECT
public:
    // Does not follow the insulation yet; setEntity and setSegmentIsolation connect it.
    SegmentDescription(const Db::SegmentDescriptionEntity& entity,
                       AbstractCableDataSource* dataSource);
    ~SegmentDescription() override;

    bool isStored() const override;
    QUuid id() const override;
    bool reload() override;
    bool save() override;

    const Db::SegmentDescriptionEntity& entity() const { return m_entity; }
    // Taking over the very record already held does nothing.
    void setEntity(const Db::SegmentDescriptionEntity& entity);

    // The translated display name.
    QString name() const;
    void setName(const QString& name);

    // The insulation and segment type registered under the record's ids, or null.
    SegmentIsolation* segmentIsolation() const;
    QString segmentIsolationName() const;
    SegmentType* segmentType() const;
    // Null while a reference is set leaves it as it is.
    void setSegmentIsolation(SegmentIsolation* isolation);
    void setSegmentType(SegmentType* type);

    bool isFavorite() const;
    void setFavorite(bool favorite);
    // One of the two built-in types, while its segment type still matches.
    bool isDefault() const;

    bool hasOwnVelocity() const;
    // m/s: the own velocity, else the registered insulation's, else 0.
    double velocity() const;
    // Empty when the type has neither an own velocity nor a registered insulation.
    QString velocityText(int decimals, double scale) const;
    void setVelocity(double velocity);
    // Makes the type follow its insulation's velocity again.
    void resetVelocity();

    QColor color() const;

signals:
    void changed(const QUuid& segmentDescriptionId);

public slots:
    void onSegmentIsolationVelocityChanged();

private:
    void disconnectIsolation();
    // Follows the registered insulation; true when there is one.
    bool connectIsolation();
    double storedVelocity() const;

    Db::SegmentDescriptionEntity m_entity;
};
