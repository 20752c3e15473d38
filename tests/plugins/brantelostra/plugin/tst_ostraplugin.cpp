// The built brantelostra plugin as the program loads it: through its file, not linked into the
// test.

#include "core/corecontext.h"
#include "devices/devicemanager.h"
#include "devices/interface/abstractdevice.h"
#include "devices/interface/deviceplugininterface.h"

#include <QDir>
#include <QLibrary>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QUuid ostraUuid(QStringLiteral("C24B2735-97CA-4F5D-99AA-B74CF6C4879C"));

QString pluginFolder()
{
    return QStringLiteral(CORVANE_BUILD_DIR "/plugins/devices");
}

// Returns the first matching file whose name has a library suffix, skipping other build products
// with the same stem. If there is none the path is empty, and the load in loaderFindsThePlugin()
// fails with the loader's message.
QString pluginFile()
{
    const QDir folder(pluginFolder());
    for (const QString& name : folder.entryList({QStringLiteral("*brantelostra*")}, QDir::Files))
        if (QLibrary::isLibrary(name))
            return folder.filePath(name);
    return QString();
}

} // namespace

class OstraPluginTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void loaderFindsThePlugin();
    void deviceManagerListsThePlugin();
    void createdDevice();
};

void OstraPluginTest::loaderFindsThePlugin()
{
    QPluginLoader loader(pluginFile());
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    // The cast gives null if the loaded object doesn't declare this interface, so a mismatch
    // between plugin and program shows up here.
    auto* plugin = qobject_cast<DevicePluginInterface*>(loader.instance());
    QVERIFY(plugin);
    QCOMPARE(plugin->name(), QStringLiteral("Brantel OSTRA / Brantel Mivex"));
    QCOMPARE(plugin->description(),
             QStringLiteral("Supported devices: Brantel OSTRA 40, Brantel OSTRA 60, Brantel Mivex "
                            "30"));
    QCOMPARE(plugin->uuid(), ostraUuid);
    QCOMPARE(plugin->version(), QStringLiteral("4.0.0"));
    // The metadata is embedded in the library file and can be read without creating the plugin
    // object.
    QCOMPARE(loader.metaData().value(QStringLiteral("IID")).toString(),
             QStringLiteral("DevicePluginInterface"));
    QCOMPARE(loader.metaData().value(QStringLiteral("className")).toString(),
             QStringLiteral("BrantelOstraPlugin"));
}

void OstraPluginTest::deviceManagerListsThePlugin()
{
    // Keeps the settings file out of the user's own configuration. Declared before the manager, so
    // the folder is removed only after the manager is gone.
    QTemporaryDir dir;
    DeviceManager manager(pluginFolder(), dir.filePath(QStringLiteral("devices.ini")));
    QVERIFY(manager.initialize());
    QVERIFY(manager.pluginUuids(false).contains(ostraUuid));
    QCOMPARE(manager.pluginName(ostraUuid), QStringLiteral("Brantel OSTRA / Brantel Mivex"));
    QCOMPARE(manager.pluginVersion(ostraUuid), QStringLiteral("4.0.0"));
    manager.shutdown();
}

void OstraPluginTest::createdDevice()
{
    QPluginLoader loader(pluginFile());
    // instance() loads the library itself when needed, so no separate load() is called.
    auto* plugin = qobject_cast<DevicePluginInterface*>(loader.instance());
    QVERIFY(plugin);
    QObject parent;
    AbstractDevice* device = plugin->createDevice(&parent);
    QVERIFY(device);
    // The parent owns the device and deletes it at the end of the test.
    QCOMPARE(device->parent(), &parent);
    // The class isn't linked into the test, so its type is checked by name. QCOMPARE compares C
    // strings by content, not by address.
    QCOMPARE(device->metaObject()->className(), "BrantelOstra");
    QVERIFY(device->initialize());
    QCOMPARE(device->channels().size(), 4);
    QVERIFY(!device->icon().isNull());
    QVERIFY(device->shutdown());
}

QTEST_MAIN(OstraPluginTest)
#include "tst_ostraplugin.moc"
