/*
 * Combines a Qt coordinate with an id and an index so that one object serves both as IPoint and as
 * QGeoCoordinate.
 */
#pragma once

#include "cables/cables_global.h"
#include "cables/interfaces/ipoint.h"
#include "cables/interfaces/iserializeable.h"

#include <ferraentity/entity.h>

#include <QGeoCoordinate>
#include <QJsonObject>

#include <memory>

namespace Cables::Entities {

// A geographic point; its coordinate lives in the QGeoCoordinate base.
class CABLES_EXPORT Point : public Ferra::Entities::Entity,
                            public QGeoCoordinate,
                            public Interfaces::IPoint,
                            public Interfaces::ISerializeable,
                            public std::enable_shared_from_this<Point>
{
public:
    Point();
    ~Point() override;

    // No unique_ptr member rules out copying here as it does in the other entities, so it is ruled
    // out by hand.
    Point(const Point&) = delete;
    Point& operator=(const Point&) = delete;

    static std::shared_ptr<Point> fromJson(QJsonObject json);
    QJsonObject toJson() override;

    const QUuid& Id() const override;

    unsigned int Index() const override;
    // The functions of QGeoCoordinate are not virtual; these override IPoint, so a call through a
    // QGeoCoordinate reference goes straight to the base.
    double latitude() const override;
    double longitude() const override;
    void SetIndex(const unsigned int& index) override;
    void setLatitude(double latitude) override;
    void setLongitude(double longitude) override;

private:
    unsigned int m_index = 0;
};

} // namespace Cables::Entities
