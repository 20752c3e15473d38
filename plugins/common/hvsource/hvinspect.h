#pragma once

#include <QMetaType>

// Requests of a source's debug page to its protocol handler. Other values go to the derived
// handler only.
enum InspectRequest : int
{
    // Keys "mode", "targetVoltage", "time" (minutes), "shotcount", "voltageRange".
    InspectRequestPrepare = 0,
    InspectRequestDischarge = 1,
    // Key "targetVoltage".
    InspectRequestSetTargetVoltage = 2,
};

// Inspection records the protocol handler sends to the debug page, with the keys of their hash.
enum InspectEvent : int
{
    InspectEventText = 2,             // "text"
    InspectEventVoltage = 4,          // "voltage"
    InspectEventCurrent = 5,          // "current"
    InspectEventVoltageRange = 6,     // "min", "max"
    InspectEventCurrentRange = 7,     // "min", "max"
    InspectEventDurationRange = 8,    // "min", "max" (QTime)
    InspectEventOperationModes = 9,   // "list" of OperationModeInfo
    InspectEventStatusFlags = 11,     // "text"
    InspectEventConnectionState = 12, // "int"
};

Q_DECLARE_METATYPE(InspectRequest)
Q_DECLARE_METATYPE(InspectEvent)
