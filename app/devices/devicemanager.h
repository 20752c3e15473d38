#pragma once

#include "core/abstractmanager.h"

// Owns every device of the program and the device plugins.
class DeviceManager : public AbstractManager
{
    Q_OBJECT
public:
    explicit DeviceManager(QObject* parent = nullptr);

    bool initialize() override;
    void shutdown() override;
    void notificationAcknowledged(int token) override;

    // Folder that holds the device plugins, below the program's folder.
    static QString pluginPath();

signals:
    void devicesChanged();
};
