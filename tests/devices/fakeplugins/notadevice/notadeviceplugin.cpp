// A Qt plugin of another kind: loads fine, but its root object is no device plugin.

#include <QObject>
#include <QtPlugin>

class NotADevicePlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "corvane.tests.NotADevice/1.0")
};

#include "notadeviceplugin.moc"
