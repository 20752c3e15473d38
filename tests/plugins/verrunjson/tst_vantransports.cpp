// The two links to the test van against its peer: the framed one (each JSON document one frame,
// the plugin registered as full client) and the plain one (JSON text unchanged), whose stream is
// cut into documents by the splitter. Wire assertions read the peer's record.

#include "jsonstreamsplitter.h"
#include "rawtcpsocket.h"
#include "talclient.h"
#include "talsocketwrapper.h"
#include "vanpeerlink.h"

#include "../../core/coretestsupport.h"
#include "core/corecontext.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using namespace VanPeer;

namespace {

// Names the peer's transport, "framed" or "raw". It is inserted after the extra entries and so
// wins over one of the same name.
QJsonObject transport(const char* name, const QJsonObject& extra = {})
{
    QJsonObject scenario = extra;
    scenario.insert(QStringLiteral("transport"), QLatin1String(name));
    return scenario;
}

// The compact form contains no line breaks, so a document fits behind "send " in a single control
// line.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Every document the socket delivers, cut out of its byte stream, until the count is reached.
QList<QJsonObject> readDocuments(HvSourceSocket& socket, int count)
{
    // Kept outside the polling lambda, so a document spread over two reads is completed by a later
    // poll. It ends with the call, and a half document left in it is not carried into the next
    // one.
    JsonStreamSplitter splitter;
    QList<QJsonObject> documents;
    waitFor([&] {
        for (const QByteArray& text : splitter.feed(socket.readAll()))
            documents.append(QJsonDocument::fromJson(text).object());
        return documents.size() >= count;
    });
    // The result of waitFor() is not needed: after a time-out the list is short and the caller's
    // comparison fails, showing what did arrive.
    return documents;
}

// The peer's own record of what it sent, used as the expected value for what the socket delivered.
QList<QJsonObject> sentByPeer(const PeerProcess& peer)
{
    QList<QJsonObject> docs;
    for (const QJsonValue& value : entries(peer, QStringLiteral("sent")))
        docs.append(value.toObject());
    return docs;
}

// A framed peer, the wrapper that talks to it and spies on the wrapper's signals. The constructor
// starts nothing, so a test can check the unconnected socket or connect without expecting success;
// open() does the usual full start.
struct Framed
{
    explicit Framed(const QJsonObject& extra = {})
        : peer(script(), transport("framed", extra))
        , connected(&socket, &HvSourceSocket::connected)
        , disconnected(&socket, &HvSourceSocket::disconnected)
        , states(&socket, &HvSourceSocket::stateChanged)
        , errors(&socket, &TalSocketWrapper::clientError)
    {}

    // Returns false if the peer does not start or the registration is not confirmed in time.
    // connected is signalled after the van's answer to the start-up, not at the TCP connect.
    bool open()
    {
        if (!peer.start())
            return false;
        socket.connectToHost(QStringLiteral("127.0.0.1"), peer.port());
        return connected.wait(Timeout);
    }

    // The code is the second argument of clientError. The first is the client that reported it.
    QList<int> errorCodes() const
    {
        QList<int> codes;
        for (const QList<QVariant>& call : errors)
            codes.append(int(call.at(1).value<SocketBase::NetError>()));
        return codes;
    }

    // Members are built in this order and destroyed in reverse: the spies need a finished socket,
    // and the peer has to outlive the socket connected to it.
    PeerProcess peer;
    TalSocketWrapper socket;
    QSignalSpy connected;
    QSignalSpy disconnected;
    QSignalSpy states;
    QSignalSpy errors;
};

} // namespace

// Drives the framed wrapper and the plain socket through their common HvSourceSocket interface and
// checks both ends: signals and return values here, the peer's record on the other side. The
// framed slots use the Framed fixture, the plain ones set up their own socket.
class TestVanTransports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        // The spies record the TalSocket* argument of clientError, which needs the type to be
        // registered under this name.
        qRegisterMetaType<TalSocket*>("TalSocket*");
    }

    void framedAnswersTheVansRequests()
    {
        Framed link;
        QVERIFY(link.open());
        QCOMPARE(link.socket.state(), QAbstractSocket::ConnectedState);
        const QJsonObject state =
            json(R"({"DeviceState":{"HvDevice":"Wavora","Mode":"Sinus","State":"ReadyForStart"}})");
        const QJsonObject measuring = json(R"({"Measuring":{"Voltage":1200}})");
        QVERIFY(link.peer.control(QStringLiteral("send ") + compact(state)));
        QCOMPARE(readDocuments(link.socket, 1), QList<QJsonObject>{state});
        QVERIFY(link.peer.control(QStringLiteral("send ") + compact(measuring)));
        QCOMPARE(readDocuments(link.socket, 1), QList<QJsonObject>{measuring});
        // Each request of the van was answered positively with its own command and id.
        QVERIFY(waitFor([&] { return frames(link.peer).size() >= 3; }));
        // The first frame is the client's own start-up, so it is skipped. What remains are the
        // answers, command 16 with the ids 1 and 2 of the van's two requests.
        const QList<QJsonObject> answers = frames(link.peer).mid(1);
        QCOMPARE(answers, (QList<QJsonObject>{frame(16, 1, 1), frame(16, 2, 1)}));
        QVERIFY(refusals(link.peer).isEmpty());
    }

    void framedDropsOtherCommands()
    {
        RecordingEngine* log = installRecordingEngine();
        Framed link;
        QVERIFY(link.open());
        QSignalSpy ready(&link.socket, &HvSourceSocket::readyRead);
        QVERIFY(link.peer.control(QStringLiteral("frame 13 0 0102")));
        // readyRead is signalled for frames that hold no JSON as well, so a reader must accept an
        // empty readAll() after it.
        QVERIFY(ready.wait(Timeout));
        // Cleared after the frame has arrived, so that the next check covers just what readAll()
        // logs. Command 13 is dropped without an entry.
        log->clear();
        QCOMPARE(link.socket.readAll(), QByteArray());
        QVERIFY(log->entries().isEmpty());
        QVERIFY(link.peer.control(QStringLiteral("frame 20 0 0304")));
        QVERIFY(ready.wait(Timeout));
        QCOMPARE(link.socket.readAll(), QByteArray());
        const QStringList traces = log->texts(QxtLogger::TraceLevel);
        // Command 20 is dropped too, but leaves exactly one trace entry with its number.
        QCOMPARE(traces.size(), 1);
        QCOMPARE(traces.first(), QStringLiteral("[TalSockerWrapper] non JSON command 20"));
    }

    void framedWriteResults()
    {
        RecordingEngine* log = installRecordingEngine();
        Framed silent({{QStringLiteral("handshake"), "silent"}});
        QCOMPARE(silent.socket.errorString(), QStringLiteral("No socket"));
        QVERIFY(silent.peer.start());
        silent.socket.connectToHost(QStringLiteral("127.0.0.1"), silent.peer.port());
        // The start-up has reached the peer, so the TCP connection exists, but the silent peer
        // does not confirm the registration.
        QVERIFY(waitFor([&] { return !frames(silent.peer).isEmpty(); }));
        // 0 means not registered yet and nothing written. That differs from -1 below, which
        // reports a refused document or a closed link.
        QCOMPARE(silent.socket.write(R"({"do HvOff":null})"), 0);
        // The wrapper reports the registration and not the TCP state: until the van confirms, it
        // counts as unconnected.
        QCOMPARE(silent.socket.state(), QAbstractSocket::UnconnectedState);

        Framed link;
        QVERIFY(link.open());
        const QByteArray command = R"({"get DeviceState":null})";
        QCOMPARE(link.socket.write(command), qint64(command.size()));
        QVERIFY(waitFor([&] { return receivedDocument(link.peer, json(command)); }));
        // The document travels as the payload of command 16, byte for byte. toHex() is used
        // because the record holds payloads as hex text.
        QCOMPARE(frames(link.peer).at(1), frame(16, 0, 0, QString::fromLatin1(command.toHex())));

        // One frame holds at most 65535 bytes: a longer document is refused whole.
        QByteArray overlong = "{\"set UserData\":\"" + QByteArray(65536 - 19, 'x') + "\"}";
        // The text around the filler is 19 bytes, 17 before it and 2 after it. The total is 65536,
        // one byte above the limit.
        QCOMPARE(overlong.size(), 65536);
        QCOMPARE(link.socket.write(overlong), qint64(-1));
        QVERIFY(log->texts(QxtLogger::WarningLevel).join('\n').contains("[TalSockerWrapper]"));
        // The warning names the size of the refused document.
        QVERIFY(log->texts(QxtLogger::WarningLevel).join('\n').contains("65536"));

        // After the van closed the link nothing counts as sent.
        QVERIFY(waitFor([&] { return frames(link.peer).size() == 3; }));
        // The wait above brings the record to three frames before the link is dropped. Otherwise
        // the final count could not tell late traffic from a document written after the close.
        QVERIFY(link.peer.control(QStringLiteral("drop")));
        QVERIFY(link.disconnected.wait(Timeout));
        QCOMPARE(link.socket.write(R"({"do HvOff":null})"), qint64(-1));
        // Gives a wrongly sent document time to reach the record before the counts are taken. Just
        // the first command may be there.
        QTest::qWait(300);
        QCOMPARE(documents(link.peer).size(), 1);
        QCOMPARE(frames(link.peer).size(), 3);
    }

    void framedReportsRefusalAndRemoteClose()
    {
        Framed refused({{QStringLiteral("handshake"), "refuse:6"}});
        QVERIFY(refused.peer.start());
        refused.socket.connectToHost(QStringLiteral("127.0.0.1"), refused.peer.port());
        QVERIFY(refused.errors.wait(Timeout));
        QCOMPARE(refused.errorCodes().first(), int(SocketBase::OtherFullClientActive));
        // The signal passes the wrapper's own client, so a receiver can tell which connection
        // failed.
        QCOMPARE(refused.errors.first().first().value<TalSocket*>(), refused.socket.client());
        QVERIFY(refused.connected.isEmpty());

        Framed link;
        QVERIFY(link.open());
        QVERIFY(link.peer.control(QStringLiteral("drop")));
        QVERIFY(link.disconnected.wait(Timeout));
        // A second disconnected signal would arrive late, so the test waits briefly before it
        // counts.
        QTest::qWait(200);
        QCOMPARE(link.disconnected.size(), 1);
        // The single state change is the one to unconnected. On the framed link, opening is
        // announced by connected alone.
        QCOMPARE(link.states.size(), 1);
        QCOMPARE(link.states.first().first().value<QAbstractSocket::SocketState>(),
                 QAbstractSocket::UnconnectedState);
        QVERIFY(link.errorCodes().contains(int(SocketBase::UnexpectedClose)));
        QCOMPARE(link.socket.state(), QAbstractSocket::UnconnectedState);
    }

    void plainDeliversTheBytesUnchanged()
    {
        PeerProcess peer(script(), transport("raw"));
        QVERIFY(peer.start());
        RawTcpSocket socket;
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QSignalSpy connected(&socket, &HvSourceSocket::connected);
        QSignalSpy states(&socket, &HvSourceSocket::stateChanged);
        QSignalSpy disconnected(&socket, &HvSourceSocket::disconnected);
        socket.connectToHost(QStringLiteral("127.0.0.1"), peer.port());
        QVERIFY(connected.wait(Timeout));
        // The plain socket reports the states of opening as well, unlike the framed one.
        QVERIFY(!states.isEmpty());
        const QByteArray command = R"({"set Voltage":{"Value":12500}})";
        QCOMPARE(socket.write(command), qint64(command.size()));
        QVERIFY(waitFor([&] { return receivedDocument(peer, json(command)); }));

        // A document cut over two writes and three documents in one write.
        QVERIFY(peer.control(QStringLiteral(
            R"(sendsplit 9 {"DeviceState":{"HvDevice":"Wavora","Mode":"Sinus","State":"ReadyForStart"}})")));
        QVERIFY(peer.control(QStringLiteral(
            R"(sendmany [{"Measuring":{"Voltage":1}},{"SafetyCircuit":{"OpenElements":[{"ID":"Door","Message":"Door open"}]}},{"Measuring":{"Voltage":3}}])")));
        // The first read has to join the cut document and separate the three that arrive together,
        // in the order they were sent.
        QCOMPARE(readDocuments(socket, 4), sentByPeer(peer));
        // Makes sure the comparison above was not between two equally short lists: one split
        // document and three in one write make 4.
        QCOMPARE(sentByPeer(peer).size(), 4);

        QVERIFY(peer.control(QStringLiteral("drop")));
        QVERIFY(disconnected.wait(Timeout));
        QCOMPARE(states.last().first().value<QAbstractSocket::SocketState>(),
                 QAbstractSocket::UnconnectedState);
    }

    void plainForwardsErrors()
    {
        quint16 port = 0;
        {
            // Lets the system pick a free port and gives it up again at the end of the block.
            // Nothing listens there afterwards, so the connection is refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        RawTcpSocket socket;
        // error is the name of both the getter and the signal, so QOverload picks the one with the
        // argument.
        QSignalSpy errors(&socket,
                          QOverload<QAbstractSocket::SocketError>::of(&HvSourceSocket::error));
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(errors.wait(Timeout));
        QCOMPARE(errors.first().first().value<QAbstractSocket::SocketError>(),
                 QAbstractSocket::ConnectionRefusedError);
        // The getters must agree with the signal, since a caller may read the error later.
        QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
        QVERIFY(!socket.errorString().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestVanTransports)
#include "tst_vantransports.moc"
