/*
 * Loads the built plugin libraries from the build folder and checks them at three levels: the
 * interface and metadata behind the file, the entry in the device manager, and the device it
 * creates. The tests find a library by part of its name, and apart from the manager test they cast
 * its root object to DevicePluginInterface and work through that. Each test makes its own loader
 * or manager, but the libraries and the registered meta types belong to the process, which the
 * side-by-side test relies on.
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

const QUuid corvaneUuid(QStringLiteral("{14254a6a-2b4d-4b6c-9452-319b15ade959}"));

QString pluginFolder()
{
    return QStringLiteral(CORVANE_BUILD_DIR "/plugins/devices");
}

// Returns the first match by file name that has a library suffix, so other build products with the
// same name part are skipped. Without a match the path is empty and the load in the calling test
// fails.
QString pluginFile(const char* name)
{
    const QDir folder(pluginFolder());
    for (const QString& file :
         folder.entryList({QStringLiteral("*%1*").arg(QLatin1String(name))}, QDir::Files)) {
        if (QLibrary::isLibrary(file))
            return folder.filePath(file);
    }
    return QString();
}

} // namespace

// The built first-generation plugin as the program loads it: through its file, beside the
// second-generation plugin.
class TestCorvane1Plugin : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots, so the program's types are registered before a
    // plugin is loaded.
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void loaderFindsThePlugin();
    void deviceManagerListsThePlugin();
    void createdDeviceIsTheWrapper();
    void bothPluginsLoadSideBySide();
};

void TestCorvane1Plugin::loaderFindsThePlugin()
{
    QPluginLoader loader(pluginFile("corvane1"));
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    QObject* root = loader.instance();
    QVERIFY(root);
    auto* plugin = qobject_cast<DevicePluginInterface*>(root);
    QVERIFY(plugin);
    // qt_metacast() returns an untyped pointer to the interface part of the object, which may lie
    // at another address than root, hence the comparison with the cast plugin pointer. Both the
    // class name and the interface id must lead there.
    QCOMPARE(root->qt_metacast("DevicePluginInterface"), static_cast<void*>(plugin));
    QCOMPARE(root->qt_metacast("dunmortal.DevicePluginInterface/1.1"), static_cast<void*>(plugin));
    QCOMPARE(plugin->name(), QStringLiteral("Corvane v1"));
    QCOMPARE(plugin->description(), QStringLiteral("PD Measurement Device for DAC/CR"));
    QCOMPARE(plugin->uuid(), corvaneUuid);
    QCOMPARE(plugin->version(), QStringLiteral("4.0.0"));
    // This IID comes from the metadata embedded in the library and is a different string from the
    // interface id that qobject_cast uses.
    QCOMPARE(loader.metaData().value(QStringLiteral("IID")).toString(),
             QStringLiteral("DevicePluginInterface"));
    QCOMPARE(loader.metaData().value(QStringLiteral("className")).toString(),
             QStringLiteral("Corvane_v1_Plugin"));
}

void TestCorvane1Plugin::deviceManagerListsThePlugin()
{
    // Gives the manager a fresh settings file. Declared before the manager, the folder is removed
    // only after the manager is destroyed.
    QTemporaryDir dir;
    DeviceManager manager(pluginFolder(), dir.filePath(QStringLiteral("devices.ini")));
    QVERIFY(manager.initialize());
    QVERIFY(manager.pluginUuids(false).contains(corvaneUuid));
    QCOMPARE(manager.pluginName(corvaneUuid), QStringLiteral("Corvane v1"));
    QCOMPARE(manager.pluginDescription(corvaneUuid),
             QStringLiteral("PD Measurement Device for DAC/CR"));
    QCOMPARE(manager.pluginVersion(corvaneUuid), QStringLiteral("4.0.0"));
    manager.shutdown();
}

void TestCorvane1Plugin::createdDeviceIsTheWrapper()
{
    QPluginLoader loader(pluginFile("corvane1"));
    auto* plugin = qobject_cast<DevicePluginInterface*>(loader.instance());
    QVERIFY(plugin);
    // Created without a parent, so the scoped pointer is the owner.
    QScopedPointer<AbstractDevice> device(plugin->createDevice(nullptr));
    QVERIFY(device);
    QCOMPARE(device->metaObject()->className(), "CorvaneWrapper");
    QVERIFY(device->initialize());
    const QList<int> ids = device->parameters();
    QCOMPARE(ids.size(), 78);
    // Index 75 starts the last three of the 78 ids, so this fixes their order at the end of the
    // list as well as their presence.
    QCOMPARE(ids.mid(75), (QList<int>{1163, 1164, 1165}));
    // Starts as true so that the false checked below can only come from the call, made here before
    // anything was measured.
    bool ok = true;
    device->takeChannelData(1000, 12345, &ok);
    QVERIFY(!ok);
}

void TestCorvane1Plugin::bothPluginsLoadSideBySide()
{
    QPluginLoader first(pluginFile("corvane1"));
    QPluginLoader second(pluginFile("corvane2"));
    QVERIFY2(first.load(), qPrintable(first.errorString()));
    QVERIFY2(second.load(), qPrintable(second.errorString()));
    auto* one = qobject_cast<DevicePluginInterface*>(first.instance());
    auto* two = qobject_cast<DevicePluginInterface*>(second.instance());
    QVERIFY(one && two);
    QScopedPointer<AbstractDevice> a(one->createDevice(nullptr));
    QScopedPointer<AbstractDevice> b(two->createDevice(nullptr));
    QVERIFY(a->initialize());
    QVERIFY(b->initialize());
    int commandTypes = 0;
    // User type ids are handed out without gaps, so the first unregistered one ends the scan. It
    // runs after both devices are initialized and thus counts what either plugin has registered by
    // then; a shared type must appear once, not once per plugin.
    for (int id = QMetaType::User; QMetaType::isRegistered(id); ++id)
        commandTypes += qstrcmp(QMetaType::typeName(id), "MeasurementCommands") == 0 ? 1 : 0;
    QCOMPARE(commandTypes, 1);
}

CORVANE_TEST_MAIN_WITH(QApplication, TestCorvane1Plugin)
#include "tst_corvane1plugin.moc"
