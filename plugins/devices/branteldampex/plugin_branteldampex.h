#pragma once

#include "common/abstractdeviceplugin.h"

// The root object of the plugin "branteldampex": hands out the damped-AC source.
class Plugin_BrantelDampex : public AbstractDevicePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "dunmortal.DevicePluginInterface/1.1")
    Q_INTERFACES(DevicePluginInterface)
    Q_CLASSINFO("description", "Dampex System")
    Q_CLASSINFO("name", "Brantel Dampex")
    Q_CLASSINFO("uuid", "4CBA0660-3C8A-11E3-AA6E-0800200C9A66")
    Q_CLASSINFO("version", "4.0.0")
public:
    explicit Plugin_BrantelDampex(QObject* parent = nullptr);

    AbstractDevice* createDevice(QObject* parent = nullptr) override;
};
