/*
 * Holds a station's name, city, description, image and position. The position is a shared point
 * object plus its id; JSON carries the id alone, so the object has to be attached with SetPoint
 * after reading. The image has no place in the JSON either and arrives through SetImage. Each
 * setter compares first, then marks the change and notifies.
 */
#include "cables/entities/station.h"

#include "cables/interfaces/ipoint.h"
#include "entityhelpers.h"

namespace Cables::Entities {

using namespace Internal;
using Ferra::Entities::Enumerations::EntityState;

namespace {

enum Property
{
    PointIdProperty = 3,
    NameProperty = 4,
    PointProperty = 5,
    CityProperty = 6,
    DescriptionProperty = 7,
    ImageProperty = 8
};

const QString ClassTag = QStringLiteral("station");

} // namespace

struct StationPrivate
{
    QUuid pointId;
    QString name;
    // Owned jointly with other holders; null until SetPoint is called, even if pointId is already
    // known.
    std::shared_ptr<Interfaces::IPoint> point;
    QString city;
    QString description;
    QImage image;
};

Station::Station()
    : d(std::make_unique<StationPrivate>())
{}

Station::~Station() = default;

const QUuid& Station::Id() const
{
    return Entity::Id();
}

std::shared_ptr<Station> Station::fromJson(QJsonObject json)
{
    auto station = std::make_shared<Station>();
    station->SetId(readId(json, QStringLiteral("id")));
    station->SetName(readText(json, QStringLiteral("name")));
    station->SetCity(readText(json, QStringLiteral("city")));
    station->SetPointId(readId(json, QStringLiteral("point")));
    station->SetDescrition(readText(json, QStringLiteral("description")));
    // Follows the setters so that the new station ends up as New and not as changed.
    station->SetEntityState(EntityState::New);
    return station;
}

QJsonObject Station::toJson()
{
    QJsonObject json = header(Id(), ClassTag);
    json.insert(QStringLiteral("name"), Name());
    json.insert(QStringLiteral("city"), City());
    json.insert(QStringLiteral("point"), idText(PointId()));
    json.insert(QStringLiteral("description"), Description());
    return json;
}

const QString& Station::Name() const
{
    return d->name;
}

std::shared_ptr<Interfaces::IPoint> Station::Point()
{
    return d->point;
}

const QString& Station::City() const
{
    return d->city;
}

const QString& Station::Description() const
{
    return d->description;
}

// A null QImage until SetImage has been called, which includes any station just read from JSON.
const QImage& Station::Image()
{
    return d->image;
}

void Station::SetName(const QString& name)
{
    if (storeIfDifferent(d->name, name)) {
        changeEntityState();
        notify(this, NameProperty);
    }
}

void Station::SetPoint(std::shared_ptr<Interfaces::IPoint> point)
{
    if (!storeIfDifferent(d->point, point))
        return;
    // Brings pointId in line before PointProperty is notified. With null the point is released but
    // its id remains, so PointId() can be set while Point() is null.
    if (point)
        SetPointId(point->Id());
    changeEntityState();
    notify(this, PointProperty);
}

void Station::SetCity(const QString& city)
{
    if (storeIfDifferent(d->city, city)) {
        changeEntityState();
        notify(this, CityProperty);
    }
}

void Station::SetImage(const QImage& image)
{
    if (storeIfDifferent(d->image, image)) {
        changeEntityState();
        notify(this, ImageProperty);
    }
}

void Station::SetDescrition(const QString& description)
{
    if (storeIfDifferent(d->description, description)) {
        changeEntityState();
        notify(this, DescriptionProperty);
    }
}

const QUuid& Station::PointId() const
{
    return d->pointId;
}

// Does not touch the point object: after a call with another id, Point() still returns the one
// attached before.
void Station::SetPointId(const QUuid& id)
{
    if (storeIfDifferent(d->pointId, id)) {
        changeEntityState();
        notify(this, PointIdProperty);
    }
}

} // namespace Cables::Entities
