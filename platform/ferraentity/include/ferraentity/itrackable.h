/*
 * Describes what an entity shows to code that stores it: id, timestamp and state, plus a selection
 * flag.
 */
#pragma once

#include "ferraentity/entitystate.h"
#include "ferraentity/ferraentity_global.h"

#include <QDateTime>
#include <QUuid>

namespace Ferra::Entities::Interfaces {

class FERRAENTITY_EXPORT ITrackable
{
public:
    virtual ~ITrackable();

    virtual Enumerations::EntityState EntityState() const = 0;
    virtual void SetEntityState(Enumerations::EntityState state) = 0;
    // Returned by reference, so an implementation must refer to a stored id, not a temporary.
    virtual const QUuid& Id() const = 0;
    virtual void SetId(const QUuid& id) = 0;
    virtual const QDateTime& Timestamp() const = 0;
    virtual void SetTimestamp(const QDateTime& timestamp) = 0;
    virtual bool Selected() = 0;
    virtual void SetSelected(bool selected) = 0;
};

} // namespace Ferra::Entities::Interfaces
