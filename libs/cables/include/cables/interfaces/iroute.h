/*
 * Abstract view of a route: it links one cable with a list of points through shared pointers, so
 * users need neither the concrete class nor its header.
 */
#pragma once

#include "cables/cables_global.h"

#include <QList>
#include <QUuid>

#include <memory>

namespace Cables::Entities::Interfaces {

class ICable;
class IPoint;

class CABLES_EXPORT IRoute
{
public:
    virtual ~IRoute();

    virtual const QUuid& Id() const = 0;

    virtual QList<std::shared_ptr<IPoint>> Points() = 0;
    virtual std::shared_ptr<ICable> Cable() = 0;
    virtual void SetPoints(QList<std::shared_ptr<IPoint>>& points) = 0;
    virtual void SetCable(std::shared_ptr<ICable> cable) = 0;
};

} // namespace Cables::Entities::Interfaces
