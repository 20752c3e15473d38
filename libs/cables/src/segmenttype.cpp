/*
 * Stores a named segment type with a flag that marks it as a joint, converts it to and from JSON,
 * and reports changes through setters that skip equal values.
 */
#include "cables/entities/segmenttype.h"

#include "entityhelpers.h"

namespace Cables::Entities {

using namespace Internal;
using Ferra::Entities::Enumerations::EntityState;

namespace {

enum Property
{
    NameProperty = 3,
    JointProperty = 4
};

// Written by toJson through header(); fromJson does not check it, so the caller must choose the
// right class.
const QString ClassTag = QStringLiteral("segmenttype");

} // namespace

struct SegmentTypePrivate
{
    QString name;
    bool joint = false;
};

SegmentType::SegmentType()
    : d(std::make_unique<SegmentTypePrivate>())
{}

SegmentType::~SegmentType() = default;

const QUuid& SegmentType::Id() const
{
    return Entity::Id();
}

std::shared_ptr<SegmentType> SegmentType::fromJson(QJsonObject json)
{
    auto type = std::make_shared<SegmentType>();
    type->SetId(readId(json, QStringLiteral("id")));
    type->SetName(readText(json, QStringLiteral("name")));
    type->SetIsJoint(readBool(json, QStringLiteral("joint")));
    // The setters above may already have changed the state, so New is assigned at the end.
    type->SetEntityState(EntityState::New);
    return type;
}

QJsonObject SegmentType::toJson()
{
    QJsonObject json = header(Id(), ClassTag);
    json.insert(QStringLiteral("name"), Name());
    json.insert(QStringLiteral("joint"), IsJoint());
    return json;
}

const QString& SegmentType::Name() const
{
    return d->name;
}

bool SegmentType::IsJoint() const
{
    return d->joint;
}

void SegmentType::SetName(const QString& name)
{
    if (storeIfDifferent(d->name, name)) {
        changeEntityState();
        notify(this, NameProperty);
    }
}

// Setting the flag to its present value neither marks the entity as changed nor notifies.
void SegmentType::SetIsJoint(const bool& joint)
{
    if (storeIfDifferent(d->joint, joint)) {
        changeEntityState();
        notify(this, JointProperty);
    }
}

} // namespace Cables::Entities
