#pragma once

#include "common/abstractdeviceplugin.h"

// The root object of the plugin "wavora": hands out the VLF sine source.
class WavoraPlugin : public AbstractDevicePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "dunmortal.DevicePluginInterface/1.1")
    Q_INTERFACES(DevicePluginInterface)
    Q_CLASSINFO("name", "Wavora")
    Q_CLASSINFO("description", "Brantel Wavora HV Sources")
    Q_CLASSINFO("uuid", "F409842C-CA0F-4E5F-BDEF-0D21DEC4CBAF")
    Q_CLASSINFO("version", "4.0.0")
public:
    explicit WavoraPlugin(QObject* parent = nullptr);

    AbstractDevice* createDevice(QObject* parent = nullptr) override;
};
