// The built damped-AC plugin as the program loads it: through its file, not linked into the
// test, found by the device manager with its class information, and the device it makes.

#include "../../../core/coretestsupport.h"

#include "core/corecontext.h"
#include "devices/devicemanager.h"
#include "devices/interface/abstractdevice.h"
#include "devices/interface/deviceplugininterface.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QUuid dampexUuid(QStringLiteral("4CBA0660-3C8A-11E3-AA6E-0800200C9A66"));

QString pluginFolder()
{
    return QStringLiteral(CORVANE_BUILD_DIR "/plugins/devices");
}

QString pluginFile()
{
    const QDir folder(pluginFolder());
    for (const QString& name : folder.entryList({QStringLiteral("*branteldampex*")}, QDir::Files)) {
        if (QLibrary::isLibrary(name))
            return folder.filePath(name);
    }
    return QString();
}

} // namespace

class TestDampexPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void loaderFindsThePlugin();
    void deviceManagerListsThePlugin();
    void createdDeviceOffersItsLonModules();
};

void TestDampexPlugin::loaderFindsThePlugin()
{
    QPluginLoader loader(pluginFile());
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    auto* plugin = qobject_cast<DevicePluginInterface*>(loader.instance());
    QVERIFY(plugin);
    QCOMPARE(plugin->name(), QStringLiteral("Brantel Dampex"));
    QCOMPARE(plugin->description(), QStringLiteral("Dampex System"));
    QCOMPARE(plugin->uuid(), dampexUuid);
    QCOMPARE(plugin->version(), QStringLiteral("4.0.0"));
    QCOMPARE(loader.metaData().value(QStringLiteral("IID")).toString(),
             QStringLiteral("dunmortal.DevicePluginInterface/1.1"));
    QCOMPARE(loader.metaData().value(QStringLiteral("className")).toString(),
             QStringLiteral("Plugin_BrantelDampex"));
}

void TestDampexPlugin::deviceManagerListsThePlugin()
{
    QTemporaryDir dir;
    DeviceManager manager(pluginFolder(), dir.filePath(QStringLiteral("devices.ini")));
    QVERIFY(manager.initialize());
    QVERIFY(manager.pluginUuids(false).contains(dampexUuid));
    QCOMPARE(manager.pluginName(dampexUuid), QStringLiteral("Brantel Dampex"));
    QCOMPARE(manager.pluginDescription(dampexUuid), QStringLiteral("Dampex System"));
    QCOMPARE(manager.pluginVersion(dampexUuid), QStringLiteral("4.0.0"));
    manager.shutdown();
}

void TestDampexPlugin::createdDeviceOffersItsLonModules()
{
    QPluginLoader loader(pluginFile());
    auto* plugin = qobject_cast<DevicePluginInterface*>(loader.instance());
    QVERIFY(plugin);
    QScopedPointer<AbstractDevice> device(plugin->createDevice(nullptr));
    QVERIFY(device);
    QCOMPARE(device->metaObject()->className(), "DampexWrapper");
    QList<int> modules;
    QVERIFY(QMetaObject::invokeMethod(device.data(), "lonModules", Qt::DirectConnection,
                                      Q_RETURN_ARG(QList<int>, modules)));
    // Remote SLTA and remote RNI, in this order.
    QCOMPARE(modules, (QList<int>{2, 3}));
    QVERIFY(device->initialize());
    QVERIFY(!device->icon().isNull());
    QVERIFY(device->shutdown());
}

CORVANE_TEST_MAIN_WITH(QApplication, TestDampexPlugin)
#include "tst_dampexplugin.moc"
