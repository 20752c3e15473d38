#pragma once

#include <QMetaType>

// The kind of a managed device.
enum DeviceSemantic : int
{
    DeviceSemanticHvSource = 0,
    DeviceSemanticPdDevice = 1
};

Q_DECLARE_METATYPE(DeviceSemantic)
