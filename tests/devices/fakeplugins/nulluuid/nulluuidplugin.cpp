// A device plugin that gives no identity; the program must not accept it.

#include "devices/interface/deviceplugininterface.h"

#include <QObject>

class NullUuidPlugin : public QObject, public DevicePluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "DevicePluginInterface")
    Q_INTERFACES(DevicePluginInterface)
public:
    QString name() const override { return QStringLiteral("Null uuid"); }
    QString description() const override { return QString(); }
    QUuid uuid() const override { return QUuid(); }
    QString version() const override { return QStringLiteral("0"); }
    AbstractDevice* createDevice(QObject*) override { return nullptr; }
};

#include "nulluuidplugin.moc"
