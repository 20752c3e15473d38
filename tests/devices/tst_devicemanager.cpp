/*
 * Runs the real device manager on a folder of fake plugin libraries and a settings file made from
 * a named fixture. A typical test creates the manager, initialises it, reaches a fake device by
 * its serial number and compares the manager's answers, signals and log lines with what is
 * expected. Several tests then read the settings file again, where a device's group is named by
 * its uuid in upper case without braces. The manager has to be gone before the plugin folder is
 * replaced, so cleanup() destroys it and the next init() makes the new folder.
 */
#include "devicetestsupport.h"

#include "core/corecontext.h"
#include "core/programmodes.h"
#include "data/phaseroute.h"
#include "devices/devicemanager.h"
#include "devices/devicesettings.h"
#include "devices/manageddevice.h"
#include "exchange/exchangedeviceinfo.h"

#include <QApplication>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QSettings>
#include <QSignalSpy>

namespace {

// The uuids double as group names in the fixtures. In threedevices.cfg, first is "Alpha", a PD
// device with serial number 1, second is another PD device, and third is "Gamma", the HV source
// with serial number 3. In duplicates.cfg they stand for other devices.
const ManagedDeviceUuid first{QUuid("{11111111-1111-4111-8111-111111111111}")};
const ManagedDeviceUuid second{QUuid("{22222222-2222-4222-8222-222222222222}")};
const ManagedDeviceUuid third{QUuid("{33333333-3333-4333-8333-333333333333}")};
const QUuid pdPlugin(FakePlugins::fakePdUuid);
const QUuid hvPlugin(FakePlugins::fakeHvUuid);

// For comparing lists whose order is not fixed. Duplicates collapse in a set, so
// pdDevicesComeFirst() compares the size of the list as well.
template <typename T> QSet<T> toSet(const QList<T>& list)
{
    return QSet<T>(list.begin(), list.end());
}

} // namespace

class TestDeviceManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void scanAcceptsDevicePluginsOnly();
    void missingPluginFolderFailsInitialisation();
    void pluginRecordsAnswerByUuid();
    void secondDeviceWithOneSerialIsSkipped();
    void groupsWithoutUuidAreSkipped();
    void pdDevicesComeFirst();
    void notificationsGetManagerTokens();
    void unloadingWritesTheSettingsBack();
    void shutdownUnloadsEveryDevice();
    void removingADeviceForgetsItEverywhere();
    void phaseRoutesAreStoredAndAnswered();
    void exchangeDevicesAreManagedButNoPlugins();
    void refreshHandsTheModesToEveryDevice();

private:
    DeviceManager* createManager(const QString& fixture);
    FakeDeviceControl* fakeWithSerial(const QString& plugin, const QString& serial) const;

    // Declared before m_manager, so it is destroyed after it: members go in reverse order of
    // declaration.
    QScopedPointer<FakePluginFolder> m_folder;
    QScopedPointer<DeviceManager> m_manager;
    QString m_settingsPath;
    RecordingEngine* m_recorder = nullptr;
};

void TestDeviceManager::initTestCase()
{
    CoreContext::registerMetaTypes();
}

void TestDeviceManager::init()
{
    m_folder.reset(new FakePluginFolder);
    QVERIFY(m_folder->isValid());
    m_recorder = installRecordingEngine();
}

void TestDeviceManager::cleanup()
{
    m_manager.reset();
}

// Leaves initialize() to the caller, so signal spies can be attached before the first signals are
// sent. The returned pointer stays owned by m_manager, and a further call would delete the
// previous manager. With a null fixture name the manager starts without managed devices.
DeviceManager* TestDeviceManager::createManager(const QString& fixture)
{
    m_settingsPath = m_folder->settingsFile(fixture);
    m_manager.reset(new DeviceManager(m_folder->path(), m_settingsPath));
    return m_manager.data();
}

// Finds something only while the manager holds such a device, so it is called after initialize().
// The result is to be checked before use.
FakeDeviceControl* TestDeviceManager::fakeWithSerial(const QString& plugin,
                                                     const QString& serial) const
{
    return fakeControl(liveFakeDevice(m_folder->pluginFile(plugin), serial));
}

void TestDeviceManager::scanAcceptsDevicePluginsOnly()
{
    m_folder->add(QStringLiteral("notadevice"));
    m_folder->add(QStringLiteral("nulluuid"));
    // Three files that must not be accepted, each for its own reason: a Qt plugin without the
    // device interface, a device plugin with a null uuid, and this text file that no loader can
    // open.
    QFile junk(m_folder->path() + QStringLiteral("/libjunk.so"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a library\n");
    junk.close();
    QVERIFY(m_folder->isValid());

    DeviceManager* manager = createManager(QString());
    // Both spies have to exist before initialize(), because the signals they count are sent during
    // that call.
    QSignalSpy notifications(manager, &AbstractManager::notification);
    QSignalSpy devicesChanged(manager, &DeviceManager::devicesChanged);
    // Announces the warning expected for the junk file. QtTest also fails the test if the message
    // never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Plugin: .*libjunk")));
    QVERIFY(manager->initialize());

    QCOMPARE(toSet(manager->pluginUuids(false)), (QSet<QUuid>{pdPlugin, hvPlugin}));
    QCOMPARE(devicesChanged.count(), 1);
    QVERIFY(manager->managedDeviceUuids().isEmpty());

    const QString notADevice = fakePluginFileName(QStringLiteral("notadevice"));
    // One notification for three rejected files: just the plugin without the device interface is
    // reported to the user. The one with the null uuid leaves a log line instead.
    QCOMPARE(notifications.count(), 1);
    // After the status type and text come 3, the number that ackNotification() takes as its first
    // argument for this manager, and -1, which stands for no token.
    QCOMPARE(
        notifications.first(),
        (QVariantList{QVariant::fromValue(StatusWarning),
                      QStringLiteral("Unable to load device plugin %1.").arg(notADevice), 3, -1}));
    const QStringList warnings = m_recorder->texts(QxtLogger::WarningLevel);
    QVERIFY2(warnings.contains(
                 QStringLiteral("[DeviceManager]: %1 is no device plugin or device interface "
                                "mismatch!")
                     .arg(notADevice)),
             qPrintable(warnings.join('\n')));
    QVERIFY(warnings.contains(QStringLiteral("[DeviceManager]: Plugin Uuid is null: %1")
                                  .arg(fakePluginFileName(QStringLiteral("nulluuid")))));

    const QStringList loaded =
        logTexts(m_recorder, QxtLogger::InfoLevel, QStringLiteral("Loaded device plugin"));
    QCOMPARE(loaded.size(), 2);
    QVERIFY(loaded.contains(QStringLiteral("[DeviceManager]: Loaded device plugin %1 %2 %3")
                                .arg(m_folder->pluginFile(QStringLiteral("fakepd")),
                                     FakePlugins::fakePdName, FakePlugins::version)));
    QVERIFY(loaded.filter(m_folder->pluginFile(QStringLiteral("fakehv"))).size() == 1);
}

void TestDeviceManager::missingPluginFolderFailsInitialisation()
{
    // Built by hand because createManager() uses the existing folder. The settings file does
    // describe three devices, so the empty lists below show that none of them is created once the
    // scan has failed.
    DeviceManager manager(m_folder->path() + QStringLiteral("/missing"),
                          m_folder->settingsFile(QStringLiteral("threedevices.cfg")));
    QSignalSpy devicesChanged(&manager, &DeviceManager::devicesChanged);
    QVERIFY(!manager.initialize());
    QCOMPARE(devicesChanged.count(), 0);
    QVERIFY(manager.pluginUuids(true).isEmpty());
    QVERIFY(manager.managedDeviceUuids().isEmpty());
}

void TestDeviceManager::pluginRecordsAnswerByUuid()
{
    DeviceManager* manager = createManager(QString());
    QVERIFY(manager->initialize());
    QCOMPARE(manager->pluginName(pdPlugin), QString::fromLatin1(FakePlugins::fakePdName));
    QCOMPARE(manager->pluginVersion(hvPlugin), QString::fromLatin1(FakePlugins::version));
    QCOMPARE(manager->pluginDescription(hvPlugin), QStringLiteral("HV source for the tests"));
    QVERIFY(!manager->pluginIcon(pdPlugin).isNull());

    // A fresh random uuid matches neither plugin. Unknown ids give empty or null answers, and
    // unloading an unknown device gives false.
    const QUuid unknown = QUuid::createUuid();
    QVERIFY(manager->pluginName(unknown).isEmpty());
    QVERIFY(manager->pluginIcon(unknown).isNull());
    QVERIFY(manager->pluginUuid(first).isNull());
    QVERIFY(!manager->managedDevice(first));
    QVERIFY(!manager->unloadManagedDevice(first));
    // Asking for the icon makes a device and deletes it again; none stays behind.
    QVERIFY(!liveFakeDevice(m_folder->pluginFile(QStringLiteral("fakepd")), QString()));
}

void TestDeviceManager::secondDeviceWithOneSerialIsSkipped()
{
    DeviceManager* manager = createManager(QStringLiteral("duplicates.cfg"));
    QVERIFY(manager->initialize());

    // The first device holds serial number 4711, so the second, which has the same number, is
    // turned away. The third is not managed either, but it is not the subject of the 4711 warning.
    QCOMPARE(manager->managedDeviceUuids(), QList<ManagedDeviceUuid>{first});
    QCOMPARE(manager->managedDevice(first)->name(), QStringLiteral("First"));
    QCOMPARE(manager->pluginUuid(first), pdPlugin);
    QVERIFY(!manager->managedDevice(second));
    QVERIFY(!manager->managedDevice(third));
    // Cuts the 38 characters of "{22222222-2222-4222-8222-222222222222}" down to the 36 between
    // the braces, the form used in log lines and group names.
    QCOMPARE(logTexts(m_recorder, QxtLogger::WarningLevel, QStringLiteral("4711")),
             QStringList{QStringLiteral("[DeviceManager]: Managed device with serial 4711 already "
                                        "registered. Managed device %1 will be skipped!")
                             .arg(second.toString().mid(1, 36).toUpper())});
    // The skipped device was released again.
    const QString pdFile = m_folder->pluginFile(QStringLiteral("fakepd"));
    // A second loader on the same file gives the same root object the manager works with, so its
    // live devices are the manager's. One is left: the device that was accepted.
    QPluginLoader loader(pdFile);
    QCOMPARE(qobject_cast<FakePluginControl*>(loader.instance())->liveDevices().size(), 1);

    // Shutting down writes settings back, so the checks that follow show that the groups of
    // devices that were not loaded survive it, contents included.
    manager->shutdown();
    QCOMPARE(
        DeviceSettings::deviceGroups(m_settingsPath),
        (QStringList{first.toString().mid(1, 36).toUpper(), second.toString().mid(1, 36).toUpper(),
                     third.toString().mid(1, 36).toUpper()}));
    QSettings file(m_settingsPath, QSettings::IniFormat);
    QCOMPARE(file.value(second.toString().mid(1, 36).toUpper() + "/Marker").toString(),
             QStringLiteral("kept"));
    QCOMPARE(file.value(third.toString().mid(1, 36).toUpper() + "/Name").toString(),
             QStringLiteral("Orphan"));
}

void TestDeviceManager::groupsWithoutUuidAreSkipped()
{
    DeviceManager* manager = createManager(QStringLiteral("badgroup.cfg"));
    QVERIFY(manager->initialize());
    QVERIFY(manager->managedDeviceUuids().isEmpty());
    // Each of the two groups gives its own warning, and both are still in the file after shutdown.
    QCOMPARE(logTexts(m_recorder, QxtLogger::WarningLevel, QStringLiteral("Device group")).size(),
             2);
    manager->shutdown();
    QCOMPARE(DeviceSettings::deviceGroups(m_settingsPath).size(), 2);
}

void TestDeviceManager::pdDevicesComeFirst()
{
    DeviceManager* manager = createManager(QStringLiteral("threedevices.cfg"));
    QVERIFY(manager->initialize());
    const QList<ManagedDeviceUuid> uuids = manager->managedDeviceUuids();
    QCOMPARE(uuids.size(), 3);
    QCOMPARE(uuids.last(), third);
    QCOMPARE(toSet(uuids.mid(0, 2)), (QSet<ManagedDeviceUuid>{first, second}));
    // Each PD device goes in front of those collected before it, so the PD device visited later
    // comes first. The manager's table is a hash filled in the settings' order; a hash filled
    // with the same keys in the same order in this process visits them in the same order.
    QHash<ManagedDeviceUuid, int> visit;
    for (const ManagedDeviceUuid& uuid : {first, second, third})
        visit.insert(uuid, 0);
    QList<ManagedDeviceUuid> pdVisits;
    for (auto it = visit.constBegin(); it != visit.constEnd(); ++it) {
        // Leaves out the HV source, which comes last wherever the hash visits it.
        if (it.key() != third)
            pdVisits.append(it.key());
    }
    // If the hash visits first before second, pdVisits is {first, second} and the manager's list
    // has to begin with {second, first}.
    QCOMPARE(uuids.mid(0, 2), (QList<ManagedDeviceUuid>{pdVisits.at(1), pdVisits.at(0)}));
    QVERIFY(manager->hasDeviceWithSemantic(0));
    // -1 is the semantic of exchange devices, and none is registered here.
    QVERIFY(!manager->hasDeviceWithSemantic(-1));

    // Asked for as {third, first} but answered as first, third: the result follows the manager's
    // own order with PD devices in front, not the order of the argument.
    const QList<ManagedDevice*> devices = manager->managedDevicesOf({third, first});
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices.first()->uuid(), first);
    QCOMPARE(devices.last()->uuid(), third);
    QCOMPARE(devices.last()->name(), QStringLiteral("Gamma"));
}

void TestDeviceManager::notificationsGetManagerTokens()
{
    DeviceManager* manager = createManager(QStringLiteral("threedevices.cfg"));
    QVERIFY(manager->initialize());
    FakeDeviceControl* alpha = fakeWithSerial(QStringLiteral("fakepd"), QStringLiteral("1"));
    FakeDeviceControl* gamma = fakeWithSerial(QStringLiteral("fakehv"), QStringLiteral("3"));
    QVERIFY(alpha && gamma);
    QSignalSpy spy(manager, &AbstractManager::notification);

    // Both devices use their own token 7, so the manager has to hand out tokens that tell them
    // apart: 0 for alpha's message and 1 for gamma's. The third message has token -1, which is
    // passed on unchanged.
    alpha->sendNotification(StatusError, QStringLiteral("Trigger lost"), 7);
    gamma->sendNotification(StatusWarning, QStringLiteral("Door open"), 7);
    alpha->sendNotification(StatusInformation, QStringLiteral("Ready"), -1);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(0), (QVariantList{QVariant::fromValue(StatusError),
                                      QStringLiteral("Alpha: Trigger lost"), 3, 0}));
    QCOMPARE(spy.at(1).at(1).toString(), QStringLiteral("Gamma: Door open"));
    QCOMPARE(spy.at(1).at(3).toInt(), 1);
    QCOMPARE(spy.at(2).at(3).toInt(), -1);

    // Just the first of these four calls reaches a device. Token 0 is used up by it, so repeating
    // the call does nothing; -1 names no stored token; and the last call carries another manager's
    // number, 1 instead of 3.
    manager->ackNotification(3, 0);
    manager->ackNotification(3, 0);
    manager->ackNotification(3, -1);
    manager->ackNotification(1, 1);
    QCOMPARE(alpha->acknowledgedTokens(), QList<int>{7});
    QVERIFY(gamma->acknowledgedTokens().isEmpty());
    // The same token as in the ignored call, now with the right manager number, reaches gamma as
    // its own token 7.
    manager->ackNotification(3, 1);
    QCOMPARE(gamma->acknowledgedTokens(), QList<int>{7});
    // Token -1 stored nothing, so manager token 2 was never handed out.
    manager->ackNotification(3, 2);
    QCOMPARE(alpha->acknowledgedTokens(), QList<int>{7});
}

void TestDeviceManager::unloadingWritesTheSettingsBack()
{
    DeviceManager* manager = createManager(QStringLiteral("threedevices.cfg"));
    QVERIFY(manager->initialize());
    ManagedDevice* alpha = manager->managedDevice(first);
    QVERIFY(alpha);
    QVariantHash settings = alpha->settings();
    // ExpertMode is among the settings the device holds at run time but must not reach the file,
    // as checked after unloading.
    QVERIFY(settings.contains("ExpertMode"));
    settings.insert("GainFactor", 4);
    alpha->setSettings(settings);

    // Unloading writes the settings to the file, so the file is opened only after this call. The
    // device is then unknown, and a second attempt gives false.
    QVERIFY(manager->unloadManagedDevice(first));
    QVERIFY(!manager->managedDevice(first));
    QVERIFY(!manager->unloadManagedDevice(first));
    QSettings file(m_settingsPath, QSettings::IniFormat);
    file.beginGroup(first.toString().mid(1, 36).toUpper());
    QCOMPARE(file.value("GainFactor").toInt(), 4);
    QVERIFY(!file.contains("ExpertMode"));
    QCOMPARE(file.value("Name").toString(), QStringLiteral("Alpha"));
}

void TestDeviceManager::shutdownUnloadsEveryDevice()
{
    DeviceManager* manager = createManager(QStringLiteral("threedevices.cfg"));
    QVERIFY(manager->initialize());
    // Kept outside the device because the last entries are written while the device is being
    // destroyed. The list has to live until then, which is why it is read after shutdown().
    QStringList journal;
    FakeDeviceControl* gamma = fakeWithSerial(QStringLiteral("fakehv"), QStringLiteral("3"));
    QVERIFY(gamma);
    gamma->setJournal(&journal);
    manager->managedDevice(third)->open();
    manager->managedDevice(third)->start();

    manager->shutdown();
    QVERIFY(manager->managedDeviceUuids().isEmpty());
    // Compares just what follows "start". Were that entry absent, indexOf() would give -1 and
    // mid(0) the whole list, which would not match. The expected order is to stop the running
    // source, close it, shut it down and delete it.
    QCOMPARE(journal.mid(journal.indexOf("start") + 1),
             (QStringList{"stop(false)", "close", "shutdown", "destroyed"}));
    QVERIFY(!liveFakeDevice(m_folder->pluginFile(QStringLiteral("fakepd")), QStringLiteral("1")));
}

void TestDeviceManager::removingADeviceForgetsItEverywhere()
{
    DeviceManager* manager = createManager(QStringLiteral("threedevices.cfg"));
    QVERIFY(manager->initialize());
    // Second starts with one route, and it leads to first. This is the entry that has to vanish
    // from second's group when first is removed.
    QCOMPARE(manager->phaseRoutes(second).size(), 1);
    QSignalSpy devicesChanged(manager, &DeviceManager::devicesChanged);

    manager->removeManagedDevice(first);
    QCOMPARE(devicesChanged.count(), 1);
    QVERIFY(!manager->managedDevice(first));
    const QString firstGroup = first.toString().mid(1, 36).toUpper();
    QVERIFY(!DeviceSettings::deviceGroups(m_settingsPath).contains(firstGroup));
    // Opened after the removal, so it reads what the manager left behind in the file.
    QSettings file(m_settingsPath, QSettings::IniFormat);
    QVERIFY(!file.contains(second.toString().mid(1, 36).toUpper() + "/PhaseRoute_0"));

    // Its serial number is free again for a new device.
    DeviceSettings::writePluginUuid(m_settingsPath, firstGroup, pdPlugin.toString());
    // Written before the device is created, so that the new one comes with serial number 1, which
    // the removed device had. A number still in use would get the new device skipped, as in
    // secondDeviceWithOneSerialIsSkipped().
    DeviceSettings::writeDeviceSettings(m_settingsPath, first, {{"SerialNumber", "1"}});
    manager->createManagedDevice(pdPlugin, first, QStringLiteral("Alpha again"));
    QVERIFY(manager->managedDevice(first));
    QCOMPARE(manager->managedDevice(first)->name(), QStringLiteral("Alpha again"));
}

void TestDeviceManager::phaseRoutesAreStoredAndAnswered()
{
    DeviceManager* manager = createManager(QStringLiteral("threedevices.cfg"));
    QVERIFY(manager->initialize());
    QVERIFY(manager->hasPhaseRoute(second, first, 0));
    QVERIFY(!manager->hasPhaseRoute(second, first, 1));
    QVERIFY(manager->phaseRoutes(third).isEmpty());

    // Stored in third's group as "1:<uuid of first>:2", with the numbers on either side of the
    // uuid. Third had no routes before, so the entry is numbered 0. hasPhaseRoute() is asked with
    // the first number, 1.
    manager->addPhaseRoute(third, first, 1, 2);
    QVERIFY(manager->hasPhaseRoute(third, first, 1));
    QSettings file(m_settingsPath, QSettings::IniFormat);
    QCOMPARE(file.value(third.toString().mid(1, 36).toUpper() + "/PhaseRoute_0").toString(),
             QStringLiteral("1:%1:2").arg(first.toString().mid(1, 36).toUpper()));
}

void TestDeviceManager::exchangeDevicesAreManagedButNoPlugins()
{
    DeviceManager* manager = createManager(QString());
    QVERIFY(manager->initialize());
    ExchangeDeviceInfo info;
    // Random uuids cannot clash with those of the fake plugins or of the devices above.
    info.pluginUuid = QUuid::createUuid();
    info.deviceUuid = QUuid::createUuid();
    info.name = QStringLiteral("Export");
    info.serialKey = QStringLiteral("ExportDevice");
    info.version = QStringLiteral("2.0");
    manager->registerExchangeDevice(info);
    ManagedDevice* exchange = manager->managedDevice(ManagedDeviceUuid(info.deviceUuid));
    QVERIFY(exchange);
    QCOMPARE(exchange->deviceSemantic(), -1);
    // The managed device is named after serialKey, while info.name is what pluginName() answers.
    QCOMPARE(exchange->name(), QStringLiteral("ExportDevice"));
    QCOMPARE(manager->pluginUuid(ManagedDeviceUuid(info.deviceUuid)), info.pluginUuid);
    // The argument decides whether exchange devices are listed: false gives the device plugins
    // alone, true adds the uuids that exchange devices brought along.
    QVERIFY(!manager->pluginUuids(false).contains(info.pluginUuid));
    QVERIFY(manager->pluginUuids(true).contains(info.pluginUuid));
    QCOMPARE(manager->pluginName(info.pluginUuid), QStringLiteral("Export"));

    // Same device uuid but a new plugin uuid: the second registration changes nothing, so the same
    // object is still managed and the new plugin uuid stays unknown.
    ExchangeDeviceInfo again = info;
    again.pluginUuid = QUuid::createUuid();
    manager->registerExchangeDevice(again);
    QCOMPARE(manager->managedDevice(ManagedDeviceUuid(info.deviceUuid)), exchange);
    QVERIFY(!manager->pluginUuids(true).contains(again.pluginUuid));
}

void TestDeviceManager::refreshHandsTheModesToEveryDevice()
{
    DeviceManager* manager = createManager(QStringLiteral("threedevices.cfg"));
    QVERIFY(manager->initialize());
    // The starting point: without it, the checks in the loop could pass on a mode that had been on
    // from the beginning.
    QVERIFY(!manager->managedDevice(third)->settings().value("ExpertMode").toBool());
    ProgramModes::instance()->setExpertMode(true);
    manager->refreshManagedDeviceSettings();
    // The modes belong to the whole process, so the mode is switched off before any check can end
    // the test early and leave it on for later tests. The devices keep the value the refresh
    // handed them.
    ProgramModes::instance()->setExpertMode(false);
    for (const ManagedDeviceUuid& uuid : {first, second, third}) {
        const QVariantHash settings = manager->managedDevice(uuid)->settings();
        QVERIFY(settings.value("ExpertMode").toBool());
        // The refresh must add the modes to the settings a device already has, not replace them,
        // so the serial number is still there.
        QVERIFY(settings.contains("SerialNumber"));
    }
}

// A QApplication is needed because asking for a plugin's icon makes a QPixmap, which requires a
// GUI application object.
CORVANE_TEST_MAIN_WITH(QApplication, TestDeviceManager)
#include "tst_devicemanager.moc"
