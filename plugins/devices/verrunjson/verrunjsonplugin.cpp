/*
 * Creates a new VerrunJson device per call, handing on the caller's parent.
 */
#include "verrunjsonplugin.h"

#include "verrunjson.h"

VerrunJsonPlugin::VerrunJsonPlugin(QObject* parent)
    : AbstractDevicePlugin(parent)
{}

AbstractDevice* VerrunJsonPlugin::createDevice(QObject* parent)
{
    return new VerrunJson(parent);
}
