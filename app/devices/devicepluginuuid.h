#pragma once

#include "data/typeduuid.h"

#include <QMetaType>

// Identity of a device plugin, as its plugin declares it.
class DevicePluginUuid : public TypedUuid<DevicePluginUuid>
{
public:
    using TypedUuid::TypedUuid;
};

Q_DECLARE_METATYPE(DevicePluginUuid)
