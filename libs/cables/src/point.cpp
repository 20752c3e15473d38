/*
 * Stores an indexed geographic position as an entity, with latitude and longitude kept in the
 * QGeoCoordinate base and the index in the class itself. The coordinate setters therefore compare
 * against the base, write to it, then mark the change and notify. JSON conversion uses the same
 * accessors and setters.
 */
#include "cables/entities/point.h"

#include "entityhelpers.h"

namespace Cables::Entities {

using namespace Internal;
using Ferra::Entities::Enumerations::EntityState;

namespace {

enum Property
{
    IndexProperty = 3,
    LatitudeProperty = 4,
    LongitudeProperty = 5
};

const QString ClassTag = QStringLiteral("point");

} // namespace

Point::Point() = default;

Point::~Point() = default;

const QUuid& Point::Id() const
{
    return Entity::Id();
}

std::shared_ptr<Point> Point::fromJson(QJsonObject json)
{
    auto point = std::make_shared<Point>();
    point->SetId(readId(json, QStringLiteral("id")));
    point->SetIndex(static_cast<unsigned int>(readInt(json, QStringLiteral("index"))));
    point->setLatitude(readNumber(json, QStringLiteral("latitude")));
    point->setLongitude(readNumber(json, QStringLiteral("longitude")));
    // Set after the values, because their setters may change the state on the way.
    point->SetEntityState(EntityState::New);
    return point;
}

QJsonObject Point::toJson()
{
    QJsonObject json = header(Id(), ClassTag);
    json.insert(QStringLiteral("index"), static_cast<qint64>(Index()));
    json.insert(QStringLiteral("latitude"), latitude());
    json.insert(QStringLiteral("longitude"), longitude());
    return json;
}

unsigned int Point::Index() const
{
    return m_index;
}

// The qualified call is needed: without it the method would call itself.
double Point::latitude() const
{
    return QGeoCoordinate::latitude();
}

double Point::longitude() const
{
    return QGeoCoordinate::longitude();
}

void Point::SetIndex(const unsigned int& index)
{
    if (storeIfDifferent(m_index, index)) {
        changeEntityState();
        notify(this, IndexProperty);
    }
}

void Point::setLatitude(double latitude)
{
    // NaN never equals itself, so an unset coordinate always counts as a change.
    if (QGeoCoordinate::latitude() != latitude) {
        QGeoCoordinate::setLatitude(latitude);
        changeEntityState();
        notify(this, LatitudeProperty);
    }
}

void Point::setLongitude(double longitude)
{
    // Exact comparison, as for the latitude: even the smallest difference counts as a change, and
    // so does NaN on either side.
    if (QGeoCoordinate::longitude() != longitude) {
        QGeoCoordinate::setLongitude(longitude);
        changeEntityState();
        notify(this, LongitudeProperty);
    }
}

} // namespace Cables::Entities
