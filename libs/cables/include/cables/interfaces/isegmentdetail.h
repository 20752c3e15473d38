/*
 * Abstract view of what a segment is made of: insulation, type, velocity and name, with a mark for
 * favorites.
 */
#pragma once

#include "cables/cables_global.h"

#include <QString>
#include <QUuid>

#include <memory>

namespace Cables::Entities::Interfaces {

class IInsulation;
class ISegmentType;

class CABLES_EXPORT ISegmentDetail
{
public:
    virtual ~ISegmentDetail();

    virtual const QUuid& Id() const = 0;

    virtual std::shared_ptr<IInsulation> Insulation() = 0;
    virtual std::shared_ptr<ISegmentType> Type() = 0;
    // Separate from the velocity an Insulation entity stores; nothing in this interface ties the
    // two together.
    virtual double Velocity() const = 0;
    virtual const QString& Name() const = 0;
    virtual bool IsFavorite() const = 0;
    virtual void SetInsulation(std::shared_ptr<IInsulation> insulation) = 0;
    virtual void SetType(std::shared_ptr<ISegmentType> type) = 0;
    virtual void SetVelocity(const double& velocity) = 0;
    virtual void SetName(const QString& name) = 0;
    virtual void SetIsFavorite(const bool& favorite) = 0;
};

} // namespace Cables::Entities::Interfaces
