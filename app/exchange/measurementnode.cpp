#include "exchange/measurementnode.h"

#include "exchange/devicenode.h"

QSharedPointer<DeviceNode> MeasurementNode::findDevice(const QUuid& managedDeviceUuid) const
{
    // Of several devices with one uuid the last added wins, as in every lookup of the tree.
    QSharedPointer<DeviceNode> found;
    for (const QSharedPointer<DeviceNode>& device : mutableChildrenOfType<DeviceNode>(false))
        if (device->managedDeviceUuid() == managedDeviceUuid)
            found = device;
    return found;
}
