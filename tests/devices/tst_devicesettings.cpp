/*
 * Checks how DeviceSettings moves device settings between an INI file, with one group per device
 * uuid, and the hash handed to a device. Reading drops reserved keys, splits off phase routes and
 * adds run-time values; writing must keep those additions out of the file. Several tests therefore
 * look at the file directly through QSettings or keysOf() to see what was really stored. init()
 * gives each test its own folder.
 */
#include "devicetestsupport.h"

#include "core/globalconfiguration.h"
#include "core/programmodes.h"
#include "data/phaseroute.h"
#include "devices/devicesettings.h"

#include <QApplication>
#include <QScopedPointer>
#include <QSettings>

namespace {

// Group names are written like this, without braces.
const QString alpha = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString beta = QStringLiteral("22222222-2222-4222-8222-222222222222");
const QString gamma = QStringLiteral("33333333-3333-4333-8333-333333333333");

// Bypasses DeviceSettings, so a test also sees keys that reading would filter out. Only keys
// directly in the group are listed, in their stored spelling.
QStringList keysOf(const QString& path, const QString& group)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(group);
    return settings.childKeys();
}

} // namespace

class TestDeviceSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void reservedKeysNeverReachTheDevice();
    void missingGroupGivesNothing();
    void writeKeepsTheDevicesKeysOnly();
    void removingADeviceRemovesRoutesToIt();
    void nextRouteSkipsAnIndexInUse();
    void entriesAndTextsRoundTrip();
    void missingFileReadsEmptyAndIsCreatedOnWrite();

private:
    QScopedPointer<FakePluginFolder> m_folder;
};

void TestDeviceSettings::init()
{
    // No test here loads a plugin, so the list passed is empty.
    m_folder.reset(new FakePluginFolder(QStringList()));
    QVERIFY(m_folder->isValid());
}

void TestDeviceSettings::reservedKeysNeverReachTheDevice()
{
    const QString path = m_folder->settingsFile(QStringLiteral("mixedcase.cfg"));
    // With one mode on and another off, the values checked below cannot both come from a fixed
    // default. The modes are shared by the whole process, so this is set back at the end.
    ProgramModes::instance()->setServiceMode(true);
    QList<PhaseRoute*> routes;
    const QVariantHash settings =
        DeviceSettings::readDeviceSettings(path, ManagedDeviceUuid(QUuid(alpha)), &routes);

    // The hash is case sensitive, so each spelling needs its own check.
    for (const char* key : {"name", "Name", "PLUGINUUID", "PluginUuid", "version"})
        QVERIFY2(!settings.contains(QLatin1String(key)), key);
    QCOMPARE(settings.value("SerialNumber").toString(), QStringLiteral("1234"));
    QCOMPARE(settings.value("GainFactor").toString(), QStringLiteral("2.5"));
    // Route keys in any case are routes, never settings; only the valid one survives.
    QVERIFY(!settings.contains("phaseroute_0"));
    QCOMPARE(routes.size(), 1);
    QCOMPARE(routes.first()->toString(), QStringLiteral("1:%1:3").arg(beta));
    // The route objects belong to the caller, who has to delete them.
    qDeleteAll(routes);

    // These values are not taken from the device's group: reading adds the program modes, the log
    // directory and the shortcuts.
    QCOMPARE(settings.value("ServiceMode").toBool(), true);
    QCOMPARE(settings.value("ExpertMode").toBool(), false);
    QVERIFY(settings.contains("ProductionMode"));
    QVERIFY(settings.contains("DevelopMode"));
    QCOMPARE(settings.value("LogDir").toString(), GlobalConfiguration::instance()->logDir());
    QCOMPARE(settings.value("ShortcutExit").toString(), QStringLiteral("Esc"));
    ProgramModes::instance()->setServiceMode(false);
}

void TestDeviceSettings::missingGroupGivesNothing()
{
    const QString path = m_folder->settingsFile(QStringLiteral("mixedcase.cfg"));
    QList<PhaseRoute*> routes;
    const QVariantHash settings =
        DeviceSettings::readDeviceSettings(path, ManagedDeviceUuid(QUuid(gamma)), &routes);
    // Without a group not even the run-time values are added, so an unknown device can be told
    // from one with few settings.
    QVERIFY(settings.isEmpty());
    QVERIFY(routes.isEmpty());
}

void TestDeviceSettings::writeKeepsTheDevicesKeysOnly()
{
    const QString path = m_folder->settingsFile(QStringLiteral("mixedcase.cfg"));
    const ManagedDeviceUuid uuid{QUuid(alpha)};
    // What a device hands back is what it was given, run-time keys included.
    QVariantHash settings = DeviceSettings::readDeviceSettings(path, uuid);
    // Leaving a key out of the hash must not erase it from the file.
    settings.remove("GainFactor");
    // The hash is case sensitive, so this stands beside SerialNumber instead of replacing it. The
    // file must end up with this spelling.
    settings.insert("serialNUMBER", "5678");
    // Reserved key: the device cannot rename itself, and the file keeps "Bench PD".
    settings.insert("Name", "Renamed by the device");
    settings.insert("Description", "ignored");
    DeviceSettings::writeDeviceSettings(path, uuid, settings);

    const QStringList keys = keysOf(path, alpha);
    for (const char* key : {"ProductionMode", "ExpertMode", "ServiceMode", "DevelopMode", "LogDir",
                            "ShortcutExit", "ShortcutApply", "Name", "Description"})
        QVERIFY2(!keys.contains(QLatin1String(key)), key);
    QVERIFY(keys.contains("serialNUMBER"));
    // A key the device no longer reports stays, and the reserved keys of the file stay as
    // they were.
    QVERIFY(keys.contains("GainFactor"));
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(alpha + "/name").toString(),
             QStringLiteral("Bench PD"));
}

// Removing a device takes out its group and also the routes in other groups that lead to it. The
// remaining routes keep their indexes: alpha is left with PhaseRoute_1 and no PhaseRoute_0.
void TestDeviceSettings::removingADeviceRemovesRoutesToIt()
{
    const QString path = m_folder->settingsFile(QStringLiteral("routes.cfg"));
    DeviceSettings::removeDeviceGroup(path, beta);

    QCOMPARE(DeviceSettings::deviceGroups(path), (QStringList{alpha, gamma}));
    QCOMPARE(keysOf(path, alpha), (QStringList{"Name", "PhaseRoute_1"}));
    QCOMPARE(keysOf(path, gamma), (QStringList{"Name", "PhaseRoute_0"}));
}

void TestDeviceSettings::nextRouteSkipsAnIndexInUse()
{
    const QString path = m_folder->settingsFile(QStringLiteral("routes.cfg"));
    DeviceSettings::removeDeviceGroup(path, beta);
    // Alpha now has one route, at index 1. An index taken from the number of routes would be 1 and
    // overwrite it, so the new route has to go to 2. The uuid is passed in braces but stored
    // without them.
    DeviceSettings::writePhaseRoute(path, alpha, 2, QStringLiteral("{%1}").arg(gamma.toLower()), 1);

    QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(settings.value(alpha + "/PhaseRoute_2").toString(),
             QStringLiteral("2:%1:1").arg(gamma));
    QList<PhaseRoute*> routes;
    DeviceSettings::readDeviceSettings(path, ManagedDeviceUuid(QUuid(alpha)), &routes);
    // Two routes show that the older one survived the write.
    QCOMPARE(routes.size(), 2);
    qDeleteAll(routes);
}

void TestDeviceSettings::entriesAndTextsRoundTrip()
{
    const QString path = m_folder->settingsFile(QStringLiteral("routes.cfg"));
    // Only hands out a name: 32 hex digits and 4 hyphens make 36 characters, without braces. The
    // group does not show up in the file until something is written to it.
    const QString group = DeviceSettings::createDeviceEntry(path);
    QCOMPARE(group.size(), 36);
    QCOMPARE(group, group.toUpper());
    QVERIFY(!DeviceSettings::deviceGroups(path).contains(group));

    DeviceSettings::writeName(path, group, "New device");
    DeviceSettings::writeNote(path, group, "Left cabinet");
    DeviceSettings::writePluginUuid(path, group, "6F0C2A3E-0D1B-4C55-9A53-1F7A4B2C0002");
    QVERIFY(DeviceSettings::deviceGroups(path).contains(group));
    QCOMPARE(DeviceSettings::readName(path, group), QStringLiteral("New device"));
    QCOMPARE(DeviceSettings::readNote(path, group), QStringLiteral("Left cabinet"));
    QCOMPARE(DeviceSettings::readPluginUuid(path, group),
             QStringLiteral("6F0C2A3E-0D1B-4C55-9A53-1F7A4B2C0002"));
    // A missing note reads as empty text instead of an error.
    QCOMPARE(DeviceSettings::readNote(path, alpha), QString());
}

void TestDeviceSettings::missingFileReadsEmptyAndIsCreatedOnWrite()
{
    const QString path = m_folder->settingsFile();
    // Reading from a file that is not there yields empty results, so callers need no check of
    // their own first.
    QVERIFY(DeviceSettings::deviceGroups(path).isEmpty());
    QVERIFY(DeviceSettings::readName(path, alpha).isEmpty());
    // The first write creates both the file and the device's group.
    DeviceSettings::writeDeviceSettings(path, ManagedDeviceUuid(QUuid(alpha)),
                                        {{"SerialNumber", "1"}});
    QCOMPARE(DeviceSettings::deviceGroups(path), QStringList{alpha});
}

CORVANE_TEST_MAIN_WITH(QApplication, TestDeviceSettings)
#include "tst_devicesettings.moc"
