#pragma once

#include <QMetaType>

// What the device object asks of the measurement handler; travels queued into the protocol
// thread.
enum class MeasurementCommands : int
{
    Start = 0,
    Stop = 1,
    Transfer = 2,
    Discard = 3,
};

Q_DECLARE_METATYPE(MeasurementCommands)

// Registers the type under "MeasurementCommands" on the first call, in the shared library, so
// every PD plugin loaded into the process queues it under one meta-type id.
int registerMeasurementCommandsType();
