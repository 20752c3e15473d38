/*
 * Wraps the record of a cable or joint design and applies the rules that depend on its type.
 * Whether it is a joint or a cable piece is decided by comparing its type id with two fixed ids,
 * and the velocity methods and `isUnknown` build on that answer. Joints have no velocity, so
 * reading one gives 0 and setting one is ignored. Calls on a wrapper without a record are caught
 * before the record is used.
 */
#include "db/segmentdescriptionentity.h"

#include "db/recordaccess.h"
#include "db/segmentinsulationentity.h"
#include "db/segmenttypeentity.h"

#include "cables/entities/insulation.h"
#include "cables/entities/segmentdetail.h"
#include "cables/entities/segmenttype.h"

#include <QCoreApplication>

namespace Db {

namespace {
const char* const Tag = "[Db::SegmentDescriptionEntity]:";
} // namespace

using Cables::Entities::SegmentDetail;
using Ferra::Entities::Enumerations::EntityState;

// These ids are stored in the database as keys. `isUnknown` and the default rows of the repository
// rely on them, so with other values the rows already stored would no longer be recognised.
const QUuid SegmentDescriptionEntity::UnknownCablePieceId(
    QStringLiteral("{02624102-9335-dd5f-36bf-6149b8f93774}"));
const QUuid SegmentDescriptionEntity::UnknownJointId(
    QStringLiteral("{45c6c0b5-f2d4-338e-d0db-4737fb6cc0a7}"));

SegmentDescriptionEntity::SegmentDescriptionEntity(const QUuid& id)
    : AbstractTranslatableEntity(std::make_shared<SegmentDetail>())
{
    // Marks the record as not stored yet. With a null id the record keeps whatever id it was made
    // with.
    entity()->SetEntityState(EntityState::New);
    if (!id.isNull())
        setId(id);
}

SegmentDescriptionEntity::SegmentDescriptionEntity(EntityPointer entity)
    : AbstractTranslatableEntity(std::move(entity))
{}

SegmentDescriptionEntity::SegmentDescriptionEntity(const SegmentDescriptionEntity& other) = default;
SegmentDescriptionEntity&
SegmentDescriptionEntity::operator=(const SegmentDescriptionEntity& other) = default;
SegmentDescriptionEntity::~SegmentDescriptionEntity() = default;

std::shared_ptr<SegmentDetail> SegmentDescriptionEntity::detail() const
{
    return typed<SegmentDetail>();
}

QString SegmentDescriptionEntity::name() const
{
    return RecordAccess::read(detail(), Tag, QString(),
                              [](const SegmentDetail& detail) { return detail.Name(); });
}

void SegmentDescriptionEntity::setName(const QString& name)
{
    RecordAccess::write(detail(), Tag, [&](SegmentDetail& detail) { detail.SetName(name); });
}

// The text is only known at run time, so it must match an entry of this context in the translation
// files exactly; Qt returns the text itself when there is none.
QString SegmentDescriptionEntity::translateName(const QString& text) const
{
    return QCoreApplication::translate("SegmentDescriptions", text.toUtf8().constData(),
                                       "Translated name of segment description");
}

QUuid SegmentDescriptionEntity::insulationId() const
{
    return RecordAccess::read(detail(), Tag, QUuid(),
                              [](const SegmentDetail& detail) { return detail.InsulationId(); });
}

QUuid SegmentDescriptionEntity::typeId() const
{
    return RecordAccess::read(detail(), Tag, QUuid(),
                              [](const SegmentDetail& detail) { return detail.TypeId(); });
}

// Hands over the insulation record itself and not just its id, so the detail can reach the
// insulation's data.
void SegmentDescriptionEntity::setInsulation(const SegmentInsulationEntity& insulation)
{
    RecordAccess::write(detail(), Tag, [&](SegmentDetail& detail) {
        detail.SetInsulation(insulation.insulation());
    });
}

void SegmentDescriptionEntity::setType(const SegmentTypeEntity& type)
{
    RecordAccess::write(detail(), Tag,
                        [&](SegmentDetail& detail) { detail.SetType(type.segmentType()); });
}

bool SegmentDescriptionEntity::isFavorite() const
{
    return RecordAccess::read(detail(), Tag, false,
                              [](const SegmentDetail& detail) { return detail.IsFavorite(); });
}

void SegmentDescriptionEntity::setFavorite(bool favorite)
{
    RecordAccess::write(detail(), Tag,
                        [&](SegmentDetail& detail) { detail.SetIsFavorite(favorite); });
}

bool SegmentDescriptionEntity::isJoint() const
{
    return typeId() == SegmentTypeEntity::JointTypeId;
}

bool SegmentDescriptionEntity::isCableType() const
{
    return typeId() == SegmentTypeEntity::CableTypeId;
}

// The id must fit the type: a cable piece that carries the unknown joint's id does not count as
// unknown. A description of neither type never does.
bool SegmentDescriptionEntity::isUnknown() const
{
    if (isNull()) {
        RecordAccess::warnNull(Tag);
        return false;
    }
    if (isJoint())
        return id() == UnknownJointId;
    if (isCableType())
        return id() == UnknownCablePieceId;
    return false;
}

// The null test must come first, because the last line uses the record unchecked. The -1 tells a
// missing record from a joint's 0.
double SegmentDescriptionEntity::velocity() const
{
    if (isNull()) {
        RecordAccess::warnNull(Tag);
        return -1.0;
    }
    if (isJoint())
        return 0.0;
    return detail()->Velocity();
}

// Above 0 and not merely different from 0, since -1 stands for a missing record: -1 and 0 give
// false, 80 gives true.
bool SegmentDescriptionEntity::hasVelocity() const
{
    return velocity() > 0.0;
}

double SegmentDescriptionEntity::ownVelocity() const
{
    if (isNull()) {
        RecordAccess::warnNull(Tag);
        return 0.0;
    }
    // Answers 0 for a joint even if its record holds a number.
    if (isJoint())
        return 0.0;
    return detail()->OwnVelocity();
}

bool SegmentDescriptionEntity::hasOwnVelocity() const
{
    return ownVelocity() > 0.0;
}

// The joint test looks at the type the record has now, so set the type before the velocity when
// filling a new description.
void SegmentDescriptionEntity::setVelocity(double velocity)
{
    if (isNull()) {
        RecordAccess::warnNull(Tag);
        return;
    }
    if (isJoint()) {
        qDebug() << Tag << "Can't set velocity of joint!";
        return;
    }
    detail()->SetVelocity(velocity);
}

// 0 stands for no velocity of its own. Going through `setVelocity` keeps the handling of joints
// and missing records the same.
void SegmentDescriptionEntity::clearVelocity()
{
    setVelocity(0.0);
}

} // namespace Db
