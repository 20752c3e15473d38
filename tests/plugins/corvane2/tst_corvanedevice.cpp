/*
 * Drives a Corvane_v2 without hardware and checks the signals, store values and log lines it
 * answers with. The tests play the device: update() on the device store stands for a parameter
 * answer or state report, onMeasurementCommandResponse() for the reply to a start or stop, and the
 * channel data calls for arriving slices. Signal spies catch what the object sends back, so a spy
 * has to exist before the call it watches. Every test and data row gets a new device, whose
 * protocol thread is ended before the test begins.
 */
#include "device/corvane_v2.h"
#include "device/corvanechunkcreator_v2.h"
#include "protocol/st_channelmeasstate.h"

#include "../../core/coretestsupport.h"
#include "core/corecontext.h"
#include "fakequery.h"

#include <QApplication>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>

namespace {

// Turns the recorded measurementCommand signals into pairs of command and argument, which keeps
// their order comparable: a start reads {0, 0}, a stop {1, 0}, and channel 5 with a ready partner
// {2, 5}.
QList<QPair<int, int>> commands(const QSignalSpy& spy)
{
    QList<QPair<int, int>> result;
    for (const QList<QVariant>& args : spy)
        result.append({int(args.at(0).value<MeasurementCommands>()), args.at(1).toInt()});
    return result;
}

// Versions that pass every check: protocol 2, firmware 23, software 11.
void confirmVersions(Corvane_v2& device, int firmware = 23)
{
    // The last argument of update() is the error code: 0 is an accepted answer, while
    // refusedStartParameterStillStarts() passes 5 for a refusal.
    auto store = device.deviceStore();
    store->update(1007, 23, 0);
    store->update(1006, 11, 0);
    store->update(1008, firmware, 0);
    store->update(1009, 2, 0);
}

// Runs the connection sequence as if the protocol handler had connected, without a device: the
// requests go to a handler without a socket and are dropped.
void openWithoutPeer(Corvane_v2& device)
{
    device.onConnectionChanged(true);
    confirmVersions(device);
    // Called directly instead of waiting for a timer, after the versions are in the store.
    device.onStartupTimer();
    // A failed QVERIFY leaves just this helper: the test is marked as failed, but the caller goes
    // on.
    QVERIFY(device.isOpen());
}

} // namespace

class TestCorvaneDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshSettings();
    void systemGatingLevelRoundTrip();
    void gainForCharge_data();
    void gainForCharge();
    void relativeTriggerLevel();
    void triggerLevelNeedsUsableInputs_data();
    void triggerLevelNeedsUsableInputs();
    void measurementModeTimings();
    void measurementModesDifferInMuxerOnly();
    void vlfSineShots();
    void gatingByProfile();
    void operationModeChargeReset();
    void unsupportedOperationMode();
    void environmentReachesStores();
    void hardwareMapping();
    void channelStates();
    void measurementStates_data();
    void measurementStates();
    void stopWhileNotStarted();
    void stateReportsWhileStartUnanswered_data();
    void stateReportsWhileStartUnanswered();
    void oneStopInFlight_data();
    void oneStopInFlight();
    void stopWhileStartUnanswered_data();
    void stopWhileStartUnanswered();
    void startWaitsForDeviceStore();
    void refusedStartParameterStillStarts();
    void refusedStartIsReported();
    void refusedStopWhileStarted();
    void chunks();
    void repeatedStampReplacesSlice();
    void terminationWithoutSlices();
    void unknownChannelAndToken();
    void waitingSlicesAreBounded();
    void unclaimedChunksReleasedAtStart();
    void statusMessages();
    void widgets();

private:
    // Owned by the test object and valid from init() to cleanup(). A test that needs a second
    // device creates its own, as systemGatingLevelRoundTrip() does.
    Corvane_v2* m_device = nullptr;
    RecordingEngine* m_log = nullptr;
};

void TestCorvaneDevice::initTestCase()
{
    // Comes before the first QSignalSpy, because a spy can record an argument only if its type is
    // known to the meta type system.
    CoreContext::registerMetaTypes();
    m_log = installRecordingEngine();
}

void TestCorvaneDevice::init()
{
    m_device = new Corvane_v2;
    QVERIFY(m_device->initialize());
    // These tests play the device's part themselves; the protocol side would answer the stores
    // from its own thread (refusing every change, with no device there).
    m_device->protocolThread()->quit();
    // quit() only asks the event loop to end. Waiting for the thread itself makes sure that it no
    // longer touches the stores when the test begins.
    QVERIFY(m_device->protocolThread()->wait(10000));
    // Cleared last, so that lines logged while the device was set up do not count in the log
    // checks of the tests.
    m_log->clear();
}

void TestCorvaneDevice::cleanup()
{
    delete m_device;
    m_device = nullptr;
}

// A device that was given no settings reports two entries only. Other keys, such as
// SystemGatingLevel, appear once they have been set.
void TestCorvaneDevice::freshSettings()
{
    const QVariantHash settings = m_device->settings();
    QCOMPARE(settings.keys().size(), 2);
    QCOMPARE(settings.value("NetworkAddress").toString(),
             QString::fromLatin1(Corvane_v2::FactoryNetworkAddress));
    QVERIFY(settings.value("NetworkAddress").toString().endsWith(":52922"));
    QCOMPARE(settings.value("AliveTimout").toInt(), 5000);
}

void TestCorvaneDevice::systemGatingLevelRoundTrip()
{
    // Mixes the forms a setting can arrive in: a number as text, text that is no number, a plain
    // number and a flag. The unusable "abc" must be left out of the settings instead of turning
    // into 0, and DevelopMode alone must leave all three flags on.
    m_device->setSettings({{"SystemGatingLevel", "0.2"},
                           {"HoldTimeDG0", "abc"},
                           {"SystemGatingHoldTime", 300},
                           {"DevelopMode", true}});
    const QVariantHash settings = m_device->settings();
    QCOMPARE(settings.value("SystemGatingLevel").toString(), QStringLiteral("0.2"));
    QCOMPARE(settings.value("SystemGatingHoldTime").toInt(), 300);
    QVERIFY(!settings.contains("HoldTimeDG0"));
    QVERIFY(m_device->serviceFlag() && m_device->productionFlag() && m_device->developFlag());

    // Survives into a second device, as the settings file carries it to the next start.
    Corvane_v2 next;
    next.initialize();
    // The second device has a protocol thread of its own, which has to end for the same reason as
    // the one in init().
    next.protocolThread()->quit();
    next.protocolThread()->wait(10000);
    next.setSettings(settings);
    QCOMPARE(next.settings(), settings);
    // And it is what the gating sends.
    next.setParameterValue(1178, 0);
    next.setParameterValue(2002, 0);
    next.applyStartParameters(true);
    // gatingByProfile() expects 0.1585 in 1099 on a device without this setting, so 0.2 shows that
    // the stored setting replaces the default.
    QCOMPARE(next.deviceStore()->newValue(1099).toFloat(), 0.2f);
}

void TestCorvaneDevice::gainForCharge_data()
{
    QTest::addColumn<QVariantList>("levels");
    QTest::addColumn<double>("expected");

    // Passing over 0 and choosing -6 places the target between these two levels. The same target
    // applies to all rows, since the test keeps the charge and 1084 fixed.
    QTest::newRow("closest level below target") << QVariantList{0.0f, -6.0f, -12.0f} << -6.0;
    QTest::newRow("none below: smallest") << QVariantList{0.0f, 6.0f} << 0.0;
    // The levels rise here and fall in the first row, and both give -6: the choice depends neither
    // on the order nor on a leading NaN, with which every comparison is false.
    QTest::newRow("NaN level skipped") << QVariantList{std::nanf(""), -12.0f, -6.0f, 0.0f} << -6.0;
    QTest::newRow("no levels") << QVariantList{} << 0.0;
}

void TestCorvaneDevice::gainForCharge()
{
    QFETCH(QVariantList, levels);
    QFETCH(double, expected);

    auto store = m_device->deviceStore();
    // Both answers have to be in the store before setGainValues() runs, as it picks the gain from
    // the levels reported in 1080.
    store->update(1084, 1.0f, 0);
    store->update(1080, levels, 0);
    m_device->setGainValues(true, 1e-9);
    QCOMPARE(store->newValue(1081).toDouble(), expected);
    QCOMPARE(store->newValue(1087).toFloat(), 1.0f);
}

void TestCorvaneDevice::relativeTriggerLevel()
{
    openWithoutPeer(*m_device);
    // A return value of 0 means that the value was accepted. The test never sets 2007 itself: it
    // reads 0.5 after 2000 was set on an open device.
    QCOMPARE(m_device->setParameterValue(2000, 1e-9), 0);
    QCOMPARE(m_device->parameterValue(2007).toDouble(), 0.5);
}

void TestCorvaneDevice::triggerLevelNeedsUsableInputs_data()
{
    QTest::addColumn<QVariant>("calibration");
    QTest::addColumn<bool>("written");

    QTest::newRow("calibration unset") << QVariant() << false;
    QTest::newRow("calibration 0") << QVariant(0.0) << false;
    QTest::newRow("calibration NaN") << QVariant(std::nan("")) << false;
    // The level is divided by the calibration: about 2.5e-10 / 1e-300 gives 2.5e290, a finite
    // double but far above the largest float of about 3.4e38.
    QTest::newRow("calibration tiny, level beyond float") << QVariant(1e-300) << false;
    QTest::newRow("calibration 2") << QVariant(2.0) << true;
}

void TestCorvaneDevice::triggerLevelNeedsUsableInputs()
{
    QFETCH(QVariant, calibration);
    QFETCH(bool, written);

    m_device->setParameterValue(2002, 0);
    m_device->deviceStore()->update(1081, -6.0, 0);
    // The unset row leaves 2006 untouched, so it covers a device that never received a
    // calibration, not one that was given an invalid value.
    if (calibration.isValid())
        m_device->setParameterValue(2006, calibration);
    m_device->setParameterValue(2007, 0.5);
    m_device->updateTriggerLevel();

    const QVariant level = m_device->deviceStore()->newValue(1049);
    // An unusable input must leave 1049 out of the pending changes altogether. Writing 0 or
    // infinity instead would send the device a wrong trigger level.
    QCOMPARE(m_device->deviceStore()->changedParameters().contains(1049), written);
    if (written) {
        // With gain -6 the factor is 10^(6/20) = 1.995, so 0.5 * 1e-9 / 1.995 / 2 gives about
        // 1.253e-10.
        const double expected = 0.5 * double(1e-9f) / std::pow(10.0, 6.0 / 20.0) / 2.0;
        // The tolerance is relative, because a usual absolute one would exceed the value itself.
        // One millionth leaves room for rounding to float.
        QVERIFY(qAbs(level.toDouble() - expected) < 1e-6 * expected);
    }
}

void TestCorvaneDevice::measurementModeTimings()
{
    m_device->setParameterValue(2002, 1);
    // The device is not open here, and applyStartParameters(true) fills the store all the same.
    // newValue() then reads the values still waiting for the device's answer.
    m_device->applyStartParameters(true);
    auto store = m_device->deviceStore();
    QCOMPARE(store->newValue(1017).toULongLong(), 800000ull);
    QCOMPARE(store->newValue(1018).toULongLong(), 800000ull);
    QCOMPARE(store->newValue(1019).toUInt(), 500u);
    QCOMPARE(store->newValue(1020).toLongLong(), 300000ll);
    QCOMPARE(store->newValue(1048).toInt(), 4);
    QCOMPARE(store->newValue(1050).toUInt(), 15000000u);
    QCOMPARE(store->newValue(1043).toInt(), 68);
    QCOMPARE(store->newValue(1028).toULongLong(), 199360000ull);
}

// Modes 1 and 2 share their timing for the test voltage and charge kinds, compared field by field.
// For kind 0 their frame periods must differ, and a kind of 7 gives a timing with 0 periods.
void TestCorvaneDevice::measurementModesDifferInMuxerOnly()
{
    for (int kind : {int(Corvane_v2::TestVoltageKind), int(Corvane_v2::ChargeKind)}) {
        const auto one = m_device->measurementTiming(1, 3, kind);
        const auto two = m_device->measurementTiming(2, 3, kind);
        QCOMPARE(one.framePeriod, two.framePeriod);
        QCOMPARE(one.samplePeriod, two.samplePeriod);
        QCOMPARE(one.triggerSource, two.triggerSource);
        QCOMPARE(one.periods, two.periods);
        QCOMPARE(one.preTriggerPeriod, two.preTriggerPeriod);
    }
    QVERIFY(m_device->measurementTiming(1, 3, 0).framePeriod !=
            m_device->measurementTiming(2, 3, 0).framePeriod);
    QCOMPARE(m_device->measurementTiming(0, 3, 7).periods, 0);
}

void TestCorvaneDevice::vlfSineShots()
{
    // Until a number of shots is set, the period count is -1. Once 2011 holds 200, that number is
    // used as it is. setEnvironment() fills the same parameter from the query's shots.
    QCOMPARE(m_device->measurementTiming(0, 3, Corvane_v2::MuxerKind).periods, -1);
    m_device->setParameterValue(2011, 200u);
    QCOMPARE(m_device->measurementTiming(0, 3, Corvane_v2::MuxerKind).periods, 200);
}

void TestCorvaneDevice::gatingByProfile()
{
    m_device->setParameterValue(2002, 0);
    m_device->setParameterValue(1178, 0);
    m_device->setParameterValue(2001, 0);
    m_device->applyStartParameters(true);
    auto store = m_device->deviceStore();
    // The two expected levels belong together: 10^(-16/20) is 0.1585, with -16 in 1072.
    QCOMPARE(store->newValue(1099).toFloat(), 0.1585f);
    QCOMPARE(store->newValue(1100).toUInt(), 20000u);
    QCOMPARE(store->newValue(1072).toFloat(), -16.0f);
    QCOMPARE(store->newValue(1098).toUInt(), 1u);
    QCOMPARE(store->newValue(1104).toUInt(), 0u);

    // Changing 1178 from 0 to 1 swaps the two switches: 1098 goes from 1 to 0 and 1104 from 0 to
    // 1. Applying the parameters a second time must therefore also switch off what the first time
    // switched on.
    m_device->setParameterValue(1178, 1);
    m_device->applyStartParameters(true);
    QCOMPARE(store->newValue(1104).toUInt(), 1u);
    QCOMPARE(store->newValue(1134).toUInt(), 200000u);
    QCOMPARE(store->newValue(1098).toUInt(), 0u);
}

// A change of operation mode resets the charge, while setting the same mode again does not. Going
// from 0 to 10 turns 5e-9 into 1e-10; the second 10 leaves the new 5e-9 alone.
void TestCorvaneDevice::operationModeChargeReset()
{
    m_device->setParameterValue(2001, 0);
    m_device->setParameterValue(2000, 5e-9);
    m_device->setParameterValue(2001, 10);
    QCOMPARE(m_device->parameterValue(2000).toDouble(), 1e-10);
    m_device->setParameterValue(2000, 5e-9);
    m_device->setParameterValue(2001, 10);
    QCOMPARE(m_device->parameterValue(2000).toDouble(), 5e-9);
}

void TestCorvaneDevice::unsupportedOperationMode()
{
    m_device->deviceStore()->update(1124, 2, 0);
    // Set before the spies exist, so that the following 0 is a real change of mode and its
    // notification is the only one counted.
    m_device->setParameterValue(2001, 3);
    QSignalSpy notifications(m_device, &AbstractDevice::notification);
    QSignalSpy startable(m_device, &Corvane_v2::startableChanged);
    m_device->setParameterValue(2001, 0);
    QCOMPARE(notifications.count(), 1);
    QCOMPARE(notifications.at(0).at(0).value<StatusType>(), StatusError);
    QCOMPARE(notifications.at(0).at(1).toString(),
             QStringLiteral("Operation mode 'DAC+' not supported."));
    QCOMPARE(notifications.at(0).at(2).toInt(), -1);
    QCOMPARE(startable.count(), 1);
    QCOMPARE(startable.at(0).at(0).toBool(), false);
    // The mode is stored all the same.
    QCOMPARE(m_device->parameterValue(2001).toInt(), 0);
}

void TestCorvaneDevice::environmentReachesStores()
{
    FakeQuery query;
    query.mode = 0;
    query.shots = 42;
    // One query value can feed several parameters: the 2e-9 under key 14 arrives in both 2003 and
    // 2000. The 5.0 under key 27 arrives in 2005.
    query.values = {{3, 3}, {14, 2e-9}, {25, 3}, {27, 5.0}};
    query.calibration = 1.5;
    m_device->setEnvironment(query);
    QCOMPARE(m_device->parameterValue(2002).toInt(), 0);
    QCOMPARE(m_device->parameterValue(2011).toUInt(), 42u);
    QCOMPARE(m_device->parameterValue(2001).toInt(), 3);
    QCOMPARE(m_device->parameterValue(2003).toDouble(), 2e-9);
    QCOMPARE(m_device->parameterValue(2000).toDouble(), 2e-9);
    QCOMPARE(m_device->parameterValue(1178).toInt(), 3);
    QCOMPARE(m_device->parameterValue(2005).toDouble(), 5.0);
    QCOMPARE(m_device->parameterValue(2006).toDouble(), 1.5);
    // Not open: no start parameters yet.
    QVERIFY(m_device->deviceStore()->changedParameters().isEmpty());
}

void TestCorvaneDevice::hardwareMapping()
{
    // Muxer sources and versions come first, since the mapping depends on the reported versions:
    // the last step of this test gets an empty map for firmware 22.
    m_device->buildMuxerSources();
    confirmVersions(*m_device);

    m_device->setHwChannelMapping(true, false, 1, 7);
    QHash<int, int> map = m_device->hardwareChannelMapping();
    QCOMPARE(map.value(3), 1005);
    QCOMPARE(map.value(4), 1009);
    QVERIFY(!map.contains(0));
    QCOMPARE(map.value(5), 1018);
    QCOMPARE(map.value(6), 1019);
    QCOMPARE(map.value(24), 1031);
    QCOMPARE(map.value(40), 1055);

    m_device->setParameterValue(1178, 3);
    m_device->setHwChannelMapping(false, true, 5, 0);
    // The map is a copy, so it has to be fetched again after each new mapping. Channels 1018 and
    // 1019 have now changed places on hardware 5 and 6, and with 1178 at 3 hardware 0 to 2 are
    // mapped as well.
    map = m_device->hardwareChannelMapping();
    QCOMPARE(map.value(5), 1019);
    QCOMPARE(map.value(6), 1018);
    QCOMPARE(map.value(0), 1001);
    QCOMPARE(map.value(1), 1004);
    QCOMPARE(map.value(2), 1007);

    // Software 2 or later: the firmware byte counts, and 22 is too old.
    m_device->deviceStore()->update(1008, 22, 0);
    m_device->setHwChannelMapping(false, false, 0, 0);
    // The earlier mapping must not survive: routing data by an outdated map would file it under
    // the wrong channel.
    QVERIFY(m_device->hardwareChannelMapping().isEmpty());
}

void TestCorvaneDevice::channelStates()
{
    QSignalSpy sent(m_device, &Corvane_v2::measurementCommand);
    m_device->setPartnerReady(true);
    // In 0x45 the low bits carry channel 5 and bit 0x40 is set; 0xC5 adds bit 0x80, and 0x05 has
    // neither. With the partner ready, these four reports together lead to a single command.
    m_device->processChannelState(0x45);
    m_device->processChannelState(0x45);
    m_device->processChannelState(0xC5);
    m_device->processChannelState(0x05);
    QCOMPARE(commands(sent), (QList<QPair<int, int>>{{2, 5}}));

    sent.clear();
    m_device->setPartnerReady(false);
    // Without a ready partner the command is 3 instead of 2, and the repeated report is answered
    // again instead of being swallowed.
    m_device->processChannelState(0x45);
    m_device->processChannelState(0x45);
    QCOMPARE(commands(sent), (QList<QPair<int, int>>{{3, 5}, {3, 5}}));

    // Through the device store, as the poll delivers it.
    sent.clear();
    m_device->setPartnerReady(true);
    m_device->deviceStore()->update(1013, QVariant::fromValue(st_ChannelMeasState{0x42}), 0);
    QCOMPARE(commands(sent), (QList<QPair<int, int>>{{2, 2}}));
}

void TestCorvaneDevice::measurementStates_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("stopSent");

    // The rows pair the object's own started flag with the state the device reports. A stop goes
    // out when the two contradict each other: the device is starting (2) or running (3) though
    // nobody started it, or it is stopping (8) or stopped (9) though the object counts as started.
    // State 1 while started sends none.
    QTest::newRow("starting while not started") << false << 2 << true;
    QTest::newRow("running while not started") << false << 3 << true;
    QTest::newRow("stopping while not started") << false << 8 << false;
    QTest::newRow("starting while started") << true << 2 << false;
    QTest::newRow("running while started") << true << 3 << false;
    QTest::newRow("stopping while started") << true << 8 << true;
    QTest::newRow("stopped while started") << true << 9 << true;
    QTest::newRow("ready while started") << true << 1 << false;
}

void TestCorvaneDevice::measurementStates()
{
    QFETCH(bool, started);
    QFETCH(int, state);
    QFETCH(bool, stopSent);

    if (started)
        m_device->onMeasurementCommandResponse(MeasurementCommands::Start, true);
    QCOMPARE(m_device->isStarted(), started);
    // Created after the start was answered, so that it holds only what the state report triggers.
    QSignalSpy sent(m_device, &Corvane_v2::measurementCommand);
    m_device->deviceStore()->update(1010, state, 0);
    QCOMPARE(commands(sent).contains({1, 0}), stopSent);
    // An accepted start is not enough to be ready: the device must also report state 3.
    QCOMPARE(m_device->isReady(), started && state == 3);
}

void TestCorvaneDevice::stopWhileNotStarted()
{
    QSignalSpy sent(m_device, &Corvane_v2::measurementCommand);
    QSignalSpy stopped(m_device, &AbstractDevice::stopped);
    m_device->stop(false);
    // Nothing runs, so no command is sent, yet stopped is still emitted with status 0. A caller
    // waiting for that signal is not left hanging.
    QCOMPARE(sent.count(), 0);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.at(0).at(0).toInt(), 0);
}

void TestCorvaneDevice::stateReportsWhileStartUnanswered_data()
{
    QTest::addColumn<bool>("expert");
    QTest::addColumn<QList<int>>("states");

    // The state poll runs on while the start is on its way: its answers can reach the device
    // object before the start's answer does (the device store holds the newest state when a
    // report is handled, however old the report is).
    QTest::newRow("starting") << false << QList<int>{2};
    QTest::newRow("running") << false << QList<int>{3};
    QTest::newRow("starting, then running") << false << QList<int>{2, 3, 3};
    QTest::newRow("running, expert mode") << true << QList<int>{3};
}

void TestCorvaneDevice::stateReportsWhileStartUnanswered()
{
    QFETCH(bool, expert);
    QFETCH(QList<int>, states);

    m_device->setParameterValue(2010, expert);
    QSignalSpy sent(m_device, &Corvane_v2::measurementCommand);
    QSignalSpy stopped(m_device, &AbstractDevice::stopped);
    // No start parameter is pending on the new device, so the command goes out at once in normal
    // mode as well as in expert mode.
    m_device->start();
    QCOMPARE(commands(sent), (QList<QPair<int, int>>{{0, 0}}));
    for (int state : states)
        m_device->deviceStore()->update(1010, state, 0);
    // The measurement the device reports is the one just asked for: nothing stops it.
    QCOMPARE(commands(sent), (QList<QPair<int, int>>{{0, 0}}));
    // The log is checked too, since a warning would show that the object took the reported
    // measurement for a foreign one even if no command followed.
    QVERIFY(m_log->texts(QxtLogger::WarningLevel)
                .filter(QStringLiteral("stopping measurement on device"))
                .isEmpty());

    m_device->onMeasurementCommandResponse(MeasurementCommands::Start, true);
    m_device->deviceStore()->update(1010, 3, 0);
    QVERIFY(m_device->isStarted());
    QVERIFY(m_device->isReady());
    QCOMPARE(stopped.count(), 0);
    QCOMPARE(commands(sent), (QList<QPair<int, int>>{{0, 0}}));

    // Once the start is answered, a running device that the object did not start is stopped
    // again as before.
    m_device->stop(false);
    m_device->onMeasurementCommandResponse(MeasurementCommands::Stop, true);
    QCOMPARE(stopped.count(), 1);
    sent.clear();
    m_device->deviceStore()->update(1010, 3, 0);
    QCOMPARE(commands(sent), (QList<QPair<int, int>>{{1, 0}}));
}

void TestCorvaneDevice::oneStopInFlight_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("stopByProgram");
    QTest::addColumn<QList<int>>("states");

    // The three rows cover the ways a stop comes about: the program asks for it, the device ends a
    // started measurement, or the device runs without having been started. In the first row the
    // stop is already sent when the reports arrive, in the others the first report triggers it.
    QTest::newRow("stop of the program, device stopping")
        << true << true << QList<int>{3, 8, 8, 9, 9, 9};
    QTest::newRow("device stopped by itself") << true << false << QList<int>{9, 9, 8, 9};
    QTest::newRow("measurement nobody started") << false << false << QList<int>{3, 3, 2, 3};
}

void TestCorvaneDevice::oneStopInFlight()
{
    QFETCH(bool, started);
    QFETCH(bool, stopByProgram);
    QFETCH(QList<int>, states);

    if (started)
        m_device->onMeasurementCommandResponse(MeasurementCommands::Start, true);
    QSignalSpy sent(m_device, &Corvane_v2::measurementCommand);
    QSignalSpy stopped(m_device, &AbstractDevice::stopped);
    if (stopByProgram)
        m_device->stop(false);
    // A slow program thread handles many state reports before the stop's answer: each would
    // otherwise send a stop of its own, whose late answers end the next recording.
    for (int state : states)
        m_device->deviceStore()->update(1010, state, 0);
    // However many reports arrive, one stop is sent until its answer comes. In the first row that
    // is the program's own, so none of the six reports adds another.
    QCOMPARE(commands(sent), (QList<QPair<int, int>>{{1, 0}}));
    QVERIFY(!m_device->isReady());

    m_device->onMeasurementCommandResponse(MeasurementCommands::Stop, true);
    QVERIFY(!m_device->isStarted());
    // The stopped signal ends a measurement the program knows about. Stopping one that nobody
    // started stays silent.
    QCOMPARE(stopped.count(), started ? 1 : 0);

    // The answer closes the stop: the next measurement nobody started is stopped again.
    sent.clear();
    m_device->deviceStore()->update(1010, 3, 0);
    QCOMPARE(commands(sent), (QList<QPair<int, int>>{{1, 0}}));
}

void TestCorvaneDevice::stopWhileStartUnanswered_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("status");

    // 0: both answered, the start accepted; 1: the start refused; 2: the connection lost before
    // any answer.
    QTest::newRow("start accepted") << 0 << 0;
    QTest::newRow("start refused") << 1 << -1006;
    QTest::newRow("connection lost") << 2 << -4;
}

void TestCorvaneDevice::stopWhileStartUnanswered()
{
    QFETCH(int, outcome);
    QFETCH(int, status);

    QSignalSpy sent(m_device, &Corvane_v2::measurementCommand);
    QSignalSpy stopped(m_device, &AbstractDevice::stopped);
    m_device->start();
    // The device takes the start before the stop: the stop goes out too, and the device object
    // reports stopped once the answers have settled, not while the device may still start.
    m_device->stop(false);
    // The stop is not held back although isStarted() would still be false: the start has already
    // been sent and could yet succeed on the device.
    QCOMPARE(commands(sent), (QList<QPair<int, int>>{{0, 0}, {1, 0}}));
    QCOMPARE(stopped.count(), 0);
    // A running report between the two commands and their answers must not lead to a second stop.
    m_device->deviceStore()->update(1010, 3, 0);
    if (outcome == 2) {
        m_device->onConnectionChanged(false);
    } else {
        // The answers come in the order the commands were sent. When the start is refused, its
        // -1006 is the status reported at the end, even though the stop itself was accepted.
        m_device->onMeasurementCommandResponse(MeasurementCommands::Start, outcome == 0);
        m_device->onMeasurementCommandResponse(MeasurementCommands::Stop, true);
        // This late report of a stopped device finds everything settled and must cause neither
        // another command nor a second stopped signal.
        m_device->deviceStore()->update(1010, 9, 0);
    }
    QVERIFY(!m_device->isStarted());
    // The signal comes exactly once on all three ways: with 0 after an accepted start, -1006 after
    // a refused one and -4 after a lost connection.
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.at(0).at(0).toInt(), status);
    QCOMPARE(commands(sent), (QList<QPair<int, int>>{{0, 0}, {1, 0}}));
}

void TestCorvaneDevice::startWaitsForDeviceStore()
{
    QSignalSpy sent(m_device, &Corvane_v2::measurementCommand);
    // Nothing pending: at once.
    m_device->start();
    QCOMPARE(commands(sent), (QList<QPair<int, int>>{{0, 0}}));
    QVERIFY(!m_device->isStartPending());

    // Pending start parameters hold the start back until the device has answered them all.
    sent.clear();
    m_device->setParameterValue(2002, 1);
    m_device->applyStartParameters(true);
    const QList<int> pending = m_device->deviceStore()->changedParameters();
    // Several parameters have to be pending, or the loop below would not show that the start waits
    // for more than the first answer.
    QVERIFY(pending.size() > 2);
    m_device->start();
    QVERIFY(m_device->isStartPending());
    for (int i = 0; i < pending.size() - 1; ++i) {
        // Each answer repeats the requested value with error code 0, which settles that parameter.
        // The start must stay back after every one of these, up to the last but one.
        m_device->deviceStore()->update(pending[i], m_device->deviceStore()->newValue(pending[i]),
                                        0);
        QVERIFY2(sent.isEmpty(), qPrintable(QString::number(pending[i])));
    }
    m_device->deviceStore()->update(pending.last(),
                                    m_device->deviceStore()->newValue(pending.last()), 0);
    QCOMPARE(commands(sent), (QList<QPair<int, int>>{{0, 0}}));

    // stop cancels a waiting start. The two starts above are answered first (refused), so no
    // start is on its way that the stop would have to follow.
    m_device->onMeasurementCommandResponse(MeasurementCommands::Start, false);
    m_device->onMeasurementCommandResponse(MeasurementCommands::Start, false);
    sent.clear();
    m_device->setParameterValue(2002, 2);
    m_device->applyStartParameters(true);
    m_device->start();
    QVERIFY(m_device->isStartPending());
    m_device->stop(false);
    QVERIFY(!m_device->isStartPending());
    // Answers everything that is still pending after the stop. A start that was only hidden and
    // not cancelled would go out with the last answer.
    for (int id : m_device->deviceStore()->changedParameters())
        m_device->deviceStore()->update(id, m_device->deviceStore()->newValue(id), 0);
    QCOMPARE(sent.count(), 0);

    // Expert mode starts at once, whatever is pending.
    m_device->setParameterValue(2010, true);
    // Leaves a change unanswered on purpose: in normal mode it would hold the start back, as the
    // steps above show.
    m_device->deviceStore()->setValue(1017, QVariant::fromValue<quint64>(1234));
    m_device->start();
    QCOMPARE(commands(sent), (QList<QPair<int, int>>{{0, 0}}));
}

void TestCorvaneDevice::refusedStartParameterStillStarts()
{
    QSignalSpy sent(m_device, &Corvane_v2::measurementCommand);
    QSignalSpy notifications(m_device, &AbstractDevice::notification);
    m_device->deviceStore()->setValue(1017, QVariant::fromValue<quint64>(1234));
    m_device->start();
    QCOMPARE(sent.count(), 0);
    // A refusal arrives as error code 5 without a value. It settles the parameter like an accepted
    // answer, so the start follows; the refusal is noted in the debug log and the user gets no
    // notification.
    m_device->deviceStore()->update(1017, QVariant(), 5);
    QCOMPARE(commands(sent), (QList<QPair<int, int>>{{0, 0}}));
    QCOMPARE(notifications.count(), 0);
    QVERIFY(!m_log->texts(QxtLogger::DebugLevel)
                 .filter(QStringLiteral("start parameter refused"))
                 .isEmpty());
}

void TestCorvaneDevice::refusedStartIsReported()
{
    QSignalSpy codes(m_device, &AbstractDevice::statusCode);
    QSignalSpy stopped(m_device, &AbstractDevice::stopped);
    QSignalSpy inspect(m_device, &Corvane_v2::inspectEvent);
    m_device->start();
    m_device->onMeasurementCommandResponse(MeasurementCommands::Start, false);
    QCOMPARE(codes.count(), 1);
    // The same code goes out twice on different signals: as a status code to be shown and as the
    // result of the ended measurement. Each must come once.
    QCOMPARE(codes.at(0).at(0).toInt(), -1006);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.at(0).at(0).toInt(), -1006);
    QVERIFY(!m_device->isStarted());
    bool seen = false;
    // Other inspect events may be recorded as well, so the loop searches for the text instead of
    // expecting it at a fixed position.
    for (const auto& args : inspect)
        seen |= args.at(1).toHash().value("text").toString() == "signal stopped (-1006)";
    QVERIFY(seen);
    QCOMPARE(m_device->statusMessage(-1006).second,
             QStringLiteral("Measurement aborted. Check network connection, please."));
}

void TestCorvaneDevice::refusedStopWhileStarted()
{
    m_device->onMeasurementCommandResponse(MeasurementCommands::Start, true);
    QSignalSpy codes(m_device, &AbstractDevice::statusCode);
    QSignalSpy stopped(m_device, &AbstractDevice::stopped);
    m_device->stop(false);
    m_device->onMeasurementCommandResponse(MeasurementCommands::Stop, false);
    QCOMPARE(codes.count(), 1);
    QCOMPARE(codes.at(0).at(0).toInt(), -1006);
    // A refused stop still ends the measurement for the program, with -1006 instead of 0, so that
    // a caller waiting for stopped gets its signal.
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.at(0).at(0).toInt(), -1006);
}

namespace {
// Prepares a device for channel data. The order counts: the mapping needs the confirmed versions,
// and the routing is built from the mapping. Afterwards hardware 5 delivers to channel 1018 and
// hardware 6 to 1019, which the chunk tests rely on.
void routeDefaultChannels(Corvane_v2& device)
{
    device.buildMuxerSources();
    confirmVersions(device);
    device.setHwChannelMapping(false, false, 0, 0);
    device.buildHardwareRouting();
}
} // namespace

void TestCorvaneDevice::chunks()
{
    routeDefaultChannels(*m_device);
    QSignalSpy available(m_device, &AbstractDevice::channelDataAvailable);
    // Hardware 5 is charge phase 0, channel 1018.
    m_device->onChannelDataAvailable(5, 7, 10, "aa");
    // Stamp 30 arrives before 20. The termination at stamp 20 decides by stamp and not by arrival,
    // so it takes 10 and 20 and leaves 30 waiting.
    m_device->onChannelDataAvailable(5, 7, 30, "cc");
    m_device->onChannelDataAvailable(5, 7, 20, "bb");
    m_device->onChannelDataTermination(5, 1500000000, 20);
    QCOMPARE(available.count(), 1);
    QCOMPARE(available.at(0).at(0).toInt(), 1018);
    // The signal carries the channel and a token, not the data. The receiver fetches the chunk
    // with takeChannelData(), using both.
    const int token = available.at(0).at(1).toInt();

    bool ok = false;
    const ChannelData chunk = m_device->takeChannelData(1018, token, &ok);
    QVERIFY(ok);
    QCOMPARE(chunk.channel, 1018);
    QCOMPARE(*chunk.data, QByteArray("aabb"));
    // Stamps count nanoseconds and are converted to seconds: the first slice's stamp 10 becomes
    // 1e-8, and the trigger at 1500000000 becomes 1.5.
    QCOMPARE(chunk.time, 1e-8);
    QCOMPARE(chunk.metadata.size(), 1);
    QCOMPARE(chunk.metadata.value(2).size(), 1);
    // The trigger is stored under metadata key 2 as a time span of zero length, with begin and end
    // both at 1.5. The time is the whole information, so the value that goes with it is invalid.
    const Timespan trigger = chunk.metadata.value(2).firstKey();
    QCOMPARE(trigger.begin(), 1.5);
    QCOMPARE(trigger.end(), 1.5);
    QVERIFY(!chunk.metadata.value(2).first().isValid());

    // Slice 30 waits for the next termination.
    QCOMPARE(m_device->chunkCreator(1018)->pendingInfo(), QStringLiteral("slices remaining 1"));
    m_device->onChannelDataTermination(5, 1, 30);
    QCOMPARE(available.count(), 2);
    QCOMPARE(*m_device->takeChannelData(1018, available.at(1).at(1).toInt(), &ok).data,
             QByteArray("cc"));
}

void TestCorvaneDevice::repeatedStampReplacesSlice()
{
    routeDefaultChannels(*m_device);
    QSignalSpy available(m_device, &AbstractDevice::channelDataAvailable);
    m_device->onChannelDataAvailable(6, 1, 10, "old");
    // Same channel and stamp as before: the later slice takes the place of the earlier one.
    // Appending would give "oldnew".
    m_device->onChannelDataAvailable(6, 1, 10, "new");
    m_device->onChannelDataTermination(6, 1, 10);
    QCOMPARE(available.count(), 1);
    bool ok = false;
    QCOMPARE(*m_device->takeChannelData(1019, available.at(0).at(1).toInt(), &ok).data,
             QByteArray("new"));
}

void TestCorvaneDevice::terminationWithoutSlices()
{
    routeDefaultChannels(*m_device);
    QSignalSpy available(m_device, &AbstractDevice::channelDataAvailable);
    QSignalSpy requests(m_device, &Corvane_v2::requestParameter);
    // With no slice waiting there is no chunk to announce. The object asks for the measurement
    // state, 1010, instead of emitting a signal with nothing behind it.
    m_device->onChannelDataTermination(5, 1, 10);
    QCOMPARE(available.count(), 0);
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.at(0).at(0).value<QList<int>>(), QList<int>{1010});
}

void TestCorvaneDevice::unknownChannelAndToken()
{
    routeDefaultChannels(*m_device);
    QSignalSpy available(m_device, &AbstractDevice::channelDataAvailable);
    m_device->onChannelDataAvailable(5, 1, 10, "aa");
    m_device->onChannelDataTermination(5, 1, 10);
    const int token = available.at(0).at(1).toInt();
    bool ok = false;
    QVERIFY(m_device->takeChannelData(1018, token, &ok).data);
    QVERIFY(ok);

    // Emptied here so that exactly one line is counted for the repeated token.
    m_log->clear();
    // A token is good for one take. The second call returns no data, channel 0 and ok as false,
    // and logs at debug level.
    const ChannelData again = m_device->takeChannelData(1018, token, &ok);
    QVERIFY(!ok);
    QVERIFY(!again.data);
    QCOMPARE(again.channel, 0);
    QCOMPARE(m_log->texts(QxtLogger::DebugLevel)
                 .filter(QStringLiteral("[KEL.ChunkCreator]: unknown token"))
                 .size(),
             1);

    // A channel that does not exist fails before the token matters, and this is logged as a
    // warning.
    m_device->takeChannelData(4242, token, &ok);
    QVERIFY(!ok);
    QCOMPARE(m_log->texts(QxtLogger::WarningLevel)
                 .filter(QStringLiteral("channel (id 4242) not available."))
                 .size(),
             1);
}

void TestCorvaneDevice::waitingSlicesAreBounded()
{
    routeDefaultChannels(*m_device);
    QSignalSpy notifications(m_device, &AbstractDevice::notification);
    // One shared buffer filed under many stamps: counted in full, allocated once.
    const QByteArray big(64 * 1024 * 1024, 'x');
    // Six slices of 64 MiB make 384 MiB. Four of them, 256 MiB, may wait; a fifth is already too
    // much, so stamps 1 and 2 are dropped as 5 and 6 arrive.
    for (quint64 stamp = 1; stamp <= 6; ++stamp)
        m_device->onChannelDataAvailable(5, 1, stamp, big);
    QCOMPARE(m_device->chunkCreator(1018)->pendingInfo(), QStringLiteral("slices remaining 4"));
    // Two slices were dropped, but the user is told once. The message has to name the channel.
    QCOMPARE(notifications.count(), 1);
    QCOMPARE(notifications.at(0).at(0).value<StatusType>(), StatusWarning);
    QVERIFY(notifications.at(0).at(1).toString().contains(QStringLiteral("1018")));
    QVERIFY(!m_log->texts(QxtLogger::WarningLevel).filter(QStringLiteral("dropped")).isEmpty());

    // The newest slices are the ones kept.
    QSignalSpy available(m_device, &AbstractDevice::channelDataAvailable);
    // Stamps 1 and 2 are gone and 3 to 6 lie after this termination, so it finds nothing to put
    // into a chunk.
    m_device->onChannelDataTermination(5, 1, 2);
    QCOMPARE(available.count(), 0);
}

void TestCorvaneDevice::unclaimedChunksReleasedAtStart()
{
    routeDefaultChannels(*m_device);
    m_device->onChannelDataAvailable(5, 1, 10, "aa");
    m_device->onChannelDataTermination(5, 1, 10);
    // The chunk is finished and announced but never taken, so it stays in the creator's memory.
    // The next start is the point at which such leftovers are let go, with their number in the
    // log.
    QCOMPARE(m_device->chunkCreator(1018)->finishedChunkCount(), 1);
    m_device->start();
    QCOMPARE(m_device->chunkCreator(1018)->finishedChunkCount(), 0);
    QCOMPARE(m_log->texts(QxtLogger::WarningLevel)
                 .filter(QStringLiteral("releasing chunks nobody took: 1"))
                 .size(),
             1);
}

void TestCorvaneDevice::statusMessages()
{
    QCOMPARE(m_device->statusMessage(-1007),
             qMakePair(2, QStringLiteral("Connection to Corvane lost")));
    // An unknown code is no error: it gives 0 and an empty text.
    QCOMPARE(m_device->statusMessage(12345), qMakePair(0, QString()));
    QCOMPARE(m_device->phaseName(0), QStringLiteral("L1"));
    QVERIFY(!m_device->icon().isNull());
}

void TestCorvaneDevice::widgets()
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    QVERIFY(!m_device->hasWidget(4));
    // hasWidget() says no to kind 4 on a new device, yet createWidget() still builds the debug
    // widget when asked for it. The two calls therefore have to be tested separately.
    m_device->createWidget(4, layout);
    QCOMPARE(layout->count(), 1);
    QCOMPARE(layout->itemAt(0)->widget()->objectName(), QStringLiteral("CorvaneDebugWidget_v2"));
    for (int kind : {1, 2, 8}) {
        QVERIFY(m_device->hasWidget(kind));
        m_device->createWidget(kind, layout);
    }
    // Kind 16 adds nothing, so the count stays at 4: the debug widget and one each for kinds 1, 2
    // and 8.
    m_device->createWidget(16, layout);
    QCOMPARE(layout->count(), 4);
}

// widgets() creates real widgets, which need the QApplication that this macro sets up.
QTEST_MAIN(TestCorvaneDevice)
#include "tst_corvanedevice.moc"
