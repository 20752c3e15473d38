#pragma once

#include <QString>
#include <QUuid>

// What the data-exchange manager tells the device manager about one data-exchange plugin, so
// that the plugin appears among the managed devices.
struct ExchangeDeviceInfo
{
    QUuid pluginUuid;
    // The plugin's second uuid: the identity of its managed device.
    QUuid deviceUuid;
    QString name;
    // The name followed by "Device"; keeps two exchange devices of one plugin apart.
    QString serialKey;
    QString version;
    QString description;
};
