#pragma once

#include <QString>
#include <QUuid>
#include <QtPlugin>

class DeviceInterface;
class QObject;

// What the program asks of every device plugin it loads: who it is and new device objects,
// which the caller then owns. The order of the operations is part of the contract.
class DevicePluginInterface
{
public:
    virtual ~DevicePluginInterface() = default;

    virtual QString name() const = 0;
    virtual QString description() const = 0;
    virtual QUuid uuid() const = 0;
    virtual QString version() const = 0;
    virtual DeviceInterface* createDevice(QObject* parent) = 0;
};

#define DevicePluginInterface_iid "dunmortal.DevicePluginInterface/1.1"
Q_DECLARE_INTERFACE(DevicePluginInterface, DevicePluginInterface_iid)
