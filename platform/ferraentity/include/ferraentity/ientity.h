/*
 * Joins tracking and observation into the one interface that observers receive as a change's
 * sender.
 */
#pragma once

#include "ferraentity/ferraentity_global.h"
#include "ferraentity/iobservable.h"
#include "ferraentity/itrackable.h"

namespace Ferra::Entities::Interfaces {

class FERRAENTITY_EXPORT IEntity : public ITrackable, public IObservable
{
public:
    ~IEntity() override;
};

} // namespace Ferra::Entities::Interfaces
