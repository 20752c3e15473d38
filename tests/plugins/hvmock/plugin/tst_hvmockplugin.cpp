// The built plugin module as the program finds it: copied into a plugin folder of the test's
// own, scanned by the device manager, loaded by file.

#include "../../../core/coretestsupport.h"

#include "core/corecontext.h"
#include "devices/devicemanager.h"
#include "devices/interface/abstractdevice.h"
#include "devices/interface/deviceplugininterface.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Checks the compiled module in two ways: through DeviceManager, which scans a folder and reports
// the plugin's identity, and through QPluginLoader, which opens the file directly and has it
// create a device. Both tests work on the copy whose path initTestCase leaves in m_module, and Qt
// Test runs that function before them. The uuid below ties the two views together, since both must
// report it.
const QUuid hvmockUuid(QStringLiteral("721b3ae0-7f4e-11e2-9e96-0800200c9a66"));

// Returns the first matching file with a shared library suffix; isLibrary judges the name alone,
// so other build products beside the module are passed over. An empty string means none was found,
// which initTestCase turns into a failure.
QString builtModule()
{
    const QDir folder(QStringLiteral(CORVANE_BUILD_DIR "/plugins/devices"));
    for (const QString& name : folder.entryList({QStringLiteral("*hvmock*")}, QDir::Files)) {
        if (QLibrary::isLibrary(name))
            return folder.filePath(name);
    }
    return QString();
}

} // namespace

class TestHvMockPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deviceManagerFindsThePlugin();
    void pluginAnswersAndMakesTheDevice();

private:
    QTemporaryDir m_dir;
    QString m_module;
};

void TestHvMockPlugin::initTestCase()
{
    CoreContext::registerMetaTypes();
    const QString built = builtModule();
    QVERIFY2(!built.isEmpty(), "the hvmock module is not built");
    // QFile::copy creates no folders, so the target folder must exist before the copy.
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("plugins"))));
    m_module = m_dir.filePath(QStringLiteral("plugins/") + QFileInfo(built).fileName());
    QVERIFY(QFile::copy(built, m_module));
}

void TestHvMockPlugin::deviceManagerFindsThePlugin()
{
    DeviceManager manager(m_dir.filePath(QStringLiteral("plugins")),
                          m_dir.filePath(QStringLiteral("devices.ini")));
    QVERIFY(manager.initialize());
    QVERIFY(manager.pluginUuids(false).contains(hvmockUuid));
    QCOMPARE(manager.pluginName(hvmockUuid), QStringLiteral("Manual controlled HV source"));
    QCOMPARE(manager.pluginDescription(hvmockUuid),
             QStringLiteral("Manual controlled HV source (Wavora 0.1Hz)"));
    QCOMPARE(manager.pluginVersion(hvmockUuid), QStringLiteral("4.0.0"));
    manager.shutdown();
}

void TestHvMockPlugin::pluginAnswersAndMakesTheDevice()
{
    QPluginLoader loader(m_module);
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    QObject* root = loader.instance();
    QVERIFY(root);
    auto* plugin = qobject_cast<DevicePluginInterface*>(root);
    QVERIFY(plugin);
    // The interface may sit at another address inside the object than its QObject part, so this
    // cast is compared with plugin and the class name cast with root.
    QCOMPARE(root->qt_metacast("dunmortal.DevicePluginInterface/1.1"), static_cast<void*>(plugin));
    QCOMPARE(root->qt_metacast("hvmock"), static_cast<void*>(root));
    // The metadata IID is a separate string from the interface id used in the cast above; the two
    // differ and are checked separately.
    QCOMPARE(loader.metaData().value(QStringLiteral("IID")).toString(),
             QStringLiteral("DevicePluginInterface"));
    QCOMPARE(loader.metaData().value(QStringLiteral("className")).toString(),
             QStringLiteral("hvmock"));
    QCOMPARE(plugin->name(), QStringLiteral("Manual controlled HV source"));
    QCOMPARE(plugin->uuid(), hvmockUuid);
    QCOMPARE(plugin->version(), QStringLiteral("4.0.0"));

    QObject parent;
    AbstractDevice* device = plugin->createDevice(&parent);
    QVERIFY(device);
    QCOMPARE(device->parent(), &parent);
    QCOMPARE(QString::fromLatin1(device->metaObject()->className()),
             QStringLiteral("HvSystemDummy"));
    QVERIFY(device->initialize());
    QCOMPARE(device->parameters().size(), 3);
    // Deleting the child takes it out of the parent's list, so the parent does not delete it again
    // when it goes out of scope.
    delete device;
}

CORVANE_TEST_MAIN_WITH(QApplication, TestHvMockPlugin)

#include "tst_hvmockplugin.moc"
