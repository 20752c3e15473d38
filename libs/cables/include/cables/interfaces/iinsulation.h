/*
 * Defines access to the name and velocity of an insulation, so that a segment detail need not know
 * the concrete class.
 */
#pragma once

#include "cables/cables_global.h"

#include <QString>
#include <QUuid>

namespace Cables::Entities::Interfaces {

class CABLES_EXPORT IInsulation
{
public:
    virtual ~IInsulation();

    virtual const QUuid& Id() const = 0;

    virtual const QString& Name() const = 0;
    virtual double Velocity() const = 0;
    virtual void SetName(const QString& name) = 0;
    virtual void SetVelocity(const double& velocity) = 0;
};

} // namespace Cables::Entities::Interfaces
