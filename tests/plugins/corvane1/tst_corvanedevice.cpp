/*
 * Runs the device object in two ways: against a peer that plays the device's side of the link, and
 * on its own with values written straight into its parameter store. With a peer, the usual path is
 * to start the peer, make the device, open it and let it settle, then hand it an environment and
 * compare the frames the peer recorded with what the store holds. A device used without a peer is
 * initialized first and judged by its store, its log and the scale factors of its chunk creators.
 * The recording engine is shared and emptied before each test.
 */
#include "../../core/coretestsupport.h"
#include "connecteddevice.h"
#include "fakequery.h"
#include "logcapture.h"

#include "core/corecontext.h"
#include "data/displaytexts.h"
#include "device/corvanechunkcreator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

QJsonObject identifyScenario(int firmware, int software, int hardware, int protocol)
{
    return QJsonObject{{"identify", QJsonObject{{"firmware", firmware},
                                                {"software", software},
                                                {"hardware", hardware},
                                                {"protocol", protocol}}}};
}

// The payloads of the set frames of one command (and block index, when the block has one), in
// the order the peer received them.
QList<QByteArray> sets(const DevicePeer& peer, const QString& command, int index = -1)
{
    QList<QByteArray> result;
    for (const QJsonObject& line : peer.records()) {
        if (line.value("hex").toString() != command)
            continue;
        const QByteArray payload = QByteArray::fromHex(line.value("payload").toString().toLatin1());
        // The block index sits in the first payload byte, so sets(peer, "0f22", 1) keeps only
        // payloads that start with 1; an empty payload has no index and is dropped when one is
        // asked for. With -1 all payloads of the command pass.
        if (index >= 0 && (payload.isEmpty() || quint8(payload.at(0)) != index))
            continue;
        result.append(payload);
    }
    return result;
}

// Lists the set commands in the order the peer recorded them, repeats included, so two results
// compared with each other show whether anything was written in between. 0f63 lacks the 0f2 prefix
// and is named apart.
QStringList setCommands(const DevicePeer& peer)
{
    QStringList result;
    for (const QJsonObject& line : peer.records()) {
        const QString hex = line.value("hex").toString();
        if (hex.startsWith("0f2") || hex == "0f63")
            result.append(hex);
    }
    return result;
}

template <typename T> T at(const QByteArray& bytes, int offset)
{
    // There is no bounds check: the caller has to know that offset plus the size of T lies inside
    // the payload.
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

// Reads a counted list: the count is the byte at countAt, the values are little-endian 32-bit
// integers from byte 4 on. The size test stops a count that promises more than the payload holds:
// with 8 bytes and a count of 3 only the value at byte 4 is returned. The payload must be longer
// than countAt.
QList<qint32> listValues(const QByteArray& payload, int countAt)
{
    QList<qint32> values;
    const int count = quint8(payload.at(countAt));
    for (int i = 0; i < count && 4 + 4 * i + 4 <= payload.size(); ++i)
        values.append(at<qint32>(payload, 4 + 4 * i));
    return values;
}

// Threads of the process named as the device names its protocol thread (the kernel keeps 15
// characters of a name).
int protocolThreadCount()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // The 15 characters are the start of KelProtocolHandlerThread; renaming the thread in the
        // device makes this count 0, and the rounds test then fails at its check for 1.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("KelProtocolHand"))
            ++count;
    }
    return count;
}

// The timer is recognised only by being a single-shot child with an interval of 1000 ms; a second
// child timer with the same traits would make the result ambiguous, and a changed delay gives
// null.
QTimer* startupTimer(Corvane& device)
{
    for (QTimer* timer : device.findChildren<QTimer*>()) {
        if (timer->isSingleShot() && timer->interval() == 1000)
            return timer;
    }
    return nullptr;
}

} // namespace

// The device object against the device peer: lifecycle, identification and version test,
// parameter access and environment, start parameters and the charge-dependent gains.
class TestCorvaneDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        m_log = installRecordingEngine();
    }
    void init() { m_log->clear(); }

    void identificationComesFirst();
    void versionTest_data();
    void versionTest();
    void openedOneSecondAfterTheVersions();
    void closeWhileConnectingStopsTheStartup();
    void reconnectAfterSocketErrors();
    void silentIdentificationWaits();
    void createConnectDeleteRounds();

    void parameterAccess();
    void operationModeTest();
    void chargeRules();
    void constantAnswers();

    void expertModeSendsNoStartParameters();
    void startParameters_data();
    void startParameters();
    void disturbanceLevelResetsTheChargeOnce();
    void emptyTriggerListIsNotWritten();

    void gainForCharge_data();
    void gainForCharge();
    void chargeGainsAreOneBatch();
    void channelGains();
    void calibrationFactor_data();
    void calibrationFactor();

private:
    QStringList texts(QxtLogger::LogLevel level) const { return m_log->texts(level); }
    RecordingEngine* m_log = nullptr;
};

void TestCorvaneDevice::identificationComesFirst()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    DeviceEvents events(device.get());
    device->open();
    QTRY_VERIFY_WITH_TIMEOUT(!peer.frames().isEmpty(), 10000);
    QCOMPARE(peer.frames().first(), QStringLiteral("0100"));
    QCOMPARE(events.openStates.first(), 1);
    QCOMPARE(device->protocolThread()->objectName(), QStringLiteral("KelProtocolHandlerThread"));
}

void TestCorvaneDevice::versionTest_data()
{
    QTest::addColumn<QJsonObject>("scenario");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("startable");
    // Firmware 12 and software 8 sit exactly on their minimum, so the protocol alone causes the
    // refusal.
    QTest::newRow("protocol 1")
        << identifyScenario(12, 8, 1, 1)
        << "Corvane protocol not supported! You need at least version 2 or higher. Current "
           "version is 1."
        << false;
    // Software 1 is also below the minimum of 8, yet the hardware message is the one expected:
    // this test has to come before the software test.
    QTest::newRow("hardware 23 for software 1")
        << identifyScenario(12, 1, 23, 2) << "Corvane device not supported, try version 2 plugin!"
        << false;
    QTest::newRow("firmware 11")
        << identifyScenario(11, 9, 1, 2)
        << "Corvane firmware not supported! You need at least version 12 or higher. Current "
           "version is 11."
        << false;
    QTest::newRow("software 7")
        << identifyScenario(20, 7, 1, 3)
        << "Corvane software not supported! You need at least version 8 or higher. Current "
           "version is 7."
        << false;
    QTest::newRow("passing") << identifyScenario(22, 8, 1, 2) << QString() << true;
}

void TestCorvaneDevice::versionTest()
{
    QFETCH(QJsonObject, scenario);
    QFETCH(QString, message);
    QFETCH(bool, startable);
    DevicePeer peer(scenario);
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    DeviceEvents events(device.get());
    QVERIFY(openAndSettle(*device));
    if (message.isEmpty()) {
        QVERIFY(events.notifications.isEmpty());
    } else {
        QCOMPARE(events.notifications.size(), 1);
        QCOMPARE(events.notifications.first(), qMakePair(int(StatusWarning), message));
        // Refused at once: no parameter refresh, no start-up delay.
        QVERIFY(!peer.frames().contains(QStringLiteral("0f40")));
    }
    // A refused device still opens and stays open; the refusal shows in the warning and in
    // startable being false.
    QCOMPARE(events.log.count("opened"), 1);
    QCOMPARE(events.startable.last(), startable);
    QCOMPARE(device->isOpen(), true);
}

void TestCorvaneDevice::openedOneSecondAfterTheVersions()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    QElapsedTimer clock;
    clock.start();
    qint64 versionsAt = -1;
    qint64 openedAt = -1;
    connect(device->store().data(),
            QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged),
            device.get(), [&](int id, int status) {
                // Parameter 1009 with status 0 marks the arrival of the versions. A later commit
                // of it overwrites the time, so the delay is measured from the last one.
                if (id == 1009 && status == 0)
                    versionsAt = clock.elapsed();
            });
    connect(device.get(), &AbstractDevice::opened, device.get(),
            [&] { openedAt = clock.elapsed(); });
    device->open();
    QTRY_VERIFY_WITH_TIMEOUT(openedAt >= 0, 15000);
    QVERIFY(versionsAt >= 0);
    QVERIFY2(openedAt - versionsAt >= 1000,
             qPrintable(QStringLiteral("%1 ms").arg(openedAt - versionsAt)));
}

void TestCorvaneDevice::closeWhileConnectingStopsTheStartup()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    DeviceEvents events(device.get());
    device->open();
    QTimer* timer = startupTimer(*device);
    QVERIFY(timer);
    QTRY_VERIFY_WITH_TIMEOUT(timer->isActive(), 10000);
    QCOMPARE(device->openState(), 1);
    device->close();
    // Checked without returning to the event loop, so close itself has to stop the timer. The
    // repeat at the end shows that the report of the closed link did not start it again.
    QVERIFY(!timer->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(events.log.contains("closed(-1003)"), 10000);
    QVERIFY(!events.log.contains("opened"));
    QVERIFY(!timer->isActive());
}

void TestCorvaneDevice::reconnectAfterSocketErrors()
{
    // Unit level: error 5 is only logged, error 1 on a closed link opens at once.
    {
        Corvane device;
        device.initialize();
        QSignalSpy opens(&device, &Corvane::openIo);
        device.onError(5, QStringLiteral("timeout"));
        QCOMPARE(opens.count(), 0);
        device.onError(1, QStringLiteral("remote closed"));
        QCOMPARE(opens.count(), 1);
        QVERIFY(
            texts(QxtLogger::DebugLevel).contains(QStringLiteral("[KEL1]: start reconnecting")));
    }
    // Against the peer: it drops every connection after its first frame; the device opens again
    // once the handler has reported the old link closed, so every drop is followed by a new
    // connection and a new identification.
    DevicePeer peer(QJsonObject{{"drop_after_frames", 1}});
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    DeviceEvents events(device.get());
    device->open();
    // Three identifications need at least two dropped links before them, which is why two
    // closed(-1003) entries are expected next.
    QTRY_VERIFY_WITH_TIMEOUT(peer.frames().count(QStringLiteral("0100")) >= 3, 20000);
    QVERIFY(events.log.count("closed(-1003)") >= 2);
    QVERIFY(
        texts(QxtLogger::DebugLevel).contains(QStringLiteral("[KEL1]: reopening the connection")));
    device->close();
}

void TestCorvaneDevice::silentIdentificationWaits()
{
    DevicePeer peer(QJsonObject{{"hold", QJsonArray{"0100"}}});
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    DeviceEvents events(device.get());
    device->open();
    QTRY_VERIFY_WITH_TIMEOUT(device->openState() == 1, 10000);
    QVERIFY(settleDevice(*device));
    QVERIFY(settleDevice(*device));
    // No timeout ends the wait within the two settling rounds: the device is still in state 1,
    // without a warning and without opened.
    QCOMPARE(device->openState(), 1);
    QVERIFY(events.notifications.isEmpty());
    QVERIFY(!events.log.contains("opened"));
}

void TestCorvaneDevice::createConnectDeleteRounds()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    LogCapture capture;
    for (int round = 0; round < 50; ++round) {
        auto device = makeDevice(peer);
        // A QPointer turns null when its object is deleted, so the test after reset can tell that
        // the thread object was gone before the device's destruction had finished.
        QPointer<QThread> thread = device->protocolThread();
        device->open();
        QVERIFY2(QTest::qWaitFor([&] { return device->openState() >= 1; }, 10000),
                 qPrintable(QString::number(round)));
        QCOMPARE(protocolThreadCount(), 1);
        device.reset();
        QVERIFY(thread.isNull());
        // Joined; the kernel lets go of the task a moment after the thread function returned.
        QTRY_COMPARE_WITH_TIMEOUT(protocolThreadCount(), 0, 5000);
    }
    // Qt starts its warnings with the class name, for example QThread: Destroyed while thread is
    // still running. None may turn up in all 50 rounds.
    QCOMPARE(capture.count(QStringLiteral("QThread")), 0);
    QCOMPARE(capture.count(QStringLiteral("QObject")), 0);
    QCOMPARE(capture.count(QStringLiteral("QSocketNotifier")), 0);
}

void TestCorvaneDevice::parameterAccess()
{
    Corvane device;
    device.initialize();
    QCOMPARE(device.parameters().size(), 75);
    // 1033 can be written only between beginParametrizing and endParametrizing; 1101 below is
    // accepted outside of them and takes effect at once.
    QCOMPARE(device.setParameterValue(1033, 3), -1);
    QVERIFY(texts(QxtLogger::DebugLevel)
                .contains(QStringLiteral("[KEL1]: not in parameterizing mode")));
    QCOMPARE(device.setParameterValue(1101, 2), 0);
    QCOMPARE(device.parameterValue(1101), QVariant(2));
    QCOMPARE(device.beginParametrizing(), true);
    QCOMPARE(device.beginParametrizing(), false);
    QCOMPARE(device.setParameterValue(1033, 3), 0);
    // Inside the bracket a new value stays pending; ending with true clears the mark, even though
    // no link is open.
    QVERIFY(device.store()->isPending(1033));
    device.endParametrizing(true);
    QVERIFY(!device.store()->isPending(1033));
    QVERIFY(!device.isParametrizing());
}

void TestCorvaneDevice::operationModeTest()
{
    Corvane device;
    device.initialize();
    DeviceEvents events(&device);
    FakeQuery environment;
    // Key 3 of the environment is the operation mode. Mode 3 is refused with an error and
    // startable goes false; mode 5, set further down on the same device, passes without a message.
    environment.values.insert(3, 3);
    device.setEnvironment(environment);
    QCOMPARE(events.notifications.size(), 1);
    QCOMPARE(events.notifications.first().first, int(StatusError));
    QCOMPARE(events.notifications.first().second,
             QStringLiteral("Operation mode '%1' not supported.").arg(operationModeText(3, false)));
    QCOMPARE(events.startable.last(), false);
    events.notifications.clear();
    environment.values.insert(3, 5);
    device.setEnvironment(environment);
    QVERIFY(events.notifications.isEmpty());
}

void TestCorvaneDevice::chargeRules()
{
    Corvane device;
    device.initialize();
    QList<QPair<int, QVariant>> committed;
    connect(device.store().data(),
            QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged), &device,
            [&](int id, int status) {
                // Status 0 marks a committed value. Keeping the order matters, since the rules
                // below are about which of 1100 and 1101 is written first and which value follows
                // which.
                if (status == 0 && (id == 1100 || id == 1101))
                    committed.append({id, device.store()->value(id)});
            });
    FakeQuery environment;
    environment.values.insert(3, 0);
    device.setEnvironment(environment);
    // Mode 0 only provides a starting point; clearing here leaves the two writes caused by the
    // change to mode 10: charge 1e-10, then 1101 = 10.
    committed.clear();
    environment.values.insert(3, 10);
    device.setEnvironment(environment);
    QCOMPARE(committed.size(), 2);
    QCOMPARE(committed.at(0).first, 1100);
    QCOMPARE(committed.at(0).second.toDouble(), 1e-10);
    QCOMPARE(committed.at(1), qMakePair(1101, QVariant(10)));

    // A nominal charge of 0 is refused; a valid one becomes the charge.
    m_log->clear();
    // Key 14 holds the nominal charge. With 0 the charge keeps the 1e-10 from mode 10, and 5e-10
    // then replaces it.
    environment.values.insert(14, 0.0);
    device.setEnvironment(environment);
    QVERIFY(texts(QxtLogger::DebugLevel).contains(QStringLiteral("rejecting nominal charge of 0")));
    QCOMPARE(device.parameterValue(1100).toDouble(), 1e-10);
    environment.values.insert(14, 5e-10);
    device.setEnvironment(environment);
    QCOMPARE(device.parameterValue(1100).toDouble(), 5e-10);

    // After disengage the measurement mode is -1: the next environment resets the charge first,
    // then takes the nominal charge.
    device.disengage();
    QCOMPARE(device.parameterValue(1102), QVariant(-1));
    committed.clear();
    environment.values.insert(14, 2e-10);
    device.setEnvironment(environment);
    // Only the record of writes shows the reset: the charge passes through 1e-9 and ends at 2e-10,
    // and the end value alone would not reveal the step between.
    QCOMPARE(committed.first().first, 1100);
    QCOMPARE(committed.first().second.toDouble(), 1e-9);
    QCOMPARE(device.parameterValue(1100).toDouble(), 2e-10);

    // A trigger stamp that is no number touches no creator.
    m_log->clear();
    device.store()->update(1089, QStringLiteral("later"), 0);
    QVERIFY(texts(QxtLogger::DebugLevel).filter("trigger event PD timestamp").isEmpty());
    for (int channel : device.channels())
        QCOMPARE(device.chunkCreator(channel)->triggerTimeStamp(), quint64(0));
}

void TestCorvaneDevice::constantAnswers()
{
    Corvane device;
    device.initialize();
    QCOMPARE(device.phaseName(2), QStringLiteral("L3"));
    QCOMPARE(device.phaseName(0), QStringLiteral("L1"));
    QCOMPARE(device.deviceSemantic(), 1);
    QCOMPARE(device.maximumVoltage(), 62000);
    QCOMPARE(device.maximumTestVoltage(), 62000.0);
    QCOMPARE(device.minimumTestVoltage(), 0.0);
    device.resetSettings();
    QVERIFY(texts(QxtLogger::DebugLevel).contains(QStringLiteral("[KEL1]: Reset settings")));
}

void TestCorvaneDevice::expertModeSendsNoStartParameters()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    device->setSettings({{"ExpertMode", true}});
    QVERIFY(openAndSettle(*device));
    const QStringList before = setCommands(peer);
    FakeQuery environment;
    environment.values.insert(3, 0);
    environment.values.insert(25, 1);
    device->setEnvironment(environment);
    QVERIFY(settleDevice(*device));
    QCOMPARE(setCommands(peer), before);
}

void TestCorvaneDevice::startParameters_data()
{
    QTest::addColumn<int>("measurementMode");
    QTest::addColumn<QVariant>("operationMode");
    QTest::addColumn<QVariant>("hvSourceType");
    QTest::addColumn<QVariant>("holdTimeSetting");
    // Expected: trigger source, device mode, duration, Q/TV period and pretrigger, PD period and
    // pretrigger, system gating activation and values, digital gating 0 activation, hold time.
    QTest::addColumn<QList<qint64>>("timings");
    QTest::addColumn<int>("systemActivation");
    QTest::addColumn<QList<qint32>>("systemValues");
    QTest::addColumn<int>("digitalActivation");
    QTest::addColumn<quint32>("holdTime");
    // Operation mode 0 appears in the DAC rows too, there with measurement mode 0; here the
    // trigger source is 68 instead of 66 and the device mode 0 instead of 2.
    QTest::newRow("measurement mode 1") << 1 << QVariant(0) << QVariant(2) << QVariant()
                                        << QList<qint64>{68, 0, 1, 200000000, 0, 200000000, 0} << 0
                                        << QList<qint32>{2304, 20000} << 0 << quint32(0);
    QTest::newRow("VLF CR slope, type 5")
        << 0 << QVariant(2) << QVariant(5) << QVariant()
        << QList<qint64>{66, 2, 1, 30000000, 2000000, 30000000, -500000} << 1
        << QList<qint32>{2304, 20000} << 0 << quint32(0);
    // Source type 1 turns on digital gating 0; without a HoldTimeDG0 setting the hold time is
    // 200000, and the next row replaces it by 1234.
    QTest::newRow("DAC, type 1") << 0 << QVariant(0) << QVariant(1) << QVariant()
                                 << QList<qint64>{66, 2, 1, 450000000, 0, 50000000, -500000} << 0
                                 << QList<qint32>{0, 0} << 1 << quint32(200000);
    QTest::newRow("DAC, type 1, hold time set")
        << 0 << QVariant(0) << QVariant(1) << QVariant(1234u)
        << QList<qint64>{66, 2, 1, 450000000, 0, 50000000, -500000} << 0 << QList<qint32>{0, 0} << 1
        << quint32(1234);
    QTest::newRow("no operation mode: DAC negative")
        << 0 << QVariant() << QVariant() << QVariant()
        << QList<qint64>{66, 2, 1, 450000000, 0, 50000000, -500000} << 0 << QList<qint32>{0, 0} << 0
        << quint32(0);
    QTest::newRow("mode without timings") << 0 << QVariant(7) << QVariant(0) << QVariant()
                                          << QList<qint64>{68, 0, 1, 200000000, 0, 50000000, 0} << 0
                                          << QList<qint32>{2304, 20000} << 0 << quint32(0);
}

void TestCorvaneDevice::startParameters()
{
    QFETCH(int, measurementMode);
    QFETCH(QVariant, operationMode);
    QFETCH(QVariant, hvSourceType);
    QFETCH(QVariant, holdTimeSetting);
    QFETCH(QList<qint64>, timings);
    QFETCH(int, systemActivation);
    QFETCH(QList<qint32>, systemValues);
    QFETCH(int, digitalActivation);
    QFETCH(quint32, holdTime);
    DevicePeer peer;
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    if (holdTimeSetting.isValid())
        device->setSettings({{"HoldTimeDG0", holdTimeSetting}});
    QVERIFY(openAndSettle(*device));
    const int recordedBefore = peer.records().size();
    FakeQuery environment;
    environment.mode = measurementMode;
    // An invalid QVariant in the data means that the key is left out of the environment
    // altogether, which is not the same as a value of 0.
    if (operationMode.isValid())
        environment.values.insert(3, operationMode);
    if (hvSourceType.isValid())
        environment.values.insert(25, hvSourceType);
    device->setEnvironment(environment);
    // The store must have nothing left to send before the frames are read; the settling after it
    // gives the exchange with the peer time to finish.
    QVERIFY(QTest::qWaitFor([&] { return device->store()->changedParameters().isEmpty(); }, 15000));
    QVERIFY(settleDevice(*device));

    // The device holds what was sent: its last set of each block.
    const QByteArray mode = sets(peer, "0f20").last();
    // Byte 0 of 0f20 is the device mode, bytes 4 to 7 are the duration. Both are widened to qint64
    // to match the list of timings.
    QCOMPARE(qint64(quint8(mode.at(0))), timings.at(1));
    QCOMPARE(qint64(at<quint32>(mode, 4)), timings.at(2));
    const QByteArray qtv = sets(peer, "0f22", 0).last();
    // In both 0f22 blocks, 0 for Q/TV and 1 for PD, the period is unsigned at byte 8 and the
    // pretrigger signed at byte 16, as it can be negative, for example -500000.
    QCOMPARE(qint64(at<quint64>(qtv, 8)), timings.at(3));
    QCOMPARE(at<qint64>(qtv, 16), timings.at(4));
    const QByteArray pd = sets(peer, "0f22", 1).last();
    QCOMPARE(qint64(at<quint64>(pd, 8)), timings.at(5));
    QCOMPARE(at<qint64>(pd, 16), timings.at(6));
    const QByteArray trigger = sets(peer, "0f24", 0).last();
    // The count of the trigger list is at byte 3. value(0) yields 0 for an empty list, so a
    // missing source fails the comparison and does not crash.
    QCOMPARE(qint64(listValues(trigger, 3).value(0)), timings.at(0));

    // Gating: the peer's default block holds activation 0 and values 0, 0, so only what differs
    // was sent; the device's state is read back from the store.
    QCOMPARE(device->parameterValue(1060).toInt(), systemActivation);
    QVariantList values = device->parameterValue(1061).toList();
    QCOMPARE(values.size(), 2);
    QCOMPARE(values.at(0).toInt(), systemValues.at(0));
    QCOMPARE(values.at(1).toInt(), systemValues.at(1));
    QCOMPARE(device->parameterValue(1066).toInt(), digitalActivation);
    QCOMPARE(device->parameterValue(1114).toUInt(), holdTime);
    QCOMPARE(device->parameterValue(1033).toFloat(), 2.0f);

    // Two batches: the timings first, then the gating; nothing the device holds already.
    QStringList order;
    const QList<QJsonObject> records = peer.records();
    // Starts after the frames of the opening and folds runs of the same command into one entry,
    // since 0f22 can come once for each of its blocks.
    for (int i = recordedBefore; i < records.size(); ++i) {
        const QString hex = records.at(i).value("hex").toString();
        if (hex.startsWith("0f2") && (order.isEmpty() || order.last() != hex))
            order.append(hex);
    }
    // lastIndexOf and indexOf give -1 when a command was not sent. With the order 0f20, 0f22,
    // 0f24, 0f26 the last timing is at 1 and the first of 0f26, 0f27 and 0f2c at 3, which passes;
    // without any of those three there is nothing to compare.
    const int lastTiming = std::max(order.lastIndexOf("0f20"), order.lastIndexOf("0f22"));
    const int firstGating = order.indexOf(QRegularExpression("0f2[67c]"));
    QVERIFY2(firstGating < 0 || lastTiming < firstGating, qPrintable(order.join(' ')));
    QVERIFY(peer.refusals().isEmpty());
}

void TestCorvaneDevice::disturbanceLevelResetsTheChargeOnce()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    QVERIFY(openAndSettle(*device));
    FakeQuery environment;
    environment.values.insert(3, 4);
    device->setEnvironment(environment);
    QCOMPARE(device->parameterValue(1100).toDouble(), 1e-9);
    // Puts a different charge into the store; the same environment given again must leave it,
    // since the reset belongs to entering mode 4 and not to being in it.
    device->store()->update(1100, 3e-10, 0);
    m_log->clear();
    device->setEnvironment(environment);
    QCOMPARE(device->parameterValue(1100).toDouble(), 3e-10);
    QVERIFY(texts(QxtLogger::DebugLevel).contains(QStringLiteral("[KEL1]: Operationmode: 4")));
}

void TestCorvaneDevice::emptyTriggerListIsNotWritten()
{
    // The device reports a trigger block without values: 1024 is an empty list.
    DevicePeer peer(QJsonObject{{"blocks", QJsonObject{{"0f44:0", "00000000"}}}});
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    QVERIFY(openAndSettle(*device));
    QVERIFY(device->parameterValue(1024).toList().isEmpty());
    FakeQuery environment;
    environment.values.insert(3, 0);
    device->setEnvironment(environment);
    QVERIFY(settleDevice(*device));
    // Source 66 is still chosen and logged, but there is no list entry to put it in, so no 0f24
    // frame may go out.
    QVERIFY(sets(peer, "0f24").isEmpty());
    QVERIFY(texts(QxtLogger::DebugLevel)
                .contains(QStringLiteral("[KEL1]: setParameters (Triggersource) 66")));
}

void TestCorvaneDevice::gainForCharge_data()
{
    QTest::addColumn<float>("charge");
    QTest::addColumn<float>("stage");
    QTest::addColumn<float>("remote");
    QTest::addColumn<float>("local");
    // Columns are the charge in coulombs, the current remote stage, then the expected remote and
    // local stage. The current stage counts: 1 nC gives remote 2 from stage 2 but remote 6 from
    // stage 4.
    QTest::newRow("1 nC, stage 2") << 1e-9f << 2.0f << 2.0f << 1.0f;
    QTest::newRow("100 pC") << 1e-10f << 2.0f << 1.0f << 1.0f;
    QTest::newRow("10 nC") << 1e-8f << 2.0f << 2.0f << 0.0f;
    QTest::newRow("100 nC, below every key") << 1e-7f << 2.0f << 0.0f << 0.0f;
    QTest::newRow("1 nC, stage 4") << 1e-9f << 4.0f << 6.0f << 1.0f;
    // NaN compares false with every key, so the result has to be a defined pair, here (0, 0).
    QTest::newRow("no number") << std::numeric_limits<float>::quiet_NaN() << 0.0f << 0.0f << 0.0f;
}

void TestCorvaneDevice::gainForCharge()
{
    QFETCH(float, charge);
    QFETCH(float, stage);
    QFETCH(float, remote);
    QFETCH(float, local);
    QCOMPARE(Corvane::gainForCharge(charge, stage), qMakePair(remote, local));
}

void TestCorvaneDevice::chargeGainsAreOneBatch()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    QVERIFY(openAndSettle(*device));
    // At the start-up 1 nC gave stages (2, 1); 100 pC from remote stage 2 gives (1, 1).
    QCOMPARE(device->parameterValue(1053).toFloat(), 2.0f);
    const int before = peer.records().size();
    device->setGainValues(true, 1e-10);
    QVERIFY(QTest::qWaitFor([&] { return device->store()->changedParameters().isEmpty(); }, 10000));
    QVERIFY(settleDevice(*device));
    QStringList gainSets;
    const QList<QJsonObject> records = peer.records();
    for (int i = before; i < records.size(); ++i) {
        if (records.at(i).value("hex").toString() == "0f27")
            gainSets.append(records.at(i).value("payload").toString());
    }
    // Only the remote stage differs from what the device holds, so only its block is sent.
    QCOMPARE(device->parameterValue(1053).toFloat(), 1.0f);
    QCOMPARE(device->parameterValue(1048).toFloat(), 1.0f);
    QCOMPARE(device->parameterValue(1058).toFloat(), 1.0f);
    // The first byte is the block index 4, and bytes 4 to 7 are 1.0 as a little-endian float, 00
    // 00 80 3f.
    QCOMPARE(gainSets, QStringList{"040000000000803f"});
    QVERIFY(texts(QxtLogger::DebugLevel)
                .filter("set gain values (remote/local): 1 1 depending on charge: 1e-10")
                .size() == 1);
    // Expert mode writes nothing.
    device->setGainValues(false, 1e-7);
    QVERIFY(device->store()->changedParameters().isEmpty());
}

void TestCorvaneDevice::channelGains()
{
    Corvane device;
    device.initialize();
    // The casts give null if a channel has no creator of type float, which the check below catches
    // before any use.
    auto* pd = dynamic_cast<CorvaneChunkCreator<float>*>(device.chunkCreator(1000));
    auto* tv = dynamic_cast<CorvaneChunkCreator<float>*>(device.chunkCreator(1011));
    auto* binary = device.chunkCreator(1004);
    QVERIFY(pd && tv && binary);
    // Local stage 1 (6.1671 dB) and remote stage 0 (-22.6245 dB) with 1058 = 1.0.
    device.store()->update(1053, 0.0f, 0);
    device.store()->update(1058, 1.0f, 0);
    device.store()->update(1048, 1.0f, 0);
    // Decibels become a factor by 10^(dB/20): 6.1671 dB is about 2.034 and -22.6245 dB about
    // 0.0739, together about 0.150. The scale factor is the reciprocal of that gain, about 6.65.
    const float expected = float(std::pow(10.0, double(6.1671f) / 20.0)) *
                           float(std::pow(10.0, double(-22.6245f) / 20.0));
    QVERIFY(qFuzzyCompare(pd->scaleFactor(), 1.0f / expected));
    QVERIFY(qFuzzyCompare(
        dynamic_cast<CorvaneChunkCreator<float>*>(device.chunkCreator(1010))->scaleFactor(),
        1.0f / expected));
    // 1058 below 0.5: the local stage alone.
    device.store()->update(1058, 0.4f, 0);
    QVERIFY(qFuzzyCompare(pd->scaleFactor(), 1.0f / float(std::pow(10.0, double(6.1671f) / 20.0))));
    // A stage outside its list gains nothing.
    device.store()->update(1048, 9.0f, 0);
    // With 1058 still at 0.4 the remote stage does not count, so a local stage without an entry
    // leaves a gain of 1.
    QCOMPARE(pd->scaleFactor(), 1.0f);
    // Compensation off: every analogue channel at 1.0.
    device.store()->update(1048, 1.0f, 0);
    // 1048 was put back to a valid stage first, so a factor of 1.0 can come only from 1104 being
    // off.
    device.store()->update(1104, false, 0);
    for (int channel : {1000, 1001, 1002, 1003, 1005, 1006, 1008, 1009, 1010, 1011}) {
        auto* creator = dynamic_cast<CorvaneChunkCreator<float>*>(device.chunkCreator(channel));
        QCOMPARE(creator->scaleFactor(), 1.0f);
        QCOMPARE(creator->minimumValue(), -1.0f);
        QCOMPARE(creator->maximumValue(), 1.0f);
    }
}

void TestCorvaneDevice::calibrationFactor_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<bool>("used");
    // Only a finite factor above 0 is used; the others would turn every sample into 0, flip its
    // sign or make it meaningless.
    QTest::newRow("2640") << 2640.0 << true;
    QTest::newRow("0") << 0.0 << false;
    QTest::newRow("negative") << -3.0 << false;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << false;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false;
}

void TestCorvaneDevice::calibrationFactor()
{
    QFETCH(double, factor);
    QFETCH(bool, used);
    Corvane device;
    device.initialize();
    device.store()->update(1043, 1.0f, 0);
    auto* tv = dynamic_cast<CorvaneChunkCreator<float>*>(device.chunkCreator(1011));
    auto* raw = dynamic_cast<CorvaneChunkCreator<float>*>(device.chunkCreator(1008));
    // The reference for all later comparisons, taken after 1043 is set and before any factor is
    // stored.
    const float uncalibrated = tv->scaleFactor();
    QByteArray bytes(8, Qt::Uninitialized);
    // 1099 carries the factor as the 8 bytes of a little-endian double.
    qToLittleEndian(factor, bytes.data());
    m_log->clear();
    device.store()->update(1099, bytes, 0);
    if (used) {
        QVERIFY(qFuzzyCompare(tv->scaleFactor(), uncalibrated * float(factor)));
        QVERIFY(qFuzzyCompare(raw->scaleFactor(), uncalibrated * float(factor)));
    } else {
        QCOMPARE(tv->scaleFactor(), uncalibrated);
        QCOMPARE(raw->scaleFactor(), uncalibrated);
        QVERIFY(std::isfinite(tv->scaleFactor()) && tv->scaleFactor() != 0.0f);
        QCOMPARE(texts(QxtLogger::WarningLevel).filter("test voltage calibration not used").size(),
                 1);
    }
    // A value of another length is the normal state before the device was read: no word.
    m_log->clear();
    device.store()->update(1099, QByteArray(4, '\0'), 0);
    // After the 2640 row this also shows that the factor in use is dropped again, not kept.
    QCOMPARE(tv->scaleFactor(), uncalibrated);
    QVERIFY(texts(QxtLogger::WarningLevel).isEmpty());
}

QTEST_MAIN(TestCorvaneDevice)
#include "tst_corvanedevice.moc"
