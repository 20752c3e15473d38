/*
 * Makes the records known to Qt's meta type system by name, which a queued signal or call needs to
 * copy its arguments for the other thread.
 */
#include "common/hvsource/hvsourcemetatypes.h"

#include "common/hvsource/hvcommanddata.h"
#include "common/hvsource/hveventdata.h"
#include "common/hvsource/hvinspect.h"
#include "common/hvsource/testduration.h"
#include "common/hvsource/unplannedstop.h"

void registerHvSourceMetaTypes()
{
    // Must have run before the first queued call: without the name "OpenCmdData", say, a queued
    // open request can't store its argument and fails.
    qRegisterMetaType<OpenCmdData>("OpenCmdData");
    qRegisterMetaType<PrepareCmdData>("PrepareCmdData");
    qRegisterMetaType<SetTargetVoltageCmdData>("SetTargetVoltageCmdData");
    qRegisterMetaType<MeasurementEventData>("MeasurementEventData");
    qRegisterMetaType<MessageEventData>("MessageEventData");
    qRegisterMetaType<TestDuration>("TestDuration");
    qRegisterMetaType<SafetyCircuitEventData>("SafetyCircuitEventData");
    qRegisterMetaType<StatusChangeEventData>("StatusChangeEventData");
    qRegisterMetaType<InspectEvent>("InspectEvent");
    qRegisterMetaType<InspectRequest>("InspectRequest");
    qRegisterMetaType<UnplannedStop>("UnplannedStop");
}
