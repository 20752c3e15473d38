/*
 * Numbers the operation modes; the values are written out because the test routine and
 * Task::createSummary use the bare numbers, so renumbering a mode would break them.
 */
#pragma once

#include <QMetaType>

// Test operation modes, shared with the device plugins.
enum OperationMode : int
{
    OperationModeUndefined = -1,
    OperationModeDacPos = 0,
    OperationModeDacNeg = 1,
    OperationModeCosRect = 2,
    OperationModeSinus = 3,
    OperationModeNoise = 4,
    OperationModeCosRectTest = 5,
    OperationModeSinusAc = 6,
    OperationModeSinusTest = 7,
    OperationModeDacPosTest = 8,
    OperationModeDacNegTest = 9,
    OperationModeSensitivity = 10,
    OperationModePinpointing = 11,
};

Q_DECLARE_METATYPE(OperationMode)
