/*
 * Keeps three sets of devices and compares them with a given device list. Lists are turned into
 * sets first, so order and duplicates have no effect. Marking a device twice changes nothing, and
 * marks stay until a clear method removes them.
 */
#include "core/devicestatesets.h"

namespace {

DeviceStateSets::DeviceSet toSet(const DeviceStateSets::DeviceList& devices)
{
    return DeviceStateSets::DeviceSet(devices.cbegin(), devices.cend());
}

} // namespace

void DeviceStateSets::setReady(const ManagedDeviceUuid& uuid, bool isReady)
{
    if (isReady)
        ready.insert(uuid);
    else
        ready.remove(uuid);
}

// Demands equality, not mere inclusion: with A and B ready, a list of only A gives false. An empty
// list matches an empty set.
bool DeviceStateSets::allReady(const DeviceList& devices) const
{
    return ready == toSet(devices);
}

void DeviceStateSets::markStarted(const ManagedDeviceUuid& uuid)
{
    started.insert(uuid);
}

bool DeviceStateSets::allStarted(const DeviceList& devices) const
{
    return started == toSet(devices);
}

bool DeviceStateSets::isStarted(const ManagedDeviceUuid& uuid) const
{
    return started.contains(uuid);
}

// The subtraction works on a temporary set, so the stored marks stay untouched.
DeviceStateSets::DeviceSet DeviceStateSets::notStarted(const DeviceList& devices) const
{
    return toSet(devices).subtract(started);
}

void DeviceStateSets::markStopped(const ManagedDeviceUuid& uuid)
{
    stopped.insert(uuid);
}

bool DeviceStateSets::allStopped(const DeviceList& devices) const
{
    return stopped == toSet(devices);
}

bool DeviceStateSets::anyStopped() const
{
    return !stopped.isEmpty();
}

void DeviceStateSets::clearStarted()
{
    started.clear();
}

void DeviceStateSets::clearStopped()
{
    stopped.clear();
}

void DeviceStateSets::clearAll()
{
    ready.clear();
    started.clear();
    stopped.clear();
}
