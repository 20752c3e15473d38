#pragma once

#include <QMetaType>

// Level of an operator notification sent by a manager or a device.
enum StatusType : int
{
    StatusInformation = 0,
    StatusError = 1,
    StatusWarning = 2,
};

Q_DECLARE_METATYPE(StatusType)
