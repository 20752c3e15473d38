#pragma once

#include "data/typeduuid.h"

#include <QMetaType>

// Identity of a managed device; also the device part of every channel and parameter key (null
// for a container's own channels and parameters).
class ManagedDeviceUuid : public TypedUuid<ManagedDeviceUuid>
{
public:
    using TypedUuid::TypedUuid;
};

Q_DECLARE_METATYPE(ManagedDeviceUuid)
