#pragma once

#include "data/datacontaineruuid.h"
#include "devices/manageddeviceuuid.h"

#include <QDebug>
#include <QHash>
#include <QMetaType>

// Identity of a channel or a parameter inside a data container: the owning container, the
// managed device that delivers it (null for the container's own items) and the item's id.
struct ContainerItemKey
{
    ContainerItemKey() = default;
    ContainerItemKey(const DataContainerUuid& container, const ManagedDeviceUuid& device,
                     int itemId)
        : containerUuid(container)
        , deviceUuid(device)
        , id(itemId)
    {}

    bool isValid() const { return id != -1; }

    DataContainerUuid containerUuid;
    ManagedDeviceUuid deviceUuid;
    qint32 id = -1;
};

inline bool operator==(const ContainerItemKey& a, const ContainerItemKey& b)
{
    return a.containerUuid == b.containerUuid && a.deviceUuid == b.deviceUuid && a.id == b.id;
}

inline bool operator!=(const ContainerItemKey& a, const ContainerItemKey& b)
{
    return !(a == b);
}

inline uint qHash(const ContainerItemKey& key, uint seed = 0)
{
    const auto rotl16 = [](uint value) { return (value << 16) | (value >> 16); };
    const uint hc = qHash(key.containerUuid, 0);
    const uint hd = qHash(key.deviceUuid, 0);
    return rotl16(hc) ^ rotl16(hd) ^ uint(key.id) ^ seed;
}

inline QDebug operator<<(QDebug debug, const ContainerItemKey& key)
{
    debug << qMakePair(key.containerUuid, qMakePair(key.deviceUuid, key.id));
    return debug;
}

struct ChannelKey : ContainerItemKey
{
    using ContainerItemKey::ContainerItemKey;
};

struct ParameterKey : ContainerItemKey
{
    using ContainerItemKey::ContainerItemKey;
};

Q_DECLARE_METATYPE(ChannelKey)
Q_DECLARE_METATYPE(ParameterKey)
