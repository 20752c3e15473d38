/*
 * Checks the socket layer against a separate peer process that talks to it over the loopback. A
 * test builds a recording server, hands its port and a JSON script to a peer run, spins the event
 * loop until the peer ends, then compares what the server recorded with what the script should
 * have caused. Server and test share one thread, so the server makes progress only while the test
 * spins the loop. The ping and error-text tests need no peer and use a bare socket or static
 * functions.
 */
#include "core/tal/socketevents.h"
#include "core/tal/talserversocket.h"
#include "core/tal/talsocket.h"
#include "vanpeer.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace vanpeer;

namespace {

// A server that echoes every application request with ResponseOk and records what its clients
// raise, so that the socket layer can be watched while the peer drives it.
class RecordingServer : public TalServerSocket
{
public:
    // Port 0 lets the system pick a free port, which the tests read back with serverPort() for the
    // peer.
    RecordingServer()
        : TalServerSocket(0, nullptr, QHostAddress::LocalHost)
    {}

    // Guarded pointers turn null when a client is deleted, so startedClient() can skip dead
    // entries.
    QList<QPointer<TalSocket>> sockets;
    // Commands of application requests, in order of arrival. The start-up request, command 2,
    // shows up in events but not here.
    QList<int> requests;
    // Message ids of the answers, not their commands.
    QList<int> responses;
    // One entry per time-out; the tests read the size, not the values.
    QList<int> timeOuts;
    // Everything each client raised, in order: "error N" and "request C".
    QStringList events;
    int closed = 0;

    // Returns the first living client whose start-up is done, or null if there is none yet. Tests
    // that send from the server side poll this first, since the state is reached while the loop
    // spins.
    TalSocket* startedClient() const
    {
        for (const auto& socket : sockets) {
            if (socket && socket->getConnectionState() == SocketBase::StateStartupDone)
                return socket;
        }
        return nullptr;
    }

protected:
    void socketConnected(TalSocket* pSocket) override
    {
        sockets.append(pSocket);
        // The code is stored as a number, so the expected lists read "error 2" or "error 14".
        connect(pSocket, &Socket::netError, this, [this](Socket*, SocketBase::NetError e) {
            events.append(QStringLiteral("error %1").arg(int(e)));
        });
        connect(pSocket, &TalSocket::requestArrived, this, [this](TalSocket*, TalMessage* m) {
            events.append(QStringLiteral("request %1").arg(int(m->cmd())));
        });
    }
    void socketClosed(TalSocket*) override { ++closed; }
    void applicationRequest(TalSocket* pSocket, TalMessage* pMsg) override
    {
        requests.append(pMsg->cmd());
        // Sends the request's own data back, which lets the peer check that the bytes were decoded
        // correctly, as in the split and upper-case rows.
        pSocket->sendResponse(TalMessage::ResponseOk, pMsg, true);
    }
    void applicationResponse(TalSocket*, TalMessage* pMsg) override
    {
        responses.append(int(pMsg->messageId()));
    }
    void responseTimeOut(TalSocket*) override { timeOuts.append(1); }
};

// The peer sends command 2 with id 1 and expects a response of type 1. The scripts begin with this
// exchange, because the server treats the client as started only afterwards.
QJsonArray startup()
{
    return exchange(2, 1, 1);
}

// Relies on the time-out timer being the one QTimer below the socket; with a second one, findChild
// could return the wrong timer.
QTimer* timeOutTimer(TalSocket* socket)
{
    return socket->findChild<QTimer*>();
}

} // namespace

// Server and run are locals of each test, with the run declared last. It is therefore destroyed
// first, and a peer that is still running is killed while the server exists.
class TestTalSocket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void framesFromPeer_data();
    void framesFromPeer();
    void malformedInputEndsClient_data();
    void malformedInputEndsClient();
    void strayResponseKeepsClient();
    void requestTimesOut();
    void lateResponseRaisesInvalidHandle();
    void requestWithoutTimeOutStaysPending();
    void pingHostNormalisation_data();
    void pingHostNormalisation();
    void pingLoopbackSucceeds();
    void pingRefusesOptionLikeHost();
    void errorTexts();

private:
    // Runs the peer's script against the server and waits for both to be done.
    void runPeer(RecordingServer& server, const QJsonArray& steps, Run& run)
    {
        // A failed check here leaves this helper but not the calling test, so callers test
        // run.passed() themselves.
        run.start(server.serverPort(), steps);
        QVERIFY(run.finish());
    }
};

void TestTalSocket::initTestCase()
{
    // QSignalSpy can record an argument only if its type is known to the meta-object system, so
    // this has to happen before a spy is built. The last type is registered under the name that
    // the signal's signature uses.
    qRegisterMetaType<Socket*>();
    qRegisterMetaType<SocketBase::NetError>();
    qRegisterMetaType<qintptr>("qintptr");
}

void TestTalSocket::framesFromPeer_data()
{
    QTest::addColumn<QJsonArray>("steps");
    QTest::addColumn<QList<int>>("requests");

    // The reader must go on after the first line feed: both frames have to be answered, in order.
    QTest::newRow("two frames in one write")
        << (startup() + QJsonArray{QJsonObject{{"sendmany", QJsonArray{msg(20, 2), msg(21, 3)}}},
                                   expect(msg(20, 2, 1)), expect(msg(21, 3, 1))})
        << QList<int>{20, 21};

    QJsonObject split = send(msg(22, 4, 0, "0102030405"));
    // The peer writes the frame in pieces, so a read can end in the middle of it and the parts
    // have to be joined before decoding.
    split.insert("split", QJsonArray{2, 9, 17});
    QTest::newRow("split inside hex pairs")
        << (startup() + QJsonArray{split, expect(msg(22, 4, 1, "0102030405"))}) << QList<int>{22};

    // A pause longer than the read's own wait: the partial frame is kept until the rest comes.
    QJsonObject slow = send(msg(23, 5, 0, QJsonArray{QJsonArray{"fill", 65535, 0x5a}}));
    // The length field has four hex digits, so 65535 data bytes are the most a frame can announce.
    // At two digits per byte that makes 131070 digits of data.
    slow.insert("split", QJsonArray{1000, 70001});
    slow.insert("gap_ms", 350);
    QJsonObject bigAnswer = expect(msg(23, 5, 1));
    bigAnswer["expect"] = QJsonObject{{"cmd", 23}, {"id", 5}, {"type", 1}, {"data_len", 65535}};
    QTest::newRow("largest frame in pieces, long pause")
        << (startup() + QJsonArray{slow, bigAnswer}) << QList<int>{23};

    QJsonObject upper = send(msg(24, 6, 0, "abcdef"));
    upper.insert("upper", true);
    QTest::newRow("upper-case digits")
        << (startup() + QJsonArray{upper, expect(msg(24, 6, 1, "abcdef"))}) << QList<int>{24};

    // Read from the left: 19 hex is command 25, 00000007 the id, 00 the type and 0000 the data
    // length. The carriage return must not count as data.
    QTest::newRow("carriage return before the line feed")
        << (startup() +
            QJsonArray{QJsonObject{{"raw", "#1900000007000000\r\n"}}, expect(msg(25, 7, 1))})
        << QList<int>{25};
}

void TestTalSocket::framesFromPeer()
{
    QFETCH(QJsonArray, steps);
    QFETCH(QList<int>, requests);
    RecordingServer server;
    Run run;
    runPeer(server, steps, run);
    QVERIFY2(run.passed(), qPrintable(run.errorText() + server.events.join(", ")));
    // Start-up is not an application request, so just the commands sent by the row are expected.
    QCOMPARE(server.requests, requests);
}

void TestTalSocket::malformedInputEndsClient_data()
{
    QTest::addColumn<QJsonArray>("steps");
    QTest::addColumn<QStringList>("events");

    // The bad line and a good frame in one write: the good frame is still read, in order, but
    // the server has dropped the client by then and answers nothing.
    QTest::newRow("length field disagrees with the digits")
        << (startup() +
            QJsonArray{QJsonObject{{"raw", "#14000000020000050102\n#1500000003000000\n"}},
                       QJsonObject{{"expect_closed", true}}})
        << QStringList{"error 2", "request 21"};

    // With BufferSize characters and no line feed the buffer is full without holding a complete
    // line, so waiting for more could never help.
    QTest::newRow("full buffer without a line feed")
        << (startup() + QJsonArray{QJsonObject{{"raw", "a"}, {"repeat", TalSocket::BufferSize}},
                                   QJsonObject{{"expect_closed", true}}})
        << QStringList{"error 2"};
}

void TestTalSocket::malformedInputEndsClient()
{
    QFETCH(QJsonArray, steps);
    QFETCH(QStringList, events);
    RecordingServer server;
    Run run;
    runPeer(server, steps, run);
    QVERIFY2(run.passed(), run.errorText().constData());
    // Dropping the client closes it, which raises 11 while the 2 is still being delivered.
    QStringList seen = server.events;
    // Error 11 can land at different places in the list, so it is taken out before comparing. For
    // the first row "request 2", "error 2", "request 21" remain, and mid(1, 2) skips the start-up
    // request.
    seen.removeAll(QStringLiteral("error 11"));
    QVERIFY2(seen.mid(1, events.size()) == events, qPrintable(server.events.join(", ")));
    // The good frame after the bad one still raises requestArrived, but it must not reach
    // applicationRequest.
    QVERIFY(server.requests.isEmpty());
    QCOMPARE(server.closed, 1);
}

// Id 999 belongs to no pending request. The response raises error 14 and is not passed on as an
// answer, yet the connection stays up, which the exchange with command 21 proves.
void TestTalSocket::strayResponseKeepsClient()
{
    RecordingServer server;
    Run run;
    runPeer(server,
            startup() + QJsonArray{send(msg(20, 999, 1))} + exchange(21, 3, 1) +
                QJsonArray{QJsonObject{{"close", "a"}}},
            run);
    QVERIFY2(run.passed(), run.errorText().constData());
    // The peer may have ended before the server has seen the disconnect, so the count is polled.
    QTRY_COMPARE(server.closed, 1);
    QCOMPARE(server.events.mid(0, 3), (QStringList{"request 2", "error 14", "request 21"}));
    QVERIFY(server.events.contains("error 11"));
    QVERIFY(server.responses.isEmpty());
}

void TestTalSocket::requestTimesOut()
{
    RecordingServer server;
    Run run;
    // The peer stays silent until the test's second request, so the connection outlives the
    // time-out however slowly the machine runs.
    QJsonObject release = expect(msg(34, 44, 0));
    // The peer's wait for this request has to outlast the five seconds that the first one takes to
    // time out.
    release.insert(QStringLiteral("timeout_ms"), 15000);
    run.start(server.serverPort(), startup() + QJsonArray{expect(msg(30, 40, 0)), release});
    QTRY_VERIFY(server.startedClient());
    TalSocket* socket = server.startedClient();
    // The signal is overloaded; this picks the form that carries the message id, read below as
    // argument 1.
    QSignalSpy timedOut(socket, QOverload<Socket*, qintptr>::of(&Socket::requestResponseTimeOut));

    socket->sendRequest(30, 40, 10);
    QVERIFY(socket->arePendingResponses());
    QVERIFY(timeOutTimer(socket)->isActive());
    // Ten ticks of 500 ms; the bound leaves room for a loaded machine.
    QTRY_COMPARE_WITH_TIMEOUT(timedOut.count(), 1, 5000 + 1500);
    QCOMPARE(timedOut.at(0).at(1).value<qintptr>(), qintptr(40));
    QVERIFY(!socket->arePendingResponses());
    QVERIFY(!timeOutTimer(socket)->isActive());
    QCOMPARE(server.timeOuts.size(), 1);
    // Lets the waiting peer finish its script. A time-out of 0 starts no timer, so the missing
    // answer does no harm.
    socket->sendRequest(34, 44, 0);
    QVERIFY(run.finish());
    QVERIFY2(run.passed(), run.errorText().constData());
}

void TestTalSocket::lateResponseRaisesInvalidHandle()
{
    RecordingServer server;
    Run run;
    QJsonObject request = expect(msg(31, 41, 0));
    // The peer answers only after the test's second request, which the test sends once the
    // first one has timed out: the answer is late whatever the load.
    QJsonObject release = expect(msg(35, 45, 0));
    release.insert(QStringLiteral("timeout_ms"), 15000);
    run.start(server.serverPort(),
              startup() + QJsonArray{request, release, send(msg(31, 41, 1))} + exchange(20, 9, 1));
    QTRY_VERIFY(server.startedClient());
    TalSocket* socket = server.startedClient();
    // After one tick id 41 is no longer pending, so the peer's later answer to it counts as a
    // stray one: error 14 and no entry in responses.
    socket->sendRequest(31, 41, 1);
    QTRY_COMPARE_WITH_TIMEOUT(server.timeOuts.size(), 1, 10000);
    socket->sendRequest(35, 45, 0);
    QVERIFY(run.finish());
    QVERIFY2(run.passed(), run.errorText().constData());
    // The peer's own request after the late answer is still served, so the connection has
    // survived.
    QTRY_COMPARE(server.requests, QList<int>{20});
    QVERIFY(server.events.contains("error 14"));
    QVERIFY(server.responses.isEmpty());
    QCOMPARE(server.timeOuts.size(), 1);
}

void TestTalSocket::requestWithoutTimeOutStaysPending()
{
    RecordingServer server;
    Run run;
    // The peer answers only after the test's second request, so the first one cannot be
    // answered before the test has looked, however long a second takes on a busy machine.
    QJsonObject release = expect(msg(33, 43, 0));
    release.insert(QStringLiteral("timeout_ms"), 15000);
    // The closing sleep keeps the connection open for a moment after both answers have been sent.
    run.start(server.serverPort(),
              startup() + QJsonArray{expect(msg(32, 42, 0)), release, send(msg(32, 42, 1)),
                                     send(msg(33, 43, 1)), QJsonObject{{"sleep", 300}}});
    QTRY_VERIFY(server.startedClient());
    TalSocket* socket = server.startedClient();
    socket->sendRequest(32, 42, 0);
    QVERIFY(!timeOutTimer(socket)->isActive());
    // A second passes without a time-out.
    QTest::qWait(1000);
    QVERIFY(socket->arePendingResponses());
    QVERIFY(!timeOutTimer(socket)->isActive());
    QVERIFY(server.timeOuts.isEmpty());
    socket->sendRequest(33, 43, 0);
    QTRY_COMPARE(server.responses, (QList<int>{42, 43}));
    QVERIFY(!socket->arePendingResponses());
    QVERIFY(run.finish());
    QVERIFY2(run.passed(), run.errorText().constData());
}

void TestTalSocket::pingHostNormalisation_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("normalised");
    QTest::addColumn<bool>("valid");
    // Leading zeros have to go because many address parsers read a zero-padded octet as octal: 010
    // would become 8 instead of 10.
    QTest::newRow("zero-padded address") << "010.001.002.003 "
                                         << "10.1.2.3" << true;
    QTest::newRow("zero octet kept") << "192.168.000.010 "
                                     << "192.168.0.10" << true;
    QTest::newRow("host name") << " van-7.local"
                               << "van-7.local" << true;
    QTest::newRow("IPv6") << "::1"
                          << "::1" << true;
    QTest::newRow("option") << "-f"
                            << "-f" << false;
    // Blanks are removed inside the text as well, so the two parts join into "-c9", which is still
    // refused for its leading dash.
    QTest::newRow("option after blanks") << "  -c 9"
                                         << "-c9" << false;
    QTest::newRow("shell text") << "host;reboot"
                                << "host;reboot" << false;
    QTest::newRow("empty") << "   "
                           << "" << false;
}

void TestTalSocket::pingHostNormalisation()
{
    QFETCH(QString, host);
    QFETCH(QString, normalised);
    QFETCH(bool, valid);
    QCOMPARE(Socket::normalizePingHost(host), normalised);
    // Validity is judged on the normalised text: normalising changes nothing about "host;reboot",
    // and the check then rejects it.
    QCOMPARE(Socket::isValidPingHost(normalised), valid);
}

void TestTalSocket::pingLoopbackSucceeds()
{
    TalSocket socket;
    QSignalSpy success(&socket, &Socket::pingSuccessful);
    QSignalSpy errors(&socket, &Socket::netError);
    socket.tryToPingHost(QStringLiteral("127.000.000.001"));
    QTRY_COMPARE_WITH_TIMEOUT(success.count(), 1, 10000);
    QCOMPARE(errors.count(), 0);
}

void TestTalSocket::pingRefusesOptionLikeHost()
{
    TalSocket socket;
    QSignalSpy errors(&socket, &Socket::netError);
    socket.tryToPingHost(QStringLiteral("-f"));
    // The refusal is raised inside the call itself, so no event loop is needed before counting.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(1).value<SocketBase::NetError>(), SocketBase::HostNotReachable);
    QProcess* process = socket.findChild<QProcess*>();
    QVERIFY(process);
    // The process object exists as a child of the socket, but it was given no program, so nothing
    // was launched.
    QVERIFY(process->program().isEmpty());
    QCOMPARE(process->state(), QProcess::NotRunning);
}

void TestTalSocket::errorTexts()
{
    // 31 has no text of its own and is shown in hex: 0x1f.
    QCOMPARE(SocketBase::errorCodeToString(static_cast<SocketBase::NetError>(31)),
             QString("Unknown error 0x1f"));
    QCOMPARE(SocketBase::errorCodeToString(SocketBase::InvalidHandle), QString("Invalid Handle"));
    QCOMPARE(TalSocket::mapFailedResponseToNetError(TalMessage::ResponseOtherFullClientActive),
             SocketBase::OtherFullClientActive);
    QCOMPARE(TalSocket::mapFailedResponseToNetError(TalMessage::ResponseApplicationError),
             SocketBase::ApplicationError);
    // ResponseOk is no failure, so it has no matching error and falls back to Unspecified.
    QCOMPARE(TalSocket::mapFailedResponseToNetError(TalMessage::ResponseOk),
             SocketBase::Unspecified);
}

QTEST_GUILESS_MAIN(TestTalSocket)
#include "tst_talsocket.moc"
