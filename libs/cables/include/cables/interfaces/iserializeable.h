/*
 * Contract for objects that can write their own state as a JSON object.
 */
#pragma once

#include "cables/cables_global.h"

#include <QJsonObject>

namespace Cables::Entities::Interfaces {

class CABLES_EXPORT ISerializeable
{
public:
    virtual ~ISerializeable();

    virtual QJsonObject toJson() = 0;
};

} // namespace Cables::Entities::Interfaces
