// The built test-van plugin as the program loads it, beside the PD device plugin: its identity,
// the device before and after it meets the van peer, and the types shared across the plugin
// boundary.

#include "../vanpeerlink.h"

#include "common/hvsource/hvsourcesbase.h"
#include "common/hvsource/testduration.h"
#include "core/corecontext.h"
#include "data/channelinfo.h"
#include "devices/devicemanager.h"
#include "devices/interface/abstractdevice.h"
#include "devices/interface/deviceplugininterface.h"
#include "devices/operationmodeinfo.h"

#include <QDir>
#include <QLibrary>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QtTest>

using namespace VanPeer;

namespace {

const QUuid verrunUuid(QStringLiteral("1B80B739-D69C-4BF3-ADB3-6F381470552F"));

QString pluginFolder()
{
    return QStringLiteral(CORVANE_BUILD_DIR "/plugins/devices");
}

// Takes the first file whose name contains the given text and that has a library suffix. The
// wildcards absorb platform decoration such as a "lib" prefix, and the suffix check passes over
// other build products lying in the same folder. With no match the result is a null string, so the
// failure shows up later, in the loader of the calling test.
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

class TestVerrunJsonPlugin : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this slot once before the tests, so the core's types are registered before a
    // plugin is loaded or a type is looked up by name.
    void initTestCase() { CoreContext::registerMetaTypes(); }

    void identity()
    {
        QPluginLoader loader(pluginFile("verrunjson"));
        // Loading explicitly, before instance() is called, lets a failure such as an unresolved
        // symbol be reported with the loader's own text.
        QVERIFY2(loader.load(), qPrintable(loader.errorString()));
        auto* plugin = qobject_cast<DevicePluginInterface*>(loader.instance());
        QVERIFY(plugin);
        QCOMPARE(plugin->name(), QStringLiteral("Brantel Verrun"));
        QCOMPARE(plugin->description(), QStringLiteral("Brantel Verrun 1/3 test vans"));
        QCOMPARE(plugin->uuid(), verrunUuid);
        QCOMPARE(plugin->version(), QStringLiteral("4.0.0"));
        // The IID comes from the metadata embedded in the library. Its version suffix is compared
        // too, so a changed interface number fails here even if the cast above still succeeds.
        QCOMPARE(loader.metaData().value(QStringLiteral("IID")).toString(),
                 QStringLiteral("dunmortal.DevicePluginInterface/1.1"));

        // The settings file lies in a fresh temporary folder, so the manager starts without stored
        // devices and leaves nothing behind after the test.
        QTemporaryDir dir;
        DeviceManager manager(pluginFolder(), dir.filePath(QStringLiteral("devices.ini")));
        QVERIFY(manager.initialize());
        QVERIFY(manager.pluginUuids(false).contains(verrunUuid));
        QCOMPARE(manager.pluginName(verrunUuid), QStringLiteral("Brantel Verrun"));
        manager.shutdown();
    }

    void deviceBeforeAnyConnection()
    {
        QPluginLoader loader(pluginFile("verrunjson"));
        auto* plugin = qobject_cast<DevicePluginInterface*>(loader.instance());
        QVERIFY(plugin);
        // Created without a parent, the device belongs to the scoped pointer. It is declared after
        // the loader and is therefore destroyed before it.
        QScopedPointer<AbstractDevice> device(plugin->createDevice(nullptr));
        QVERIFY(device);
        QCOMPARE(device->metaObject()->className(), "VerrunJson");
        QVERIFY(device->initialize());
        // An empty set is applied so that the settings read back further down are the device's own
        // defaults.
        device->setSettings({});

        const struct
        {
            int id;
            const char* name;
            const char* unit;
            int semantic;
        } rows[] = {{1000, "Voltage", "V", 10012},
                    {1001, "Current", "A", 10013},
                    {1002, "Voltage (mean)", "V", 10014},
                    {1003, "Current (mean)", "A", 10015}};
        // The count makes the table exhaustive: a fifth channel would fail here although each of
        // the four rows still matched.
        QCOMPARE(device->channels().size(), 4);
        for (const auto& row : rows) {
            ChannelInfo info;
            QVERIFY(device->channelInfo(row.id, info));
            QCOMPARE(info.name, QString::fromLatin1(row.name));
            QCOMPARE(info.unit, QString::fromLatin1(row.unit));
            QCOMPARE(info.semantic, row.semantic);
            QCOMPARE(info.type, 2);
            QCOMPARE(info.sampleRate, 10.0);
        }
        ParameterInfo info;
        QVERIFY(device->parameterInfo(1101, info));
        QCOMPARE(info.baseunit, QStringLiteral("F"));
        QCOMPARE(info.decimalPlaces, 1);
        QVERIFY(device->parameterInfo(1103, info));
        QCOMPARE(info.baseunit, QStringLiteral("Hz"));
        QVERIFY(device->parameterInfo(1102, info));
        QVERIFY(info.isHidden);
        QCOMPARE(device->parameterValue(1103).toDouble(), 0.1);

        const QVariantHash settings = device->settings();
        QCOMPARE(settings.size(), 2);
        QCOMPARE(settings.value("ConnectionString").toString(), QStringLiteral("192.168.150.1"));
        QCOMPARE(settings.value("SerialNumber").toString(), QString());
        QCOMPARE(device->maximumVoltage(), 62000);
        for (int kind : {1, 2, 8})
            QVERIFY2(device->hasWidget(kind), qPrintable(QString::number(kind)));
        for (int kind : {0, 3, 4, 5})
            QVERIFY2(!device->hasWidget(kind), qPrintable(QString::number(kind)));
        QVERIFY(!device->icon().isNull());
        device->shutdown();
    }

    // Loaded beside the PD device plugin, the van device is the framework's HV source and the
    // records it hands over are the program's own types.
    void sharedTypesAcrossTheBoundary()
    {
        // The PD plugin is loaded first and stays loaded, so both plugins share one process and
        // one type registry while the van device is used.
        QPluginLoader pd(pluginFile("corvane2"));
        QVERIFY2(pd.load(), qPrintable(pd.errorString()));
        QPluginLoader loader(pluginFile("verrunjson"));
        auto* plugin = qobject_cast<DevicePluginInterface*>(loader.instance());
        QVERIFY(plugin);
        // The peer outlives the device because it is declared first. Its raw transport has to
        // agree with the "raw:" prefix of the connection string set below.
        PeerProcess peer(script(), {{QStringLiteral("transport"), QStringLiteral("raw")}});
        QVERIFY(peer.start());
        QScopedPointer<AbstractDevice> device(plugin->createDevice(nullptr));
        // The cast goes by meta object, so it yields null if the plugin carried a separate copy of
        // HvSourcesBase instead of the one this test is linked with.
        auto* source = qobject_cast<HvSourcesBase*>(device.data());
        QVERIFY(source);
        QVERIFY(device->initialize());
        device->setSettings({{QStringLiteral("ConnectionString"), "raw:" + peer.address()}});
        // The id found by name must equal the id of the type as compiled into this test. Two
        // different ids would mean that two registrations exist for one record.
        QCOMPARE(QMetaType::type("OperationModeInfo"), qMetaTypeId<OperationModeInfo>());
        QCOMPARE(QMetaType::type("TestDuration"), qMetaTypeId<TestDuration>());
        QCOMPARE(device->parameterValue(1008).userType(), qMetaTypeId<TestDuration>());
        device->open();
        // Opening finishes asynchronously, so the state is polled; the modes are read only after
        // this wait has succeeded.
        QVERIFY(waitFor([&] { return device->openState() == 2; }));
        // The modes came from the protocol thread inside queued records.
        const OperationModeInfo first = source->firstNonNoiseOperationMode();
        QVERIFY(first.isValid());
        QVERIFY(first.deviceModeName() == QLatin1String("Wavora") ||
                first.deviceModeName() == QLatin1String("Ostra"));
        QVERIFY(first.hvSourceType() == 5 || first.hvSourceType() == 2);
        // And one goes back into the protocol thread intact.
        QCOMPARE(device->setParameterValue(
                     1001, QVariant::fromValue(OperationModeInfo(OperationModeSinus, "Wavora", 5))),
                 0);
        // The call above returns before the peer is known to have the message, so the test waits
        // for the document to arrive. Its two texts show that device name and mode survived the
        // way through the queue.
        QVERIFY(waitFor([&] {
            return receivedDocument(peer,
                                    json(R"({"set Mode":{"HvDevice":"Wavora","Mode":"Sinus"}})"));
        }));
        // The value 5 is the source type given in the record above, read back through a different
        // parameter.
        QCOMPARE(device->parameterValue(1012).toInt(), 5);
        QVERIFY(device->shutdown());
    }
};

// The full application object is needed here because the device is asked for an icon, and pixmaps
// require a GUI application.
QTEST_MAIN(TestVerrunJsonPlugin)
#include "tst_verrunjsonplugin.moc"
