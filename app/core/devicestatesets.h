#pragma once

#include "devices/manageddeviceuuid.h"

#include <QList>
#include <QSet>

// Which managed devices are ready, have started and have stopped while a measurement starts and
// stops. Every decision of the measurement manager compares one of these sets with the set of
// all managed devices; sets are equal when their members are, whatever the order of the list.
struct DeviceStateSets
{
    using DeviceSet = QSet<ManagedDeviceUuid>;
    using DeviceList = QList<ManagedDeviceUuid>;

    void setReady(const ManagedDeviceUuid& uuid, bool ready);
    bool allReady(const DeviceList& devices) const;
    void markStarted(const ManagedDeviceUuid& uuid);
    bool allStarted(const DeviceList& devices) const;
    bool isStarted(const ManagedDeviceUuid& uuid) const;
    DeviceSet notStarted(const DeviceList& devices) const;
    void markStopped(const ManagedDeviceUuid& uuid);
    bool allStopped(const DeviceList& devices) const;
    bool anyStopped() const;
    void clearStarted();
    void clearStopped();
    void clearAll();

    DeviceSet ready;
    DeviceSet started;
    DeviceSet stopped;
};
