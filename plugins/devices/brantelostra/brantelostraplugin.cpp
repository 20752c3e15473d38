/*
 * Builds a fresh BrantelOstra on each createDevice call, passing on the parent.
 */
#include "brantelostraplugin.h"

#include "brantelostra.h"

BrantelOstraPlugin::BrantelOstraPlugin(QObject* parent)
    : AbstractDevicePlugin(parent)
{}

AbstractDevice* BrantelOstraPlugin::createDevice(QObject* parent)
{
    return new BrantelOstra(parent);
}
