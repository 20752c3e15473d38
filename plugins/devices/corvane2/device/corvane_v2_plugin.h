#pragma once

#include "common/abstractdeviceplugin.h"

// The root object of the plugin "corvane2": hands out the signal-path wrapper, which owns the
// raw device.
class Corvane_v2_Plugin : public AbstractDevicePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "DevicePluginInterface")
    Q_CLASSINFO("name", "Corvane v2/v3")
    Q_CLASSINFO("description", "PD Measurement Device for DAC/CR and Wavora")
    Q_CLASSINFO("uuid", "462018FC-392C-4619-B9CE-D63DA9DC1625")
    Q_CLASSINFO("version", "4.0.0")
public:
    explicit Corvane_v2_Plugin(QObject* parent = nullptr);

    AbstractDevice* createDevice(QObject* parent = nullptr) override;
};
