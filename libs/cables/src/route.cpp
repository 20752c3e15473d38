/*
 * Describes the course of a cable as a list of points, held both as ids and as point objects. The
 * two lists are set separately, and JSON uses the ids alone, so a route read from JSON has no
 * point objects or cable object until SetPoints and SetCable are called. Setters skip equal values
 * and otherwise mark the change before notifying.
 */
#include "cables/entities/route.h"

#include "cables/interfaces/icable.h"
#include "cables/interfaces/ipoint.h"
#include "entityhelpers.h"

#include <QJsonArray>

namespace Cables::Entities {

using namespace Internal;
using Ferra::Entities::Enumerations::EntityState;

namespace {

enum Property
{
    CableIdProperty = 3,
    PointIdsProperty = 4,
    PointsProperty = 5,
    CableProperty = 6
};

const QString ClassTag = QStringLiteral("route");

} // namespace

struct RoutePrivate
{
    QUuid cableId;
    QList<QUuid> pointIds;
    QList<std::shared_ptr<Interfaces::IPoint>> points;
    // Weak, so the route does not own the cable, and Cable() can return null while cableId is
    // still set.
    std::weak_ptr<Interfaces::ICable> cable;
};

Route::Route()
    : d(std::make_unique<RoutePrivate>())
{}

Route::~Route() = default;

const QUuid& Route::Id() const
{
    return Entity::Id();
}

std::shared_ptr<Route> Route::fromJson(QJsonObject json)
{
    auto route = std::make_shared<Route>();
    route->SetId(readId(json, QStringLiteral("id")));
    route->SetCableId(readId(json, QStringLiteral("cable")));
    QList<QUuid> ids;
    const QJsonArray points = json.value(QStringLiteral("points")).toArray();
    // Array order is kept. Text that is no valid id becomes a null id and keeps its place in the
    // list.
    for (const QJsonValue& value : points)
        ids << QUuid(value.toString());
    route->SetPointIds(ids);
    // Comes after the setters, which would otherwise leave their own state on the new route.
    route->SetEntityState(EntityState::New);
    return route;
}

QJsonObject Route::toJson()
{
    QJsonObject json = header(Id(), ClassTag);
    json.insert(QStringLiteral("cable"), idText(CableId()));
    QJsonArray points;
    for (const QUuid& id : PointIds())
        points.append(idText(id));
    json.insert(QStringLiteral("points"), points);
    return json;
}

QList<std::shared_ptr<Interfaces::IPoint>> Route::Points()
{
    return d->points;
}

std::shared_ptr<Interfaces::ICable> Route::Cable()
{
    return d->cable.lock();
}

void Route::SetPoints(QList<std::shared_ptr<Interfaces::IPoint>>& points)
{
    if (storeIfDifferent(d->points, points)) {
        changeEntityState();
        notify(this, PointsProperty);
    }
}

void Route::SetCable(std::shared_ptr<Interfaces::ICable> cable)
{
    if (!storeIfDifferent(d->cable, cable))
        return;
    // The id is updated before CableProperty is notified, so observers of that property see a
    // matching pair. Passing null drops the cable but keeps its id.
    if (cable)
        SetCableId(cable->Id());
    changeEntityState();
    notify(this, CableProperty);
}

const QUuid& Route::CableId() const
{
    return d->cableId;
}

void Route::SetCableId(const QUuid& id)
{
    if (storeIfDifferent(d->cableId, id)) {
        changeEntityState();
        notify(this, CableIdProperty);
    }
}

QList<QUuid> Route::PointIds()
{
    return d->pointIds;
}

void Route::SetPointIds(const QList<QUuid>& ids)
{
    if (storeIfDifferent(d->pointIds, ids)) {
        changeEntityState();
        notify(this, PointIdsProperty);
    }
}

} // namespace Cables::Entities
