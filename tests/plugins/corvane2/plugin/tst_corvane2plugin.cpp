/*
 * Loads the built plugin from its library file and checks it at three levels: through the plain Qt
 * loader with its name, uuid, version and interface id, through a device manager given the plugin
 * folder, and through the device object it creates. The tests share no state. The folder is fixed
 * at compile time, so the plugin must be built there before they run.
 */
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

const QUuid corvaneUuid(QStringLiteral("462018FC-392C-4619-B9CE-D63DA9DC1625"));

QString pluginFolder()
{
    return QStringLiteral(CORVANE_BUILD_DIR "/plugins/devices");
}

QString pluginFile()
{
    const QDir folder(pluginFolder());
    // The wildcards leave prefix and suffix to the platform, such as lib and .so on Linux, and
    // isLibrary() drops matches that cannot be loaded by their suffix. Without a match there is no
    // file to load, and loaderFindsThePlugin() stops at load().
    for (const QString& name : folder.entryList({QStringLiteral("*corvane2*")}, QDir::Files)) {
        if (QLibrary::isLibrary(name))
            return folder.filePath(name);
    }
    return QString();
}

} // namespace

// The built plugin as the program loads it: through its file, not linked into the test.
class TestCorvane2Plugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void loaderFindsThePlugin();
    void deviceManagerListsThePlugin();
    void createdDeviceIsTheWrapper();
};

void TestCorvane2Plugin::loaderFindsThePlugin()
{
    QPluginLoader loader(pluginFile());
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    QObject* root = loader.instance();
    QVERIFY(root);
    auto* plugin = qobject_cast<DevicePluginInterface*>(root);
    QVERIFY(plugin);
    // Looking up the interface id must give the same address as the cast. It is compared with
    // plugin and not with root, because an interface that is a further base class need not start
    // where the QObject does.
    QCOMPARE(root->qt_metacast(DevicePluginInterface_iid), static_cast<void*>(plugin));
    QCOMPARE(plugin->name(), QStringLiteral("Corvane v2/v3"));
    QCOMPARE(plugin->description(), QStringLiteral("PD Measurement Device for DAC/CR and Wavora"));
    QCOMPARE(plugin->uuid(), corvaneUuid);
    QCOMPARE(plugin->version(), QStringLiteral("4.0.0"));
    QCOMPARE(loader.metaData().value(QStringLiteral("IID")).toString(),
             QStringLiteral("DevicePluginInterface"));
}

void TestCorvane2Plugin::deviceManagerListsThePlugin()
{
    QTemporaryDir dir;
    DeviceManager manager(pluginFolder(), dir.filePath(QStringLiteral("devices.ini")));
    QVERIFY(manager.initialize());
    QVERIFY(manager.pluginUuids(false).contains(corvaneUuid));
    QCOMPARE(manager.pluginName(corvaneUuid), QStringLiteral("Corvane v2/v3"));
    QCOMPARE(manager.pluginDescription(corvaneUuid),
             QStringLiteral("PD Measurement Device for DAC/CR and Wavora"));
    QCOMPARE(manager.pluginVersion(corvaneUuid), QStringLiteral("4.0.0"));
    manager.shutdown();
}

void TestCorvane2Plugin::createdDeviceIsTheWrapper()
{
    QPluginLoader loader(pluginFile());
    auto* plugin = qobject_cast<DevicePluginInterface*>(loader.instance());
    QVERIFY(plugin);
    QScopedPointer<AbstractDevice> device(plugin->createDevice(nullptr));
    QVERIFY(device);
    QCOMPARE(device->metaObject()->className(), "CorvaneWrapper_v2");
    QVERIFY(device->initialize());
    const QList<int> ids = device->parameters();
    QVERIFY(ids.size() > 5);
    // The wrapper's ids have to come last and in this order, after at least one other parameter,
    // hence the size above 5.
    QCOMPARE(ids.mid(ids.size() - 5), (QList<int>{2013, 2014, 2015, 2016, 2017}));
    QVERIFY(!device->parameterValue(2017).isValid());
    // Nothing measured yet.
    QVERIFY(!device->parameterValue(2013).isValid());
    QCOMPARE(device->setParameterValue(2014, 3.5), 0);
    QCOMPARE(device->parameterValue(2014), QVariant(3.5));
    // Starts as true, so a takeChannelData() that leaves the flag untouched fails the test too.
    bool ok = true;
    device->takeChannelData(1018, 12345, &ok);
    QVERIFY(!ok);
    device->shutdown();
}

CORVANE_TEST_MAIN_WITH(QApplication, TestCorvane2Plugin)
#include "tst_corvane2plugin.moc"
