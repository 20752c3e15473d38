/*
 * Defines a point by id, index, latitude and longitude, without tying callers to Qt's positioning
 * classes.
 */
#pragma once

#include "cables/cables_global.h"

#include <QUuid>

namespace Cables::Entities::Interfaces {

class CABLES_EXPORT IPoint
{
public:
    virtual ~IPoint();

    virtual const QUuid& Id() const = 0;

    virtual unsigned int Index() const = 0;
    // The name matches the one in QGeoCoordinate, so a class derived from both must override it to
    // keep calls unambiguous.
    virtual double latitude() const = 0;
    virtual double longitude() const = 0;
    virtual void SetIndex(const unsigned int& index) = 0;
    virtual void setLatitude(double latitude) = 0;
    virtual void setLongitude(double longitude) = 0;
};

} // namespace Cables::Entities::Interfaces
