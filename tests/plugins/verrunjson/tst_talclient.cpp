// The framed-protocol client against the test-van peer: registration, refusals, the open
// time-out, host normalisation, the standard requests and a fresh start after a close. What
// went over the wire is read from the peer's own record.

#include "talclient.h"
#include "vanpeerlink.h"

#include "core/corecontext.h"

#include <QSignalSpy>
#include <QtTest>

using namespace VanPeer;

namespace {

// Builds a peer scenario from the given entries. The transport is inserted last, so it replaces a
// "transport" entry the caller may have passed.
QJsonObject framed(const QJsonObject& extra = {})
{
    QJsonObject scenario = extra;
    scenario.insert(QStringLiteral("transport"), QStringLiteral("framed"));
    return scenario;
}

// Lists the codes of the recorded netError signals in order of arrival. The code is the signal's
// second argument, and plain ints allow comparison with the numbers in the data table.
QList<int> netErrors(const QSignalSpy& spy)
{
    QList<int> codes;
    for (const QList<QVariant>& call : spy)
        codes.append(int(call.at(1).value<SocketBase::NetError>()));
    return codes;
}

} // namespace

// Each slot starts its own PeerProcess with a scenario that fixes how the peer answers, then
// drives a TalClient at the port the peer reports. Signal spies show the client's side and
// frames() the bytes the peer received. Spies are created before openConnection(), so that no
// early signal is missed.
class TestTalClient : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy stores signal arguments as QVariant, so the argument types have to be registered
    // before the first spy is created.
    void initTestCase() { CoreContext::registerMetaTypes(); }

    void registersAsFullClient()
    {
        PeerProcess peer(script(), framed());
        QVERIFY(peer.start());
        TalClient client;
        // The signal is overloaded, so QOverload selects the form that carries the socket.
        QSignalSpy connected(&client, QOverload<TalSocket*>::of(&TalClient::clientConnected));
        QSignalSpy errors(&client, &Socket::netError);
        client.openConnection(SocketBase::FullClient, QStringLiteral("127.0.0.1"), peer.port(),
                              10000);
        QVERIFY(connected.wait(Timeout));
        QCOMPARE(connected.first().first().value<TalSocket*>(), &client);
        QVERIFY(!client.isOpening());
        QVERIFY(errors.isEmpty());
        // The peer's record is written by another process and may lag behind the connected signal,
        // so it is polled.
        QVERIFY(waitFor([&] { return !frames(peer).isEmpty(); }));
        // frame() takes the command, the id and a third number that is 0 for a request and 1 for a
        // positive answer. The start-up is command 1 with id 0 and no payload.
        QCOMPARE(frames(peer).first(), frame(1, 0, 0));
    }

    void refusedOrWrongStartUp_data()
    {
        QTest::addColumn<QString>("handshake");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        // The number after "refuse:" is what the peer answers, the next column the client's own
        // error code. The two differ: 6 on the wire becomes 4, and 7 becomes 5.
        QTest::newRow("other full client") << "refuse:6" << 4 << "Other Full Client Active";
        QTest::newRow("protocol violation") << "refuse:7" << 5 << "Protocol Violation";
        QTest::newRow("answer with command 2") << "wrong_cmd" << 3 << "Invalid Startup Sequence";
    }

    // A refusal leaves the client opening, so the open time-out is reported after it.
    void refusedOrWrongStartUp()
    {
        QFETCH(QString, handshake);
        QFETCH(int, error);
        QFETCH(QString, text);
        PeerProcess peer(script(), framed({{QStringLiteral("handshake"), handshake}}));
        QVERIFY(peer.start());
        TalClient client;
        QSignalSpy connected(&client, QOverload<TalSocket*>::of(&TalClient::clientConnected));
        QSignalSpy errors(&client, &Socket::netError);
        // The time-out is kept short because this test waits for it to expire, yet it must leave
        // room for the refusal to arrive first.
        client.openConnection(SocketBase::FullClient, QStringLiteral("127.0.0.1"), peer.port(),
                              1500);
        QVERIFY(errors.wait(Timeout));
        QCOMPARE(netErrors(errors).first(), error);
        // Ties the bare number in the table to its NetError text, so renumbering the enumeration
        // shows up here.
        QCOMPARE(SocketBase::errorCodeToString(SocketBase::NetError(error)), text);
        QVERIFY(client.isOpening());
        QTRY_VERIFY_WITH_TIMEOUT(netErrors(errors).contains(12), Timeout);
        // The full list is compared: the refusal is reported once and the time-out once, in that
        // order.
        QCOMPARE(netErrors(errors), (QList<int>{error, 12}));
        QCOMPARE(SocketBase::errorCodeToString(SocketBase::ConnectionTimeout),
                 QStringLiteral("Connection Timeout"));
        QVERIFY(connected.isEmpty());
        // Neither the refusal nor the time-out closes the TCP connection. Closing it is left to
        // the user of the client.
        QCOMPARE(client.state(), QAbstractSocket::ConnectedState);
    }

    void silentServerTimesOut()
    {
        PeerProcess peer(script(), framed({{QStringLiteral("handshake"), "silent"}}));
        QVERIFY(peer.start());
        TalClient client;
        QSignalSpy errors(&client, &Socket::netError);
        client.openConnection(SocketBase::FullClient, QStringLiteral("127.0.0.1"), peer.port(),
                              800);
        QVERIFY(errors.wait(Timeout));
        // The peer accepts the connection but leaves the start-up unanswered, so the time-out is
        // the first and only error.
        QCOMPARE(netErrors(errors), QList<int>{12});
    }

    void hostIsNormalised()
    {
        PeerProcess peer(script(), framed());
        QVERIFY(peer.start());
        TalClient client;
        QSignalSpy connected(&client, QOverload<TalSocket*>::of(&TalClient::clientConnected));
        // The leading blank and the zero-padded parts must be removed before the address is used.
        // The test reads the result from the socket's peer address.
        client.openConnection(SocketBase::FullClient, QStringLiteral(" 127.000.000.001"),
                              peer.port(), 10000);
        QVERIFY(connected.wait(Timeout));
        QCOMPARE(client.peerAddress().toString(), QStringLiteral("127.0.0.1"));
    }

    void standardRequests()
    {
        PeerProcess peer(
            script(),
            framed(
                {{QStringLiteral("standard"),
                  json(
                      R"({"4":{"name":"Van control"},"5":{"failure":3},"6":{"hex":"00010000"}})")}}));
        QVERIFY(peer.start());
        TalClient client;
        QSignalSpy connected(&client, QOverload<TalSocket*>::of(&TalClient::clientConnected));
        // The three answers arrive as three different signals: a name, a failed name request and a
        // version.
        QSignalSpy version(&client, &TalClient::gotVersion);
        QSignalSpy nameFailed(&client, &TalClient::nameFailed);
        QSignalSpy moduleName(&client, &TalClient::gotModuleName);
        client.openConnection(SocketBase::FullClient, QStringLiteral("127.0.0.1"), peer.port(),
                              10000);
        QVERIFY(connected.wait(Timeout));
        // The requests are sent without waiting for answers in between, so the client has several
        // open at once and must match each answer to its request.
        client.requestModuleName();
        client.requestName(TalServerSocket::PartProtocol);
        client.requestVersion(TalServerSocket::PartProtocol);
        // The version was asked for last. Once its answer is in, the two earlier ones are expected
        // too, so they are checked without a further wait.
        QVERIFY(version.wait(Timeout));
        QCOMPARE(version.first().at(0).value<TalServerSocket::InformationParts>(),
                 TalServerSocket::PartProtocol);
        // The answer's payload 00010000 is read with the high byte first: 0x00010000 is 65536.
        QCOMPARE(version.first().at(1).value<unsigned long>(), 65536ul);
        QCOMPARE(nameFailed.size(), 1);
        QCOMPARE(moduleName.size(), 1);
        QCOMPARE(moduleName.first().first().toString(), QStringLiteral("Van control"));
        // The requests went out with rising ids behind the start-up, each naming its part.
        QVERIFY(waitFor([&] { return frames(peer).size() == 4; }));
        const QList<QJsonObject> sent = frames(peer);
        // Command 4 asks for the module name and has no payload. Commands 5 and 6 carry one byte,
        // 0c in hex, for PartProtocol.
        QCOMPARE(sent.at(1), frame(4, 1, 0));
        QCOMPARE(sent.at(2), frame(5, 2, 0, QStringLiteral("0c")));
        QCOMPARE(sent.at(3), frame(6, 3, 0, QStringLiteral("0c")));
    }

    void standardRequestRefused()
    {
        PeerProcess peer(script(),
                         framed({{QStringLiteral("standard"), json(R"({"6":{"type":8}})")}}));
        QVERIFY(peer.start());
        TalClient client;
        QSignalSpy connected(&client, QOverload<TalSocket*>::of(&TalClient::clientConnected));
        QSignalSpy refused(&client, &TalClient::standardCommandError);
        client.openConnection(SocketBase::FullClient, QStringLiteral("127.0.0.1"), peer.port(),
                              10000);
        QVERIFY(connected.wait(Timeout));
        client.requestVersion(TalServerSocket::PartRemoteControlServer);
        QVERIFY(refused.wait(Timeout));
        // The signal carries the number of the refused command, 6 for the version request, and not
        // the type of the refusal.
        QCOMPARE(refused.first().first().value<unsigned short>(), static_cast<unsigned short>(6));
    }

    void closeStartsAfresh()
    {
        PeerProcess peer(script(), framed());
        QVERIFY(peer.start());
        TalClient client;
        QSignalSpy connected(&client, QOverload<TalSocket*>::of(&TalClient::clientConnected));
        QSignalSpy finished(&client, QOverload<TalSocket*>::of(&TalClient::clientClosedFinished));
        client.openConnection(SocketBase::FullClient, QStringLiteral("127.0.0.1"), peer.port(),
                              10000);
        QVERIFY(connected.wait(Timeout));
        client.requestModuleName();
        // closeConnection() returns true when the close is already complete. Waiting for the
        // signal in that case would run into the time-out.
        if (!client.closeConnection())
            QVERIFY(finished.wait(Timeout));
        // A closed client counts as opening again, which is the state it must be in for the next
        // openConnection().
        QVERIFY(client.isOpening());
        // The first connection has to be finished in the peer's record before the second begins,
        // so that the frames of the two do not mix.
        QVERIFY(waitFor([&] { return entries(peer, QStringLiteral("event")).size() == 2; }));

        client.openConnection(SocketBase::FullClient, QStringLiteral("127.0.0.1"), peer.port(),
                              10000);
        QVERIFY(connected.wait(Timeout));
        // The record runs across both connections: start-up and module name from the first, then
        // the start-up of the second at index 2.
        QVERIFY(waitFor([&] { return frames(peer).size() == 3; }));
        QCOMPARE(frames(peer).at(2), frame(1, 0, 0));
        // The ids have started over: the start-up used 0, so the next one handed out is 1. Without
        // the restart it would continue from the first connection.
        QCOMPARE(client.getNewConnectionID(), 1u);
    }
};

QTEST_GUILESS_MAIN(TestTalClient)
#include "tst_talclient.moc"
