/*
 * Creates a new DampexWrapper on each createDevice call, under the caller's parent.
 */
#include "plugin_branteldampex.h"

#include "dampexwrapper.h"

Plugin_BrantelDampex::Plugin_BrantelDampex(QObject* parent)
    : AbstractDevicePlugin(parent)
{}

AbstractDevice* Plugin_BrantelDampex::createDevice(QObject* parent)
{
    return new DampexWrapper(parent);
}
