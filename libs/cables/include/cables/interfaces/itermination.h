/*
 * Abstract view of a cable termination: an id that is read-only here and a name that can be
 * changed.
 */
#pragma once

#include "cables/cables_global.h"

#include <QString>
#include <QUuid>

namespace Cables::Entities::Interfaces {

class CABLES_EXPORT ITermination
{
public:
    virtual ~ITermination();

    virtual const QUuid& Id() const = 0;

    virtual const QString& Name() const = 0;
    virtual void SetName(const QString& name) = 0;
};

} // namespace Cables::Entities::Interfaces
