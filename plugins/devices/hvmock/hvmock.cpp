/*
 * Creates a new HvSystemDummy under the caller's parent on each request.
 */
#include "hvmock.h"

#include "hvsystemdummy.h"

hvmock::hvmock(QObject* parent)
    : AbstractDevicePlugin(parent)
{}

AbstractDevice* hvmock::createDevice(QObject* parent)
{
    return new HvSystemDummy(parent);
}
