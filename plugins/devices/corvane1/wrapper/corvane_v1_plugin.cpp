/*
 * Builds a new CorvaneWrapper per call; without a parent the caller must delete it.
 */
#include "wrapper/corvane_v1_plugin.h"

#include "wrapper/corvanewrapper.h"

Corvane_v1_Plugin::Corvane_v1_Plugin(QObject* parent)
    : AbstractDevicePlugin(parent)
{}

AbstractDevice* Corvane_v1_Plugin::createDevice(QObject* parent)
{
    return new CorvaneWrapper(parent);
}
