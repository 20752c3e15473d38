/*
 * Hands each caller a newly allocated device, parented to the object passed in.
 */
#include "wavoraplugin.h"

#include "wavora.h"

WavoraPlugin::WavoraPlugin(QObject* parent)
    : AbstractDevicePlugin(parent)
{}

AbstractDevice* WavoraPlugin::createDevice(QObject* parent)
{
    return new Wavora(parent);
}
