/*
 * Lets observers register for changes and leave again; pointers need only the forward declaration
 * of IObserver.
 */
#pragma once

#include "ferraentity/ferraentity_global.h"

namespace Ferra::Entities::Interfaces {

class IObserver;

class FERRAENTITY_EXPORT IObservable
{
public:
    virtual ~IObservable();

    virtual void attach(IObserver* observer) = 0;
    virtual void detach(IObserver* observer) = 0;
};

} // namespace Ferra::Entities::Interfaces
