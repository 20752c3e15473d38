/*
 * Wraps a segment type record, which tells cable pieces from joints. The record holds only a joint
 * flag, and the wrapper offers its opposite, so reading and writing both have to invert it. The
 * name is kept untranslated in the record, and translateName looks up a text for display.
 */
#include "db/segmenttypeentity.h"

#include "db/recordaccess.h"

#include "cables/entities/segmenttype.h"

#include <QCoreApplication>

namespace Db {

namespace {
const char* const Tag = "[SegmentTypeEntity]:";
} // namespace

using Cables::Entities::SegmentType;
using Ferra::Entities::Enumerations::EntityState;

// Fixed ids for the two types. isCable does not compare with them but goes by the flag in the
// record.
const QUuid
    SegmentTypeEntity::CableTypeId(QStringLiteral("{3308519a-3368-40fb-8371-9b4e39bf4cb2}"));
const QUuid
    SegmentTypeEntity::JointTypeId(QStringLiteral("{5fd6d386-7999-46a5-bd24-93967e96580c}"));

SegmentTypeEntity::SegmentTypeEntity()
    : AbstractTranslatableEntity(std::make_shared<SegmentType>())
{
    entity()->SetEntityState(EntityState::New);
}

SegmentTypeEntity::SegmentTypeEntity(EntityPointer entity)
    : AbstractTranslatableEntity(std::move(entity))
{}

SegmentTypeEntity::SegmentTypeEntity(const SegmentTypeEntity& other) = default;
SegmentTypeEntity& SegmentTypeEntity::operator=(const SegmentTypeEntity& other) = default;
SegmentTypeEntity::~SegmentTypeEntity() = default;

std::shared_ptr<SegmentType> SegmentTypeEntity::segmentType() const
{
    return typed<SegmentType>();
}

QString SegmentTypeEntity::name() const
{
    return RecordAccess::read(segmentType(), Tag, QString(),
                              [](const SegmentType& type) { return type.Name(); });
}

void SegmentTypeEntity::setName(const QString& name)
{
    RecordAccess::write(segmentType(), Tag, [&](SegmentType& type) { type.SetName(name); });
}

QString SegmentTypeEntity::translateName(const QString& text) const
{
    // Context and disambiguation must match the translation files; otherwise Qt returns the text
    // unchanged.
    return QCoreApplication::translate("SegmentType", text.toUtf8().constData(),
                                       "Translated name of segment type");
}

bool SegmentTypeEntity::isCable() const
{
    // The fallback is false as well, so false alone does not prove that the type is a joint.
    return RecordAccess::read(segmentType(), Tag, false,
                              [](const SegmentType& type) { return !type.IsJoint(); });
}

void SegmentTypeEntity::setIsCable(bool isCable)
{
    // Passing true stores a joint flag of false, the reverse of what isCable does.
    RecordAccess::write(segmentType(), Tag, [&](SegmentType& type) { type.SetIsJoint(!isCable); });
}

} // namespace Db
