/*
 * Tests the built device plugin from the outside. A search of the build folder yields the library,
 * QPluginLoader or DeviceManager loads it, and the tests look only at what comes back through the
 * plugin and device interfaces. Each test loads the plugin and creates its device itself, so none
 * builds on the result of another. No connection is opened, so the channels, widgets and settings
 * seen are those of a device at rest.
 */
#include "../../../core/coretestsupport.h"

#include "core/corecontext.h"
#include "data/channelinfo.h"
#include "devices/devicemanager.h"
#include "devices/interface/abstractdevice.h"
#include "devices/interface/deviceplugininterface.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QPluginLoader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QUuid wavoraUuid(QStringLiteral("F409842C-CA0F-4E5F-BDEF-0D21DEC4CBAF"));

QString pluginFolder()
{
    // The macro has to be a string literal, because it is joined with the path at compile time.
    // The tests therefore look into the build tree, not an installed copy.
    return QStringLiteral(CORVANE_BUILD_DIR "/plugins/devices");
}

QString pluginFile()
{
    const QDir folder(pluginFolder());
    // The name filter alone would also match files that merely lie beside the library; isLibrary()
    // decides by the suffix. The first match wins.
    for (const QString& name : folder.entryList({QStringLiteral("*wavora*")}, QDir::Files)) {
        if (QLibrary::isLibrary(name))
            return folder.filePath(name);
    }
    // An empty name makes loading fail, so a plugin that was not built shows up as a failed check
    // in the tests.
    return QString();
}

} // namespace

// The built plugin as the program loads it: through its file, not linked into the test.
class TestWavoraPlugin : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before the first test, so the registration is done when signal spies record
    // arguments.
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void loaderFindsThePlugin();
    void deviceManagerListsThePlugin();
    void createdDeviceBeforeAnyConnection();
    void settings_data();
    void settings();
};

void TestWavoraPlugin::loaderFindsThePlugin()
{
    QPluginLoader loader(pluginFile());
    // instance() would load the library too, but it only gives null on failure. The explicit
    // load() lets the loader's error text reach the test log.
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    // The cast goes by the interface's identifier string, so it gives null if plugin and test were
    // built with different ones.
    auto* plugin = qobject_cast<DevicePluginInterface*>(loader.instance());
    QVERIFY(plugin);
    QCOMPARE(plugin->name(), QStringLiteral("Wavora"));
    QCOMPARE(plugin->description(), QStringLiteral("Brantel Wavora HV Sources"));
    QCOMPARE(plugin->uuid(), wavoraUuid);
    QCOMPARE(plugin->version(), QStringLiteral("4.0.0"));
    QCOMPARE(loader.metaData().value(QStringLiteral("IID")).toString(),
             QStringLiteral("dunmortal.DevicePluginInterface/1.1"));
    QCOMPARE(loader.metaData().value(QStringLiteral("className")).toString(),
             QStringLiteral("WavoraPlugin"));
}

void TestWavoraPlugin::deviceManagerListsThePlugin()
{
    QTemporaryDir dir;
    // A settings file in a temporary folder keeps the devices of a real installation out of the
    // test and is removed with the folder.
    DeviceManager manager(pluginFolder(), dir.filePath(QStringLiteral("devices.ini")));
    QVERIFY(manager.initialize());
    QVERIFY(manager.pluginUuids(false).contains(wavoraUuid));
    QCOMPARE(manager.pluginName(wavoraUuid), QStringLiteral("Wavora"));
    QCOMPARE(manager.pluginDescription(wavoraUuid), QStringLiteral("Brantel Wavora HV Sources"));
    QCOMPARE(manager.pluginVersion(wavoraUuid), QStringLiteral("4.0.0"));
    manager.shutdown();
}

void TestWavoraPlugin::createdDeviceBeforeAnyConnection()
{
    QPluginLoader loader(pluginFile());
    auto* plugin = qobject_cast<DevicePluginInterface*>(loader.instance());
    QVERIFY(plugin);
    // Created without a parent, so the scoped pointer is the owner.
    QScopedPointer<AbstractDevice> device(plugin->createDevice(nullptr));
    QVERIFY(device);
    QCOMPARE(device->metaObject()->className(), "Wavora");
    QVERIFY(device->initialize());

    struct Row
    {
        int id;
        const char* name;
        const char* unit;
        int semantic;
    };
    const Row rows[] = {{1000, "Voltage", "V", 10012},
                        {1001, "Current", "A", 10013},
                        {1002, "Voltage (Mean)", "V", 10014},
                        {1003, "Current (Mean)", "A", 10015}};
    // The loop looks up known ids only; the count is what would reveal an additional channel.
    QCOMPARE(device->channels().size(), 4);
    for (const Row& row : rows) {
        ChannelInfo info;
        QVERIFY(device->channelInfo(row.id, info));
        QCOMPARE(info.name, QString::fromLatin1(row.name));
        QCOMPARE(info.unit, QString::fromLatin1(row.unit));
        QCOMPARE(info.semantic, row.semantic);
        QCOMPARE(info.type, 2);
        QCOMPARE(info.phaseId, 0);
        QCOMPARE(info.sampleRate, 10.0);
        QVERIFY(info.desc.isEmpty());
        QVERIFY(!info.isTransient);
    }
    for (int kind : {1, 2, 8})
        QVERIFY2(device->hasWidget(kind), qPrintable(QString::number(kind)));
    for (int kind : {0, 3, 4, 5})
        QVERIFY2(!device->hasWidget(kind), qPrintable(QString::number(kind)));
    QCOMPARE(device->maximumVoltage(), 0);
    QCOMPARE(device->statusMessage(7), qMakePair(0, QString()));
    QVERIFY(!device->icon().isNull());

    QSignalSpy notices(device.data(), &AbstractDevice::notification);
    QSignalSpy openStates(device.data(), &AbstractDevice::openStateChanged);
    device->acknowledge(1);
    QCOMPARE(device->openState(), 0);
    QVERIFY(notices.isEmpty());
    QVERIFY(openStates.isEmpty());
    // Starts as true, so the false checked below must come from the call.
    bool ok = true;
    device->takeChannelData(1000, 12345, &ok);
    QVERIFY(!ok);
    device->shutdown();
}

void TestWavoraPlugin::settings_data()
{
    QTest::addColumn<QVariantHash>("settings");
    QTest::addColumn<QString>("connection");

    QTest::newRow("given") << QVariantHash{{"ConnectionString", "10.1.2.3:52922"}}
                           << QStringLiteral("10.1.2.3:52922");
    QTest::newRow("missing: factory address") << QVariantHash{{"DevelopMode", true}}
                                              << QStringLiteral("192.168.77.28");
}

void TestWavoraPlugin::settings()
{
    QFETCH(QVariantHash, settings);
    QFETCH(QString, connection);

    QPluginLoader loader(pluginFile());
    auto* plugin = qobject_cast<DevicePluginInterface*>(loader.instance());
    QVERIFY(plugin);
    QScopedPointer<AbstractDevice> device(plugin->createDevice(nullptr));
    QVERIFY(device->initialize());
    device->setSettings(settings);
    // The whole hash is compared: in the second row DevelopMode must be gone and the address
    // filled in.
    QCOMPARE(device->settings(),
             (QVariantHash{{QStringLiteral("ConnectionString"), connection}}));
    device->shutdown();
}

CORVANE_TEST_MAIN_WITH(QApplication, TestWavoraPlugin)
#include "tst_wavoraplugin.moc"
