/*
 * Wraps one insulation record and reports changes to it. Replacing the record compares the
 * velocity before and after, so that cable types following this insulation are told through
 * velocityChanged just when their value is affected, while changed goes out for each new record.
 */
#include "cables/segmentisolation.h"

#include "cables/abstractcabledatasource.h"

SegmentIsolation::SegmentIsolation(const Db::SegmentInsulationEntity& entity,
                                   AbstractCableDataSource* dataSource)
    : AbstractCableRepositoryObject(dataSource)
    , m_entity(Db::AbstractEntity::EntityPointer())
{
    // Starting from an empty record lets the constructor share setEntity; the signals it emits
    // reach nobody, since nothing can be connected yet.
    setEntity(entity);
}

SegmentIsolation::~SegmentIsolation() = default;

bool SegmentIsolation::isStored() const
{
    return m_entity.isStored();
}

QUuid SegmentIsolation::id() const
{
    return m_entity.id();
}

bool SegmentIsolation::reload()
{
    return dataSource() && dataSource()->reloadSegmentIsolation(this);
}

bool SegmentIsolation::save()
{
    return dataSource() && dataSource()->saveSegmentIsolation(this);
}

void SegmentIsolation::setEntity(const Db::SegmentInsulationEntity& entity)
{
    if (entity.entity() == m_entity.entity())
        return;
    // Has to be read before the assignment; an empty record counts as 0.
    const double oldVelocity = velocity();
    m_entity = entity;
    const double newVelocity = velocity();
    // NaN on either side counts as a change.
    if (!(oldVelocity == newVelocity))
        emit velocityChanged();
    emit changed(id());
}

QString SegmentIsolation::name() const
{
    return m_entity.translatedName();
}

double SegmentIsolation::velocity() const
{
    return m_entity.isNull() ? 0.0 : m_entity.velocity();
}

QColor SegmentIsolation::color() const
{
    return m_entity.displayColor();
}

QColor SegmentIsolation::colorFromId(const QUuid& id)
{
    // data1 is the first 32 bits of the id: one beginning with 12345678 passes 0x12345678, so
    // equal ids get equal colours.
    return Db::SegmentInsulationEntity::displayColorFromRgb(id.data1);
}

int SegmentIsolation::kind() const
{
    return m_entity.insulationKind();
}
