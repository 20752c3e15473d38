/*
 * Creates the plugin's wrapper device on request, with the caller's object as its parent.
 */
#include "device/corvane_v2_plugin.h"

#include "device/corvanewrapper_v2.h"

Corvane_v2_Plugin::Corvane_v2_Plugin(QObject* parent)
    : AbstractDevicePlugin(parent)
{}

AbstractDevice* Corvane_v2_Plugin::createDevice(QObject* parent)
{
    return new CorvaneWrapper_v2(parent);
}
