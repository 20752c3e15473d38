/*
 * Keeps the id in a function-local static, so registration runs once.
 */
#include "common/zep/measurementcommands.h"

int registerMeasurementCommandsType()
{
    static const int id = qRegisterMetaType<MeasurementCommands>("MeasurementCommands");
    return id;
}
