/*
 * Tests the protocol layer in three setups. Some tests drive a DeviceSocket against a local
 * DevicePeer, some feed byte frames straight into a handler that has no connection, and the rest
 * use a Link, in which store, handler and socket work together. In a Link, calls are handed over
 * to the handler, so results are awaited through the recorder, or state() is asked once the
 * earlier calls are through. Most waits have generous limits, because a busy machine may slow
 * everything down.
 */
#include "../../core/coretestsupport.h"
#include "devicepeer.h"
#include "linkfixture.h"

#include "common/zep/abstractjobhandler_v2.h"
#include "common/zep/zepconverter_v2.h"
#include "core/corecontext.h"
#include "protocol/devicesocket.h"
#include "protocol/kelmeasurementhandler.h"
#include "protocol/kelupdatefirmware.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QtTest>

namespace {

// Exposes the entries that the socket and the device object drive.
class TestableHandler : public KelProtocolHandler
{
public:
    using KelProtocolHandler::KelProtocolHandler;
    using KelProtocolHandler::processMeasurementCommandIntern;
    using KelProtocolHandler::processReceivedData;
};

// A job that claims the commands it is given and records each packet delivered to it. Registered
// with initCommandHandler(), it shows which id and payload the handler passes on.
class ClaimingHandler : public AbstractJobHandler_v2
{
public:
    explicit ClaimingHandler(QList<quint16> commands)
        : m_commands(std::move(commands))
    {}
    QList<quint16> commands() const override { return m_commands; }
    void onZepPacket(quint16 command, quint16, quint16, const QByteArray& data) override
    {
        // Both lists grow together, so the same index in each belongs to the same packet.
        received.append(command);
        payloads.append(data);
    }
    // receivers() is protected in QObject, so the count is passed out here. A count of 0 shows
    // that nothing was connected to the signal.
    int senders() const { return receivers(SIGNAL(sendZepCommand(quint16, QByteArray))); }
    QList<quint16> received;
    QList<QByteArray> payloads;

private:
    QList<quint16> m_commands;
};

// A response frame as the device sends it: header with the response bit, state code,
// acknowledge code, length, payload.
QByteArray response(quint16 header, const QByteArray& payload = QByteArray())
{
    QByteArray frame;
    // Each word goes out low byte first. Header 0x8F41 with a payload of one byte gives 41 8f 00
    // 00 00 00 01 00 and the payload, nine bytes in all.
    for (quint16 word : {header, quint16(0), quint16(0), quint16(payload.size())}) {
        frame.append(char(word & 0xFF));
        frame.append(char(word >> 8));
    }
    return frame + payload;
}

// A command frame, which the device never sends: no response bit, no codes.
QByteArray command(quint16 header)
{
    // 0x0F41 becomes 41 0f 00 00. Padding to two digits matters for the high byte: 0x0F prints as
    // a single "f", and without the zero the remaining digits would shift by half a byte.
    return QByteArray::fromHex(QByteArray::number(header & 0xFF, 16).rightJustified(2, '0') +
                               QByteArray::number(header >> 8, 16).rightJustified(2, '0') + "0000");
}

} // namespace

class TestProtocolHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        m_log = installRecordingEngine();
        // QSignalSpy keeps signal arguments as QVariant, so the socket state has to be a
        // registered type before the first spy on stateChanged is created.
        qRegisterMetaType<QAbstractSocket::SocketState>();
    }
    void init() { m_log->clear(); }

    void addressTable_data();
    void addressTable();

    void socketOpenWhileConnected();
    void socketCloseWhileUnconnected();
    void socketStateChangesAreReported();

    void responseSplitOverTwoReads();
    void responseBitIsNoPartOfTheId();
    void discardAnswerIsAnUnknownCommand();
    void commandFrameBetweenAnswers();
    void handlersWithoutCommandsAreRefused();
    void measurementCommands();

    void opensThePeerPortFromTheStore();
    void silentPeerIsClosedAfterOneKeepAlive();
    void halfAFrameIsALifeSign();
    void addressUpdateClosesTheLink();
    void closeWhileClosedIsReportedAgain();
    void firmwareStatesAndTheAliveTimer_data();
    void firmwareStatesAndTheAliveTimer();

private:
    QStringList warnings() const { return m_log->texts(QxtLogger::WarningLevel); }
    RecordingEngine* m_log = nullptr;
};

void TestProtocolHandler::addressTable_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    QTest::newRow("host:port") << "127.0.0.1:4000"
                               << "127.0.0.1" << 4000;
    // Without a colon the port becomes 65535, which sets this case apart from an unreadable port,
    // which gives 0.
    QTest::newRow("no colon") << "127.0.0.1"
                              << "127.0.0.1" << 65535;
    QTest::newRow("port no number") << "127.0.0.1:abc"
                                    << "127.0.0.1" << 0;
    // Never a wrapped port: 65536 and 70000 would open 0 and 4464.
    QTest::newRow("65536") << "127.0.0.1:65536"
                           << "127.0.0.1" << 0;
    QTest::newRow("70000") << "127.0.0.1:70000"
                           << "127.0.0.1" << 0;
    QTest::newRow("third part ignored") << "127.0.0.1:4000:5"
                                        << "127.0.0.1" << 4000;
}

// The host and port reach the socket as the handler reads them from the store.
void TestProtocolHandler::addressTable()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(int, port);
    // The two parsing functions are checked on their own first, so a failure there is not mistaken
    // for one in the connection path.
    QCOMPARE(KelAbstractProtocolHandler::hostFromAddress(address), host);
    QCOMPARE(int(KelAbstractProtocolHandler::portFromAddress(address)), port);

    Link link;
    link.open(address);
    const QString opened = QStringLiteral(" open connection to %1 %2").arg(host).arg(port);
    // Waits for the log text and not for a connection, since many of these addresses have nothing
    // listening on them.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return !link.recorder.debugTexts.filter(QStringLiteral("open connection to")).isEmpty();
        },
        10000));
    const QString line =
        link.recorder.debugTexts.filter(QStringLiteral("open connection to")).first();
    QVERIFY2(line.endsWith(opened), qPrintable(line));
    link.state(); // onOpen has returned, the socket has logged its attempt
    const QString handed = QStringLiteral("%1 %2").arg(host).arg(port);
    // Exactly one line of the socket may name this host and port, so a second attempt would fail
    // the test too.
    QVERIFY2(m_log->texts(QxtLogger::DebugLevel)
                     .filter(QStringLiteral("DeviceSocket::open"))
                     .filter(handed)
                     .size() == 1,
             qPrintable(m_log->texts(QxtLogger::DebugLevel).join('\n')));
}

void TestProtocolHandler::socketOpenWhileConnected()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    DeviceSocket socket(5000, 5000);
    QSignalSpy connected(&socket, &DeviceSocket::connected);
    QSignalSpy disconnected(&socket, &DeviceSocket::disconnected);
    socket.open(QStringLiteral("127.0.0.1"), peer.port());
    QVERIFY(connected.wait(10000));
    QVERIFY(socket.hasLowDelay());
    // From here on the log holds only what the second open() writes.
    m_log->clear();

    // Opening a socket that is already connected closes it instead of connecting again.
    socket.open(QStringLiteral("127.0.0.1"), peer.port());
    const QStringList debug = m_log->texts(QxtLogger::DebugLevel);
    QVERIFY(!debug.filter(QStringLiteral("invalid state, closing")).isEmpty());
    // No second connection attempt: the host and port are not logged again.
    QVERIFY(debug.filter(QStringLiteral("127.0.0.1 %1").arg(peer.port())).isEmpty());
    // The signal may already have come during open(). wait() would then look for another one and
    // time out, so the count is checked first.
    QVERIFY(disconnected.size() == 1 || disconnected.wait(10000));
    QCOMPARE(disconnected.size(), 1);
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(connected.size(), 1);
}

void TestProtocolHandler::socketCloseWhileUnconnected()
{
    DeviceSocket socket(5000, 5000);
    QSignalSpy disconnected(&socket, &DeviceSocket::disconnected);
    // No event loop runs between this call and the check, so the signal must be emitted within
    // close() itself. A caller that waits for it is served even when there was nothing to close.
    socket.close(false);
    QCOMPARE(disconnected.size(), 1);
    QVERIFY(!m_log->texts(QxtLogger::DebugLevel).filter(QStringLiteral("not connected")).isEmpty());
}

void TestProtocolHandler::socketStateChangesAreReported()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    DeviceSocket socket(5000, 5000);
    QSignalSpy states(&socket, &DeviceSocket::stateChanged);
    QSignalSpy inspect(&socket, &DeviceSocket::inspectEvent);
    QSignalSpy disconnected(&socket, &DeviceSocket::disconnected);
    socket.open(QStringLiteral("127.0.0.1"), peer.port());
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::ConnectedState, 10000);
    socket.close(false);
    QVERIFY(disconnected.size() == 1 || disconnected.wait(10000));

    // Only a lower bound, so that the test does not depend on how many intermediate states are
    // passed through.
    QVERIFY(states.size() >= 3); // looking up, connecting, connected, closing, unconnected
    // Every state change has to come with one inspect event. The loop pairs them by index, which
    // also checks that both signals keep the same order.
    QCOMPARE(inspect.size(), states.size());
    for (int i = 0; i < states.size(); ++i) {
        const int state = int(states.at(i).at(0).value<QAbstractSocket::SocketState>());
        QCOMPARE(inspect.at(i).at(0).toInt(), 0);
        QCOMPARE(inspect.at(i).at(1).value<QVariantHash>(),
                 (QVariantHash{{"text", QStringLiteral("socket state changed %1").arg(state)}}));
    }
    QCOMPARE(states.last().at(0).value<QAbstractSocket::SocketState>(),
             QAbstractSocket::UnconnectedState);
}

void TestProtocolHandler::responseSplitOverTwoReads()
{
    TestableHandler handler(nullptr);
    QSignalSpy responses(handler.converter(), &ZepConverter_v2::receivedResponse);
    const QByteArray frame = response(0x8F41, QByteArray("\x02", 1));
    // The first five of nine bytes do not even complete the eight-byte header. The converter
    // returns 7, emits nothing and keeps the bytes, so the remaining four finish the frame and
    // return 0.
    QCOMPARE(handler.converter()->processReceivedData(frame.left(5)), 7);
    QCOMPARE(responses.size(), 0);
    QCOMPARE(handler.converter()->processReceivedData(frame.mid(5)), 0);
    QCOMPARE(responses.size(), 1);
    // Two frames in one read arrive as two responses in their order.
    QVERIFY(handler.processReceivedData(response(0x8F41, "\x05") + response(0x8F04)));
    QCOMPARE(responses.size(), 3);
    // The second signal argument holds only the low byte of the header: 0x8F41 arrives as 0x41.
    QCOMPARE(responses.at(1).at(1).toInt(), 0x41);
    QCOMPARE(responses.at(2).at(1).toInt(), 0x04);
}

void TestProtocolHandler::responseBitIsNoPartOfTheId()
{
    TestableHandler handler(nullptr);
    // 0x0F41 normally belongs to KelParameterHandler, as the table further down shows. The handler
    // registered here receives the packet.
    ClaimingHandler claiming({0x0F41});
    handler.initCommandHandler(&claiming);
    // The frame carries 0x8F41. With the response bit 0x8000 removed, the job sees 0x0F41, the id
    // under which it was registered.
    QVERIFY(handler.processReceivedData(response(0x8F41, "\x03")));
    QCOMPARE(claiming.received, QList<quint16>{0x0F41});
    QCOMPARE(claiming.payloads, QList<QByteArray>{"\x03"});
    QVERIFY(warnings().isEmpty());
}

// No job claims 0x0F06, although measurement command 3 sends it. Its answer leaves one warning,
// and the read still counts as successful.
void TestProtocolHandler::discardAnswerIsAnUnknownCommand()
{
    TestableHandler handler(nullptr);
    QVERIFY(handler.processReceivedData(response(0x8F06)));
    QCOMPARE(warnings().size(), 1);
    QVERIFY(warnings().first().startsWith("[KEL.PH]:"));
    QVERIFY2(warnings().first().endsWith("unknown command f06"), qPrintable(warnings().first()));
}

// The codec drops a frame without the response bit alone and parses on, so the answer after it
// is delivered; the read still counts as a frame error and no life sign.
void TestProtocolHandler::commandFrameBetweenAnswers()
{
    TestableHandler handler(nullptr);
    ClaimingHandler claiming({0x0F41});
    handler.initCommandHandler(&claiming);
    // One read with three frames, the middle one lacking the response bit. The return value is
    // false even though both answers are delivered.
    QVERIFY(!handler.processReceivedData(response(0x8F41, "\x01") + command(0x0F41) +
                                         response(0x8F41, "\x02")));
    QCOMPARE(claiming.payloads, (QList<QByteArray>{"\x01", "\x02"}));
    QVERIFY(m_log->texts(QxtLogger::DebugLevel).contains("[KEL.PH]: ZEP frame error 9"));
    // The next read is parsed afresh.
    QVERIFY(handler.processReceivedData(response(0x8F41, "\x03")));
    QCOMPARE(claiming.payloads.size(), 3);
}

void TestProtocolHandler::handlersWithoutCommandsAreRefused()
{
    TestableHandler handler(nullptr);
    ClaimingHandler empty({});
    // Neither an empty command list nor a null pointer is accepted. Each leaves one error in the
    // log, in the order of the calls, and the empty job is not connected.
    handler.initCommandHandler(&empty);
    handler.initCommandHandler(nullptr);
    const QStringList errors = m_log->texts(QxtLogger::ErrorLevel);
    QCOMPARE(errors.size(), 2);
    QVERIFY(errors.at(0).startsWith("[KEL.PH]:"));
    QVERIFY(errors.at(0).endsWith("command handler without any command"));
    QVERIFY(errors.at(1).endsWith("invalid handler given"));
    QCOMPARE(empty.senders(), 0);

    // The five jobs serve the device's command table.
    const QList<QPair<quint16, QString>> table{
        {0x0100, "KelParameterHandler"},   {0x0F00, "KelMeasurementHandler"},
        {0x0F02, "KelMeasurementHandler"}, {0x0F03, "KelUpdateFirmware"},
        {0x0F04, "LogFileReader_v2"},      {0x0F27, "KelParameterHandler"},
        {0x0F41, "KelParameterHandler"},   {0x0F5C, "KelParameterHandler"},
        {0x0F5E, "KelMeasurementHandler"}, {0x0F5F, "KelMeasurementHandler"},
        {0x0F60, "KelFileTransfer_v2"},    {0x0F81, "KelFileTransfer_v2"},
        {0x0F83, "KelParameterHandler"},
    };
    for (const auto& row : table) {
        QVERIFY2(handler.commandHandler(row.first), qPrintable(QString::number(row.first, 16)));
        // The class name identifies the job behind each id without access to the job objects
        // themselves.
        QCOMPARE(handler.commandHandler(row.first)->metaObject()->className(), row.second);
    }
    QVERIFY(!handler.commandHandler(0x0F06));
}

void TestProtocolHandler::measurementCommands()
{
    TestableHandler handler(nullptr);
    QSignalSpy frames(handler.converter(), &ZepConverter_v2::frameToTransmit);
    QSignalSpy states(&handler, &KelProtocolHandler::measurementState);
    QSignalSpy inspect(&handler, &KelProtocolHandler::inspectEvent);

    // Values 0 to 3 send 0x0F00, 0x0F01, 0x0F02 and 0x0F06, each low byte first and followed by
    // two zero bytes.
    for (int value : {0, 1, 2, 3})
        handler.processMeasurementCommandIntern(MeasurementCommands(value));
    QCOMPARE(frames.size(), 4);
    QStringList sent;
    for (const auto& frame : frames)
        sent.append(QString::fromLatin1(frame.at(0).toByteArray().toHex()));
    QCOMPARE(sent, (QStringList{"000f0000", "010f0000", "020f0000", "060f0000"}));
    // Four frames but three state signals: one of the commands is sent without announcing a
    // measurement state.
    QCOMPARE(states.size(), 3);

    // Values outside 0 to 3 send nothing and announce no state. They only leave an inspect event
    // whose text ends with the value.
    for (int value : {-1, 4, 7})
        handler.processMeasurementCommandIntern(MeasurementCommands(value));
    QCOMPARE(frames.size(), 4);
    QCOMPARE(states.size(), 3);
    const QVariantHash last = inspect.last().at(1).value<QVariantHash>();
    QVERIFY(last.value("text").toString().endsWith(" 7"));
}

void TestProtocolHandler::opensThePeerPortFromTheStore()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    // 0 is closed, 1 is opening and 2 is open; the two log texts below show the way from one to
    // the next.
    QCOMPARE(link.state(), 2);
    QVERIFY(link.recorder.debugTexts.contains("connection state changed 0 -> 1"));
    QVERIFY(link.recorder.debugTexts.contains("connection state changed 1 -> 2"));
    QVERIFY(link.recorder.debugTexts.contains("starting alive timer (1000 ms)"));
    // A second open while open changes nothing.
    link.run([h = link.handler] { h->onOpen(); });
    // The refusal has to be in the log before the state is read, otherwise the check could pass
    // before the second onOpen() has run.
    QVERIFY(QTest::qWaitFor(
        [&] { return !link.recorder.debugTexts.filter("invalid connection state 2").isEmpty(); },
        10000));
    QCOMPARE(link.state(), 2);
}

void TestProtocolHandler::silentPeerIsClosedAfterOneKeepAlive()
{
    // With silence after 0 frames the peer accepts the connection but never answers.
    DevicePeer peer(QJsonObject{{"silence_after_frames", 0}});
    QVERIFY(peer.start());
    Link link;
    // Started before the link opens, so a slow start only lengthens what is measured.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(link.connectTo(peer));
    QVERIFY(QTest::qWaitFor([&] { return link.recorder.changes.size() == 2; }, 20000));
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(link.recorder.changes, (QList<bool>{true, false}));
    // Two alive intervals of 1 s (a coarse timer may fire up to 5 % early); a busy machine may
    // only add to them.
    QVERIFY2(elapsed >= 1800, qPrintable(QString::number(elapsed)));
    // The first interval without a sign of life sends the keep-alive request, the second gives up.
    // The third text accompanies the closing of the link.
    QCOMPARE(link.recorder.warnings,
             (QStringList{"alive timeout (0)", "alive timeout (1)", "alive timeout"}));
    QVERIFY(link.recorder.debugTexts.contains("keep alive request"));
    QVERIFY(warnings().contains("[KEL.APH]:  alive timeout (1)"));
    // The frame is recorded by the peer and may show up later than the handler's own report, hence
    // the separate wait.
    QVERIFY(QTest::qWaitFor([&] { return !peer.frames().isEmpty(); }, 10000));
    // Exactly one request went out: the second timeout closes the link and does not ask again.
    QCOMPARE(peer.frames(), QStringList{"0f41"});
    QCOMPARE(link.state(), 0);
}

// The peer sends the first half of each measurement-state answer at once and the rest 1.5 s
// later. Only a half frame arrives within the second alive interval; it still counts as life,
// so a second keep-alive goes out where the link would otherwise have been closed.
void TestProtocolHandler::halfAFrameIsALifeSign()
{
    // Cuts the answer after four bytes and holds back the rest for 1500 ms, longer than the alive
    // interval of 1000 ms.
    DevicePeer peer(QJsonObject{{"split_answer", QJsonObject{{"0f41", QJsonArray{4, 1500}}}}});
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    QVERIFY(QTest::qWaitFor([&] { return peer.frames().size() >= 2; }, 20000));
    QCOMPARE(peer.frames().mid(0, 2), (QStringList{"0f41", "0f41"}));
    // Both requests were sent at count 0. Had the half frame not reset the count, the second
    // timeout would have logged (1) and closed the link.
    QVERIFY(!link.recorder.warnings.contains("alive timeout (1)"));
    QCOMPARE(link.recorder.changes, QList<bool>{true});
}

void TestProtocolHandler::addressUpdateClosesTheLink()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    // An update of any other id, here the log file, must leave the connection alone.
    link.store->update(CorvaneParameters::LogFileId, QStringLiteral("device.log"), 0);
    // Queued behind the store's announcement: the handler has seen it when this returns.
    QCOMPARE(link.state(), 2);

    // The port is still that of the same peer. The update of the address closes the link all the
    // same, and it is not reopened: no third change follows and the state stays 0.
    link.store->update(CorvaneParameters::NetworkAddressId,
                       QStringLiteral("localhost:%1").arg(peer.port()), 0);
    QVERIFY(QTest::qWaitFor([&] { return link.recorder.changes.size() == 2; }, 10000));
    QCOMPARE(link.recorder.changes, (QList<bool>{true, false}));
    QCOMPARE(link.state(), 0);
}

void TestProtocolHandler::closeWhileClosedIsReportedAgain()
{
    Link link;
    // The link was never opened. Each onClose() still reports false, so whoever waits for the
    // report gets one per call, even without a change of state.
    link.run([h = link.handler] { h->onClose(); });
    link.run([h = link.handler] { h->onClose(); });
    QVERIFY(QTest::qWaitFor([&] { return link.recorder.changes.size() == 2; }, 10000));
    QCOMPARE(link.recorder.changes, (QList<bool>{false, false}));
    QCOMPARE(link.state(), 0);
}

// Of these states only 0 stops the timer. State 3 is missing here because the test uses it as the
// follow-up to 0.
void TestProtocolHandler::firmwareStatesAndTheAliveTimer_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("running");
    QTest::newRow("0 started") << 0 << false;
    for (int state : {1, 2, 4, 5})
        QTest::addRow("%d in progress", state) << state << true;
}

void TestProtocolHandler::firmwareStatesAndTheAliveTimer()
{
    QFETCH(int, state);
    QFETCH(bool, running);
    DevicePeer peer;
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    bool before = false;
    bool after = false;
    // The lambda writes to local variables by reference, so the call has to block until it has
    // run; with run() they might be read too early or be gone already.
    link.runAndWait([&, h = link.handler] {
        before = h->isAliveTimerActive();
        // Emits the job's signal as if a transfer had reported progress. The timer is read
        // directly afterwards, so the handler has to react within the emit.
        emit h->firmwareUpdate()->processState(state, 0.0, QString());
        after = h->isAliveTimerActive();
    });
    // Checked outside the lambda, because a failing QVERIFY there would only leave the lambda and
    // not the test.
    QVERIFY(before);
    QCOMPARE(after, running);
    // Only state 0 has stopped the timer, so only there can a restart be observed.
    if (state == 0) {
        // A failed transfer lets the keep-alive run again on the open link.
        link.runAndWait([&, h = link.handler] {
            emit h->firmwareUpdate()->processState(3, 0.0, QString());
            after = h->isAliveTimerActive();
        });
        QVERIFY(after);
    }
}

// The sockets, timers and queued calls above need an event loop, which the QCoreApplication
// created here provides; no GUI is required.
QTEST_GUILESS_MAIN(TestProtocolHandler)
#include "tst_protocolhandler.moc"
