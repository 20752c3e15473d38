#pragma once

#include <QHash>
#include <QMetaType>
#include <QUuid>

// Identity of a managed device; also the device part of every channel and parameter key (null
// for a container's own channels and parameters). A type of its own so that it travels through
// queued signals under its own meta-type name; it converts from and to QUuid freely.
class ManagedDeviceUuid : public QUuid
{
public:
    ManagedDeviceUuid() = default;
    ManagedDeviceUuid(const QUuid& uuid)
        : QUuid(uuid)
    {}
};

inline uint qHash(const ManagedDeviceUuid& uuid, uint seed = 0)
{
    return qHash(static_cast<const QUuid&>(uuid), seed);
}

Q_DECLARE_METATYPE(ManagedDeviceUuid)
