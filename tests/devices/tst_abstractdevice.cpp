/*
 * Checks the behaviour devices share: how the id is built, the registries of channels and
 * parameters, the change signals and the map of maximum voltages of open devices. Most tests run
 * on fake devices loaded from plugin files; those about registration hooks and warnings use a
 * NullDevice or a class derived from it. The voltage map is a property of the application object
 * and so outlives a single test, which is why init() clears it. create() hands out initialised but
 * unopened devices and notes them for cleanup() to delete.
 */
#include "devicetestsupport.h"

#include "core/corecontext.h"
#include "core/nulldevice.h"

#include <QApplication>
#include <QScopedPointer>
#include <QSignalSpy>

namespace {

// Records what the registration hooks find in the registries when they run.
class HookDevice : public NullDevice
{
public:
    // Asks AbstractDevice by its qualified name, because NullDevice's own answers stay empty
    // whatever is registered. If the hook ran before the description was stored, an empty string
    // would be noted and the comparison with the expected name would fail.
    void parameterRegistered(int parameterId) override
    {
        ParameterInfo info;
        parameterFound.append(AbstractDevice::parameterInfo(parameterId, info) ? info.name
                                                                               : QString());
    }
    void createChunkCreator(int channelId) override
    {
        ChannelInfo info;
        channelFound.append(AbstractDevice::channelInfo(channelId, info) ? info.name : QString());
    }

    QStringList parameterFound;
    QStringList channelFound;
};

// Without the property the result is an empty map, so a test can check for emptiness before or
// after devices were open.
QVariantMap maxVoltages()
{
    return qApp->property("MaxVoltages").toMap();
}

} // namespace

class TestAbstractDevice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void deviceIdFollowsSerialAndSemantic_data();
    void deviceIdFollowsSerialAndSemantic();
    void maxVoltagesFollowOpenAndClose();
    void devicesWithOneIdShareAnEntry();
    void hiddenParametersAreListedNowhereButAnswered();
    void unknownIdsLeaveTheRecordUntouched();
    void setStartableEmitsOnlyOnChange();
    void openingWhileNotStartableStaysQuiet();
    void hooksRunAfterTheDescriptionIsStored();
    void notifyWarningSendsAWarning();
    void simpleRegistrationAndDescriptionUpdates();

private:
    AbstractDevice* create(const QString& plugin, const QString& serial = QString());

    QScopedPointer<FakePluginFolder> m_folder;
    QList<AbstractDevice*> m_devices;
};

void TestAbstractDevice::initTestCase()
{
    CoreContext::registerMetaTypes();
}

void TestAbstractDevice::init()
{
    m_folder.reset(new FakePluginFolder);
    QVERIFY(m_folder->isValid());
    // Setting an invalid QVariant removes the dynamic property, so entries from an earlier test
    // cannot reach the next one.
    qApp->setProperty("MaxVoltages", QVariant());
}

// QtTest calls this after a failed test too, so the tests can leave early through QVERIFY without
// deleting devices. The plugin folder stays until the next init(), so it still exists while the
// devices are destroyed.
void TestAbstractDevice::cleanup()
{
    qDeleteAll(m_devices);
    m_devices.clear();
}

// Initialises the device before handing it the settings and leaves it closed. A null serial leaves
// the key out of the settings altogether, whereas an empty but non-null string would be stored.
// Returns null when no device could be made; otherwise the device stays owned by m_devices.
AbstractDevice* TestAbstractDevice::create(const QString& plugin, const QString& serial)
{
    AbstractDevice* device = createFakeDevice(m_folder->pluginFile(plugin));
    if (!device)
        return nullptr;
    m_devices.append(device);
    device->initialize();
    QVariantHash settings;
    if (!serial.isNull())
        settings.insert(QStringLiteral("SerialNumber"), serial);
    device->setSettings(settings);
    return device;
}

void TestAbstractDevice::deviceIdFollowsSerialAndSemantic_data()
{
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("id");
    QTest::newRow("PD device") << "fakepd"
                               << "1234"
                               << "1234-1";
    QTest::newRow("HV source") << "fakehv"
                               << "1234"
                               << "1234-0";
    // Here "-1" is a text, not a number: an empty serial number, the dash and semantic 1.
    QTest::newRow("PD device without serial") << "fakepd" << QString() << "-1";
    QTest::newRow("HV source without serial") << "fakehv" << QString() << "-0";
}

void TestAbstractDevice::deviceIdFollowsSerialAndSemantic()
{
    QFETCH(QString, plugin);
    QFETCH(QString, serial);
    QFETCH(QString, id);
    AbstractDevice* device = create(plugin, serial);
    QVERIFY(device);
    QCOMPARE(device->serialNumber(), serial.isNull() ? QString() : serial);
    QCOMPARE(device->deviceId(), id);
}

void TestAbstractDevice::maxVoltagesFollowOpenAndClose()
{
    // Both devices carry the same serial number on purpose. The semantic keeps their ids apart, so
    // each has its own entry in the map.
    AbstractDevice* pd = create(QStringLiteral("fakepd"), QStringLiteral("1234"));
    AbstractDevice* hv = create(QStringLiteral("fakehv"), QStringLiteral("1234"));
    QVERIFY(pd && hv);

    // The fakes open at once unless told otherwise, so the map can be checked right after the
    // call.
    pd->open();
    QCOMPARE(maxVoltages(), (QVariantMap{{"1234-1", FakePlugins::fakePdMaximumVoltage}}));
    hv->open();
    QCOMPARE(maxVoltages().value("1234-0").toInt(), FakePlugins::fakeHvMaximumVoltage);

    pd->close();
    QCOMPARE(maxVoltages(), (QVariantMap{{"1234-0", FakePlugins::fakeHvMaximumVoltage}}));
    // A device that drops the connection of its own accord leaves the map as well.
    fakeControl(hv)->reportClosed(-1);
    QVERIFY(maxVoltages().isEmpty());
}

// Two PD devices with serial number 77 both have the id "77-1" and so write one entry. Closing the
// second removes it although the first is still open: the map counts no users.
void TestAbstractDevice::devicesWithOneIdShareAnEntry()
{
    AbstractDevice* first = create(QStringLiteral("fakepd"), QStringLiteral("77"));
    AbstractDevice* second = create(QStringLiteral("fakepd"), QStringLiteral("77"));
    QVERIFY(first && second);
    first->open();
    second->open();
    QCOMPARE(maxVoltages().size(), 1);
    second->close();
    QVERIFY(!maxVoltages().contains("77-1"));
}

void TestAbstractDevice::hiddenParametersAreListedNowhereButAnswered()
{
    AbstractDevice* device = create(QStringLiteral("fakepd"));
    QVERIFY(device);
    const QList<int> visible = device->parameters();
    // Compared as sets, because the order of the list is not part of what is checked.
    QCOMPARE(QSet<int>(visible.begin(), visible.end()), (QSet<int>{14, 27, 15}));
    ParameterInfo hidden;
    QVERIFY(device->parameterInfo(FakePlugins::hiddenParameterId, hidden));
    QVERIFY(hidden.isHidden);
    QCOMPARE(hidden.name, QStringLiteral("Hidden"));

    ParameterInfo frequency;
    QVERIFY(device->parameterInfo(15, frequency));
    QCOMPARE(frequency.channelId, FakePlugins::pdChannelId(0, 3));
    QCOMPARE(frequency.baseunit, QStringLiteral("Hz"));
    QCOMPARE(device->channels().size(), 12);
}

void TestAbstractDevice::unknownIdsLeaveTheRecordUntouched()
{
    AbstractDevice* device = create(QStringLiteral("fakepd"));
    QVERIFY(device);
    ChannelInfo channel;
    channel.name = QStringLiteral("untouched");
    QVERIFY(!device->channelInfo(4711, channel));
    QCOMPARE(channel.name, QStringLiteral("untouched"));
    ParameterInfo parameter;
    parameter.name = QStringLiteral("untouched");
    QVERIFY(!device->parameterInfo(4711, parameter));
    QCOMPARE(parameter.name, QStringLiteral("untouched"));
    QVERIFY(!device->parameterValue(4711).isValid());
    // The refusal is the return value -1, whatever the value passed.
    QCOMPARE(device->setParameterValue(4711, 1), -1);

    // Starts as true so that the check below proves the call wrote false.
    bool ok = true;
    const ChannelData data = device->takeChannelData(1, 1, &ok);
    QVERIFY(!ok);
    QVERIFY(!data.data);
}

void TestAbstractDevice::setStartableEmitsOnlyOnChange()
{
    AbstractDevice* device = create(QStringLiteral("fakepd"));
    QVERIFY(device);
    // The count follows the combined state: opening makes it true (1), setStartable(false) makes
    // it false (2), and repeating that call changes nothing (still 2). A new device therefore
    // counts as startable before anyone says so.
    QSignalSpy spy(device, &AbstractDevice::openAndStartableChanged);
    device->open();
    QCOMPARE(spy.count(), 1);
    QVERIFY(device->isOpenAndStartable());

    device->setStartable(false);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.last().first().toBool(), false);
    device->setStartable(false);
    QCOMPARE(spy.count(), 2);
    QVERIFY(!device->isOpenAndStartable());
}

void TestAbstractDevice::openingWhileNotStartableStaysQuiet()
{
    AbstractDevice* device = create(QStringLiteral("fakehv"));
    QVERIFY(device);
    // Done before the spy exists and before opening. The combined state is then false both before
    // and after open(), so there is no change to report.
    device->setStartable(false);
    QSignalSpy spy(device, &AbstractDevice::openAndStartableChanged);
    device->open();
    QVERIFY(device->isOpen());
    QCOMPARE(spy.count(), 0);
    QVERIFY(!device->isOpenAndStartable());
}

void TestAbstractDevice::hooksRunAfterTheDescriptionIsStored()
{
    HookDevice device;
    QVERIFY(device.registerChannel(1000, QStringLiteral("PD"), 0, 1, 7, QStringLiteral("V"), 1e6,
                                   QString(), false));
    QVERIFY(device.registerParameter(7, QStringLiteral("Gain"), 3, QString(), 1000, -1, 0,
                                     QString(), 2, false, false, false));
    QCOMPARE(device.channelFound, QStringList{QStringLiteral("PD")});
    QCOMPARE(device.parameterFound, QStringList{QStringLiteral("Gain")});
    // NullDevice answers nothing, whatever is registered.
    QVERIFY(device.channels().isEmpty());
    // Built by the same rule as the other ids: 0123456789, the separating dash and the semantic
    // -1, hence two dashes in a row.
    QCOMPARE(device.deviceId(), QStringLiteral("0123456789--1"));
}

void TestAbstractDevice::notifyWarningSendsAWarning()
{
    NullDevice device;
    QSignalSpy spy(&device, &AbstractDevice::notification);
    device.notifyWarning(QStringLiteral("Firmware too old"), 4);
    QCOMPARE(spy.count(), 1);
    // The signal carries the status type, the text and the token, in that order.
    QCOMPARE(spy.first().at(0).value<StatusType>(), StatusWarning);
    QCOMPARE(spy.first().at(1).toString(), QStringLiteral("Firmware too old"));
    QCOMPARE(spy.first().at(2).toInt(), 4);
}

void TestAbstractDevice::simpleRegistrationAndDescriptionUpdates()
{
    HookDevice device;
    // Just the id, name, semantic and hidden flag are given. The checks below pin what the rest is
    // filled with, such as -1 for channel and phase.
    QVERIFY(device.registerParameterSimple(1005, QStringLiteral("Test Time"), 6, true));
    QCOMPARE(device.parameterFound, QStringList{QStringLiteral("Test Time")});
    ParameterInfo info;
    QVERIFY(device.AbstractDevice::parameterInfo(1005, info));
    QCOMPARE(info.id, 1005);
    QCOMPARE(info.semantic, 6);
    QVERIFY(info.baseunit.isEmpty());
    QVERIFY(info.description.isEmpty());
    QCOMPARE(info.channelId, -1);
    QCOMPARE(info.phaseId, -1);
    QCOMPARE(info.unitSemantic, 0);
    QCOMPARE(info.decimalPlaces, 6);
    QVERIFY(!info.isReadOnly);
    QVERIFY(info.isHidden);
    QVERIFY(!info.isTransient);

    // Hidden parameters count as present.
    QVERIFY(device.hasParameter(1005));
    QVERIFY(!device.hasParameter(1006));

    // Changes the record read back above, so the fields left alone go back with the values already
    // stored.
    info.baseunit = QStringLiteral("s");
    info.decimalPlaces = 0;
    QVERIFY(device.updateParameterInfo(1005, info));
    ParameterInfo updated;
    QVERIFY(device.AbstractDevice::parameterInfo(1005, updated));
    QCOMPARE(updated.baseunit, QStringLiteral("s"));
    QCOMPARE(updated.decimalPlaces, 0);
    // An unknown id is refused and registers nothing.
    QVERIFY(!device.updateParameterInfo(1006, info));
    QVERIFY(!device.hasParameter(1006));
    // Still one entry: neither the accepted nor the refused update ran the registration hook
    // again.
    QCOMPARE(device.parameterFound.size(), 1);
}

CORVANE_TEST_MAIN_WITH(QApplication, TestAbstractDevice)
#include "tst_abstractdevice.moc"
