/*
 * Wraps one cable type or joint type record and resolves its insulation and segment type through
 * the data source on each call, so no pointers to them are kept. The velocity is the record's own
 * when that is above 0, else the insulation's. To pass on changes of a followed velocity, the
 * object listens to the insulation's velocityChanged and answers with its own changed. Replacing
 * the record or the insulation therefore has to run in a fixed order: disconnect, change the
 * record, connect again.
 */
#include "cables/segmentdescription.h"

#include "cables/abstractcabledatasource.h"
#include "cables/segmentisolation.h"
#include "cables/segmenttype.h"
#include "data/parameters/model/parameterhelper.h"
#include "data/parameters/parameterhelper.h"
#include "db/segmenttypeentity.h"

// velocity() is already right without a connection, because it looks the insulation up when asked;
// what is missing until then is the changed signal when the insulation's velocity moves.
SegmentDescription::SegmentDescription(const Db::SegmentDescriptionEntity& entity,
                                       AbstractCableDataSource* dataSource)
    : AbstractCableRepositoryObject(dataSource)
    , m_entity(entity)
{}

SegmentDescription::~SegmentDescription() = default;

bool SegmentDescription::isStored() const
{
    return m_entity.isStored();
}

QUuid SegmentDescription::id() const
{
    return m_entity.id();
}

bool SegmentDescription::reload()
{
    return dataSource() && dataSource()->reloadSegmentDescription(this);
}

bool SegmentDescription::save()
{
    return dataSource() && dataSource()->saveSegmentDescription(this);
}

void SegmentDescription::setEntity(const Db::SegmentDescriptionEntity& entity)
{
    if (entity.entity() == m_entity.entity())
        return;
    // Must come before the assignment: the insulation is found through the id in the current
    // record, so afterwards the lookup would give the new insulation and the old one would stay
    // connected.
    disconnectIsolation();
    m_entity = entity;
    // connectIsolation has to stay the left operand. With hasOwnVelocity first, a type with its
    // own velocity would skip the connection and miss insulation changes after resetVelocity.
    if (connectIsolation() && !hasOwnVelocity())
        emit changed(id());
    emit changed(id());
}

QString SegmentDescription::name() const
{
    return m_entity.translatedName();
}

void SegmentDescription::setName(const QString& name)
{
    // Compares with the record's plain name, not with the translated one that name() returns.
    if (name == m_entity.name())
        return;
    m_entity.setName(name);
    emit changed(id());
}

SegmentIsolation* SegmentDescription::segmentIsolation() const
{
    if (!dataSource() || m_entity.isNull())
        return nullptr;
    return dataSource()->segmentIsolation(m_entity.insulationId());
}

QString SegmentDescription::segmentIsolationName() const
{
    const SegmentIsolation* isolation = segmentIsolation();
    return isolation ? isolation->name() : QString();
}

SegmentType* SegmentDescription::segmentType() const
{
    if (!dataSource() || m_entity.isNull())
        return nullptr;
    return dataSource()->segmentType(m_entity.typeId());
}

void SegmentDescription::setSegmentIsolation(SegmentIsolation* isolation)
{
    if (m_entity.isNull() || !isolation || isolation->id() == m_entity.insulationId())
        return;
    disconnectIsolation();
    // The record takes over the insulation's whole entity here, between the disconnect by the old
    // id and the connect by the new one.
    m_entity.setInsulation(isolation->entity());
    if (connectIsolation() && !hasOwnVelocity())
        emit changed(id());
    emit changed(id());
}

void SegmentDescription::setSegmentType(SegmentType* type)
{
    if (m_entity.isNull() || !type || type->id() == m_entity.typeId())
        return;
    m_entity.setType(type->entity());
    emit changed(id());
}

bool SegmentDescription::isFavorite() const
{
    return m_entity.isFavorite();
}

void SegmentDescription::setFavorite(bool favorite)
{
    if (favorite == m_entity.isFavorite())
        return;
    m_entity.setFavorite(favorite);
    emit changed(id());
}

bool SegmentDescription::isDefault() const
{
    if (m_entity.isNull())
        return false;
    const QUuid type = m_entity.typeId();
    const QUuid own = m_entity.id();
    // Both ids must match: the built-in joint description stops being a default once it is given
    // the cable segment type.
    return (type == Db::SegmentTypeEntity::JointTypeId &&
            own == Db::SegmentDescriptionEntity::UnknownJointId) ||
           (type == Db::SegmentTypeEntity::CableTypeId &&
            own == Db::SegmentDescriptionEntity::UnknownCablePieceId);
}

double SegmentDescription::storedVelocity() const
{
    // The record reports 0 for a joint type whatever it stores.
    return m_entity.isNull() ? 0.0 : m_entity.ownVelocity();
}

bool SegmentDescription::hasOwnVelocity() const
{
    return storedVelocity() > 0.0;
}

double SegmentDescription::velocity() const
{
    // With an own velocity of 170 and an insulation at 160 this gives 170; with a stored 0 it
    // gives 160, and 0 when no insulation is registered either.
    if (hasOwnVelocity())
        return storedVelocity();
    const SegmentIsolation* isolation = segmentIsolation();
    return isolation ? isolation->velocity() : 0.0;
}

QString SegmentDescription::velocityText(int decimals, double scale) const
{
    // Tells "unknown" from a value of zero: a registered insulation with velocity 0 still yields a
    // formatted number.
    if (!hasOwnVelocity() && !segmentIsolation())
        return QString();
    return ParameterHelper::formatValueScaledWithDecimals(
        velocity(), Common::Base::Model::ParameterHelper::cableVelocityInfo(), scale, decimals);
}

void SegmentDescription::setVelocity(double velocity)
{
    // Equality counts only against an own velocity. If the type follows an insulation at 160,
    // setting 160 is still written, and from then on the type keeps 160 when the insulation
    // changes.
    if (hasOwnVelocity() && storedVelocity() == velocity)
        return;
    m_entity.setVelocity(velocity);
    emit changed(id());
}

void SegmentDescription::resetVelocity()
{
    if (!hasOwnVelocity())
        return;
    m_entity.clearVelocity();
    emit changed(id());
}

QColor SegmentDescription::color() const
{
    if (const SegmentIsolation* isolation = segmentIsolation())
        return isolation->color();
    // Without a registered insulation the colour is derived from the id the record refers to, so
    // it stays the same from call to call.
    return SegmentIsolation::colorFromId(m_entity.isNull() ? QUuid() : m_entity.insulationId());
}

void SegmentDescription::onSegmentIsolationVelocityChanged()
{
    if (!hasOwnVelocity())
        emit changed(id());
}

void SegmentDescription::disconnectIsolation()
{
    // The two null arguments drop every connection from this insulation to this object, whatever
    // the signal or slot.
    if (SegmentIsolation* isolation = segmentIsolation())
        disconnect(isolation, nullptr, this, nullptr);
}

bool SegmentDescription::connectIsolation()
{
    SegmentIsolation* isolation = segmentIsolation();
    if (!isolation)
        return false;
    // UniqueConnection keeps a repeated call from adding a second connection, which would emit
    // changed twice for one velocity change. The result still says true then, as it reports the
    // insulation and not the connect.
    connect(isolation, &SegmentIsolation::velocityChanged, this,
            &SegmentDescription::onSegmentIsolationVelocityChanged, Qt::UniqueConnection);
    return true;
}
