#pragma once

class QVariant;

// The damped-AC source's device parameters, shared by the device object, which registers them,
// and the controller object, which reads and writes them through the parameter store.
enum DampexParameter : int
{
    ParamOperationMode = 1000,
    ParamNominalVoltage = 1011,
    ParamHvSourceType = 1012,
    ParamTestRoutineSteps = 1013,
    ParamTestRoutineState = 1014,
    ParamRoutine = 1015,
    ParamRoutineCount = 1016,
    ParamMaximalUserVoltage = 1017,
    ParamSupportedModes = 1100,
    ParamTestVoltage = 1101,
    ParamMaximalVoltage = 1102,
    ParamMinimalVoltage = 1103,
    ParamPeriodDuration = 1104,
    ParamTestDuration = 1105,
    ParamCountOfPeriods = 1106,
    ParamRemainingShots = 1107,
    ParamRemainingTime = 1108,
    ParamSerialNumber = 1109,
    ParamMaximalCurrent = 1110,
    ParamMeasuredVoltage = 1111,
    ParamMeasuredCurrent = 1112,
    ParamCapacity = 1113,
    ParamInductance = 1114,
    ParamResistance = 1115,
    ParamCurrentTestVoltage = 1116,
    ParamHvOn = 1117,
    ParamMaximalTestDuration = 1118,
    ParamCableCapacitance = 1119,
    ParamAliveTimeout = 1120,
    ParamLonModule = 1121,
    ParamIpAddress = 1122,
    ParamSafetyCircuit = 1123,
    ParamFirmwareVersion = 1124,
    ParamLogPath = 1125,
    ParamDeviceVariant = 1126,
};

// An operation mode held as an OperationMode or as a number; false when it is neither.
int toOperationMode(const QVariant& value, bool* ok);
