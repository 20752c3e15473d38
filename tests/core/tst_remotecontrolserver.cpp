/*
 * Drives the remote-control server over real loopback connections with a scripted peer and checks
 * its replies, signals and log lines. A test builds a Server, joins JSON steps into a script and
 * gives it to a Run, which plays the script and tells whether its expectations held. Spies and log
 * captures are made before the peer starts, because they hold only what happens after they exist.
 * Tests that must act while clients are connected start the Run themselves and finish it later;
 * the others use runPeer().
 */
#include "core/globalconfiguration.h"
#include "core/localename.h"
#include "core/remotecontrolserver.h"
#include "core/tal/talsocket.h"
#include "tal/vanpeer.h"

#include <QElapsedTimer>
#include <QMetaMethod>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace vanpeer;

namespace {

// The server on a free loopback port, with its clients visible to the test.
class Server : public RemoteControlServer
{
public:
    // Port 0 makes the system choose an unused port, which the tests read back through
    // serverPort().
    Server()
        : RemoteControlServer(0, nullptr, QHostAddress::LocalHost)
    {}

    using TalServerSocket::closeAllClients;

    // QPointer turns null when a socket is deleted, so entries of clients that have left can stay
    // in the list.
    QList<QPointer<TalSocket>> sockets;

    // Counts clients that are through the handshake, not merely connected. Tests wait for this
    // number before they push state or fill a socket.
    int startedClients() const
    {
        int count = 0;
        for (const auto& socket : sockets) {
            if (socket && socket->getConnectionState() == SocketBase::StateStartupDone)
                ++count;
        }
        return count;
    }

protected:
    void socketConnected(TalSocket* pSocket) override
    {
        // Recorded before the base class handles the socket, so it is listed whatever becomes of
        // it there.
        sockets.append(pSocket);
        RemoteControlServer::socketConnected(pSocket);
    }
};

// Spies on every signal the remote-control server adds, by signature.
class AllSignals
{
public:
    explicit AllSignals(RemoteControlServer* server)
    {
        // Starting at methodOffset() leaves out inherited signals, so those of TalServerSocket,
        // such as fullClientAvailability, do not show up in fired().
        const QMetaObject* meta = &RemoteControlServer::staticMetaObject;
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            // moc adds a cloned entry for each shorter form of a signal with default arguments.
            // The map is keyed by name, so a clone would replace the spy that sees the full
            // argument list.
            const QMetaMethod method = meta->method(i);
            // The peer's leaving at the end of each script is not the command's doing.
            if (method.methodType() != QMetaMethod::Signal ||
                (method.attributes() & QMetaMethod::Cloned) ||
                method.name() == "clientDisconnected")
                continue;
            // QSignalSpy cannot be copied, hence the shared pointer as the map's value.
            m_spies.insert(QString::fromLatin1(method.name()),
                           std::make_shared<QSignalSpy>(server, method));
        }
    }

    // The names of the signals that fired, each with its arguments.
    QStringList fired() const
    {
        // The map is walked in order of name, so the result is sorted by signal and not by time;
        // just the emissions of one signal keep their order.
        QStringList result;
        for (auto it = m_spies.cbegin(); it != m_spies.cend(); ++it) {
            for (const QList<QVariant>& args : *it.value()) {
                QStringList parts;
                for (const QVariant& arg : args) {
                    // toString() would turn an unsigned char into the character with that code,
                    // while the jog dial's 3 has to read as "3".
                    parts.append(arg.userType() == QMetaType::UChar ? QString::number(arg.toUInt())
                                                                    : arg.toString());
                }
                result.append(it.key() + '(' + parts.join(',') + ')');
            }
        }
        return result;
    }

private:
    QMap<QString, std::shared_ptr<QSignalSpy>> m_spies;
};

// Opens a connection with command 1 and expects it to be accepted. It uses up request id 1, so
// scripts continue with 2 on that connection.
QJsonArray fullClient(const QString& conn = QStringLiteral("a"))
{
    return exchange(1, 1, 1, QJsonValue(), conn);
}

// Opens a connection with command 2 instead, which may read the state but not give the commands of
// a full client.
QJsonArray monitoringClient(const QString& conn)
{
    return exchange(2, 1, 1, QJsonValue(), conn);
}

// One field of a payload: the kind tells the peer how to encode or compare the value, so the same
// number as u32 and as u32le is not interchangeable.
QJsonArray item(const char* kind, const QJsonValue& value)
{
    return QJsonArray{QString::fromLatin1(kind), value};
}

} // namespace

class TestRemoteControlServer : public QObject
{
    Q_OBJECT

private slots:
    void handshake();
    void standardCommands();
    void commands_data();
    void commands();
    void monitoringClientIsRefused();
    void exitAnswersThenClosesAndEnds();
    void fullClientStillWritingIsHiddenWhenClosed();
    void statePushToAllClients();
    void modeWithoutClientsIsOnlyStored();
    void allowedPeers_data();
    void allowedPeers();
    void configuredAddressAndPeers();
    void allowedPeersSetting_data();
    void allowedPeersSetting();
    void languageRegionCodes_data();
    void languageRegionCodes();

private:
    // Plays a whole script that needs no action of the test in between. It fails both when the
    // peer does not finish and when a step went wrong; run.errorText() then tells which.
    bool runPeer(Server& server, const QJsonArray& steps, Run& run)
    {
        run.start(server.serverPort(), steps);
        return run.finish() && run.passed();
    }
};

void TestRemoteControlServer::handshake()
{
    LogCapture log;
    Server server;
    QSignalSpy availability(&server, &TalServerSocket::fullClientAvailability);
    QSignalSpy disconnected(&server, &RemoteControlServer::clientDisconnected);

    // The arguments of exchange() are command, request id, expected response type, payload and
    // connection. Before its handshake, a gets 5 for command 3. It then becomes the full client,
    // so b is turned down with 6 when it asks for the same. A second handshake on a started
    // connection gets 7, whichever kind it asks for. After its refusal b may still join as a
    // monitoring client, but it cannot move up to full client even when a has gone; the new
    // connection c can.
    const QJsonArray steps =
        exchange(3, 1, 5) + exchange(1, 2, 1) + exchange(1, 1, 6, QJsonValue(), "b") +
        exchange(2, 3, 7) + exchange(1, 4, 7) + exchange(2, 2, 1, QJsonValue(), "b") +
        QJsonArray{QJsonObject{{"close", "a"}}, QJsonObject{{"sleep", 300}}} +
        exchange(1, 3, 7, QJsonValue(), "b") + exchange(1, 1, 1, QJsonValue(), "c");
    Run run;
    QVERIFY2(runPeer(server, steps, run), run.errorText().constData());

    // Availability goes true and false for a, then true and false for c. The last change comes
    // when the server notices that the peer has left, hence the wait.
    QTRY_COMPARE(availability.count(), 4);
    QCOMPARE(availability.at(0).at(0).toBool(), true);
    QCOMPARE(availability.at(1).at(0).toBool(), false);
    QCOMPARE(availability.at(2).at(0).toBool(), true);
    QCOMPARE(availability.at(3).at(0).toBool(), false);
    // Matches the full clients a and c; the monitoring client b adds none.
    QCOMPARE(disconnected.count(), 2);
    QVERIFY(!server.isFullClientConnected());
    QVERIFY(log.contains("[127.0.0.1] Socket connected"));
    QVERIFY(log.contains("[127.0.0.1] Socket closed"));
}

void TestRemoteControlServer::standardCommands()
{
    Server server;
    // A monitoring client is enough for these commands. Command 3 reads the mode and the enabled
    // modes, which start as 1 and 0. Commands 5 and 6 repeat the requested item number, followed
    // by 0 and the value, or by 2 and no value if they do not know it. The numbers belong to the
    // command: 11 is known to command 5 and unknown to command 6.
    const QJsonArray steps =
        monitoringClient("a") +
        QJsonArray{send(msg(3, 2)),
                   expect(msg(3, 2, 1, QJsonArray{item("u32le", 1), item("u32le", 0)})),
                   send(msg(4, 3)),
                   expect(msg(4, 3, 1, QJsonArray{item("str", "RemoteControlServer")})),
                   send(msg(5, 4, 0, QJsonArray{item("u8", 11)})),
                   expect(msg(5, 4, 1,
                              QJsonArray{item("u8", 11), item("u8", 0),
                                         item("str", "Remote Control Client")})),
                   send(msg(5, 5, 0, QJsonArray{item("u8", 99)})),
                   expect(msg(5, 5, 1, QJsonArray{item("u8", 99), item("u8", 2)})),
                   send(msg(6, 6, 0, QJsonArray{item("u8", 12)})),
                   expect(msg(6, 6, 1, QJsonArray{item("u8", 12), item("u8", 0), item("u32", 4)})),
                   send(msg(6, 7, 0, QJsonArray{item("u8", 11)})),
                   expect(msg(6, 7, 1, QJsonArray{item("u8", 11), item("u8", 2)}))};
    Run run;
    QVERIFY2(runPeer(server, steps, run), run.errorText().constData());
}

void TestRemoteControlServer::commands_data()
{
    // Each row holds a command with its payload, the response type, the signals that must fire and
    // the start of a log line. An empty signal list demands that none fires.
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<int>("responseType");
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<QString>("logLine");

    // Builds a payload of one byte, used for switches and for the jog dial's number alike.
    const auto flag = [](int v) { return QJsonValue(QJsonArray{item("u8", v)}); };
    const auto text = [](const char* v) { return QJsonValue(QJsonArray{item("str", v)}); };

    QTest::newRow("show") << 10 << flag(1) << 1 << QStringList{"showApplication(true)"}
                          << "CmdShow";
    QTest::newRow("show windowed")
        << 10 << flag(0) << 1 << QStringList{"showApplication(false)"} << "Send Response ok";
    QTest::newRow("hide") << 11 << QJsonValue() << 1 << QStringList{"hideApplication()"}
                          << "CmdHide";
    QTest::newRow("change mode") << 12
                                 << QJsonValue(QJsonArray{item("i32le", 4), item("str", "task=7")})
                                 << 1 << QStringList{"changeMode(4,task=7)"} << "CmdChangeMode: 4";
    // A new server is in mode 1, so this request is answered as a success but emits nothing.
    QTest::newRow("change to current mode")
        << 12 << QJsonValue(QJsonArray{item("i32le", 1), item("str", "")}) << 1 << QStringList{}
        << "CmdChangeMode: 1 (same as current mode --> nothing done)";
    QTest::newRow("jog dial") << 14 << flag(3) << 1 << QStringList{"jogDialEvent(3)"}
                              << "CmdJogDialEvent: 3";
    QTest::newRow("service mode") << 16 << flag(1) << 1 << QStringList{"serviceModeEnabled(true)"}
                                  << "Send Response ok";
    QTest::newRow("develop mode off")
        << 17 << flag(0) << 1 << QStringList{"developModeEnabled(false)"} << "Send Response ok";
    // Two changes happen here: the hyphen becomes an underscore and nb becomes no. The de-DE row
    // shows the first of them alone.
    QTest::newRow("language nb-NO")
        << 18 << text("nb-NO") << 1 << QStringList{"languageChange(no_NO)"} << "Send Response ok";
    QTest::newRow("language de-DE")
        << 18 << text("de-DE") << 1 << QStringList{"languageChange(de_DE)"} << "Send Response ok";
    QTest::newRow("language as a path")
        << 18 << text("../../tmp/x") << 8 << QStringList{} << "Language refused";
    // Begins with a valid code, so a test of just the beginning would let it through; the whole
    // text has to match.
    QTest::newRow("language with a path behind")
        << 18 << text("de_DE/../../x") << 8 << QStringList{} << "Language refused";
    QTest::newRow("theme") << 19 << text("Dark") << 1 << QStringList{"themeChange(Dark)"}
                           << "Send Response ok";
    QTest::newRow("sensitivity check")
        << 20 << flag(1) << 1 << QStringList{"sensitivityCheckEnabled(true)"} << "Send Response ok";
    QTest::newRow("imperial") << 21 << flag(1) << 1 << QStringList{"imperialMetricChanged(true)"}
                              << "Send Response ok";
    // 13 lies between the known commands 12 and 14, and 22 follows directly on the last known one,
    // 21. Both must be answered rather than ignored.
    QTest::newRow("no command 13")
        << 13 << QJsonValue() << 7 << QStringList{} << "Unknown command: 13";
    QTest::newRow("unknown command 22")
        << 22 << QJsonValue() << 7 << QStringList{} << "Unknown command: 22";
}

void TestRemoteControlServer::commands()
{
    QFETCH(int, cmd);
    QFETCH(QJsonValue, data);
    QFETCH(int, responseType);
    QFETCH(QStringList, emitted);
    QFETCH(QString, logLine);

    LogCapture log;
    Server server;
    AllSignals spies(&server);
    Run run;
    // The handshake as a full client comes first, since these commands are refused to a monitoring
    // client.
    QVERIFY2(runPeer(server, fullClient() + exchange(cmd, 2, responseType, data), run),
             run.errorText().constData());
    // Compares the whole list, so a signal that fires in addition fails the row just as a missing
    // one does.
    QCOMPARE(spies.fired(), emitted);
    QVERIFY2(log.contains("[127.0.0.1] " + logLine), qPrintable(log.lines().join('\n')));
}

void TestRemoteControlServer::monitoringClientIsRefused()
{
    LogCapture log;
    Server server;
    AllSignals spies(&server);
    Run run;
    // The refused command 10 is followed by command 3, which still gets its answer: a refusal does
    // not end the connection.
    QVERIFY2(runPeer(server,
                     monitoringClient("a") + exchange(10, 2, 7, QJsonArray{item("u8", 1)}) +
                         exchange(3, 3, 1),
                     run),
             run.errorText().constData());
    QVERIFY(spies.fired().isEmpty());
    QVERIFY(log.contains("[127.0.0.1] Permission denied!"));
}

void TestRemoteControlServer::exitAnswersThenClosesAndEnds()
{
    Server server;
    QSignalSpy closing(&server, &RemoteControlServer::closeApplication);
    // -1 would mean that no disconnect was seen. The handler stores how many close signals had
    // fired by then, so 0 proves that the client left first.
    int closingAtDisconnect = -1;
    QElapsedTimer sinceDisconnect;
    connect(&server, &RemoteControlServer::clientDisconnected, this, [&] {
        closingAtDisconnect = closing.count();
        sinceDisconnect.start();
    });

    // The answer to command 15 has to arrive before the server closes the connections, and the
    // monitoring client is closed along with the one that gave the command.
    const QJsonArray steps = fullClient("a") + monitoringClient("b") + exchange(15, 2, 1) +
                             QJsonArray{QJsonObject{{"expect_closed", true}, {"conn", "a"}},
                                        QJsonObject{{"expect_closed", true}, {"conn", "b"}}};
    Run run;
    QVERIFY2(runPeer(server, steps, run), run.errorText().constData());
    QCOMPARE(closingAtDisconnect, 0);
    QTRY_COMPARE(closing.count(), 1);
    // The close signal must trail the disconnect by a clear pause, at least 900 ms as measured
    // here.
    QVERIFY(sinceDisconnect.elapsed() >= 900);
}

void TestRemoteControlServer::fullClientStillWritingIsHiddenWhenClosed()
{
    Server server;
    QSignalSpy availability(&server, &TalServerSocket::fullClientAvailability);
    QSignalSpy disconnected(&server, &RemoteControlServer::clientDisconnected);
    Run run;
    // The peer stops reading for a while, so that the server's writes pile up.
    run.start(server.serverPort(), fullClient() + QJsonArray{QJsonObject{{"sleep", 1500}}});
    // Only a client that is through the handshake counts as the full client whose leaving is
    // tested, and sockets.first() needs an entry.
    QTRY_COMPARE(server.startedClients(), 1);
    TalSocket* socket = server.sockets.first();
    TalMessage bulk;
    bulk << QByteArray(65000, 'x');
    // Stops at the first unsent byte. The limit of 200 messages, about 13 MB, ends the loop even
    // if the system takes everything.
    for (int i = 0; i < 200 && socket->bytesToWrite() == 0; ++i)
        socket->sendRequest(40, 100 + i, bulk, 0);
    QVERIFY(socket->bytesToWrite() > 0);

    server.closeAllClients();
    // With data still to be written, Qt keeps the socket in ClosingState and signals the
    // disconnect later.
    QCOMPARE(socket->state(), QAbstractSocket::ClosingState);
    // The first change came with the handshake. The second is announced as soon as closing starts,
    // although the connection still exists.
    QCOMPARE(availability.count(), 2);
    QCOMPARE(availability.at(1).at(0).toBool(), false);
    QCOMPARE(disconnected.count(), 0);

    // When the close finishes, the screens are hidden as for any full client that leaves.
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, TalServerSocket::ClosingBoundMs + 3000);
    // Just the peer's end is checked here, not the outcome of its script.
    QVERIFY(run.finish());
}

void TestRemoteControlServer::statePushToAllClients()
{
    LogCapture log;
    Server server;
    Run run;
    // The payload of a state push: the current mode, then the enabled modes.
    const auto state = [](int mode, int enabled) {
        return QJsonArray{item("u32le", mode), item("u32le", enabled)};
    };
    // The id of the server's first push is saved as p, and later steps count from it. Each push
    // takes one id for each client, so the first uses p for a and p+1 for b, the second p+2 and
    // p+3.
    QJsonObject first = expect(msg(3, 0, 0, state(1, 6)), "a");
    first["save_id"] = "p";
    // The clients answer the first push; b ignores the second, past its time-out, and still
    // gets answers afterwards.
    const QJsonArray steps =
        fullClient("a") + monitoringClient("b") +
        QJsonArray{first,
                   expect(msg(3, "$p+1", 0, state(1, 6)), "b"),
                   send(msg(3, "$p", 1), "a"),
                   send(msg(3, "$p+1", 1), "b"),
                   expect(msg(3, "$p+2", 0, state(2, 6)), "a"),
                   expect(msg(3, "$p+3", 0, state(2, 6)), "b"),
                   QJsonObject{{"expect_silence", 5700}, {"conn", "b"}}} +
        QJsonArray{send(msg(3, 9), "b"), expect(msg(3, 9, 1, state(2, 6)), "b")};
    // Not runPeer(), because the state has to change while the clients are connected.
    run.start(server.serverPort(), steps);
    // The script expects each push to reach both clients, so both must be through the handshake
    // before the state changes.
    QTRY_COMPARE(server.startedClients(), 2);

    // Sends mode 1 with modes 6. The next change follows without waiting for the clients' answers
    // and sends 2 with 6.
    server.setEnabledModes(6);
    QVERIFY(log.contains("[] CmdStatusChanged:  1, 6"));
    server.setCurrentMode(2);
    QVERIFY(log.contains("[] CmdStatusChanged:  2, 6"));
    // The stored value again: nothing is sent (the peer expects silence).
    server.setCurrentMode(2);
    server.setEnabledModes(6);

    // The silence expected on b lasts 5700 ms, and the run lasts at least that long.
    QVERIFY(run.finish());
    QVERIFY2(run.passed(), run.errorText().constData());
}

void TestRemoteControlServer::modeWithoutClientsIsOnlyStored()
{
    LogCapture log;
    Server server;
    server.setCurrentMode(4);
    // 2 | 64 is 66, the value that the client reads back below.
    server.setEnabledModes(2 | 64);
    QCOMPARE(server.currentMode(), 4u);
    QCOMPARE(server.enabledModes(), 66u);
    // This line is logged on a push, so its absence shows that nothing was sent.
    QVERIFY(!log.contains("CmdStatusChanged"));

    // A client that connects later reads the stored state.
    Run run;
    QVERIFY2(runPeer(server,
                     monitoringClient("a") +
                         QJsonArray{
                             send(msg(3, 2)),
                             expect(msg(3, 2, 1, QJsonArray{item("u32le", 4), item("u32le", 66)}))},
                     run),
             run.errorText().constData());
}

void TestRemoteControlServer::languageRegionCodes_data()
{
    // The van's language command is stricter than the locale names the configuration accepts
    // (isPlainLocaleName): a file-name-safe word is not yet a language.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("languageCode");
    QTest::addColumn<bool>("plainLocaleName");
    QTest::newRow("language") << "de" << true << true;
    QTest::newRow("three letters") << "gsw" << true << true;
    QTest::newRow("language and region") << "de_DE" << true << true;
    QTest::newRow("numeric region") << "es_419" << true << true;
    QTest::newRow("script") << "zh_Hans" << true << true;
    // Each of the next four rows is fit as a plain locale name but not as a language: the word is
    // too long, the hyphen has not been replaced, a third part follows, or a single letter is too
    // short.
    QTest::newRow("a word") << "Deutsch" << false << true;
    QTest::newRow("hyphen not mapped") << "de-DE" << false << true;
    QTest::newRow("three parts") << "sr_Latn_RS" << false << true;
    QTest::newRow("one letter") << "d" << false << true;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("path") << "de/../x" << false << false;
}

void TestRemoteControlServer::languageRegionCodes()
{
    QFETCH(QString, text);
    // QTEST compares the result with the named column of the current row.
    QTEST(RemoteControlServer::isLanguageRegionCode(text), "languageCode");
    QTEST(isPlainLocaleName(text), "plainLocaleName");
}

void TestRemoteControlServer::allowedPeers_data()
{
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<bool>("admitted");
    // An empty list does not shut everyone out; it switches the restriction off.
    QTest::newRow("every peer") << QStringList{} << true;
    QTest::newRow("loopback listed") << QStringList{"10.0.0.9", "127.0.0.1"} << true;
    QTest::newRow("other address only") << QStringList{"10.0.0.9"} << false;
}

void TestRemoteControlServer::allowedPeers()
{
    QFETCH(QStringList, allowed);
    QFETCH(bool, admitted);
    LogCapture log;
    Server server;
    server.setAllowedPeers(allowed);
    // A peer that is not listed is closed right after connecting, before it has sent a handshake.
    const QJsonArray steps =
        admitted ? fullClient()
                 : QJsonArray{QJsonObject{{"connect", "a"}}, QJsonObject{{"expect_closed", true}}};
    Run run;
    QVERIFY2(runPeer(server, steps, run), run.errorText().constData());
    QCOMPARE(log.contains("[127.0.0.1] Permission denied!"), !admitted);
    // A refused peer must leave no "Socket connected" line, so the log tells both cases apart.
    QCOMPARE(log.contains("Socket connected"), admitted);
}

void TestRemoteControlServer::configuredAddressAndPeers()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    quint16 port = 0;
    {
        // The port has to be known in advance to go into the configuration. The probe is given a
        // free one, and the end of this block closes it so that the server can bind to the same
        // number.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    GlobalConfiguration configuration({"corvane", "--data-dir", folder.path()});
    configuration.setValue("RemoteServerPort", port);
    configuration.setValue("RemoteServerAddress", "127.0.0.1");
    // Leaves out the loopback address, so the server listens but must turn the test's own peer
    // away.
    configuration.setValue("RemoteAllowedPeers", "10.0.0.9");

    LogCapture log;
    std::unique_ptr<RemoteControlServer> server(
        RemoteControlServer::fromConfiguration(configuration, nullptr));
    QVERIFY(server->isListening());
    QCOMPARE(server->serverAddress(), QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(server->serverPort(), port);
    Run run;
    run.start(port,
              QJsonArray{QJsonObject{{"connect", "a"}}, QJsonObject{{"expect_closed", true}}});
    QVERIFY(run.finish());
    QVERIFY2(run.passed(), run.errorText().constData());
    QVERIFY(log.contains("[127.0.0.1] Permission denied!"));

    // A mistyped address leaves the server silent rather than open on every address.
    configuration.setValue("RemoteServerAddress", "127.0.0.300");
    // 300 exceeds the 255 that a part of an IPv4 address can hold, so the text cannot be read as
    // an address.
    server.reset(RemoteControlServer::fromConfiguration(configuration, nullptr));
    QVERIFY(!server->isListening());
    QVERIFY(log.contains("Failed to bind to port"));
}

void TestRemoteControlServer::allowedPeersSetting_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<QStringList>("peers");
    // Together with the "every peer" row above, an unset setting means no restriction.
    QTest::newRow("unset") << QVariant() << QStringList{};
    // Spaces around an entry are cut off and empty entries dropped, so three entries become two.
    QTest::newRow("list") << QVariant(QStringList{" 10.0.0.1", "", "::1"})
                          << QStringList{"10.0.0.1", "::1"};
    // A single text is split at commas and semicolons alike, and the space after a comma does not
    // end up in the address.
    QTest::newRow("one text") << QVariant("10.0.0.1, 10.0.0.2;10.0.0.3")
                              << QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3"};
}

void TestRemoteControlServer::allowedPeersSetting()
{
    QFETCH(QVariant, setting);
    QFETCH(QStringList, peers);
    QCOMPARE(RemoteControlServer::allowedPeersFrom(setting), peers);
}

QTEST_MAIN(TestRemoteControlServer)
#include "tst_remotecontrolserver.moc"
