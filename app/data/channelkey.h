#pragma once

#include "data/datacontaineruuid.h"
#include "devices/manageddeviceuuid.h"

#include <QDebug>
#include <QHash>
#include <QMetaType>
#include <QPair>

// Identity of a channel or a parameter inside a data container: the owning container, the
// managed device that delivers it (null for the container's own items) and the item's id.
// Channel and parameter keys share this implementation but are distinct types, so that one can
// never stand for the other in a hash or an overload.
template <typename Key> struct ContainerItemKey
{
    ContainerItemKey() = default;
    ContainerItemKey(const DataContainerUuid& container, const ManagedDeviceUuid& device,
                     int itemId)
        : containerUuid(container)
        , deviceUuid(device)
        , id(itemId)
    {}

    // The uuids play no part: an item is identified by its id within its origin.
    bool isValid() const { return id != -1; }

    friend bool operator==(const Key& a, const Key& b)
    {
        return a.containerUuid == b.containerUuid && a.deviceUuid == b.deviceUuid && a.id == b.id;
    }
    friend bool operator!=(const Key& a, const Key& b) { return !(a == b); }

    friend uint qHash(const Key& key, uint seed = 0)
    {
        const auto rotl16 = [](uint value) { return (value << 16) | (value >> 16); };
        const uint hc = qHash(static_cast<const QUuid&>(key.containerUuid), 0);
        const uint hd = qHash(static_cast<const QUuid&>(key.deviceUuid), 0);
        return rotl16(hc) ^ rotl16(hd) ^ uint(key.id) ^ seed;
    }

    friend QDebug operator<<(QDebug debug, const Key& key)
    {
        debug << qMakePair(static_cast<const QUuid&>(key.containerUuid),
                           qMakePair(static_cast<const QUuid&>(key.deviceUuid), key.id));
        return debug;
    }

    DataContainerUuid containerUuid;
    ManagedDeviceUuid deviceUuid;
    qint32 id = -1;
};

struct ChannelKey : ContainerItemKey<ChannelKey>
{
    using ContainerItemKey::ContainerItemKey;
};

struct ParameterKey : ContainerItemKey<ParameterKey>
{
    using ContainerItemKey::ContainerItemKey;
};

Q_DECLARE_METATYPE(ChannelKey)
Q_DECLARE_METATYPE(ParameterKey)
