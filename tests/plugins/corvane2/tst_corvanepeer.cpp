// The device object against the device peer: connection and versions, start and stop,
// measurement data, connection loss and thread shutdown.

#include "device/corvane_v2.h"
#include "protocol/kelmeasurementhandler_v2.h"
#include "protocol/kelprotocolhandler_v2.h"

#include "core/corecontext.h"
#include "connecteddevice.h"
#include "fakequery.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Upper limit in milliseconds for the waits below. The QTRY macros return as soon as their
// condition holds, so the full time passes only when a test is about to fail.
constexpr int Timeout = 15000;

// Builds the version object the peer identifies itself with. The hardware version has a default,
// so a caller names it only where it bears on the outcome.
QJsonObject identify(int protocol, int firmware, int software, int hardware = 4)
{
    return QJsonObject{{"protocol", protocol},
                       {"firmware", firmware},
                       {"software", software},
                       {"hardware", hardware},
                       {"device_type", 0}};
}

// Insert replaces an existing key, so an "identify" passed in extra would be overwritten by the
// versions 2, 23 and 11, the same set the "accepted" row of versions_data uses. The other keys of
// extra reach the peer unchanged.
QJsonObject goodDevice(QJsonObject extra = {})
{
    extra.insert("identify", identify(2, 23, 11));
    return extra;
}

// Returns the index of the first frame with this command at or after from, or -1. A from at or
// past the end also gives -1, so a caller can pass the frame count taken earlier to look just at
// frames that came later.
int indexOf(const QList<PeerFrame>& frames, int command, int from = 0)
{
    for (int i = from; i < frames.size(); ++i) {
        if (frames[i].command == command)
            return i;
    }
    return -1;
}

// Searches from the end, so a command sent several times is found at its latest position. An empty
// list gives -1 because the loop starts below zero.
int lastIndexOf(const QList<PeerFrame>& frames, int command)
{
    for (int i = frames.size() - 1; i >= 0; --i) {
        if (frames[i].command == command)
            return i;
    }
    return -1;
}

// Filled from the return value of qInstallMessageHandler, which is after the new handler is
// already active. The null check in the handler covers messages that come before that.
QtMessageHandler previousHandler = nullptr;
// Emptied before the handler goes in and judged after the old one is back, so it holds just the
// messages of createConnectDeleteLoop.
QStringList threadWarnings;

// Looks at the text and not at the message type, so a debug message that mentions a thread counts
// as well. The match is case sensitive. Every message is still passed on, so the test log stays
// complete.
void recordThreadWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QStringLiteral("QThread")) || text.contains(QStringLiteral("thread")))
        threadWarnings.append(text);
    if (previousHandler)
        previousHandler(type, context, text);
}

} // namespace

// Tests share no device: each builds its own peer and device. The peer is declared first, so the
// device is destroyed while its peer still exists. Keep that order in new tests.
class TestCorvanePeer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void versions_data();
    void versions();
    void triggerLevelNeverNonFinite();
    void simplifiedStartAtOnce();
    void startWaitsForStartParameters();
    void startWaitCancelledByStop();
    void refusedStart();
    void stateReportsOvertakeTheStartAnswer();
    void stopBeforeTheStartIsAnswered();
    void deviceStatesOutOfTurn_data();
    void deviceStatesOutOfTurn();
    void chargeDataArrivesAsChunks();
    void connectionLoss();
    void createConnectDeleteLoop();
};

// QSignalSpy stores signal arguments as QVariant and queued signals copy them, both of which need
// registered types. Registration has to come before the first spy on measurementCommand.
void TestCorvanePeer::initTestCase()
{
    CoreContext::registerMetaTypes();
    qRegisterMetaType<MeasurementCommands>("MeasurementCommands");
}

// An empty refusal marks the accepted row. The other rows carry the exact text the operator is
// shown.
void TestCorvanePeer::versions_data()
{
    QTest::addColumn<QJsonObject>("ident");
    QTest::addColumn<bool>("startable");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("accepted") << identify(2, 23, 11) << true << QString();
    QTest::newRow("protocol 1")
        << identify(1, 23, 11) << false
        << "Corvane protocol not supported! You need at least version 2 or higher. Current "
           "version is 1.";
    // Hardware 23 is given on purpose: with software 11 it must not make up for the old firmware,
    // so 22 is held against the minimum of 23 and refused.
    QTest::newRow("firmware 22, software 11")
        << identify(2, 22, 11, 23) << false
        << "Corvane firmware not supported! You need at least version 23 or higher. Current "
           "version is 22.";
    // Below software 2 the hardware version stands in for the firmware.
    QTest::newRow("software 1, hardware 23")
        << identify(2, 22, 1, 23) << false
        << "Corvane software not supported! You need at least version 11 or higher. Current "
           "version is 1.";
}

void TestCorvanePeer::versions()
{
    QFETCH(QJsonObject, ident);
    QFETCH(bool, startable);
    QFETCH(QString, refusal);

    DevicePeer peer(QJsonObject{{"identify", ident}});
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    // The spies are in place before open(), so signals sent while connecting are counted too.
    QSignalSpy opened(device.get(), &AbstractDevice::opened);
    QSignalSpy startableSpy(device.get(), &Corvane_v2::startableChanged);
    QSignalSpy notifications(device.get(), &AbstractDevice::notification);
    device->open();
    // State 2 is expected in every row: a refused version leaves the connection open and merely
    // makes the device not startable.
    QTRY_COMPARE_WITH_TIMEOUT(device->openState(), 2, Timeout);
    QCOMPARE(opened.count(), 1);
    QVERIFY(!startableSpy.isEmpty());
    // The signal may come more than once while connecting, so the last value is the one that
    // counts.
    QCOMPARE(startableSpy.last().at(0).toBool(), startable);
    if (refusal.isEmpty()) {
        QCOMPARE(notifications.count(), 0);
        QCOMPARE(device->parameterValue(2009), device->deviceStore()->value(1002));
        // Two invalid values would also compare equal above; this check rules that out.
        QVERIFY(device->parameterValue(2009).isValid());
        return;
    }
    // The notification may arrive after the open state, hence the wait. The count is checked again
    // once the device has settled, so that a second notification would fail the test.
    QTRY_COMPARE_WITH_TIMEOUT(notifications.count(), 1, Timeout);
    QVERIFY(settleDevice(*device));
    QCOMPARE(notifications.count(), 1);
    QCOMPARE(notifications.at(0).at(0).value<StatusType>(), StatusWarning);
    QCOMPARE(notifications.at(0).at(1).toString(), refusal);
    QCOMPARE(notifications.at(0).at(2).toInt(), -1);
}

// Changes the calibration factor under a connected device and then goes through every frame the
// peer received since the connection. A single infinite or NaN level sent along the way fails the
// test, even if a later frame corrected it.
void TestCorvanePeer::triggerLevelNeverNonFinite()
{
    DevicePeer peer(goodDevice());
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    QVERIFY(openAndSettle(*device));
    // The gain report after connecting comes before any calibration factor; then an environment
    // whose calibration factor is 0, then a usable one.
    FakeQuery zero;
    zero.values = {{3, 0}, {14, 1e-9}};
    zero.calibration = 0.0;
    device->setEnvironment(zero);
    // The changed parameters have to drain before the next environment is set. Otherwise values
    // derived from the factor 0 could be replaced before they went out, and the frames would not
    // show them.
    QTRY_VERIFY_WITH_TIMEOUT(device->deviceStore()->changedParameters().isEmpty(), Timeout);
    FakeQuery usable = zero;
    usable.calibration = 2.0;
    device->setEnvironment(usable);
    QTRY_VERIFY_WITH_TIMEOUT(device->deviceStore()->changedParameters().isEmpty(), Timeout);

    int levels = 0;
    for (const PeerFrame& frame : peer.frames()) {
        // Trigger parameters of trigger 1: the level is the float at offset 8.
        if (frame.command != 0x0F24 || frame.payload.size() < 12 || frame.payload.at(0) != 1)
            continue;
        // The size check above guarantees bytes 8 to 11, the four bytes of the float. The wire
        // order is little endian whatever the host uses.
        const float level = qFromLittleEndian<float>(frame.payload.constData() + 8);
        QVERIFY2(std::isfinite(level), qPrintable(frame.payload.toHex()));
        ++levels;
    }
    // Without this the test would pass when no matching frame was sent and the loop checked
    // nothing.
    QVERIFY(levels >= 1);
    QVERIFY(device->deviceStore()->value(1049).toDouble() > 0.0);
}

// No environment is set after connecting, so no start parameters are outstanding. The command must
// be out when start() returns, which is why its count is compared without waiting; started comes
// later, after the peer has answered.
void TestCorvanePeer::simplifiedStartAtOnce()
{
    DevicePeer peer(goodDevice());
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    QVERIFY(openAndSettle(*device));
    QSignalSpy sent(device.get(), &Corvane_v2::measurementCommand);
    QSignalSpy started(device.get(), &AbstractDevice::started);
    device->start();
    QCOMPARE(sent.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, Timeout);
    QVERIFY(indexOf(peer.frames(), 0x0F00) >= 0);
}

void TestCorvanePeer::startWaitsForStartParameters()
{
    DevicePeer peer(goodDevice());
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    QVERIFY(openAndSettle(*device));
    // Frames from connecting are also in the list and can hold the same commands. Searching from
    // this index leaves them out.
    const int before = peer.frames().size();
    // The read-backs of the timings and of the gating confirm the start parameters; while the
    // peer holds them the start has to wait, however fast the machine.
    QVERIFY(peer.hold(0x0F42));
    QVERIFY(peer.hold(0x0F46));
    FakeQuery query;
    query.values = {{3, 0}, {14, 1e-9}, {25, 0}};
    query.calibration = 1.0;
    device->setEnvironment(query);
    QSignalSpy started(device.get(), &AbstractDevice::started);
    device->start();
    QVERIFY(device->isStartPending());
    // A held command is still listed among the received frames; the peer just keeps its answer
    // back. Once both read-backs are listed, the missing answers are what the start waits for.
    QTRY_VERIFY_WITH_TIMEOUT(indexOf(peer.frames(), 0x0F42, before) >= 0 &&
                                 indexOf(peer.frames(), 0x0F46, before) >= 0,
                             Timeout);
    QVERIFY(device->isStartPending());
    QCOMPARE(indexOf(peer.frames(), 0x0F00, before), -1);
    QVERIFY(peer.releaseAll());
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, Timeout);
    QVERIFY(!device->isStartPending());

    const QList<PeerFrame> frames = peer.frames();
    const int start = indexOf(frames, 0x0F00, before);
    QVERIFY(start > before);
    // Timings (0x0F22) and gating (0x0F26) were set and read back (0x0F42, 0x0F46) first.
    for (int command : {0x0F22, 0x0F26, 0x0F42, 0x0F46}) {
        // Taking the latest position before the start matters when a parameter was sent more than
        // once: the last write has to be followed by its own read-back, as the two checks after
        // the loop demand.
        const int last = lastIndexOf(frames.mid(0, start), command);
        QVERIFY2(last > before, qPrintable(QString::number(command, 16)));
    }
    QVERIFY(lastIndexOf(frames.mid(0, start), 0x0F42) > lastIndexOf(frames.mid(0, start), 0x0F22));
    QVERIFY(lastIndexOf(frames.mid(0, start), 0x0F46) > lastIndexOf(frames.mid(0, start), 0x0F26));
    QCOMPARE(peer.refusals(), QStringList());
}

// Stops while the start is still waiting for its parameters, then lets the answers through. The
// stop has to discard the waiting start itself, or the late answers would complete the wait and
// send it.
void TestCorvanePeer::startWaitCancelledByStop()
{
    DevicePeer peer(goodDevice());
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    QVERIFY(openAndSettle(*device));
    const int before = peer.frames().size();
    // The peer takes the start parameters but holds its answers: they stay pending.
    QVERIFY(peer.hold(0x0F22));
    QVERIFY(peer.hold(0x0F26));

    FakeQuery query;
    query.values = {{3, 0}, {14, 1e-9}, {25, 0}};
    device->setEnvironment(query);
    QSignalSpy sent(device.get(), &Corvane_v2::measurementCommand);
    QSignalSpy stopped(device.get(), &AbstractDevice::stopped);
    device->start();
    QVERIFY(device->isStartPending());
    QTRY_VERIFY_WITH_TIMEOUT(indexOf(peer.frames(), 0x0F22, before) >= 0 &&
                                 indexOf(peer.frames(), 0x0F26, before) >= 0,
                             Timeout);
    QVERIFY(device->isStartPending());
    device->stop(false);
    QVERIFY(!device->isStartPending());
    // Nothing was running, yet stopped is reported, and it is there as soon as stop() returns.
    QCOMPARE(stopped.count(), 1);

    // Once the device has taken the parameters after all, the cancelled start stays unsent.
    QVERIFY(peer.releaseAll());
    QTRY_VERIFY_WITH_TIMEOUT(device->deviceStore()->changedParameters().isEmpty(), Timeout);
    QVERIFY(settleDevice(*device));
    // The spy compares whole argument lists, so this looks for a Start command with the argument
    // 0. The frame check after it confirms the same on the peer's side, over the whole connection.
    QVERIFY(!sent.contains(QList<QVariant>{QVariant::fromValue(MeasurementCommands::Start), 0}));
    QCOMPARE(indexOf(peer.frames(), 0x0F00), -1);
}

// The peer answers the start with code 5. The device object must report -1006 both as the status
// code and as the reason of the stop, with a single status code and without ever counting as
// started afterwards.
void TestCorvanePeer::refusedStart()
{
    DevicePeer peer(goodDevice({{"measurement", QJsonObject{{"start_ack", 5}}}}));
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    QVERIFY(openAndSettle(*device));
    QSignalSpy codes(device.get(), &AbstractDevice::statusCode);
    QSignalSpy stopped(device.get(), &AbstractDevice::stopped);
    device->start();
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, Timeout);
    QCOMPARE(stopped.at(0).at(0).toInt(), -1006);
    QCOMPARE(codes.count(), 1);
    QCOMPARE(codes.at(0).at(0).toInt(), -1006);
    QVERIFY(!device->isStarted());
}

void TestCorvanePeer::stateReportsOvertakeTheStartAnswer()
{
    DevicePeer peer(goodDevice({{"measurement", QJsonObject{}}}));
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    QVERIFY(openAndSettle(*device));
    const int before = peer.frames().size();
    QSignalSpy stopped(device.get(), &AbstractDevice::stopped);

    // A busy program thread lags behind the protocol thread: the report of a state poll sent
    // before the start still waits for the device object when the device has taken the start
    // and a later poll has stored the measurement it runs. Nothing here lets the program thread
    // handle its events until then.
    device->onMeasurementStateTimeout();
    device->start();
    device->onMeasurementStateTimeout();
    QElapsedTimer clock;
    clock.start();
    // Value 1010 is the stored measurement state; 2 stands for starting and 3 for running, as the
    // rows of deviceStatesOutOfTurn_data name them.
    const auto measuring = [&device] {
        const int state = device->deviceStore()->value(1010).toInt();
        return state == 2 || state == 3;
    };
    // A plain sleep is needed here. A QTRY wait would run the event loop and deliver the queued
    // reports, and the overtaking would be gone.
    while (!measuring() && clock.elapsed() < Timeout)
        QThread::msleep(5);
    QVERIFY(measuring());
    // The store already shows a measurement, but the device object has not handled any report yet.
    QVERIFY(!device->isStarted());

    // The old report names the measurement the device object asked for: it keeps running.
    QTRY_VERIFY_WITH_TIMEOUT(device->isStarted(), Timeout);
    QVERIFY(settleDevice(*device));
    QVERIFY(device->isStarted());
    QCOMPARE(stopped.count(), 0);
    // No stop command may have gone out in answer to the old report.
    QCOMPARE(indexOf(peer.frames(), 0x0F01, before), -1);
}

// Both calls are made without running the event loop between them, so the stop is asked for before
// any answer to the start can be handled.
void TestCorvanePeer::stopBeforeTheStartIsAnswered()
{
    DevicePeer peer(goodDevice({{"measurement", QJsonObject{}}}));
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    QVERIFY(openAndSettle(*device));
    const int before = peer.frames().size();
    QSignalSpy stopped(device.get(), &AbstractDevice::stopped);

    // The operator stops at once: the start is on its way and the device will take it.
    device->start();
    device->stop(false);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, Timeout);
    QCOMPARE(stopped.at(0).at(0).toInt(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(device->deviceStore()->value(1010).toInt(), 9, Timeout);
    QVERIFY(settleDevice(*device));
    QVERIFY(!device->isStarted());
    // The device's own report of state 9 arrives after the stop was announced and must not
    // announce it a second time.
    QCOMPARE(stopped.count(), 1);
    const QList<PeerFrame> frames = peer.frames();
    const int start = indexOf(frames, 0x0F00, before);
    QVERIFY(start >= 0);
    // The search begins at the start frame: the stop has to follow it, or the device would take
    // the start last and keep measuring.
    QVERIFY(indexOf(frames, 0x0F01, start) > start);
}

void TestCorvanePeer::deviceStatesOutOfTurn_data()
{
    QTest::addColumn<bool>("start");
    QTest::addColumn<int>("state");

    QTest::newRow("running while not started") << false << 3;
    QTest::newRow("starting while not started") << false << 2;
    QTest::newRow("stopped while started") << true << 9;
    QTest::newRow("stopping while started") << true << 8;
}

// Covers both directions of disagreement. A device that measures unasked is told to stop, and a
// run whose device reports stopping or stopped is ended with status 0; in both cases the stop
// command 0x0F01 must reach the peer.
void TestCorvanePeer::deviceStatesOutOfTurn()
{
    QFETCH(bool, start);
    QFETCH(int, state);

    // The state is reported out of turn from the 20th poll on, well after the sequence settled.
    QJsonArray script;
    // Five polls in a row, 20 to 24, report the scripted state.
    for (int poll = 20; poll < 25; ++poll)
        script.append(QJsonObject{{"poll", poll}, {"state", state}});
    DevicePeer peer(goodDevice({{"measurement", QJsonObject{{"script", script}}}}));
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    QVERIFY(openAndSettle(*device));
    QSignalSpy stopped(device.get(), &AbstractDevice::stopped);
    if (start) {
        device->start();
        QTRY_VERIFY_WITH_TIMEOUT(device->isStarted(), Timeout);
    }
    QTRY_VERIFY_WITH_TIMEOUT(indexOf(peer.frames(), 0x0F01) >= 0, Timeout);
    if (start) {
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, Timeout);
        QCOMPARE(stopped.at(0).at(0).toInt(), 0);
    }
}

// The peer offers block 2 with two triggers of three packets, 16 samples each. One chunk per
// trigger is expected, so the packets of a trigger have to be joined before the chunk is
// announced.
void TestCorvanePeer::chargeDataArrivesAsChunks()
{
    const QJsonObject block{{"triggers", 2}, {"packets", 3}, {"samples", 16}};
    DevicePeer peer(
        goodDevice({{"measurement", QJsonObject{{"blocks", QJsonObject{{"2", block}}}}}}));
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    QVERIFY(openAndSettle(*device));
    QCOMPARE(device->hardwareChannelMapping().value(5), 1018);
    device->setPartnerReady(true);
    QList<int> tokens;
    connect(device.get(), &AbstractDevice::channelDataAvailable, this,
            [&tokens](int channel, int token) {
                // Other channels may announce data as well; tokens are collected for 1018 alone.
                if (channel == 1018)
                    tokens.append(token);
            });
    device->start();
    QTRY_COMPARE_WITH_TIMEOUT(tokens.size(), 2, Timeout);

    const QList<PeerFrame> frames = peer.frames();
    const int transfer = indexOf(frames, 0x0F5B);
    QVERIFY(transfer >= 0);
    // The transfer request carries a single byte, the number of the block the peer was set up
    // with.
    QCOMPARE(frames[transfer].payload, QByteArray(1, '\2'));
    for (int token : qAsConst(tokens)) {
        bool ok = false;
        const ChannelData chunk = device->takeChannelData(1018, token, &ok);
        QVERIFY(ok);
        // 3 packets of 16 samples at 4 bytes make 192 bytes per chunk, and its one entry under key
        // 2 belongs to its one trigger.
        QCOMPARE(chunk.data->size(), 3 * 16 * 4);
        QCOMPARE(chunk.metadata.value(2).size(), 1);
    }
}

void TestCorvanePeer::connectionLoss()
{
    DevicePeer peer(goodDevice({{"measurement", QJsonObject{{"drop_after_running_polls", 5}}}}));
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    QVERIFY(openAndSettle(*device));
    // Both signals write into one list because two separate spies could not show which came first.
    QList<QPair<QString, int>> order;
    connect(device.get(), &AbstractDevice::stopped, this, [&order](int status) {
        order.append({QStringLiteral("stopped"), status});
    });
    connect(device.get(), &AbstractDevice::closed, this, [&order](int status) {
        order.append({QStringLiteral("closed"), status});
    });
    QSignalSpy codes(device.get(), &AbstractDevice::statusCode);
    device->start();
    QTRY_VERIFY_WITH_TIMEOUT(order.size() >= 2, Timeout);
    // The run has to end before the connection is reported closed, so a listener never sees a
    // closed device with a measurement still going.
    QCOMPARE(order.at(0), qMakePair(QStringLiteral("stopped"), -4));
    QCOMPARE(order.at(1), qMakePair(QStringLiteral("closed"), -1003));
    QVERIFY(!codes.contains(QList<QVariant>{-1007}));
    QCOMPARE(device->openState(), 0);
    // After the loss these values must read as invalid and not keep what the lost device last
    // reported.
    for (int id : {1006, 1007, 1008, 1009, 1116, 1124})
        QVERIFY2(!device->deviceStore()->value(id).isValid(), qPrintable(QString::number(id)));
}

// Deletes a device fifty times while it is connecting or just connected. The guarded pointers
// become null when their objects are deleted, so they show that both threads and the handler are
// gone when reset() returns, with no event loop run in between.
void TestCorvanePeer::createConnectDeleteLoop()
{
    DevicePeer peer(goodDevice());
    QVERIFY(peer.start());
    threadWarnings.clear();
    previousHandler = qInstallMessageHandler(recordThreadWarnings);
    for (int round = 0; round < 50; ++round) {
        auto device = makeDevice(peer);
        QPointer<QThread> protocol = device->protocolThread();
        QPointer<QThread> unpacker =
            device->protocolHandler()->measurementHandler()->unpackerThread();
        QPointer<KelProtocolHandler_v2> handler = device->protocolHandler();
        QVERIFY(protocol->isRunning() && unpacker->isRunning());
        device->open();
        // State 1 is enough. Waiting for state 2 would let the connection finish each time and
        // never hit the deletion during its setup.
        QTRY_VERIFY_WITH_TIMEOUT(device->openState() >= 1, Timeout);
        device.reset();
        QVERIFY(protocol.isNull());
        QVERIFY(unpacker.isNull());
        QVERIFY(handler.isNull());
    }
    qInstallMessageHandler(previousHandler);
    QVERIFY2(threadWarnings.isEmpty(), qPrintable(threadWarnings.join('\n')));
}

// Runs with a QCoreApplication and no GUI, which is enough for the event loop the queued signals
// need. The moc include after it is required because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestCorvanePeer)
#include "tst_corvanepeer.moc"
