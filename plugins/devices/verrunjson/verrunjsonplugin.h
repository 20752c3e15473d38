#pragma once

#include "common/abstractdeviceplugin.h"

// The root object of the plugin "verrunjson": hands out the test van as an HV source.
class VerrunJsonPlugin : public AbstractDevicePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "dunmortal.DevicePluginInterface/1.1")
    Q_INTERFACES(DevicePluginInterface)
    Q_CLASSINFO("description", "Brantel Verrun 1/3 test vans")
    Q_CLASSINFO("name", "Brantel Verrun")
    Q_CLASSINFO("uuid", "1B80B739-D69C-4BF3-ADB3-6F381470552F")
    Q_CLASSINFO("version", "4.0.0")
public:
    explicit VerrunJsonPlugin(QObject* parent = nullptr);

    AbstractDevice* createDevice(QObject* parent = nullptr) override;
};
