#pragma once

#include <QString>
#include <QUuid>

// One registered data-exchange plugin, as it answered at start-up.
struct PluginInfo
{
    // Absolute path of the library, to load it again on demand.
    QString filePath;
    QString name;
    QString description;
    QString version;
    QUuid uuid;
    // The managed device that stands for the plugin's imported data.
    QUuid typeUuid;
};
