/*
 * Runs the device object against a scripted peer and compares records of the same measurement: the
 * events the program sees, the command frames the peer received and the lines in the log. A test
 * usually builds the peer, makes the device, attaches the event recorder and settles the opened
 * link before it calls start(), so the traffic of the opening is over by then. Chunks are
 * announced with a token per channel and fetched with it.
 */
#include "../../core/coretestsupport.h"
#include "connecteddevice.h"
#include "fakequery.h"

#include "core/corecontext.h"
#include "device/corvanechunkcreator.h"

#include <QJsonArray>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <cstring>

namespace {

// Builds the hex text of a 32-byte block: the index in byte 0, the period as a little-endian
// 64-bit number in bytes 8 to 15, zeros elsewhere. For periodBlock(1, 409600) the period is
// 0x64000, so the text starts with 01, goes on with 14 zeros and then has 0040060000000000.
QString periodBlock(int index, quint64 period)
{
    QByteArray block(32, '\0');
    block[0] = char(index);
    qToLittleEndian(period, block.data() + 8);
    return QString::fromLatin1(block.toHex());
}

// A device whose recording periods are short: 100 PD packets (51200 samples) and 2 Q/TV
// packets (400 charge samples) per trigger, recorded in expert mode, so nothing but the
// measurement commands goes to the device.
QJsonObject shortScenario(QJsonObject measurement = {})
{
    return QJsonObject{{"blocks", QJsonObject{{"0f42:1", periodBlock(1, 100 * 4096)},
                                              {"0f42:0", periodBlock(0, 2000000)}}},
                       {"measurement", measurement}};
}

std::unique_ptr<Corvane> expertDevice(const DevicePeer& peer)
{
    auto device = makeDevice(peer);
    device->setSettings({{"ExpertMode", true}});
    return device;
}

// Copies the chunk's bytes into floats, four bytes to a value, so 2048 bytes give 512 values. A
// chunk without data gives an empty vector, which lets a failed take show up as a wrong size
// instead of a crash.
QVector<float> floatsOf(const ChannelData& chunk)
{
    QVector<float> values(chunk.data ? chunk.data->size() / 4 : 0);
    if (chunk.data)
        std::memcpy(values.data(), chunk.data->constData(), size_t(chunk.data->size()));
    return values;
}

// Folds a number into the signed 14-bit range from -8192 to 8191, the way the peer's ramp wraps
// when it outgrows a sample. 8191 stays, 8192 becomes -8192, and -100 is masked to 16284 and comes
// back as -100.
float wrap14(int value)
{
    const int v = value & 0x3FFF;
    return float(v >= 0x2000 ? v - 0x4000 : v);
}

int count(const QStringList& frames, const QString& command)
{
    return frames.count(command);
}

} // namespace

// Measurements of the device object against the device peer: the start, the device's states,
// the transfer and the chunks the program takes, stops, aborts and a lost link.
class TestCorvaneMeasurement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        m_log = installRecordingEngine();
    }
    void init() { m_log->clear(); }

    void disturbanceLevelMeasurement();
    void withoutPartnerTheDataIsDiscarded();
    void runningDeviceIsStoppedWhenNotStarted();
    void startWhileParametrizing();
    void refusedStart();
    void stopBehindAStartOnItsWay();
    void waitingStartIsCancelled_data();
    void waitingStartIsCancelled();
    void lostLinkKeepsTheData();
    void guiStallCausesNoAliveTimeout();

private:
    QStringList texts(QxtLogger::LogLevel level) const { return m_log->texts(level); }
    RecordingEngine* m_log = nullptr;
};

void TestCorvaneMeasurement::disturbanceLevelMeasurement()
{
    DevicePeer peer(QJsonObject{
        {"measurement",
         QJsonObject{{"pd", QJsonObject{{"kind", "ramp"}, {"start", -100}, {"step", 3}}},
                     {"qtv", QJsonObject{{"kind", "ramp"}, {"start", 1000}, {"step", 7}}}}}});
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    DeviceEvents events(device.get());
    QVERIFY(openAndSettle(*device));
    FakeQuery environment;
    environment.values.insert(3, 4);
    device->setEnvironment(environment);
    device->setPartnerReady(true);
    device->start();
    QTRY_VERIFY_WITH_TIMEOUT(events.log.contains("stopped(0)"), 60000);
    QCOMPARE(events.log.mid(events.log.indexOf("started")),
             (QStringList{"started", "ready(true)", "ready(false)", "stopped(0)"}));

    // The start went out once the start parameters were on the device.
    const QStringList frames = peer.frames();
    const int start = frames.indexOf("0f00");
    QVERIFY(start > 0);
    for (int i = start + 1; i < frames.size(); ++i)
        QVERIFY2(!frames.at(i).startsWith("0f2"), qPrintable(frames.at(i)));
    // At device state 4 the trigger stamps, then the transfer.
    const int transfer = frames.indexOf("0f02");
    QVERIFY(transfer > start);
    QVERIFY(frames.indexOf("0f5c:01", start) > start &&
            frames.indexOf("0f5c:01", start) < transfer);
    QVERIFY(frames.indexOf("0f5c:00", start) > start &&
            frames.indexOf("0f5c:00", start) < transfer);
    // One trigger (device mode 0): terminated, then one stop per poll that reported it. On a
    // busy machine a second poll can find the device terminated before the first stop reached
    // it; a poll that came after a stop found it idle and asks for no further stop.
    const int firstStop = frames.indexOf("0f01");
    QVERIFY(firstStop > transfer);
    // Bounds the stops by the polls between the transfer and the first stop: with one poll exactly
    // one stop passes, with three polls one to three do.
    const int polls = count(frames.mid(transfer, firstStop - transfer), "0f41");
    const int stops = count(frames, "0f01");
    QVERIFY2(stops >= 1 && stops <= polls,
             qPrintable(QStringLiteral("%1 stops after %2 polls").arg(stops).arg(polls)));
    const int pollAfterStop = frames.indexOf("0f41", firstStop + 1);
    if (pollAfterStop > 0)
        QCOMPARE(frames.indexOf("0f01", pollAfterStop), -1);

    const QList<int> pd = events.tokens(1000);
    const QList<int> charge = events.tokens(1010);
    QCOMPARE(pd.size(), 1);
    QCOMPARE(charge.size(), 1);
    auto* pdCreator = dynamic_cast<CorvaneChunkCreator<float>*>(device->chunkCreator(1000));
    auto* chargeCreator = dynamic_cast<CorvaneChunkCreator<float>*>(device->chunkCreator(1010));
    bool ok = false;
    const ChannelData pdChunk = device->takeChannelData(1000, pd.first(), &ok);
    QVERIFY(ok);
    const QVector<float> samples = floatsOf(pdChunk);
    QCOMPARE(samples.size(), 6250000);
    const float scale = pdCreator->scaleFactor();
    // Indices 511 and 512 lie on both sides of a packet border, since a packet holds 512 samples,
    // and 6249999 is the last sample. At index 100000 the ramp has reached 299900, which wraps to
    // 4988 and is then divided by 8192 and scaled.
    for (int i : {0, 1, 511, 512, 100000, 6249999})
        QCOMPARE(samples.at(i), wrap14(-100 + 3 * i) * (1.0f / 8192.0f) * scale);
    const QVector<float> chargeSamples =
        floatsOf(device->takeChannelData(1010, charge.first(), &ok));
    QVERIFY(ok);
    QCOMPARE(chargeSamples.size(), 40000);
    // A charge packet holds 200 samples, so 199 and 200 straddle a border. This ramp needs no
    // wrapping: its last value is 1000 + 7 * 39999 = 280993, far below the divisor 8388608.
    for (int i : {0, 1, 199, 200, 39999})
        QCOMPARE(chargeSamples.at(i),
                 float(1000 + 7 * i) * (1.0f / 8388608.0f) * chargeCreator->scaleFactor());
    QVERIFY(!events.tokens(1011).isEmpty());

    // The take above used the token up, so a second take must fail and log exactly one warning;
    // clearing the log first keeps earlier lines out of the count.
    m_log->clear();
    device->takeChannelData(1000, pd.first(), &ok);
    QVERIFY(!ok);
    QCOMPARE(
        texts(QxtLogger::WarningLevel)
            .filter(
                QStringLiteral("channel (id 1000) data (token %1) not available.").arg(pd.first()))
            .size(),
        1);
    QVERIFY(peer.refusals().isEmpty());
}

// The partner is not reported ready here, so after the start the device sends one 0f06 in place of
// the transfer 0f02, asks for no trigger stamps and announces no chunk.
void TestCorvaneMeasurement::withoutPartnerTheDataIsDiscarded()
{
    DevicePeer peer(shortScenario({{"triggers", 1}}));
    QVERIFY(peer.start());
    auto device = expertDevice(peer);
    DeviceEvents events(device.get());
    QVERIFY(openAndSettle(*device));
    device->start();
    QTRY_VERIFY_WITH_TIMEOUT(events.log.contains("stopped(0)"), 20000);
    const QStringList frames = peer.frames();
    QCOMPARE(count(frames, "0f06"), 1);
    QCOMPARE(count(frames, "0f02"), 0);
    QVERIFY(frames.mid(frames.indexOf("0f00")).filter("0f5c").isEmpty());
    QVERIFY(texts(QxtLogger::DebugLevel).contains("[KEL1]: discard measurement data"));
    QVERIFY(events.announced.isEmpty());
}

// The script lets the first poll report state 3 although the program started nothing. The device
// must then send a stop by itself and log a warning, while the program gets neither a started nor
// a stopped event.
void TestCorvaneMeasurement::runningDeviceIsStoppedWhenNotStarted()
{
    DevicePeer peer(
        shortScenario({{"script", QJsonArray{QJsonObject{{"poll", 1}, {"state", 3}}}}}));
    QVERIFY(peer.start());
    auto device = expertDevice(peer);
    DeviceEvents events(device.get());
    device->open();
    QTRY_VERIFY_WITH_TIMEOUT(count(peer.frames(), "0f01") >= 1, 15000);
    QVERIFY(texts(QxtLogger::WarningLevel).filter("stopping measurement on device").size() >= 1);
    QVERIFY(!events.log.contains("started"));
    QVERIFY(events.log.filter("stopped").isEmpty());
}

// Needs no peer. The events are compared right after the call, with no event loop in between, so
// started and stopped(-1005) both have to come out of start() itself.
void TestCorvaneMeasurement::startWhileParametrizing()
{
    Corvane device;
    device.initialize();
    DeviceEvents events(&device);
    QSignalSpy commands(&device, &Corvane::measurementCommand);
    QVERIFY(device.beginParametrizing());
    device.start();
    QCOMPARE(events.log, (QStringList{"started", "stopped(-1005)"}));
    QCOMPARE(commands.count(), 0);
    QVERIFY(events.notifications.isEmpty());
    QVERIFY(texts(QxtLogger::DebugLevel)
                .contains("[KEL1]: Device is parametrizing, start reading not possible"));
}

// The peer answers the start command with acknowledge value 3. By then started has been reported,
// so the refusal has to end the measurement with stopped(-1006) and one warning for the user; no
// ready event may come in between.
void TestCorvaneMeasurement::refusedStart()
{
    QJsonObject scenario = shortScenario();
    scenario.insert("ack_by_command", QJsonObject{{"0f00", 3}});
    DevicePeer peer(scenario);
    QVERIFY(peer.start());
    auto device = expertDevice(peer);
    DeviceEvents events(device.get());
    QVERIFY(openAndSettle(*device));
    device->start();
    QTRY_VERIFY_WITH_TIMEOUT(events.log.contains("stopped(-1006)"), 10000);
    QCOMPARE(events.log.mid(events.log.indexOf("started")),
             (QStringList{"started", "stopped(-1006)"}));
    QCOMPARE(events.notifications,
             (QList<QPair<int, QString>>{
                 {int(StatusWarning), "Measurement aborted. Check network connection, please."}}));
}

// Checks that a stop given before the device confirmed the start is neither lost nor sent ahead of
// it, since a stop that overtook the start would leave the device measuring.
void TestCorvaneMeasurement::stopBehindAStartOnItsWay()
{
    DevicePeer peer(shortScenario({{"waiting_polls", 1000}}));
    QVERIFY(peer.start());
    auto device = expertDevice(peer);
    DeviceEvents events(device.get());
    QVERIFY(openAndSettle(*device));
    // In one turn of the event loop: the start is sent at once, its state 2 cannot have come
    // back before the stop.
    device->start();
    QVERIFY(!device->isStarted());
    device->stop(false);
    QVERIFY(!events.log.contains("stopped(0)"));
    QTRY_VERIFY_WITH_TIMEOUT(events.log.contains("stopped(0)"), 10000);
    // Settling first gives a second started or stopped time to arrive, so the exact comparison
    // below also rules out duplicates.
    QVERIFY(settleDevice(*device));
    QCOMPARE(events.log.first(), QStringLiteral("opened"));
    QCOMPARE(events.log.filter(QRegularExpression("started|stopped")),
             (QStringList{"started", "stopped(0)"}));
    const QStringList frames = peer.frames();
    QCOMPARE(count(frames, "0f00"), 1);
    QVERIFY(count(frames, "0f01") >= 1);
    QVERIFY(frames.indexOf("0f00") < frames.indexOf("0f01"));
}

void TestCorvaneMeasurement::waitingStartIsCancelled_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("stop") << "stop";
    QTest::newRow("disengage") << "disengage";
    QTest::newRow("close") << "close";
}

// A start that waits for its parameters has to be dropped by stop, disengage and close alike. The
// wait is cancelled while the confirmations are held back, then they are let through: a start
// still pending would go out at that moment as 0f00.
void TestCorvaneMeasurement::waitingStartIsCancelled()
{
    QFETCH(QString, how);
    DevicePeer peer;
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    DeviceEvents events(device.get());
    QVERIFY(openAndSettle(*device));
    // The device never confirms the start parameters while they are held.
    QVERIFY(peer.control("hold 0f22"));
    FakeQuery environment;
    environment.values.insert(3, 2);
    device->setEnvironment(environment);
    device->start();
    QTRY_VERIFY_WITH_TIMEOUT(peer.frames().contains(QStringLiteral("0f20:02000000"
                                                                   "01000000")) ||
                                 !peer.frames().filter("0f22").isEmpty(),
                             10000);
    QVERIFY(device->isWaitingForParameterAdjustment());
    if (how == "stop")
        device->stop(false);
    else if (how == "disengage")
        device->disengage();
    else
        device->close();
    // No event loop runs between the cancel and this check, so the call itself has to end the
    // wait.
    QVERIFY(!device->isWaitingForParameterAdjustment());
    QVERIFY(peer.control("release all"));
    // Gives the late confirmations time to take effect before the frames are counted: after a
    // close until closed is reported, otherwise until the store has no changed parameter left.
    if (how == "close")
        QTRY_VERIFY_WITH_TIMEOUT(events.log.contains("closed(-1003)"), 10000);
    else
        QVERIFY(
            QTest::qWaitFor([&] { return device->store()->changedParameters().isEmpty(); }, 10000));
    if (how != "close")
        QVERIFY(settleDevice(*device));
    QCOMPARE(count(peer.frames(), "0f00"), 0);
    QVERIFY(!events.log.contains("started"));
}

void TestCorvaneMeasurement::lostLinkKeepsTheData()
{
    // Three triggers; the connection drops after the first trigger's 100 PD packets and a few of
    // the second trigger's.
    DevicePeer peer(shortScenario({{"triggers", 3}, {"drop_after_packets", 106}}));
    QVERIFY(peer.start());
    auto device = expertDevice(peer);
    DeviceEvents events(device.get());
    QVERIFY(openAndSettle(*device));
    device->setPartnerReady(true);
    device->start();
    QTRY_VERIFY_WITH_TIMEOUT(events.log.contains("closed(-1003)"), 30000);
    const int startedAt = events.log.indexOf("started");
    // The slice includes the closed event itself, hence the + 1: with started at 2 and closed at 6
    // it takes five entries. Events of the automatic reopening stay out.
    const QStringList tail =
        events.log.mid(startedAt, events.log.indexOf("closed(-1003)", startedAt) - startedAt + 1);
    QCOMPARE(tail.filter(QRegularExpression("stopped|closed")),
             (QStringList{"stopped(-1006)", "closed(-1003)"}));
    QCOMPARE(events.notifications.size(), 1);
    QCOMPARE(events.notifications.first().second,
             QStringLiteral("Measurement aborted. Check network connection, please."));
    // The first trigger's chunk, and what the second sent before the drop, reached the program
    // before it learnt of the end.
    const QList<int> pd = events.tokens(1000);
    QCOMPARE(pd.size(), 2);
    bool ok = false;
    QCOMPARE(floatsOf(device->takeChannelData(1000, pd.at(0), &ok)).size(), 51200);
    QVERIFY(ok);
    const QVector<float> partial = floatsOf(device->takeChannelData(1000, pd.at(1), &ok));
    QVERIFY(ok);
    // A few packets of the second trigger are enough for a chunk of full length, 100 * 512 = 51200
    // values.
    QCOMPARE(partial.size(), 51200);

    // The device opens again by itself (the peer closed the link); a new start after the drop
    // announces nothing of the aborted measurement.
    events.announced.clear();
    QTRY_VERIFY_WITH_TIMEOUT(device->isOpen(), 15000);
    QVERIFY(settleDevice(*device));
    device->start();
    QTRY_VERIFY_WITH_TIMEOUT(events.log.count("started") == 2, 10000);
    QVERIFY(events.announced.isEmpty());
}

// Blocks the thread of the device object during the transfer and expects the measurement to end
// normally, so keeping the link alive must not depend on that thread.
void TestCorvaneMeasurement::guiStallCausesNoAliveTimeout()
{
    DevicePeer peer(shortScenario({{"triggers", 1}, {"interval_ms", 40}}));
    QVERIFY(peer.start());
    auto device = expertDevice(peer);
    DeviceEvents events(device.get());
    QVERIFY(openAndSettle(*device));
    device->setPartnerReady(true);
    bool stalled = false;
    connect(device.get(), &Corvane::measurementCommand, device.get(),
            [&](MeasurementCommands command) {
                if (command != MeasurementCommands::Transfer || stalled)
                    return;
                // The sleep is queued instead of called here, so the handler returns and other
                // receivers of the command run before the thread stalls. The flag keeps it to one
                // stall.
                stalled = true;
                // The program's thread is busy for 3 s while the data streams in.
                QMetaObject::invokeMethod(
                    device.get(), [] { QThread::msleep(3000); }, Qt::QueuedConnection);
            });
    device->start();
    QTRY_VERIFY_WITH_TIMEOUT(events.log.contains("stopped(0)"), 40000);
    QVERIFY(stalled);
    QVERIFY(texts(QxtLogger::WarningLevel).filter("alive timeout").isEmpty());
    QVERIFY(texts(QxtLogger::DebugLevel).filter("alive timeout").isEmpty());
    QVERIFY(!events.log.contains("closed(-1003)"));
    QCOMPARE(events.tokens(1000).size(), 1);
}

QTEST_MAIN(TestCorvaneMeasurement)
#include "tst_corvanemeasurement.moc"
