/*
 * Drives ManagedDevice from both sides: tests call it as the program would, and a
 * FakeDeviceControl makes the device underneath answer, refuse or stay silent. m_journal records
 * the calls that reach the device and m_recorder the log lines, so order and number of both can be
 * checked exactly. wrap() has to configure the fake before the ManagedDevice is built, because
 * construction already calls the device. Retries come from a watchdog timer and need a running
 * event loop, which the tests provide by waiting.
 */
#include "devicetestsupport.h"

#include "core/corecontext.h"
#include "devices/manageddevice.h"

#include <QApplication>
#include <QScopedPointer>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Given in lower case with braces, while the debug output is expected in upper case without them.
const ManagedDeviceUuid deviceUuid(QUuid("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"));
const char deviceName[] = "Bench PD";

} // namespace

class TestManagedDevice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void watchdogRetriesAndTellsTheOperatorOnce();
    void openRequestsAreNotRepeated();
    void synchronousOpenLeavesTheWatchdogIdle();
    void deviceOpeningLaterStopsTheWatchdog();
    void closedIsReemittedWithRelax_data();
    void closedIsReemittedWithRelax();
    void closedWhileHeldOpenIsReopened();
    void aRefusedOpenIsRetriedByTheWatchdogOnly();
    void repeatedSignalsChangeTheStateOnce();
    void initialPhaseMappingStopsDevicesWithPhases();
    void deviceWithoutPhasesIsLeftAlone();
    void setPhaseMappingStopsOnlyOnChange();
    void destroyingAStartedDeviceStopsItFirst();
    void notificationsCarryTheName_data();
    void notificationsCarryTheName();
    void negativeTokensAreNotAcknowledged();
    void statusCodesBecomeStateMessages();
    void debugTextShowsNameAndUuid();

private:
    ManagedDevice* wrap(const QString& plugin, FakeDeviceControl** control = nullptr,
                        int stopBehaviour = FakeDeviceControl::AtOnce, bool hvChannels = true);

    QScopedPointer<FakePluginFolder> m_folder;
    // The one device of the current test; a second wrap() call would delete the first.
    QScopedPointer<ManagedDevice> m_managed;
    // Set anew by init() and not deleted by this class.
    RecordingEngine* m_recorder = nullptr;
    // The fake holds a pointer to this list, so it has to outlive the device.
    QStringList m_journal;
};

void TestManagedDevice::initTestCase()
{
    CoreContext::registerMetaTypes();
}

void TestManagedDevice::init()
{
    m_folder.reset(new FakePluginFolder);
    QVERIFY(m_folder->isValid());
    // Tests compare whole lists of log texts, which lines of an earlier test would spoil.
    m_recorder = installRecordingEngine();
    m_journal.clear();
}

void TestManagedDevice::cleanup()
{
    // Destroying the device still writes to m_journal, so it has to happen here while the list
    // exists, and before init() replaces the folder.
    m_managed.reset();
}

// Returns null if the fake cannot be created. The device stays owned by m_managed, so callers must
// not delete the result.
ManagedDevice* TestManagedDevice::wrap(const QString& plugin, FakeDeviceControl** control,
                                       int stopBehaviour, bool hvChannels)
{
    AbstractDevice* device = createFakeDevice(m_folder->pluginFile(plugin));
    if (!device)
        return nullptr;
    FakeDeviceControl* fake = fakeControl(device);
    // Must come before the ManagedDevice is constructed: its constructor initializes the device
    // and may stop it at once, which the journal has to catch and the stop behaviour and channels
    // below influence.
    fake->setJournal(&m_journal);
    fake->setStopBehaviour(stopBehaviour);
    fake->setHvChannelsEnabled(hvChannels);
    if (control)
        *control = fake;
    m_managed.reset(new ManagedDevice(deviceUuid, device, DevicePluginInfo()));
    m_managed->setName(QString::fromLatin1(deviceName));
    return m_managed.data();
}

void TestManagedDevice::watchdogRetriesAndTellsTheOperatorOnce()
{
    FakeDeviceControl* fake = nullptr;
    ManagedDevice* managed = wrap(QStringLiteral("fakehv"), &fake);
    QVERIFY(managed);
    QCOMPARE(managed->onlineInterval(), 5000);
    // The device accepts open() but never answers, so only the watchdog can end the wait.
    fake->setOpenBehaviour(FakeDeviceControl::Never);
    // In milliseconds; 10 appears as "0.01 s" in the warning.
    managed->setOnlineInterval(10);

    managed->open();
    const QString failed = QStringLiteral("Failed to open device:");
    QTRY_VERIFY(logTexts(m_recorder, QxtLogger::WarningLevel, failed).size() >= 5);
    managed->close();

    // Read again after close(), since more than five warnings may have arrived by then. Everything
    // below is computed from this final number.
    const QStringList warnings = logTexts(m_recorder, QxtLogger::WarningLevel, failed);
    const int attempts = warnings.size();
    QCOMPARE(warnings.first(),
             QStringLiteral("[ManagedDevice]: Failed to open device: Bench PD ( %1 ) after "
                            "timeout of 0.01 s! Retry.")
                 .arg(deviceUuid.toString()));
    // However many tries fail, the operator gets the error only once.
    QCOMPARE(m_recorder->texts(QxtLogger::ErrorLevel),
             QStringList{QStringLiteral("[UI] Bench PD : Unable to connect!")});
    // With 5 failed tries there are 3 of these lines and 1 error, so one try passes without
    // telling the operator anything.
    QCOMPARE(logTexts(m_recorder, QxtLogger::InfoLevel, QStringLiteral("[UI]")).size(),
             attempts - 2);
    // On a string list, startsWith compares the whole first entry, not a prefix.
    QVERIFY(logTexts(m_recorder, QxtLogger::InfoLevel, QStringLiteral("[UI]"))
                .startsWith(QStringLiteral("[UI] Bench PD : Try to reconnect...")));
    // One open of the request and one per retry, then the one close that ends the request.
    QCOMPARE(m_journal.count(QStringLiteral("open")), attempts + 1);
    QCOMPARE(m_journal.last(), QStringLiteral("close"));

    // Five intervals of 10 ms: a watchdog still running after close() would add warnings in this
    // time.
    QTest::qWait(50);
    QCOMPARE(logTexts(m_recorder, QxtLogger::WarningLevel, failed).size(), attempts);
}

void TestManagedDevice::openRequestsAreNotRepeated()
{
    ManagedDevice* managed = wrap(QStringLiteral("fakehv"));
    QVERIFY(managed);
    // Nobody has asked for the device to be open, so there is no request to end and the device is
    // not called.
    managed->close();
    QVERIFY(!m_journal.contains(QStringLiteral("close")));
    managed->open();
    // The request is already in force, so the second call does not reach the device.
    managed->open();
    QCOMPARE(m_journal.count(QStringLiteral("open")), 1);
    managed->close();
    managed->close();
    QCOMPARE(m_journal.count(QStringLiteral("close")), 1);
}

void TestManagedDevice::synchronousOpenLeavesTheWatchdogIdle()
{
    ManagedDevice* managed = wrap(QStringLiteral("fakehv"));
    QVERIFY(managed);
    QSignalSpy opened(managed, &ManagedDevice::opened);
    // By default the fake answers within open() itself, so the state is final when the call
    // returns and no event loop is needed.
    managed->open();
    QCOMPARE(opened.count(), 1);
    QVERIFY(managed->testState(ManagedDevice::Opened));
    // Finds the first QTimer child of the device. Another timer added to ManagedDevice could make
    // this look at the wrong one.
    QVERIFY(!managed->findChild<QTimer*>()->isActive());
    QCOMPARE(m_recorder->texts(QxtLogger::InfoLevel),
             QStringList{QStringLiteral("[UI] Bench PD : Connected.")});
}

void TestManagedDevice::deviceOpeningLaterStopsTheWatchdog()
{
    FakeDeviceControl* fake = nullptr;
    ManagedDevice* managed = wrap(QStringLiteral("fakehv"), &fake);
    QVERIFY(managed);
    // The answer comes through the event loop, so right after open() the device is still pending
    // and the watchdog must be running.
    fake->setOpenBehaviour(FakeDeviceControl::Later, 0);
    managed->open();
    QVERIFY(managed->findChild<QTimer*>()->isActive());
    QTRY_VERIFY(managed->testState(ManagedDevice::Opened));
    QVERIFY(!managed->findChild<QTimer*>()->isActive());
}

// Relax is false only for the negative status; zero and positive values both count as a regular
// close.
void TestManagedDevice::closedIsReemittedWithRelax_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("relax");
    QTest::newRow("error") << -1 << false;
    QTest::newRow("regular") << 0 << true;
    QTest::newRow("positive") << 3 << true;
}

void TestManagedDevice::closedIsReemittedWithRelax()
{
    QFETCH(int, status);
    QFETCH(bool, relax);
    FakeDeviceControl* fake = nullptr;
    ManagedDevice* managed = wrap(QStringLiteral("fakehv"), &fake);
    QVERIFY(managed);
    // Reported without an open() call, so the device is open although no request stands. That is
    // what separates this from the reopening case.
    fake->reportOpened();
    QSignalSpy closed(managed, &ManagedDevice::closed);
    fake->reportClosed(status);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.first().at(0).toBool(), relax);
    QCOMPARE(closed.first().at(1).value<ManagedDeviceUuid>(), deviceUuid);
    QVERIFY(managed->testState(ManagedDevice::Closed));
    // Nobody asked for the device to be open, so nobody reopens it.
    QVERIFY(!m_journal.contains(QStringLiteral("open")));
}

void TestManagedDevice::closedWhileHeldOpenIsReopened()
{
    FakeDeviceControl* fake = nullptr;
    ManagedDevice* managed = wrap(QStringLiteral("fakehv"), &fake);
    QVERIFY(managed);
    managed->open();
    QSignalSpy states(managed, &ManagedDevice::stateChanged);
    // The open request still stands, so the device is reopened within this call. The journal shows
    // the second open, and the two state changes are the close followed by the reopening.
    fake->reportClosed(-1);
    QCOMPARE(m_journal.count(QStringLiteral("open")), 2);
    QCOMPARE(states.count(), 2);
    QCOMPARE(states.last().first().value<ManagedDevice::State>(), ManagedDevice::Opened);
}

void TestManagedDevice::aRefusedOpenIsRetriedByTheWatchdogOnly()
{
    FakeDeviceControl* fake = nullptr;
    ManagedDevice* managed = wrap(QStringLiteral("fakehv"), &fake);
    QVERIFY(managed);
    fake->setOpenBehaviour(FakeDeviceControl::Never);
    // About ten refusals, one every 5 ms, fall into each interval. If a refusal restarted the
    // watchdog, its timer would never run out and the operator would never be told.
    managed->setOnlineInterval(50);
    managed->open();
    // A device that is switched off refuses every attempt within a moment: here a closed
    // arrives every few milliseconds, faster than the watchdog's interval.
    QTimer refusals;
    // The timer is a local of the test, so it is gone before cleanup() deletes the device that the
    // captured pointer reaches.
    connect(&refusals, &QTimer::timeout, managed, [fake] { fake->reportClosed(-1003); });
    refusals.start(5);
    // The watchdog still counts its tries, so the operator is told.
    QTRY_VERIFY_WITH_TIMEOUT(!m_recorder->texts(QxtLogger::ErrorLevel).isEmpty(), 10000);
    // Stopped before counting, so that no refusal arrives between reading the log and reading the
    // journal.
    refusals.stop();
    QCOMPARE(m_recorder->texts(QxtLogger::ErrorLevel),
             QStringList{QStringLiteral("[UI] Bench PD : Unable to connect!")});
    // One open of the request and one per try of the watchdog, none per refusal.
    const int tries =
        logTexts(m_recorder, QxtLogger::WarningLevel, QStringLiteral("Failed to open device:"))
            .size();
    QCOMPARE(m_journal.count(QStringLiteral("open")), tries + 1);
    managed->close();
}

void TestManagedDevice::repeatedSignalsChangeTheStateOnce()
{
    FakeDeviceControl* fake = nullptr;
    ManagedDevice* managed = wrap(QStringLiteral("fakehv"), &fake);
    QVERIFY(managed);
    QSignalSpy opened(managed, &ManagedDevice::opened);
    QSignalSpy states(managed, &ManagedDevice::stateChanged);
    fake->reportOpened();
    // A repeated report is no change of state, so neither signal is sent again.
    fake->reportOpened();
    QCOMPARE(opened.count(), 1);
    QCOMPARE(states.count(), 1);

    QSignalSpy stopped(managed, &ManagedDevice::stopped);
    // The negative status makes the argument of stopped() false. The second report, though
    // successful, finds the device already stopped and is dropped, so the first result stands.
    fake->reportStopped(-2);
    fake->reportStopped(0);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.first().first().toBool(), false);
    QVERIFY(managed->testState(ManagedDevice::Stopped));
    // A stopped device still tests as opened: the states are not exclusive, and being connected
    // outlasts the measurement.
    QVERIFY(managed->testState(ManagedDevice::Opened));
    QVERIFY(!managed->testState(ManagedDevice::Measuring));

    // Once the link is gone, a stop answer does not make the device look connected again.
    fake->reportClosed(-1003);
    fake->reportStopped(0);
    QCOMPARE(stopped.count(), 1);
    QVERIFY(managed->testState(ManagedDevice::Closed));
}

void TestManagedDevice::initialPhaseMappingStopsDevicesWithPhases()
{
    ManagedDevice* managed = wrap(QStringLiteral("fakepd"));
    QVERIFY(managed);
    // Both calls come from the constructor, which sets the first mapping and stops a device with
    // phases.
    QCOMPARE(m_journal, (QStringList{"initialize", "stop(true)"}));
    const QMap<int, QString> names = managed->phaseNames();
    QCOMPARE(names, (QMap<int, QString>{{0, "L1"}, {1, "L2"}, {2, "L3"}}));
    QCOMPARE(managed->phaseOfChannel(2), 2);
    // The initial mapping gives each channel the phase of the same number. There are only channels
    // 0 to 2, so 3 yields -1.
    QCOMPARE(managed->phaseOfChannel(3), -1);
    // The device answered the stop at once; never opened, it still counts as closed.
    QVERIFY(managed->testState(ManagedDevice::Closed));
    QVERIFY(!managed->testState(ManagedDevice::Opened));
}

void TestManagedDevice::deviceWithoutPhasesIsLeftAlone()
{
    // Without high-voltage channels the fake offers no phases, so there is nothing to map and the
    // constructor must not stop the device.
    ManagedDevice* managed =
        wrap(QStringLiteral("fakehv"), nullptr, FakeDeviceControl::AtOnce, false);
    QVERIFY(managed);
    QCOMPARE(m_journal, QStringList{"initialize"});
    QVERIFY(managed->phaseNames().isEmpty());
    QVERIFY(managed->testState(ManagedDevice::Closed));
}

void TestManagedDevice::setPhaseMappingStopsOnlyOnChange()
{
    ManagedDevice* managed = wrap(QStringLiteral("fakepd"));
    QVERIFY(managed);
    // Drops the "initialize" and "stop(true)" entries of the constructor, so that only calls from
    // the mappings below count.
    m_journal.clear();
    QSignalSpy changed(managed, &ManagedDevice::phaseMappingChanged);

    // Equal to the mapping the device started with, so it must neither interrupt the device nor
    // signal a change.
    managed->setPhaseMapping({{0, 0}, {1, 1}, {2, 2}});
    QVERIFY(m_journal.isEmpty());
    QCOMPARE(changed.count(), 0);

    const QHash<int, int> swapped{{0, 1}, {1, 0}, {2, 2}};
    managed->setPhaseMapping(swapped);
    QCOMPARE(m_journal, QStringList{"stop(true)"});
    QCOMPARE(changed.count(), 1);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // in QHash<int, int>.
    QCOMPARE((changed.first().at(0).value<QHash<int, int>>()), swapped);
    QCOMPARE(managed->phaseOfChannel(0), 1);
}

void TestManagedDevice::destroyingAStartedDeviceStopsItFirst()
{
    FakeDeviceControl* fake = nullptr;
    ManagedDevice* managed = wrap(QStringLiteral("fakehv"), &fake);
    QVERIFY(managed);
    managed->open();
    managed->start();
    QVERIFY(managed->testState(ManagedDevice::Started));
    m_journal.clear();

    // The managed pointer dangles from here on, so only the journal, owned by the test, can be
    // checked. A started device has to be stopped and closed before it is shut down and destroyed;
    // this stop passes false, unlike the one for a new mapping.
    m_managed.reset();
    QCOMPARE(m_journal, (QStringList{"stop(false)", "close", "shutdown", "destroyed"}));
}

void TestManagedDevice::notificationsCarryTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("named") << "Bench PD"
                           << "Bench PD: Cable fault";
    // An empty name still leaves the colon in front of the text.
    QTest::newRow("unnamed") << ""
                             << ": Cable fault";
}

void TestManagedDevice::notificationsCarryTheName()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    FakeDeviceControl* fake = nullptr;
    ManagedDevice* managed = wrap(QStringLiteral("fakehv"), &fake);
    QVERIFY(managed);
    managed->setName(name);
    QSignalSpy spy(managed, &ManagedDevice::notification);
    // Type and token must pass through unchanged; the wrapper only puts the name before the text
    // and appends its uuid.
    fake->sendNotification(StatusError, QStringLiteral("Cable fault"), 5);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).value<StatusType>(), StatusError);
    QCOMPARE(spy.first().at(1).toString(), text);
    QCOMPARE(spy.first().at(2).toInt(), 5);
    QCOMPARE(spy.first().at(3).value<ManagedDeviceUuid>(), deviceUuid);
}

void TestManagedDevice::negativeTokensAreNotAcknowledged()
{
    FakeDeviceControl* fake = nullptr;
    ManagedDevice* managed = wrap(QStringLiteral("fakehv"), &fake);
    QVERIFY(managed);
    managed->acknowledge(-1);
    // Zero is the lowest token that counts. It reaches the device, while -1 is held back and
    // logged.
    managed->acknowledge(0);
    QCOMPARE(fake->acknowledgedTokens(), QList<int>{0});
    QCOMPARE(m_recorder->texts(QxtLogger::WarningLevel),
             QStringList{QStringLiteral(
                 "[ManagedDevice]: Only token ids greater than -1 can be acknowledged!")});
}

void TestManagedDevice::statusCodesBecomeStateMessages()
{
    ManagedDevice* managed = wrap(QStringLiteral("fakehv"));
    QVERIFY(managed);
    QSignalSpy spy(managed, &ManagedDevice::stateMessage);
    // The wrapper does not hand out its device, so the test fetches the live one to emit its
    // signal directly.
    AbstractDevice* device = liveFakeDevice(m_folder->pluginFile(QStringLiteral("fakehv")), "");
    QVERIFY(device);
    // Zero produces no message; only 12 does, as "Status 12" together with the device name.
    emit device->statusCode(0);
    emit device->statusCode(12);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first(), (QVariantList{1, "Bench PD", "Status 12"}));
}

void TestManagedDevice::debugTextShowsNameAndUuid()
{
    ManagedDevice* managed = wrap(QStringLiteral("fakehv"));
    QVERIFY(managed);
    QString text;
    QDebug(&text) << *managed;
    // The expected text ends in a space, which is part of the comparison.
    QCOMPARE(text, QStringLiteral("ManagedDevice [name = Bench PD, uuid = "
                                  "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9] "));
}

// The moc output has to be included below because the class with Q_OBJECT is declared in a source
// file, not in a header.
CORVANE_TEST_MAIN_WITH(QApplication, TestManagedDevice)
#include "tst_manageddevice.moc"
