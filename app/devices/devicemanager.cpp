#include "devices/devicemanager.h"

#include <QCoreApplication>
#include <QDir>

DeviceManager::DeviceManager(QObject* parent)
    : AbstractManager(3, parent)
{}

bool DeviceManager::initialize()
{
    if (!QDir(pluginPath()).exists())
        return false;
    emit devicesChanged();
    return true;
}

void DeviceManager::shutdown() {}

void DeviceManager::notificationAcknowledged(int) {}

QString DeviceManager::pluginPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/devices");
}
