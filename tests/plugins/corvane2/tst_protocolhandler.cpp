/*
 * Exercises the device link at three depths: frame bytes fed straight into dispatch, a bare socket
 * on loopback, and a whole link run against a peer scripted through JSON. Dispatch tests judge
 * processReceivedData by its return value, the handlers reached and the recorded log. Socket tests
 * count signals, while link tests poll a recorder, since the link answers asynchronously. One
 * recording log engine serves the whole class and is emptied before each test, so log checks see
 * the current test's lines alone.
 */
#include "../../core/coretestsupport.h"
#include "devicepeer.h"
#include "linkfixture.h"

#include "common/zep/abstractjobhandler_v2.h"
#include "protocol/devicesocket_v2.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

namespace {

// Exposes the frame entry, so dispatch can be fed bytes without a socket.
class TestableHandler : public KelProtocolHandler_v2
{
public:
    using KelProtocolHandler_v2::KelProtocolHandler_v2;
    using KelProtocolHandler_v2::processReceivedData;
};

// Claims whatever command numbers a test passes in and notes those delivered, which tells which of
// two handlers got a frame.
class ClaimingHandler : public AbstractJobHandler_v2
{
public:
    explicit ClaimingHandler(QList<quint16> commands)
        : m_commands(std::move(commands))
    {}
    QList<quint16> commands() const override { return m_commands; }
    void onZepPacket(quint16 command, quint16, quint16, const QByteArray&) override
    {
        received.append(command);
    }
    // receivers() is protected in QObject, so the count has to be taken inside a subclass. Zero
    // means nothing is connected to the signal.
    int senders() const { return receivers(SIGNAL(sendZepCommand(quint16, QByteArray))); }
    QList<quint16> received;

private:
    QList<quint16> m_commands;
};

// Four little-endian 16-bit words, the header first and the payload size last, then the payload.
// response(0x8F02) gives 02 8F and six zero bytes. The size is cut to 16 bits, so a payload must
// stay below 65536 bytes.
QByteArray response(quint16 header, const QByteArray& payload = QByteArray())
{
    QByteArray frame;
    for (quint16 word : {header, quint16(0), quint16(0), quint16(payload.size())}) {
        frame.append(char(word & 0xFF));
        frame.append(char(word >> 8));
    }
    return frame + payload;
}

// A device socket with spies on its connection signals.
struct SocketUnderTest
{
    explicit SocketUnderTest(int closeTimeout = 5000)
        : socket(5000, closeTimeout)
        , connected(&socket, &DeviceSocket_v2::connected)
        , disconnected(&socket, &DeviceSocket_v2::disconnected)
    {}

    // May be called again on the same object: wait() counts only a connected signal that arrives
    // while it waits, so an earlier connection cannot satisfy it.
    bool open(quint16 port)
    {
        socket.open("127.0.0.1", port);
        return connected.wait(10000);
    }

    // Declared ahead of the spies because members are built in this order and both spies attach to
    // the socket.
    DeviceSocket_v2 socket;
    QSignalSpy connected;
    QSignalSpy disconnected;
};

// Port 0 lets the system choose a free port. It is read while the server still listens, since
// serverPort() gives 0 after close(); with the listener gone, connections to it are refused.
quint16 closedLoopbackPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

class TestProtocolHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_log = installRecordingEngine(); }
    // Qt Test calls init() before each data row too, so exact log counts hold per row.
    void init() { m_log->clear(); }

    void networkAddress_data();
    void networkAddress();
    void aliveInterval_data();
    void aliveInterval();

    void dispatchRoutesByCommandNumber();
    void laterHandlerWins();
    void handlerWithoutCommandsIsRefused();
    void frameErrorsAreNoLifeSign();

    void socketBeforeOpen();
    void socketCloseWithoutSocket();
    void socketCloseWhileConnected_data();
    void socketCloseWhileConnected();
    void socketGracefulCloseTimesOut();
    void socketClosedPort();

    void openReachesConnected();
    void silentPeerIsClosedAfterTwoIntervals();
    void goodFramesKeepTheLinkAlive();
    void addressChangeClosesWithoutReopening();
    void closeWhileDisconnected();
    void reopenAfterThePeerDropped();
    void readLogFile();
    void unreachableAddressIsReported();
    void commandFrameBetweenResponses();
    void foreignGroupIsDropped();

private:
    QStringList warnings() const { return m_log->texts(QxtLogger::WarningLevel); }
    RecordingEngine* m_log = nullptr;
};

void TestProtocolHandler::networkAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    QTest::newRow("host:port") << "pd-device:4000"
                               << "pd-device" << 4000;
    QTest::newRow("a.b.c.d:port") << "192.168.0.10:52922"
                                  << "192.168.0.10" << 52922;
    // A port that is no number or exceeds 65535 keeps the host and yields 0, not a wrapped value:
    // 70000 cut to 16 bits would be 4464.
    QTest::newRow("port is no number") << "192.168.0.10:abc"
                                       << "192.168.0.10" << 0;
    QTest::newRow("port out of range") << "host:70000"
                                       << "host" << 0;
    QTest::newRow("no colon: factory port") << "192.168.0.10"
                                            << "192.168.0.10" << 52922;
}

void TestProtocolHandler::networkAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(int, port);
    QString parsedHost;
    // Starts at 1, so the rows expecting 0 pass only if the parser really writes the port.
    quint16 parsedPort = 1;
    KelAbstractProtocolHandler_v2::parseNetworkAddress(address, &parsedHost, &parsedPort);
    QCOMPARE(parsedHost, host);
    QCOMPARE(int(parsedPort), port);
}

void TestProtocolHandler::aliveInterval_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("interval");

    // Expected limits are 1000 and 10000: 500 rises to the lower, 20000 falls to the upper, 3000
    // passes through. Unusable values end at the lower limit.
    QTest::newRow("500") << QVariant(500) << 1000;
    QTest::newRow("3000") << QVariant(3000) << 3000;
    QTest::newRow("20000") << QVariant(20000) << 10000;
    QTest::newRow("invalid") << QVariant() << 1000;
    QTest::newRow("no number") << QVariant("soon") << 1000;
}

void TestProtocolHandler::aliveInterval()
{
    QFETCH(QVariant, value);
    QFETCH(int, interval);
    auto data = QSharedPointer<ParameterHandler>::create(nullptr, "[KEL.data]:");
    // No row expects 4000, so each one must see the interval really change.
    data->add(1172, 4000);
    KelProtocolHandler_v2 handler(data, data);
    QCOMPARE(handler.aliveInterval(), 4000);
    data->update(1172, value, 0);
    if (!value.isValid()) // an invalid value is no change of the store; tell the handler
        handler.onParameterUpdated({1172});
    QCOMPARE(handler.aliveInterval(), interval);
}

void TestProtocolHandler::dispatchRoutesByCommandNumber()
{
    auto store = QSharedPointer<ParameterHandler>::create(nullptr, "[KEL.devdata]:");
    TestableHandler handler(store, store);
    handler.initHandlers();

    // Frames carry the command number with bit 0x8000 set, while handlers and messages use it
    // without: 0x8F02 shows up as f02. Even that unclaimed command returns true, being a
    // well-formed frame.
    QVERIFY(handler.processReceivedData(QByteArray::fromHex("008f000000000000")));
    QVERIFY(handler.processReceivedData(response(0x8F81)));
    QVERIFY(handler.processReceivedData(response(0x8F02)));
    const QString debug = m_log->texts(QxtLogger::DebugLevel).join('\n');
    QVERIFY(debug.contains("[KEL.MH]: processed command StartMeasurement"));
    // 0x0F81 belongs to the file transfer, which takes it without a routine: no warning.
    QCOMPARE(warnings().size(), 1);
    QVERIFY(warnings().first().startsWith("[KEL.PH]:"));
    QVERIFY(warnings().first().endsWith("unknown command f02"));
}

void TestProtocolHandler::laterHandlerWins()
{
    auto store = QSharedPointer<ParameterHandler>::create(nullptr, "[KEL.devdata]:");
    TestableHandler handler(store, store);
    handler.initHandlers();
    ClaimingHandler first({0x0F02, 0x0F41});
    ClaimingHandler second({0x0F02});
    // Both claim 0x0F02; the later registration takes over that number alone, and first keeps
    // 0x0F41.
    handler.initCommandHandler(&first);
    handler.initCommandHandler(&second);
    QVERIFY(handler.processReceivedData(response(0x8F02) + response(0x8F41, "\x01\x00")));
    QCOMPARE(first.received, QList<quint16>{0x0F41});
    QCOMPARE(second.received, QList<quint16>{0x0F02});
}

void TestProtocolHandler::handlerWithoutCommandsIsRefused()
{
    auto store = QSharedPointer<ParameterHandler>::create(nullptr, "[KEL.devdata]:");
    TestableHandler handler(store, store);
    handler.initHandlers();
    ClaimingHandler empty({});
    handler.initCommandHandler(&empty);
    handler.initCommandHandler(nullptr);
    const QStringList errors = m_log->texts(QxtLogger::ErrorLevel);
    QCOMPARE(errors.size(), 2);
    QVERIFY(errors[0].endsWith("command handler without any command"));
    QVERIFY(errors[1].endsWith("invalid handler given"));
    // Its sendZepCommand is not wired either.
    QCOMPARE(empty.senders(), 0);
}

void TestProtocolHandler::frameErrorsAreNoLifeSign()
{
    auto store = QSharedPointer<ParameterHandler>::create(nullptr, "[KEL.devdata]:");
    TestableHandler handler(store, store);
    handler.initHandlers();
    // A chunk ending inside a frame is a life sign.
    QVERIFY(handler.processReceivedData(QByteArray::fromHex("418f0000")));
    // Chunks of 4, 3 and 1 bytes make up the eight of an empty 0x8F41 response, and each already
    // returns true.
    QVERIFY(handler.processReceivedData(QByteArray::fromHex("000000")));
    QVERIFY(handler.processReceivedData(QByteArray::fromHex("00")));
    // A command frame is a frame error even though the response after it is delivered.
    QVERIFY(!handler.processReceivedData(QByteArray::fromHex("410f0000") + response(0x8F02)));
    const QString debug = m_log->texts(QxtLogger::DebugLevel).join('\n');
    QVERIFY(debug.contains("[KEL.PH]: ZEP frame error 9"));
    QVERIFY(warnings().join('\n').contains("unknown command f02"));
}

void TestProtocolHandler::socketBeforeOpen()
{
    DeviceSocket_v2 socket(5000, 5000);
    QCOMPARE(socket.write("abc"), qint64(-1));
    QVERIFY(socket.readAll().isEmpty());
    QVERIFY(!socket.isOpen());
}

void TestProtocolHandler::socketCloseWithoutSocket()
{
    DeviceSocket_v2 socket(5000, 5000);
    QSignalSpy disconnected(&socket, &DeviceSocket_v2::disconnected);
    // Even with nothing to close, disconnected is emitted before close returns, as no event loop
    // runs ahead of the check. Code waiting for the signal would otherwise hang.
    socket.close(false);
    QCOMPARE(disconnected.size(), 1);
}

void TestProtocolHandler::socketCloseWhileConnected_data()
{
    QTest::addColumn<bool>("immediately");
    QTest::newRow("immediately") << true;
    QTest::newRow("gracefully") << false;
}

void TestProtocolHandler::socketCloseWhileConnected()
{
    QFETCH(bool, immediately);
    DevicePeer peer;
    QVERIFY(peer.start());
    SocketUnderTest test;
    QVERIFY(test.open(peer.port()));
    // QPointer turns null when its object is destroyed, which tells a deleted TCP socket from one
    // that was kept.
    QPointer<QTcpSocket> tcp = test.socket.findChild<QTcpSocket*>();
    QVERIFY(tcp);
    test.socket.close(immediately);
    if (immediately) {
        // At once, and the socket is gone.
        QCOMPARE(test.disconnected.size(), 1);
        QVERIFY(!test.socket.isOpen());
        QTRY_VERIFY(tcp.isNull());
    } else {
        // When the connection has closed; the socket is kept for the next open.
        QTRY_COMPARE(test.disconnected.size(), 1);
        QVERIFY(!tcp.isNull());
    }
    // After either kind of close the same object must connect again, without a further
    // disconnected.
    QVERIFY(test.open(peer.port()));
    QCOMPARE(test.disconnected.size(), 1);
}

void TestProtocolHandler::socketGracefulCloseTimesOut()
{
    // The peer never reads, so our writes back up and the close cannot complete.
    DevicePeer peer(QJsonObject{{"stall", true}}, 20);
    QVERIFY(peer.start());
    SocketUnderTest test(300);
    QVERIFY(test.open(peer.port()));
    DeviceSocket_v2& socket = test.socket;
    QSignalSpy& disconnected = test.disconnected;
    const QByteArray block(1 << 20, 'x');
    for (int i = 0; i < 64; ++i)
        socket.write(block);
    // Lets the event loop push out part of the 64 MiB until the buffers are full, so unsent bytes
    // remain when the close begins.
    QTest::qWait(50);
    socket.close(false);
    // A graceful close waits for pending data, so there is no signal yet; the 300 ms close timeout
    // then forces the end.
    QCOMPARE(disconnected.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 1, 10000);
    QVERIFY(!socket.findChild<QTcpSocket*>() || !socket.isOpen());
    // 400 ms outlasts the 300 ms timeout, so a second disconnected from a late timer would be
    // caught.
    QTest::qWait(400);
    QCOMPARE(disconnected.size(), 1);
}

void TestProtocolHandler::socketClosedPort()
{
    DeviceSocket_v2 socket(300, 300);
    QSignalSpy errors(&socket, &DeviceSocket_v2::error);
    QSignalSpy disconnected(&socket, &DeviceSocket_v2::disconnected);
    socket.open("127.0.0.1", closedLoopbackPort());
    // A failed open finishes with disconnected too, although connected never came; by then exactly
    // one error must have been reported.
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 1, 10000);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(socket.lastError(), int(QAbstractSocket::ConnectionRefusedError));
    QVERIFY(!socket.lastErrorString().isEmpty());
}

void TestProtocolHandler::openReachesConnected()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    // State 2 is connected; 1 is passed on the way there, and 0 is the closed state the later
    // tests expect.
    QCOMPARE(link.state(), 2);
    QVERIFY(link.recorder.informations.contains("connection state changed 1 -> 2"));
    QVERIFY(link.recorder.informations.contains("starting alive timer (1000 ms)"));
    // Opening again while connected is refused.
    link.run([h = link.handler] { h->onOpen(); });
    QTRY_VERIFY(link.recorder.informations.last().contains("invalid connection state 2"));
}

void TestProtocolHandler::silentPeerIsClosedAfterTwoIntervals()
{
    DevicePeer peer(QJsonObject{{"silence_after_frames", 0}});
    QVERIFY(peer.start());
    Link link;
    QElapsedTimer clock;
    QVERIFY(link.connectTo(peer));
    clock.start();
    // With an interval of 1000 ms the first timeout sends a keep-alive request and the second
    // closes the link, about 2000 ms after connecting. The lower bound of 1500 tells that from a
    // close after one interval.
    QTRY_COMPARE_WITH_TIMEOUT(link.recorder.changes, (QList<bool>{true, false}), 10000);
    // Coarse timers may fire a little early; never a whole interval.
    QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(peer.commands(), QStringList{"0f41"});
    QCOMPARE(link.recorder.warnings,
             (QStringList{"alive timeout (0)", "alive timeout (1)", "alive timeout"}));
    QVERIFY(link.recorder.informations.contains("keep alive request"));
    QCOMPARE(link.state(), 0);
}

void TestProtocolHandler::goodFramesKeepTheLinkAlive()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    // Three intervals: the keep-alive answers reset the supervision each time.
    QTRY_VERIFY_WITH_TIMEOUT(peer.commands().count("0f41") >= 3, 10000);
    QCOMPARE(link.recorder.changes, QList<bool>{true});
    QVERIFY(!link.recorder.warnings.contains("alive timeout"));
    QTRY_COMPARE(link.device->value(1010).toUInt(), 0u);
}

void TestProtocolHandler::addressChangeClosesWithoutReopening()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    // 1171 holds the network address. Changing it must drop the live connection and leave the new
    // address for a later open.
    link.data->update(1171, QStringLiteral("127.0.0.1:1"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(link.recorder.changes, (QList<bool>{true, false}), 10000);
    // Leaves time for an unwanted reconnect to show up as a further change.
    QTest::qWait(300);
    QCOMPARE(link.recorder.changes, (QList<bool>{true, false}));
    QCOMPARE(link.state(), 0);
}

void TestProtocolHandler::closeWhileDisconnected()
{
    Link link;
    link.run([h = link.handler] { h->onClose(); });
    // Each close is answered with false though nothing changed, so the second one must add its own
    // entry.
    QTRY_COMPARE(link.recorder.changes, QList<bool>{false});
    link.run([h = link.handler] { h->onClose(); });
    QTRY_COMPARE(link.recorder.changes, (QList<bool>{false, false}));
}

void TestProtocolHandler::reopenAfterThePeerDropped()
{
    DevicePeer peer(QJsonObject{{"drop_after_frames", 1}});
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    // The peer hangs up after one frame, so something has to be sent to bring on the drop.
    link.request({1186});
    QTRY_COMPARE_WITH_TIMEOUT(link.recorder.changes, (QList<bool>{true, false}), 10000);
    QCOMPARE(link.state(), 0);
    // The drop has brought the state back to 0, which lets onOpen go through; in state 2 it is
    // refused.
    link.run([h = link.handler] { h->onOpen(); });
    QTRY_COMPARE_WITH_TIMEOUT(link.recorder.changes, (QList<bool>{true, false, true}), 10000);
    QCOMPARE(link.state(), 2);
}

void TestProtocolHandler::readLogFile()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    Link link;
    link.runAndWait([h = link.handler] { h->onReadLogFile("before.log"); });
    QString fileName;
    // The lambda writes to a local by reference, so it has to finish before the name is compared.
    link.runAndWait([&fileName, h = link.handler] { fileName = h->logFileReader()->fileName(); });
    QCOMPARE(fileName, QStringLiteral("before.log"));

    QVERIFY(link.connectTo(peer));
    link.run([h = link.handler] { h->onReadLogFile("device.log"); });
    QVERIFY(link.barrier());
    // The list is compared whole, so a request left over from the call made before connecting
    // would fail here.
    QCOMPARE(peer.commands(), (QStringList{"0f04", "0f4f"}));
}

void TestProtocolHandler::unreachableAddressIsReported()
{
    Link link;
    link.open(QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort()));
    QTRY_COMPARE_WITH_TIMEOUT(link.recorder.errors,
                              QList<int>{int(QAbstractSocket::ConnectionRefusedError)}, 10000);
    QTRY_VERIFY(link.recorder.warnings.join('\n').contains("socket error (0, "));
}

void TestProtocolHandler::commandFrameBetweenResponses()
{
    // The answer to the second request comes right after a command frame, in one write.
    DevicePeer peer(QJsonObject{
        {"slip_command_frame_before", QJsonArray{2}},
        {"measurement_state", QJsonObject{{"state", 1}, {"channels", QJsonArray{0x13}}}}});
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    link.request({1010});
    QVERIFY(link.barrier());
    QVERIFY(link.barrier());
    QCOMPARE(link.device->value(1010).toUInt(), 1u);
    QVERIFY(link.device->value(1014).isValid());
    // Two barriers, two statuses for 1186: the answer behind the stray frame was not lost. The
    // frame error is logged, yet the link stays in state 2.
    QCOMPARE(link.recorder.statusCount(1186), 2);
    QVERIFY(m_log->texts(QxtLogger::DebugLevel).join('\n').contains("ZEP frame error 9"));
    QCOMPARE(link.recorder.changes, QList<bool>{true});
    QCOMPARE(link.state(), 2);
}

void TestProtocolHandler::foreignGroupIsDropped()
{
    DevicePeer peer(QJsonObject{{"foreign_group_before", QJsonArray{1}}});
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    QVERIFY(link.barrier());
    // The group is the high byte: 0x024F shares its low byte with 0x0F4F but must not be taken for
    // it.
    QTRY_VERIFY(warnings().join('\n').contains("unknown command 24f"));
    QCOMPARE(link.state(), 2);

    // Parameter sync goes on.
    link.device->update(1081, 1.0, 0);
    // The store already holds 1.0, so 2.0 is a real change. Being exact in binary, 2.0 can be
    // compared without a tolerance.
    link.device->setValue(1081, 2.0);
    QTRY_COMPARE_WITH_TIMEOUT(link.status(1081), 0, 10000);
    QCOMPARE(link.device->value(1081).toFloat(), 2.0f);
    QCOMPARE(link.recorder.changes, QList<bool>{true});
}

// A core application is enough: sockets and timers need an event loop, but no windows.
QTEST_GUILESS_MAIN(TestProtocolHandler)
#include "tst_protocolhandler.moc"
