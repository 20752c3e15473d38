#pragma once

// The debug page's requests to the Ostra protocol handler and the handler's inspect events; each
// travels as its id with a QVariantHash.

#include <QMetaType>

enum BrantelOstraInspectEvent : int
{
    InspectEventOstraSocketState = 0,
    InspectEventOstraSocketError = 1,
    InspectEventOstraLonTrace = 2,
    InspectEventOstraSignal = 3,
    InspectEventOstraState = 4,
    InspectEventOstraModel = 5,
    InspectEventOstraVersion = 6,
    InspectEventOstraLanguageVersion = 7,
    InspectEventOstraVoltageRange = 8,
    InspectEventOstraCurrentRange = 9,
    InspectEventOstraTimeRange = 10,
    InspectEventOstraModeList = 11,
    InspectEventOstraVoltage = 12,
    InspectEventOstraCurrent = 13,
    InspectEventOstraVoltageMean = 14,
    InspectEventOstraCurrentMean = 15,
    InspectEventOstraRemaining = 16,
    InspectEventOstraStatus = 17,
};

enum BrantelOstraInspectRequest : int
{
    InspectRequestOstraPrepare = 0,
    InspectRequestOstraDischarge = 1,
    InspectRequestOstraSetTargetVoltage = 2,
    InspectRequestOstraPoll = 3,
    InspectRequestOstraClear = 4,
    InspectRequestOstraError = 5,
};

Q_DECLARE_METATYPE(BrantelOstraInspectEvent)
Q_DECLARE_METATYPE(BrantelOstraInspectRequest)
