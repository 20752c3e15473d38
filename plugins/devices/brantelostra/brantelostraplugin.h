#pragma once

#include "common/abstractdeviceplugin.h"

// The root object of the plugin "brantelostra": hands out the Ostra and Mivex sources.
class BrantelOstraPlugin : public AbstractDevicePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "DevicePluginInterface")
    Q_INTERFACES(DevicePluginInterface)
    Q_CLASSINFO("name", "Brantel OSTRA / Brantel Mivex")
    Q_CLASSINFO("description",
                "Supported devices: Brantel OSTRA 40, Brantel OSTRA 60, Brantel Mivex 30")
    Q_CLASSINFO("uuid", "C24B2735-97CA-4F5D-99AA-B74CF6C4879C")
    Q_CLASSINFO("version", "4.0.0")
public:
    explicit BrantelOstraPlugin(QObject* parent = nullptr);

    AbstractDevice* createDevice(QObject* parent = nullptr) override;
};
