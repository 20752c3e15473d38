#pragma once

#include "devices/interface/deviceplugininterface.h"

#include <QObject>

// Base of every device plugin object. A concrete plugin declares the class information entries
// "name", "description", "uuid" and "version"; the descriptive queries answer from the entries
// of the most derived class, so each plugin reports its own.
class AbstractDevicePlugin : public QObject, public DevicePluginInterface
{
    Q_OBJECT
    Q_INTERFACES(DevicePluginInterface)
public:
    explicit AbstractDevicePlugin(QObject* parent = nullptr);

    QString name() const override;
    QString description() const override;
    QUuid uuid() const override;
    QString version() const override;

private:
    QString classInfo(const char* key) const;
};
