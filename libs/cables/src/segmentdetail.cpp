/*
 * Describes a kind of cable section by velocity, name, insulation and type, so that segments can
 * refer to it. Velocity and name may be left unset, in which case the attached insulation supplies
 * them. Insulation and type are kept both as ids for JSON and as shared objects, which are
 * attached after fromJson. Setters ignore equal values, and on a difference mark the entity as
 * changed before they notify.
 */
#include "cables/entities/segmentdetail.h"

#include "cables/interfaces/iinsulation.h"
#include "cables/interfaces/isegmenttype.h"
#include "entityhelpers.h"

namespace Cables::Entities {

using namespace Internal;
using Ferra::Entities::Enumerations::EntityState;

namespace {

enum Property
{
    InsulationIdProperty = 3,
    TypeIdProperty = 4,
    InsulationProperty = 5,
    TypeProperty = 6,
    VelocityProperty = 7,
    NameProperty = 8,
    FavoriteProperty = 9
};

const QString ClassTag = QStringLiteral("detail");

} // namespace

struct SegmentDetailPrivate
{
    QUuid insulationId;
    QUuid typeId;
    std::shared_ptr<Interfaces::IInsulation> insulation;
    std::shared_ptr<Interfaces::ISegmentType> type;
    // 0 stands for "not set" and makes Velocity() look elsewhere.
    double velocity = 0.0;
    QString name;
    bool favorite = false;
};

SegmentDetail::SegmentDetail()
    : d(std::make_unique<SegmentDetailPrivate>())
{}

SegmentDetail::~SegmentDetail() = default;

const QUuid& SegmentDetail::Id() const
{
    return Entity::Id();
}

std::shared_ptr<SegmentDetail> SegmentDetail::fromJson(QJsonObject json)
{
    auto detail = std::make_shared<SegmentDetail>();
    detail->SetId(readId(json, QStringLiteral("id")));
    detail->SetVelocity(readNumber(json, QStringLiteral("velocity")));
    detail->SetInsulationId(readId(json, QStringLiteral("insulation")));
    detail->SetTypeId(readId(json, QStringLiteral("type")));
    detail->SetName(readText(json, QStringLiteral("name")));
    detail->SetIsFavorite(readBool(json, QStringLiteral("favorite")));
    // Last, so that the state changes made by the setters do not remain on a freshly read detail.
    detail->SetEntityState(EntityState::New);
    return detail;
}

QJsonObject SegmentDetail::toJson()
{
    QJsonObject json = header(Id(), ClassTag);
    // Writes the effective velocity, which may come from the insulation or the fallback, not the
    // stored field alone.
    json.insert(QStringLiteral("velocity"), Velocity());
    json.insert(QStringLiteral("insulation"), idText(InsulationId()));
    json.insert(QStringLiteral("type"), idText(TypeId()));
    json.insert(QStringLiteral("name"), Name());
    json.insert(QStringLiteral("favorite"), IsFavorite());
    return json;
}

std::shared_ptr<Interfaces::IInsulation> SegmentDetail::Insulation()
{
    return d->insulation;
}

std::shared_ptr<Interfaces::ISegmentType> SegmentDetail::Type()
{
    return d->type;
}

// The stored value without any substitution; 0 tells a caller that this detail has no velocity of
// its own.
double SegmentDetail::OwnVelocity() const
{
    return d->velocity;
}

// With 150 stored the result is 150, whatever the insulation says. With 0 stored and an insulation
// of 160 it is 160. FallbackVelocity applies only when there is no insulation object; an
// insulation id alone does not count.
double SegmentDetail::Velocity() const
{
    if (d->velocity != 0.0)
        return d->velocity;
    if (d->insulation)
        return d->insulation->Velocity();
    return FallbackVelocity;
}

// Same idea as for the velocity, with an empty name as the sign that none was set.
const QString& SegmentDetail::Name() const
{
    if (d->name.isEmpty() && d->insulation)
        return d->insulation->Name();
    return d->name;
}

bool SegmentDetail::IsFavorite() const
{
    return d->favorite;
}

void SegmentDetail::SetInsulation(std::shared_ptr<Interfaces::IInsulation> insulation)
{
    if (!storeIfDifferent(d->insulation, insulation))
        return;
    // The id goes first, so that it already matches when InsulationProperty is notified; null
    // leaves it unchanged. Velocity() and Name() can give new results from here on, though neither
    // gets a notification of its own.
    if (insulation && storeIfDifferent(d->insulationId, insulation->Id())) {
        changeEntityState();
        notify(this, InsulationIdProperty);
    }
    changeEntityState();
    notify(this, InsulationProperty);
}

void SegmentDetail::SetType(std::shared_ptr<Interfaces::ISegmentType> type)
{
    if (!storeIfDifferent(d->type, type))
        return;
    // Clearing the type with null keeps the last type id, which toJson goes on writing.
    if (type)
        SetTypeId(type->Id());
    changeEntityState();
    notify(this, TypeProperty);
}

void SegmentDetail::SetVelocity(const double& velocity)
{
    if (storeIfDifferent(d->velocity, velocity)) {
        changeEntityState();
        notify(this, VelocityProperty);
    }
}

void SegmentDetail::SetName(const QString& name)
{
    if (storeIfDifferent(d->name, name)) {
        changeEntityState();
        notify(this, NameProperty);
    }
}

void SegmentDetail::SetIsFavorite(const bool& favorite)
{
    if (storeIfDifferent(d->favorite, favorite)) {
        changeEntityState();
        notify(this, FavoriteProperty);
    }
}

const QUuid& SegmentDetail::InsulationId() const
{
    return d->insulationId;
}

void SegmentDetail::SetInsulationId(const QUuid& id)
{
    if (storeIfDifferent(d->insulationId, id)) {
        changeEntityState();
        notify(this, InsulationIdProperty);
    }
}

const QUuid& SegmentDetail::TypeId() const
{
    return d->typeId;
}

void SegmentDetail::SetTypeId(const QUuid& id)
{
    if (storeIfDifferent(d->typeId, id)) {
        changeEntityState();
        notify(this, TypeIdProperty);
    }
}

} // namespace Cables::Entities
