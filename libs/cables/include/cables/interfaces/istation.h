/*
 * Abstract view of a station with its texts, its image and a shared link to a point.
 */
#pragma once

#include "cables/cables_global.h"

#include <QImage>
#include <QString>
#include <QUuid>

#include <memory>

namespace Cables::Entities::Interfaces {

class IPoint;

class CABLES_EXPORT IStation
{
public:
    virtual ~IStation();

    virtual const QUuid& Id() const = 0;

    virtual const QString& Name() const = 0;
    virtual std::shared_ptr<IPoint> Point() = 0;
    // Empty means not set: Cable then copies its own city in, either when the station is linked or
    // when the cable's city is set later.
    virtual const QString& City() const = 0;
    virtual const QString& Description() const = 0;
    virtual const QImage& Image() = 0;
    virtual void SetName(const QString& name) = 0;
    virtual void SetPoint(std::shared_ptr<IPoint> point) = 0;
    virtual void SetCity(const QString& city) = 0;
    virtual void SetImage(const QImage& image) = 0;
    // The historical spelling is part of the library's exported interface.
    virtual void SetDescrition(const QString& description) = 0;
};

} // namespace Cables::Entities::Interfaces
