#pragma once

#include "exchange/basenode.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

class DeviceNode;

// What identifies a measurement in an exchange tree.
struct MeasurementInfo
{
    QDateTime createdAt;
    // The measurement folder, relative to the data folder.
    QString name;
    int semantic = 0;
    QUuid uuid;
};

// The root of a measurement's tree: devices below it, their channels and parameters below them.
class MeasurementNode : public BaseNode
{
public:
    MeasurementNode() = default;

    void setInfo(const MeasurementInfo& info) { m_info = info; }
    const MeasurementInfo& info() const { return m_info; }
    const QDateTime& creationTime() const { return m_info.createdAt; }
    const QString& path() const { return m_info.name; }
    int semantic() const { return m_info.semantic; }
    const QUuid& uuid() const { return m_info.uuid; }

    int fileVersion() const { return m_fileVersion; }
    void setFileVersion(int version) { m_fileVersion = version; }

    // The direct device child of that managed device; null when there is none.
    QSharedPointer<DeviceNode> findDevice(const QUuid& managedDeviceUuid) const;

private:
    MeasurementInfo m_info;
    int m_fileVersion = 0;
};
