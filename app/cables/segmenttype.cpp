/*
 * Wraps one record of the segment kind catalogue and tells cable section from joint by comparing
 * the record's id with the two built-in ids.
 */
#include "cables/segmenttype.h"

SegmentType::SegmentType(const Db::SegmentTypeEntity& entity, AbstractCableDataSource* dataSource)
    : AbstractCableRepositoryObject(dataSource)
    , m_entity(entity)
{}

SegmentType::~SegmentType() = default;

bool SegmentType::isStored() const
{
    return m_entity.isStored();
}

QUuid SegmentType::id() const
{
    return m_entity.id();
}

bool SegmentType::reload()
{
    return false;
}

bool SegmentType::save()
{
    return false;
}

QString SegmentType::name() const
{
    return m_entity.translatedName();
}

bool SegmentType::isCable() const
{
    // The id decides, not the name, which is translated; a record with another id is neither cable
    // nor joint.
    return id() == Db::SegmentTypeEntity::CableTypeId;
}

bool SegmentType::isJoint() const
{
    return id() == Db::SegmentTypeEntity::JointTypeId;
}
