#pragma once

#include "ferraentity/ferraentity_global.h"

namespace Ferra::Entities::Interfaces {

class IEntity;

class FERRAENTITY_EXPORT IObserver
{
public:
    virtual ~IObserver();

    // Called after every effective change of a field of an observed entity, with the entity and
    // the number of the changed property.
    virtual void update(IEntity* sender, int property) = 0;
};

} // namespace Ferra::Entities::Interfaces
