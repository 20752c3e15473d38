#pragma once

#include "common/abstractdeviceplugin.h"

// The root object of the plugin "corvane1": hands out the device wrapper, which owns the raw
// first-generation device.
class Corvane_v1_Plugin : public AbstractDevicePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "DevicePluginInterface" FILE "corvane1.json")
    Q_CLASSINFO("name", "Corvane v1")
    Q_CLASSINFO("description", "PD Measurement Device for DAC/CR")
    Q_CLASSINFO("uuid", "14254A6A-2B4D-4B6C-9452-319B15ADE959")
    Q_CLASSINFO("version", "4.0.0")
public:
    explicit Corvane_v1_Plugin(QObject* parent = nullptr);

    AbstractDevice* createDevice(QObject* parent = nullptr) override;
};
