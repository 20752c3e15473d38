#pragma once

#include <QMetaType>

// Test operation modes, shared with the device plugins.
enum OperationMode : int
{
    OperationModeUndefined = -1,
    OperationModeDacPositive = 0,
    OperationModeDacNegative = 1,
    OperationModeVlfCrSlope = 2,
    OperationModeWavora = 3,
    OperationModeDisturbanceLevel = 4,
    OperationModeVlfCrTest = 5,
    OperationModeSinusAc = 6,
    OperationModeWavoraWithstand = 7,
    OperationModeDacPositiveWithstand = 8,
    OperationModeDacNegativeWithstand = 9,
    OperationModeSensitivityCheck = 10,
    OperationModePinpointing = 11,
};

Q_DECLARE_METATYPE(OperationMode)
