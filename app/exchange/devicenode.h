/*
 * Carries the identity of one device as plain values: the managed device's uuid is set once at
 * construction, while the other three start null or empty until their setters run.
 */
#pragma once

#include "exchange/basenode.h"

#include <QString>
#include <QUuid>

// One device of a measurement.
class DeviceNode : public BaseNode
{
public:
    explicit DeviceNode(const QUuid& managedDeviceUuid)
        : m_managedDeviceUuid(managedDeviceUuid)
    {}

    // The getters return references into the node; copy what must outlive it.
    const QUuid& managedDeviceUuid() const { return m_managedDeviceUuid; }
    const QUuid& pluginUuid() const { return m_pluginUuid; }
    const QString& name() const { return m_name; }
    const QString& serialNumber() const { return m_serialNumber; }

    void setPluginUuid(const QUuid& uuid) { m_pluginUuid = uuid; }
    void setName(const QString& name) { m_name = name; }
    void setSerialNumber(const QString& serialNumber) { m_serialNumber = serialNumber; }

private:
    QUuid m_managedDeviceUuid;
    QUuid m_pluginUuid;
    QString m_name;
    QString m_serialNumber;
};
