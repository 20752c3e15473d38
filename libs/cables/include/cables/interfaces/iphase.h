/*
 * Defines a phase as a list of segments with an index and a link back to its cable.
 */
#pragma once

#include "cables/cables_global.h"

#include <QList>
#include <QUuid>

#include <memory>

namespace Cables::Entities::Interfaces {

class ICable;
class ISegment;

class CABLES_EXPORT IPhase
{
public:
    virtual ~IPhase();

    virtual const QUuid& Id() const = 0;

    virtual unsigned int Index() const = 0;
    virtual QList<std::shared_ptr<ISegment>> Segments() = 0;
    virtual std::shared_ptr<ICable> Cable() = 0;
    // Neither length nor velocity has a setter here, and both calls need a non-const phase.
    virtual double Length() = 0;
    virtual double Velocity() = 0;
    virtual void SetIndex(const unsigned int& index) = 0;
    virtual void SetSegments(QList<std::shared_ptr<ISegment>>& segments) = 0;
    virtual void AddSegment(std::shared_ptr<ISegment> segment) = 0;
    virtual void RemoveSegment(std::shared_ptr<ISegment> segment) = 0;
    virtual void SetCable(std::shared_ptr<ICable> cable) = 0;
};

} // namespace Cables::Entities::Interfaces
