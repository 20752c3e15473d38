// The LON socket against the interface peer with the damped-AC network: states and signals of
// open and close, refused connections, a failed start-up, NV packets written and received,
// identical packets, the last update before a close, a peer that drops the connection, a close
// in every phase of the start-up; and the NV traffic thread's selector checks and events.

#include "lonpeerlink.h"

#include "common/lon/cnormal.h"
#include "common/lon/lonsocket.h"

#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpServer>

// Points the socket at the port a test peer listens on, in place of the fixed port of the
// interface type. The tests set it before open().
class LonSocketProbe
{
public:
    static void setPort(LonSocket& socket, quint16 port) { socket.m_portOverride = port; }
};

namespace {

// The controller at 8/17. In an NV entry the low six bits of the first byte and the second byte
// form the selector: "511200" gives 0x51 & 0x3F = 0x11 and 0x12, so it is NV 0x11/0x12. The
// address entry names node 0x12 = 18 in subnet 8, the host.
QJsonObject controllerNode()
{
    return QJsonObject{{"subnet", 8},
                       {"node", 17},
                       {"neuron_id", "0a0b0c0d0e11"},
                       {"program_id", "081100E1"},
                       {"nv_count", 5},
                       {"nv_config", QJsonArray{"510100", "12020f", "12110f", "511200", "512200"}},
                       {"address_table", QJsonArray{"0112439708"}},
                       {"state", 4}};
}

// The interface already has state 4 and address 8/18, the host address of the damped-AC tables, so
// the start-up does not have to change it.
QJsonObject network(const QJsonArray& nodes, const QJsonObject& faults = {})
{
    QJsonObject scenario{{"framing", "rni"},
                         {"keepalive_ms", 500},
                         {"interface", QJsonObject{{"state", 4}, {"subnet", 8}, {"node", 18}}},
                         {"nodes", nodes}};
    if (!faults.isEmpty())
        scenario.insert("faults", faults);
    return scenario;
}

// Builds the configuration from the damped-AC tables: all devices, but just the first valid
// system, which is the one the single controller in these scenarios has to match.
LonSocketConfig dampedAcConfig()
{
    LonSocketConfig config;
    config.setInterfaceType(CNm::RemoteRNI);
    for (const DEVICE& device : DampedAcTables::devices)
        config.addDevice(device);
    config.addValidSystem(DampedAcTables::validSystems[0]);
    config.addSubnetId(DampedAcTables::subnetId.name, DampedAcTables::subnetId.node,
                       DampedAcTables::subnetId.subnet);
    config.setHost(DampedAcTables::hostNode, DampedAcTables::networkType);
    return config;
}

// The socket's signals in the order emitted.
class Signals
{
public:
    // Names in lower case are signals and capitalised ones are states, so "connected" and
    // "Connected" are different entries. The lambdas capture this, so the object has to stay where
    // it was constructed.
    explicit Signals(LonSocket& socket)
    {
        QObject::connect(&socket, &LonSocket::connected, [this] { names << "connected"; });
        QObject::connect(&socket, &LonSocket::disconnected, [this] { names << "disconnected"; });
        // Counted apart from names, because incoming packets would otherwise disturb the
        // comparison of state sequences.
        QObject::connect(&socket, &LonSocket::readyRead, [this] { ++readyReads; });
        QObject::connect(&socket, &LonSocket::error,
                         [this](QAbstractSocket::SocketError, const QString& text) {
                             names << "error";
                             errors << text;
                         });
        QObject::connect(
            &socket, &LonSocket::stateChanged, [this](QAbstractSocket::SocketState state) {
                // Indexed by the enum value, so the order must follow QAbstractSocket::SocketState
                // from UnconnectedState = 0 to ClosingState = 6.
                static const char* const texts[] = {"Unconnected", "HostLookup", "Connecting",
                                                    "Connected",   "Bound",      "Listening",
                                                    "Closing"};
                names << texts[state];
            });
    }
    QStringList names;
    QStringList errors;
    int readyReads = 0;
};

// Lets the system pick a free port and gives it up again when the server is destroyed on return.
// Nothing listens there afterwards, so a connection attempt is refused.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// The NV traffic thread's events as short texts.
class EventLog : public QObject
{
public:
    QStringList names;

protected:
    // Posted events arrive through the event loop of the thread this object lives in. Tests
    // therefore have to wait with QTRY or qWaitFor before they read names.
    void customEvent(QEvent* event) override
    {
        if (event->type() == NvCriticalEvent::eventID()) {
            names << QStringLiteral("critical");
        } else if (event->type() == NvSendReadyEvent::eventID()) {
            names << QStringLiteral("sent");
        } else if (event->type() == NvReceivedEvent::eventID()) {
            // The type was compared with NvReceivedEvent's own ID, which makes the cast valid. The
            // text holds selector, host index and data, for example "received 0x0C.05 5 0xAB.CD".
            const auto* received = static_cast<NvReceivedEvent*>(event);
            names << QStringLiteral("received %1 %2 %3")
                         .arg(received->selStr())
                         .arg(received->hostIdx())
                         .arg(received->dataStr());
        }
    }
};

// Threads of this process by their names, from the kernel's view.
QStringList threadNames()
{
    // Linux lists each thread as a directory under /proc/self/task. A thread may end between the
    // listing and the read; its task number then takes the place of the name.
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        names << (comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed())
                                                 : task);
    }
    // Sorted so that two snapshots compare equal whenever they hold the same names, whatever order
    // the threads were listed in.
    names.sort();
    return names;
}

// Twenty bytes counting from 0x01 to 0x14, so a shifted or shortened payload is easy to recognise.
const QByteArray value20 = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f1011121314");

} // namespace

// The socket works in the background, so the tests wait for its state with time-outs and then
// compare the full signal sequence. A missing, doubled or misplaced signal fails the comparison.
class LonSocketTest : public QObject
{
    Q_OBJECT

private slots:
    void interfaceTypesAndPorts();
    void configurationKeepsRowsInOrder();
    void statesWithoutInterface();
    void failedStartupEndsUnconnected();
    void packetsBothWays();
    void lastUpdateBeforeCloseIsSent();
    void droppedConnectionEndsUnconnected();
    void linkLostWhileClosingIsReleased();
    void silentInterfaceEndsStartup();
    void closeInEveryStartupPhase_data();
    void closeInEveryStartupPhase();
    void nvTrafficChecksAndEvents();
};

void LonSocketTest::interfaceTypesAndPorts()
{
    QCOMPARE(LonSocket::lonInterfaceTypeText(CNm::Local), QStringLiteral("Local"));
    QCOMPARE(LonSocket::lonInterfaceTypeText(CNm::RemoteSLTA), QStringLiteral("Remote SLTA"));
    QCOMPARE(LonSocket::lonInterfaceTypeText(CNm::RemoteRNI), QStringLiteral("Remote RNI"));
    QCOMPARE(LonSocket::lonInterfaceTypeText(CNm::LDV), QStringLiteral("LDV"));
    // 0 and 5 match none of the types above and must give a text instead of failing.
    QCOMPARE(LonSocket::lonInterfaceTypeText(0), QStringLiteral("Undefined"));
    QCOMPARE(LonSocket::lonInterfaceTypeText(5), QStringLiteral("Undefined"));
    QCOMPARE(LonSocket::interfacePort(CNm::RemoteRNI), quint16(49152));
    QCOMPARE(LonSocket::interfacePort(CNm::RemoteSLTA), quint16(10001));
    QCOMPARE(LonSocket::interfacePort(CNm::Local), quint16(10001));

    LonDataSelector selector(1, 14);
    QString text;
    // The temporary QDebug ends with this statement, so the text is complete on the next line. The
    // expected text has no timestamp and shows the data in hex.
    QDebug(&text) << LonSocketData(QDateTime(), selector, QByteArray::fromHex("0a0b"));
    QCOMPARE(text, QStringLiteral("LonSocketData [LonDataSelector [nodeId = 1, nvId = 14]data = "
                                  "0a0b]"));
}

void LonSocketTest::configurationKeepsRowsInOrder()
{
    LonSocketConfig config = dampedAcConfig();
    const QVector<DEVICE> devices = config.devices();
    // Nine presets, 0x301 to 0x309, for the same node 20. They must neither replace one another
    // nor be reordered, which the loop below checks by position.
    for (quint16 version = 0x301; version < 0x30A; ++version)
        config.addHostPreset(HOST_PRESET{20, version, nullptr, 0, nullptr, 0});
    QCOMPARE(config.hostPresets().size(), 9);
    for (int i = 0; i < 9; ++i)
        QCOMPARE(int(config.hostPresets().at(i).version), 0x301 + i);
    QCOMPARE(config.devices().size(), devices.size());
    QCOMPARE(config.validSystems().size(), 1);
    QCOMPARE(config.subnetIds().size(), 1);
    QCOMPARE(int(config.hostNode()), 18);
    QCOMPARE(int(config.hostSubnet()), 8);
    // A default configuration has interface type 0, the one lonInterfaceTypeText() calls
    // Undefined, so a type has to be set before use.
    QCOMPARE(LonSocketConfig().interfaceType(), 0);
    QVERIFY(LonSocketConfig().hostPresets().isEmpty());
}

void LonSocketTest::statesWithoutInterface()
{
    LonSocket socket;
    Signals seen(socket);
    // The expected message has to be announced before the call that prints it. The test also fails
    // if the message does not come.
    QTest::ignoreMessage(QtWarningMsg, "[LonSocket]: Socket must be connected to write data!");
    QVERIFY(!socket.write(LonSocketData(QDateTime::currentDateTime(), {0x12, 0x11}, value20)));
    // Closing a socket that was not opened has no effect and emits no signal.
    socket.close();
    QVERIFY(seen.names.isEmpty());

    // A refused connection, twice: the second open connects again.
    LonSocketProbe::setPort(socket, closedPort());
    // The second round shows that a failed attempt leaves nothing behind that would block or
    // change the next one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        seen.names.clear();
        socket.open(QStringLiteral("127.0.0.1"), dampedAcConfig());
        // While connecting, a write is refused with another message than in the unconnected state:
        // there is no worker yet to take the data.
        QTest::ignoreMessage(QtDebugMsg, "[LonSocket]: lonWorkerPtr is 0!");
        QVERIFY(!socket.write(LonSocketData(QDateTime::currentDateTime(), {0x12, 0x11}, value20)));
        socket.open(QStringLiteral("127.0.0.1"), dampedAcConfig()); // not unconnected: nothing
        QVERIFY2(QTest::qWaitFor(
                     [&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 15000),
                 qPrintable(seen.names.join(QLatin1Char(' '))));
        // A single "Connecting" proves that the second open() above was ignored. "disconnected"
        // comes although "connected" was not emitted, so a receiver must not expect the two in
        // pairs.
        QCOMPARE(seen.names,
                 (QStringList{"Connecting", "error", "Closing", "disconnected", "Unconnected"}));
        QCOMPARE(seen.errors.last(), QStringLiteral("Connection refused"));
    }

    // An open whose attempt fails after a close made while it was still running.
    seen.names.clear();
    // The close overtakes an attempt that is still running. Just the first two states and the last
    // one are checked; what is reported in between is left open.
    socket.open(QStringLiteral("127.0.0.1"), dampedAcConfig());
    socket.close();
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 15000);
    QCOMPARE(seen.names.first(), QStringLiteral("Connecting"));
    QCOMPARE(seen.names.at(1), QStringLiteral("Closing"));
    QCOMPARE(seen.names.last(), QStringLiteral("Unconnected"));
    seen.names.clear();
    // The earlier close must not linger: a new open has to run its course and report its own
    // error.
    socket.open(QStringLiteral("127.0.0.1"), dampedAcConfig());
    QTRY_VERIFY_WITH_TIMEOUT(seen.names.contains("error"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 15000);
}

void LonSocketTest::failedStartupEndsUnconnected()
{
    // The peer accepts the connection but has no nodes, so the configured system cannot be found.
    // This separates a failed start-up from a refused connection.
    PeerProcess peer(lontest::peerScript, network({}));
    QVERIFY(peer.start());
    LonSocket socket;
    Signals seen(socket);
    LonSocketProbe::setPort(socket, peer.port());
    socket.open(QStringLiteral("127.0.0.1"), dampedAcConfig());
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 30000);
    QCOMPARE(seen.names,
             (QStringList{"Connecting", "error", "Closing", "disconnected", "Unconnected"}));
    // The error text carries the name of the result code, which tells this failure from the
    // InterfaceError of a silent interface.
    QCOMPARE(seen.errors, QStringList{"The LON start-up failed: InvalidSystemError 00 00 00 00"});
}

void LonSocketTest::packetsBothWays()
{
    PeerProcess peer(lontest::peerScript, network({controllerNode()}));
    QVERIFY(peer.start());
    LonSocket socket;
    Signals seen(socket);
    LonSocketProbe::setPort(socket, peer.port());
    socket.open(QStringLiteral("127.0.0.1"), dampedAcConfig());
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::ConnectedState, 30000);
    // The connected signal comes before the change to the Connected state, so a slot on that
    // signal runs before stateChanged reports it.
    QCOMPARE(seen.names, (QStringList{"Connecting", "connected", "Connected"}));

    // Written on the host's output 0x12/0x11: an NV update to the controller 8/17.
    QVERIFY(socket.write(LonSocketData(QDateTime::currentDateTime(), {0x12, 0x11}, value20)));
    // Searches the peer's records anew on each call, as the update arrives some time after write()
    // returns. Polls are skipped because they can carry the same selector without being an update.
    const auto update = [&peer] {
        for (const QJsonObject& record : peer.records())
            if (record.value("selector").toInt() == 0x1211 && !record.value("poll").toBool())
                return record;
        return QJsonObject();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!update().isEmpty(), 10000);
    // The message starts with the selector, its first byte with the top bit set: 0x12 | 0x80 =
    // 0x92, then 0x11. The twenty value bytes follow unchanged.
    QCOMPARE(update().value("data").toString(), QStringLiteral("9211") + value20.toHex());
    // The destination begins with type 01 and node 0x11 = 17, the controller.
    QVERIFY2(update().value("address").toString().startsWith("0111"),
             qPrintable(update().value("address").toString()));
    // Not a host output: refused, nothing sent.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("WriteToInputNvError"));
    // With the bytes swapped the selector names an input of the host, which other nodes write. The
    // error is known before anything is sent, so write() returns false at once.
    QVERIFY(!socket.write(LonSocketData(QDateTime::currentDateTime(), {0x11, 0x12}, value20)));

    // The controller's update on 0x11/0x12; the same again; then another value.
    const QString hex = QString::fromLatin1(value20.toHex());
    QVERIFY(peer.control(QStringLiteral("send-nv 1 0x1112 ") + hex));
    QTRY_COMPARE_WITH_TIMEOUT(seen.readyReads, 1, 10000);
    QList<LonSocketData> packets = socket.readPackets();
    QCOMPARE(packets.size(), 1);
    QCOMPARE(int(packets.at(0).selector().node()), 0x11);
    QCOMPARE(int(packets.at(0).selector().nv()), 0x12);
    QCOMPARE(packets.at(0).data(), value20);
    QVERIFY(packets.at(0).timestamp().isValid());
    // Reading empties the queue, so a packet is handed out once.
    QVERIFY(socket.readPackets().isEmpty());

    QVERIFY(peer.control(QStringLiteral("send-nv 1 0x1112 ") + hex));
    QTRY_COMPARE_WITH_TIMEOUT(seen.readyReads, 2, 10000);
    // readyRead was emitted for the repeated value all the same. A receiver must therefore cope
    // with an empty list after the signal.
    QVERIFY(socket.readPackets().isEmpty()); // identical to the last one: not queued again
    // This value goes to a different NV, 0x11/0x22, and is one byte longer: 21 bytes.
    QVERIFY(peer.control(QStringLiteral("send-nv 1 0x1122 ") + hex + QStringLiteral("15")));
    QTRY_COMPARE_WITH_TIMEOUT(seen.readyReads, 3, 10000);
    packets = socket.readPackets();
    QCOMPARE(packets.size(), 1);
    // Although 21 bytes were sent, the packet has the full 29 bytes of the NV. Receivers can rely
    // on the NV's length, not on the number of bytes sent; the next line checks the 21 that were.
    QCOMPARE(packets.at(0).data().size(), 29); // the NV's length
    QCOMPARE(packets.at(0).data().left(21), value20 + QByteArray(1, 0x15));

    socket.close();
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 10000);
    // The first three entries belong to the opening and were compared above.
    QCOMPARE(seen.names.mid(3), (QStringList{"Closing", "disconnected", "Unconnected"}));
}

void LonSocketTest::lastUpdateBeforeCloseIsSent()
{
    PeerProcess peer(lontest::peerScript, network({controllerNode()}));
    QVERIFY(peer.start());
    // Held by pointer so that the test can destroy the socket at a chosen moment, while an update
    // is still waiting.
    auto socket = std::make_unique<LonSocket>();
    LonSocketProbe::setPort(*socket, peer.port());
    socket->open(QStringLiteral("127.0.0.1"), dampedAcConfig());
    QTRY_VERIFY_WITH_TIMEOUT(socket->state() == QAbstractSocket::ConnectedState, 30000);

    // Written and closed at once, then written and destroyed at once: both arrive.
    QVERIFY(socket->write(LonSocketData(QDateTime::currentDateTime(), {0x12, 0x11}, value20)));
    socket->close();
    QTRY_VERIFY_WITH_TIMEOUT(socket->state() == QAbstractSocket::UnconnectedState, 10000);
    socket->open(QStringLiteral("127.0.0.1"), dampedAcConfig());
    QTRY_VERIFY_WITH_TIMEOUT(socket->state() == QAbstractSocket::ConnectedState, 30000);
    QVERIFY(socket->write(
        LonSocketData(QDateTime::currentDateTime(), {0x12, 0x02}, QByteArray(12, 0x42))));
    // The destructor has to deliver the pending update before it returns. The records are read
    // right after it, with no further waiting.
    socket.reset();

    int updates = 0;
    for (const QJsonObject& record : peer.records())
        if (record.value("selector").toInt() == 0x1211 ||
            record.value("selector").toInt() == 0x1202)
            ++updates;
    // Exactly two: fewer would mean a lost update, more that one was sent twice.
    QCOMPARE(updates, 2);
}

void LonSocketTest::droppedConnectionEndsUnconnected()
{
    PeerProcess peer(lontest::peerScript, network({controllerNode()}));
    QVERIFY(peer.start());
    LonSocket socket;
    Signals seen(socket);
    LonSocketProbe::setPort(socket, peer.port());
    socket.open(QStringLiteral("127.0.0.1"), dampedAcConfig());
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::ConnectedState, 30000);
    // Drops the entries of the opening, so the comparison below covers the loss of the connection
    // alone.
    seen.names.clear();
    QVERIFY(peer.control(QStringLiteral("close")));
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 10000);
    // The error comes before Closing here, because the loss itself starts the closing.
    QCOMPARE(seen.names, (QStringList{"error", "Closing", "disconnected", "Unconnected"}));
    QTest::ignoreMessage(QtWarningMsg, "[LonSocket]: Socket must be connected to write data!");
    QVERIFY(!socket.write(LonSocketData(QDateTime::currentDateTime(), {0x12, 0x11}, value20)));
}

void LonSocketTest::linkLostWhileClosingIsReleased()
{
    // A close waits for the update written before it; the interface drops the connection
    // meanwhile. The loss is reported, the socket ends unconnected and opens again.
    PeerProcess peer(lontest::peerScript, network({controllerNode()}));
    QVERIFY(peer.start());
    LonSocket socket;
    Signals seen(socket);
    LonSocketProbe::setPort(socket, peer.port());
    socket.open(QStringLiteral("127.0.0.1"), dampedAcConfig());
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::ConnectedState, 30000);
    // With the peer silent the update cannot be completed, which keeps the close waiting long
    // enough for the connection to drop during it.
    QVERIFY(peer.control(QStringLiteral("silent")));
    QVERIFY(socket.write(LonSocketData(QDateTime::currentDateTime(), {0x12, 0x11}, value20)));
    seen.names.clear();
    socket.close();
    QVERIFY(peer.control(QStringLiteral("close")));
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 10000);
    // Closing comes first this time, since the close was requested before the loss. The error is
    // still reported, and "disconnected" comes once although there are two reasons for the end.
    QCOMPARE(seen.names, (QStringList{"Closing", "error", "disconnected", "Unconnected"}));
    QVERIFY(!seen.errors.last().isEmpty());

    // The peer must answer again before the reopening, or the new start-up would run into the
    // order time-out.
    QVERIFY(peer.control(QStringLiteral("talk")));
    socket.open(QStringLiteral("127.0.0.1"), dampedAcConfig());
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::ConnectedState, 30000);
}

void LonSocketTest::silentInterfaceEndsStartup()
{
    // The interface falls silent after the link's own start-up commands: the first request of
    // the start-up fails after the link's order time-out and the failure is reported.
    PeerProcess peer(lontest::peerScript,
                     network({controllerNode()}, QJsonObject{{"silent_after", 2}}));
    QVERIFY(peer.start());
    LonSocket socket;
    Signals seen(socket);
    LonSocketProbe::setPort(socket, peer.port());
    socket.open(QStringLiteral("127.0.0.1"), dampedAcConfig());
    // The failure cannot show before the order time-out has passed, so the wait is that time plus
    // ten seconds for the rest.
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState,
                             CNm::orderTimeoutMs + 10000);
    QCOMPARE(seen.names,
             (QStringList{"Connecting", "error", "Closing", "disconnected", "Unconnected"}));
    QCOMPARE(seen.errors, QStringList{"The LON start-up failed: InterfaceError 00 00 00 00"});
}

void LonSocketTest::closeInEveryStartupPhase_data()
{
    // Host messages before silence: see the start-up's phases in tst_lonstartup.
    QTest::addColumn<int>("silentAfter");
    // Each number is how many host messages are handled before the peer falls silent. It places
    // the close in the phase named by the row, so a change in the start-up's message sequence
    // calls for new numbers.
    QTest::newRow("interface") << 3;
    QTest::newRow("detection") << 6;
    QTest::newRow("scan") << 9;
    QTest::newRow("read") << 13;
    QTest::newRow("host interface") << 32;
}

void LonSocketTest::closeInEveryStartupPhase()
{
    QFETCH(int, silentAfter);
    PeerProcess peer(lontest::peerScript,
                     network({controllerNode()}, QJsonObject{{"silent_after", silentAfter}}));
    QVERIFY(peer.start());
    // Taken after the peer has started and before the socket exists, so the threads found in
    // addition later belong to the socket's side.
    const QStringList threadsBefore = threadNames();
    LonSocket socket;
    Signals seen(socket);
    LonSocketProbe::setPort(socket, peer.port());
    socket.open(QStringLiteral("127.0.0.1"), dampedAcConfig());
    QVERIFY(QTest::qWaitFor(
        [&] {
            int messages = 0;
            for (const QJsonObject& record : peer.records())
                messages += record.value("kind").toString() == "message";
            // More messages than the peer answers means that at least one request is open. The
            // start-up is then waiting in the intended phase when close() is called.
            return messages > silentAfter;
        },
        15000));
    QElapsedTimer clock;
    clock.start();
    socket.close();
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 10000);
    // The limit is the stop bound of a running procedure, two polling intervals of the socket and
    // 500 ms for scheduling. A close that waited for the order time-out would not meet it.
    QVERIFY2(clock.elapsed() < CProcess::stopBoundMs + 2 * LonSocket::pollMs + 500,
             qPrintable(QString::number(clock.elapsed())));
    // A close on request is no failure: unlike the silent interface without a close, this sequence
    // has no "error".
    QCOMPARE(seen.names, (QStringList{"Connecting", "Closing", "disconnected", "Unconnected"}));
    // No thread of the stack is left. A joined thread's kernel task may outlive the join by
    // the moment its exit takes.
    QTRY_COMPARE_WITH_TIMEOUT(threadNames(), threadsBefore, 2000);
}

void LonSocketTest::nvTrafficChecksAndEvents()
{
    // The host of the damped-AC network, its tables as calculated, plus an input bound to a
    // group entry.
    Node host;
    host.subnet = 8;
    host.node = 18;
    const NvPreset* rows = DampedAcTables::hostNvs;
    // Takes the five host NVs from the table, keeping the two lowest flag bits.
    for (quint8 i = 0; i < 5; ++i) {
        Nv nv;
        nv.length = rows[i].length;
        nv.flags = rows[i].flags & 0x03;
        nv.selectorHi = rows[i].selectorHi;
        nv.selectorLo = rows[i].selectorLo;
        host.nvs.insert(i, nv);
    }
    Nv grouped;
    grouped.length = 2;
    grouped.selectorHi = 0x0C;
    grouped.selectorLo = 0x05;
    host.nvs.insert(5, grouped);
    // Five table rows plus the grouped NV. The count has to agree before the nominal table is
    // built from the NVs.
    host.nvCount = 6;
    host.rebuildNominalNvTable();
    // The address indices are set after the rebuild, since they go into the entries it creates.
    // Index 0 binds an NV to the controller, 15 leaves it unbound, and 1 selects the group entry.
    for (int i = 0; i < 5; ++i)
        host.nomNvCnfg[i].setAddressIndex(0);
    host.nomNvCnfg[2].setAddressIndex(15); // an unbound output
    host.nomNvCnfg[5].setAddressIndex(1);
    // Entry 0 addresses node 0x11 in subnet 8. Entry 1 has the top bit set in its first byte,
    // which marks a group address.
    host.nomAddrCnfg = {NM_query_addr_response::fromBytes(1, 0x11, 0x43, 0x97, 8),
                        NM_query_addr_response::fromBytes(0x83, 1, 0x43, 0x97, 1)};

    lontest::Link link(network({controllerNode()}));
    QVERIFY(link.openReady());
    EventLog events;
    CNormal normal(&events, &link.nm, host, {{17, 8}});
    const quint8 value[31] = {1, 2, 3};
    // An arbitrary start value. The refused calls must leave the handle alone, which the
    // comparison with 77 further down confirms.
    quint32 handle = 77;
    // The traffic thread has not been started yet, so these refusals come from checks made in the
    // call itself: unknown selector, input, unbound output, then polling an output and a group.
    QCOMPARE(normal.sendNv(handle, 0x33, 0x33, value, false).code, InvalidNvSelectorError);
    QCOMPARE(normal.sendNv(handle, 0x11, 0x01, value, false).code, WriteToInputNvError);
    QCOMPARE(normal.sendNv(handle, 0x12, 0x11, value, false).code, WriteToUnboundNvError);
    QCOMPARE(normal.pollNv(handle, 0x12, 0x02, false).code, PollOutputNvError);
    QCOMPARE(normal.pollNv(handle, 0x0C, 0x05, false).code, PollGroupNvError);
    // Changes a copy, because the original host is needed again below. Entry 3 is the input
    // 0x11/0x12.
    Node unboundHost = host;
    unboundHost.nomNvCnfg[3].setAddressIndex(15);
    CNormal unbound(nullptr, &link.nm, unboundHost, {});
    QCOMPARE(unbound.pollNv(handle, 0x11, 0x12, false).code, PollUnboundNvError);
    QCOMPARE(handle, quint32(77));
    // The lookup goes by both selector bytes and gives the host's NV index. A selector that
    // differs in one byte gives -1, so the result must be checked before it is used as an index.
    QCOMPARE(normal.getHostIdx(0x0C, 0x05), 5);
    QCOMPARE(normal.getHostIdx(0x0C, 0x06), -1);

    normal.start();
    // A send that succeeds without notify: no event; one to an absent node: NvCriticalEvent.
    QCOMPARE(normal.sendNv(handle, 0x12, 0x02, value, false).code, LonResultOk);
    // Once no send is pending, an event for this one would already be on its way. The later
    // comparison with exactly one "critical" shows that there was none.
    QVERIFY(QTest::qWaitFor([&] { return normal.pendingSends() == 0; }, 10000));
    Node absentHost = host;
    // No node 0x15 exists in the scenario, so the update is accepted by sendNv() and fails later,
    // on delivery. That failure is reported by event and not by the return value.
    absentHost.nomAddrCnfg[0] = NM_query_addr_response::fromBytes(1, 0x15, 0x43, 0x97, 8);
    CNormal toAbsent(&events, &link.nm, absentHost, {});
    toAbsent.start();
    QCOMPARE(toAbsent.sendNv(handle, 0x12, 0x02, value, false).code, LonResultOk);
    QTRY_COMPARE_WITH_TIMEOUT(events.names, QStringList{"critical"}, 10000);
    // Both objects report to the same log over the same link. Stopping this one leaves the events
    // that follow to normal alone.
    toAbsent.stop();

    // The peer's update with selector bytes 0x8C 0x05 is the host's NV 5.
    QVERIFY(link.peer.control(QStringLiteral("send-nv 1 0x0C05 abcd")));
    // One event more than the single "critical" above.
    QTRY_COMPARE_WITH_TIMEOUT(events.names.size(), 2, 10000);
    QCOMPARE(events.names.last(), QStringLiteral("received 0x0C.05 5 0xAB.CD"));
    // The controller's output 0x11/0x22, polled: answered with the node's value.
    QCOMPARE(normal.pollNv(handle, 0x11, 0x22, false).code, LonResultOk);
    QTRY_COMPARE_WITH_TIMEOUT(events.names.size(), 3, 10000);
    // The host index is 4, the last row taken from the table. Just the start of the data is
    // compared, since the value is longer than two bytes.
    QVERIFY(events.names.last().startsWith(QStringLiteral("received 0x11.22 4 0x00.00")));

    const quint8 bytes[3] = {0x01, 0x02, 0x0A};
    // Built by hand, with no traffic, to check the text forms: the selector bytes and the data are
    // joined by dots after a single 0x, with each byte as two digits.
    const NvReceivedEvent event(0x12, 0x34, 0, 3, bytes, 0, false);
    QCOMPARE(event.selStr(), QStringLiteral("0x12.34"));
    QCOMPARE(event.dataStr(), QStringLiteral("0x01.02.0A"));
    // With length 0 the data pointer may be null, and the text is empty, without even the 0x.
    QCOMPARE(NvReceivedEvent(1, 2, 0, 0, nullptr, 0, false).dataStr(), QString());
}

// Runs with a QCoreApplication, whose event loop delivers the socket's signals while the tests
// wait. The moc include below is needed for the Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(LonSocketTest)
#include "tst_lonsocket.moc"
