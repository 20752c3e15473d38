#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>

// What the device manager learned about one device plugin from its plugin scan.
struct DevicePluginInfo
{
    DevicePluginInfo() = default;
    DevicePluginInfo(const QString& name, const QString& version, const QUuid& uuid,
                     const QString& description, const QString& fileName)
        : description(description)
        , fileName(fileName)
        , name(name)
        , uuid(uuid)
        , version(version)
    {}

    QString description;
    // Absolute path of the plugin's library file; empty for an exchange device's record.
    QString fileName;
    QString name;
    QUuid uuid;
    QString version;
};

Q_DECLARE_METATYPE(DevicePluginInfo)
