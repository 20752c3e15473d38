#pragma once

#include "common/abstractdeviceplugin.h"

// The root object of the plugin "hvmock": hands out the manually operated HV source.
class hvmock : public AbstractDevicePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "DevicePluginInterface")
    Q_INTERFACES(DevicePluginInterface)
    Q_CLASSINFO("name", "Manual controlled HV source")
    Q_CLASSINFO("description", "Manual controlled HV source (Wavora 0.1Hz)")
    Q_CLASSINFO("uuid", "721b3ae0-7f4e-11e2-9e96-0800200c9a66")
    Q_CLASSINFO("version", "4.0.0")
public:
    explicit hvmock(QObject* parent = nullptr);

    AbstractDevice* createDevice(QObject* parent = nullptr) override;
};
