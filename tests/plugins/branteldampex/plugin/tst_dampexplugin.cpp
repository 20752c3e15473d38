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
#include <QVBoxLayout>
#include <QtTest>

#include "devices/operationmodeinfo.h"

namespace {

// The loader and device manager tests both expect this id, so the plugin has to report the same
// one directly and through the manager.
const QUuid dampexUuid(QStringLiteral("4CBA0660-3C8A-11E3-AA6E-0800200C9A66"));

// CORVANE_BUILD_DIR must be defined as a string literal, because it is joined to the path by
// literal concatenation at compile time.
QString pluginFolder()
{
    return QStringLiteral(CORVANE_BUILD_DIR "/plugins/devices");
}

// Finds the file by wildcard because library prefixes and suffixes differ by platform: "wavora"
// becomes "*wavora*", which matches libwavora.so as well as wavora.dll. The first match in the
// folder's sorted list wins, so no other library there may contain the name. Returns an empty
// string if nothing matches, and the loader then yields no instance.
QString pluginFile(const QString& name = QStringLiteral("branteldampex"))
{
    const QDir folder(pluginFolder());
    const QStringList pattern{QLatin1Char('*') + name + QLatin1Char('*')};
    for (const QString& file : folder.entryList(pattern, QDir::Files)) {
        // Judges by the file name's suffix alone, which passes over build by-products that share
        // the name, such as a .pdb.
        if (QLibrary::isLibrary(file))
            return folder.filePath(file);
    }
    return QString();
}

} // namespace

// Each test makes its own QPluginLoader. Destroying a loader does not unload its library, so a
// plugin loaded by one test stays in the process for the next.
class TestDampexPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void loaderFindsThePlugin();
    void deviceManagerListsThePlugin();
    void createdDeviceOffersItsLonModules();
    void frameworkTypesAreSharedWithTheOtherSources();
};

void TestDampexPlugin::loaderFindsThePlugin()
{
    QPluginLoader loader(pluginFile());
    // Loaded explicitly so that a failure shows the loader's error text; the later tests let
    // instance() load the file implicitly.
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    auto* plugin = qobject_cast<DevicePluginInterface*>(loader.instance());
    QVERIFY(plugin);
    QCOMPARE(plugin->name(), QStringLiteral("Brantel Dampex"));
    QCOMPARE(plugin->description(), QStringLiteral("Dampex System"));
    QCOMPARE(plugin->uuid(), dampexUuid);
    QCOMPARE(plugin->version(), QStringLiteral("4.0.0"));
    // The IID and class name come from the metadata embedded in the file, so a change of the
    // interface version must be followed here.
    QCOMPARE(loader.metaData().value(QStringLiteral("IID")).toString(),
             QStringLiteral("dunmortal.DevicePluginInterface/1.1"));
    QCOMPARE(loader.metaData().value(QStringLiteral("className")).toString(),
             QStringLiteral("Plugin_BrantelDampex"));
}

void TestDampexPlugin::deviceManagerListsThePlugin()
{
    QTemporaryDir dir;
    // The settings path lies in a fresh temporary folder, which keeps the manager away from any
    // existing devices.ini. The folder is declared first so that it outlives the manager.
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
    // Called by name, as the test sees only AbstractDevice. The direct connection fills the list
    // before the call returns, and the call fails if no invokable method of that name and return
    // type exists.
    QVERIFY(QMetaObject::invokeMethod(device.data(), "lonModules", Qt::DirectConnection,
                                      Q_RETURN_ARG(QList<int>, modules)));
    // Remote SLTA and remote RNI, in this order.
    QCOMPARE(modules, (QList<int>{2, 3}));
    QVERIFY(device->initialize());
    QVERIFY(!device->icon().isNull());
    QVERIFY(device->shutdown());
}

void TestDampexPlugin::frameworkTypesAreSharedWithTheOtherSources()
{
    // Both sources take the HV framework and the program's records from the shared libraries:
    // one registration of each record, one class of the control panel.
    QPluginLoader dampexLoader(pluginFile());
    QPluginLoader wavoraLoader(pluginFile(QStringLiteral("wavora")));
    auto* dampexPlugin = qobject_cast<DevicePluginInterface*>(dampexLoader.instance());
    auto* wavoraPlugin = qobject_cast<DevicePluginInterface*>(wavoraLoader.instance());
    QVERIFY(dampexPlugin && wavoraPlugin);
    QScopedPointer<AbstractDevice> dampex(dampexPlugin->createDevice(nullptr));
    QScopedPointer<AbstractDevice> wavora(wavoraPlugin->createDevice(nullptr));
    QVERIFY(dampex->initialize());
    QVERIFY(wavora->initialize());
    // Looks the ids up by name at run time, after both devices are initialized; an unregistered
    // name gives UnknownType.
    const int modeType = QMetaType::type("OperationModeInfo");
    const int durationType = QMetaType::type("TestDuration");
    QVERIFY(modeType != QMetaType::UnknownType && durationType != QMetaType::UnknownType);
    QCOMPARE(modeType, qMetaTypeId<OperationModeInfo>());
    // The VLF source's mode and duration parameters hold those very types.
    QCOMPARE(wavora->parameterValue(1001).userType(), modeType);
    QCOMPARE(wavora->parameterValue(1008).userType(), durationType);
    // Declared after the devices, so the hosts and the layouts they own are destroyed before them.
    QWidget dampexHost;
    QWidget wavoraHost;
    auto* dampexLayout = new QVBoxLayout(&dampexHost);
    auto* wavoraLayout = new QVBoxLayout(&wavoraHost);
    dampex->createWidget(2, dampexLayout);
    wavora->createWidget(2, wavoraLayout);
    QWidget* dampexPanel = dampexLayout->itemAt(0)->widget();
    QWidget* wavoraPanel = wavoraLayout->itemAt(0)->widget();
    QVERIFY(dampexPanel && wavoraPanel);
    // Compares addresses: two copies of the class in separate libraries would share a name but not
    // a meta-object.
    QCOMPARE(dampexPanel->metaObject(), wavoraPanel->metaObject());
    QCOMPARE(dampexPanel->metaObject()->className(), "ControlWidget");
    dampex->shutdown();
    wavora->shutdown();
}

// The control panels are widgets, which need a QApplication rather than a QCoreApplication.
CORVANE_TEST_MAIN_WITH(QApplication, TestDampexPlugin)
#include "tst_dampexplugin.moc"
