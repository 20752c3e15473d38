/*
 * Supplies the shared strings from which messages are built and by which they are recognised. A
 * message is a member of the main object, named by a Command or Info constant; its content uses
 * the Key constants as member names and, in places, the Value constants as texts. One key can hold
 * different JSON types in different messages, so the validator sets the type for each message and
 * not for each key. The constants are only declared here and defined in a source file, so static
 * initialisers elsewhere must not rely on them being built already.
 */
#pragma once

#include <QString>

// The whole vocabulary of the test-van link: every message name, member key and enumerated value
// that goes over the wire, as constants created once when the library is loaded. Names, keys and
// values compare exactly and case-sensitively.
struct JsonHvSourceInterface
{
    // Commands the program sends or may send (program to van).
    static const QString CommandGetDeviceInfo;
    // Sent with a null value, like the other requests that need no arguments; the validator
    // refuses an object here.
    static const QString CommandGetDeviceState;
    static const QString CommandGetSafetyCircuit;
    // Takes an object naming both the HV device and the mode; CommandSetMode has the same content.
    static const QString CommandGetModeInfo;
    static const QString CommandGetUserData;
    static const QString CommandSetHistory;
    static const QString CommandSetMode;
    // Its object holds a bare number under KeyValue, whereas the voltage inside CommandDoStart is
    // an object with KeyMax and KeyValue.
    static const QString CommandSetVoltage;
    // The validator accepts this name, and InfoUserData, with any content.
    static const QString CommandSetUserData;
    static const QString CommandDoHvOff;
    static const QString CommandDoShot;
    static const QString CommandDoStart;
    static const QString CommandDoStop;

    // Information messages (van to program).
    static const QString InfoDeviceInfo;
    static const QString InfoDeviceState;
    static const QString InfoModeInfo;
    static const QString InfoSafetyCircuit;
    static const QString InfoMeasuring;
    static const QString InfoTestResult;
    static const QString InfoError;
    static const QString InfoUserData;

    // HV device names the program's own logic compares with.
    static const QString HvDeviceOstra;
    static const QString HvDeviceWavora;

    // Member keys of the message contents.
    static const QString KeyCable;
    static const QString KeyCableType;
    static const QString KeyCapacitance;
    static const QString KeyCharging;
    static const QString KeyCode;
    static const QString KeyCommand;
    static const QString KeyComment;
    static const QString KeyCurrent;
    static const QString KeyCurrentMean;
    static const QString KeyDate;
    // A plain string in the history data, not to be confused with KeyHvDevices, the HV devices of
    // the device information.
    static const QString KeyDevices;
    static const QString KeyFarEndStation;
    static const QString KeyFrequency;
    static const QString KeyHvDevice;
    // Holds an array of device objects, or one bare object when there is a single device.
    static const QString KeyHvDevices;
    static const QString KeyID;
    static const QString KeyIdentifier;
    static const QString KeyInstallationDate;
    static const QString KeyLanguage;
    static const QString KeyLocation;
    static const QString KeyMax;
    static const QString KeyMessage;
    static const QString KeyMin;
    // An operation mode in most contents, but inside a frequency object it is a free string that
    // is not compared with the operation modes.
    static const QString KeyMode;
    static const QString KeyModes;
    static const QString KeyName;
    static const QString KeyNearEndStation;
    // May be absent, null, one object or an array of objects.
    static const QString KeyOpenElements;
    static const QString KeyPhase;
    static const QString KeyProtocol;
    static const QString KeyResistance;
    static const QString KeySerialNumber;
    static const QString KeySoftware;
    static const QString KeyState;
    static const QString KeyStepsize;
    static const QString KeySubstate;
    static const QString KeySuccess;
    static const QString KeySwitchGear;
    static const QString KeyTask;
    static const QString KeyTermination;
    static const QString KeyTester;
    static const QString KeyTesting;
    static const QString KeyTime;
    static const QString KeyTimeControlled;
    static const QString KeyTranslation;
    static const QString KeyType;
    static const QString KeyValue;
    static const QString KeyVersions;
    // A number in a measurement, an object with KeyMax and KeyValue in a start command, and a
    // range with KeyMin, KeyMax and KeyStepsize in mode information.
    static const QString KeyVoltage;
    static const QString KeyVoltageMean;
    static const QString KeyVoltageU0;

    // Enumerated values: HV device names, operation modes, states, damped-AC substates, safety-circuit elements and system names.
    static const QString ValueHvDeviceNameOstra;
    static const QString ValueHvDeviceNameWavora;
    static const QString ValueHvDeviceNameUndefined;
    static const QString ValueOperationModeCosRect;
    static const QString ValueOperationModeCosRectTest;
    static const QString ValueOperationModeDacPos;
    static const QString ValueOperationModeDacPosTest;
    static const QString ValueOperationModeDacNeg;
    static const QString ValueOperationModeDacNegTest;
    static const QString ValueOperationModeSinus;
    static const QString ValueOperationModeSinusTest;
    // Passes as a mode name; in mode information it also lifts the demand for a voltage range.
    static const QString ValueOperationModeUndefined;
    static const QString ValueStateUndefined;
    static const QString ValueStateUnconnected;
    static const QString ValueStateConnected;
    static const QString ValueStateReadyForStart;
    static const QString ValueStateConfigure;
    static const QString ValueStateReadyForHvOn;
    static const QString ValueStatePreparingMode;
    static const QString ValueStateModeActive;
    static const QString ValueStateDischarging;
    static const QString ValueStateDacCharging;
    static const QString ValueStateDacIdle;
    static const QString ValueStateDacReadyForShot;
    static const QString ValueStateDacShotPause;
    static const QString ValueSafetyCircuitDoor;
    static const QString ValueSafetyCircuitEarthClamp;
    static const QString ValueSafetyCircuitEarthMonitoring;
    static const QString ValueSafetyCircuitEmergencySwitch;
    static const QString ValueSafetyCircuitErrorSC;
    static const QString ValueSafetyCircuitFUT;
    static const QString ValueSafetyCircuitGround;
    static const QString ValueSafetyCircuitHvConnector;
    static const QString ValueSafetyCircuitInterlock;
    static const QString ValueSystemNameVerrun;
    static const QString ValueSystemNameUndefined;

    // Keys of the plugin's device settings (not on the wire).
    static const QString SettingsConnectionString;
    static const QString SettingsSerialNumber;
};
