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

    // Why the source cannot hand the measurement over (its folder leads out of the source, is
    // missing, could not be copied); empty while it can. A reader keeps such a measurement under
    // its query id and fails its request with this reason, so that the import names it and
    // counts it as not imported instead of never learning of it.
    void setProblem(const QString& reason) { m_problem = reason; }
    const QString& problem() const { return m_problem; }

    // The direct device child of that managed device; null when there is none.
    QSharedPointer<DeviceNode> findDevice(const QUuid& managedDeviceUuid) const;

private:
    MeasurementInfo m_info;
    int m_fileVersion = 0;
    QString m_problem;
};
