#pragma once

#include <QString>
#include <QUuid>
#include <QtPlugin>

class AbstractDevice;
class QObject;

// The root object of a device plugin: names the plugin and makes its device objects.
class DevicePluginInterface
{
public:
    virtual ~DevicePluginInterface() = default;

    virtual QString name() const = 0;
    virtual QString description() const = 0;
    // Identity of the plugin; a plugin with a null uuid is not accepted.
    virtual QUuid uuid() const = 0;
    virtual QString version() const = 0;
    // A new device object owned by the caller, or null when none can be made.
    virtual AbstractDevice* createDevice(QObject* parent = nullptr) = 0;
};

#define DevicePluginInterface_iid "dunmortal.DevicePluginInterface/1.1"

Q_DECLARE_INTERFACE(DevicePluginInterface, DevicePluginInterface_iid)
