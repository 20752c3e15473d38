// The test-van adapter in the test's thread against the van peer over the plain link: documents
// however the stream cuts them, arrays handled element by element against the state they bring,
// malformed input, the state poll, errors of the van and outgoing documents the validator
// refuses. Wire assertions read the peer's record.

#include "rawtcpsocket.h"
#include "vanpeerlink.h"
#include "verrunjsonadapter.h"

#include "../../core/coretestsupport.h"
#include "core/corecontext.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using namespace VanPeer;

namespace {

using Adapter = AbstractHvDeviceAdapter;

// Lists the recorded states in order as plain ints, which QCOMPARE can print without knowing the
// enumeration.
QList<int> states(const QSignalSpy& spy)
{
    QList<int> result;
    for (const QList<QVariant>& call : spy)
        result.append(int(call.first().value<Adapter::HvDeviceStates>()));
    return result;
}

// A plain-link peer, the adapter under test and spies on its signals. The spies are attached at
// construction, so signals sent while open() runs are already recorded. Tests that look at later
// signals clear the spy first.
struct Link
{
    // The lambda builds the scenario inside the initialiser list, because the peer takes it in its
    // constructor. The transport is inserted last and overrides the extra entries.
    explicit Link(const QJsonObject& extra = {})
        : peer(script(),
               [&] {
                   QJsonObject scenario = extra;
                   scenario.insert(QStringLiteral("transport"), QStringLiteral("raw"));
                   return scenario;
               }())
        , serverStates(&adapter, &Adapter::serverState)
        , measured(&adapter, &Adapter::measuredData)
        , messages(&adapter, QOverload<bool, QString, QString, QString>::of(&Adapter::message))
        , parameters(&adapter, &Adapter::deviceParametersChanged)
        , serial(&adapter, &VerrunJsonAdapter::serialNumberChanged)
    {}

    // Connected, with the van's description in the context.
    bool open()
    {
        if (!peer.start())
            return false;
        adapter.open(QStringLiteral("raw:") + peer.address());
        // Readiness is judged by the device context and not by a signal: the adapter is usable for
        // these tests once the van's description has been merged.
        return waitFor([&] {
            // Only the success of the call counts, the value is thrown away. The local name hides
            // the spy member of the same name inside the lambda.
            Adapter::DeviceParameters parameters;
            return adapter.deviceContext().deviceParameters(parameters);
        });
    }

    bool control(const QString& line) { return peer.control(line); }

    // The spies refer to the adapter and so follow it. On destruction they go first, then the
    // adapter, and the peer last.
    PeerProcess peer;
    VerrunJsonAdapter adapter;
    QSignalSpy serverStates;
    QSignalSpy measured;
    QSignalSpy messages;
    QSignalSpy parameters;
    QSignalSpy serial;
};

} // namespace

// The adapter runs in the test's own thread, so its sockets advance only while a test waits in the
// event loop. Input reaches it through control lines that make the peer send, and the effect is
// read from the spies, the log and the device context. What the adapter sent is read from the
// peer's documents() and refusals().
class TestVerrunJsonAdapter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }

    void connectionStrings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // Without a port the default 1612 applies, on the plain and the framed link alike.
        QTest::newRow("plain, default port") << "raw:10.0.0.5" << true << "10.0.0.5" << 1612;
        QTest::newRow("plain, no dotted host") << "raw:myvan:1700" << true << "127.0.0.1" << 1700;
        QTest::newRow("framed") << "192.168.150.1" << false << "192.168.150.1" << 1612;
        QTest::newRow("framed with port") << "10.1.2.3:1622" << false << "10.1.2.3" << 1622;
        // The prefix is case-sensitive, so "RAW:" does not select the plain link. The address is
        // still found behind it, and the 10 after the colon is not taken for a port.
        QTest::newRow("prefix in other case is framed")
            << "RAW:10.1.2.3" << false << "10.1.2.3" << 1612;
    }

    void connectionStrings()
    {
        QFETCH(QString, text);
        const VerrunJsonAdapter::Address address = VerrunJsonAdapter::parseConnectionString(text);
        // QTEST compares with the column of that name in the current row, so the expected values
        // need no QFETCH.
        QTEST(address.raw, "raw");
        QTEST(address.host, "host");
        QTEST(int(address.port), "port");
    }

    void connectsAndAsksForTheDescription()
    {
        Link link({{QStringLiteral("serial"), "VR-3-0042"}});
        QVERIFY(link.open());
        QVERIFY(qobject_cast<RawTcpSocket*>(link.adapter.socket()));
        // The request for the description is the first document on a new link, ahead of anything
        // else the adapter asks for.
        QCOMPARE(documents(link.peer).first(), json(R"({"get DeviceInfo":null})"));
        // wait() counts only signals that arrive after the call. The second condition accepts a
        // serial number already recorded while open() was running.
        QVERIFY(link.serial.wait(Timeout) || !link.serial.isEmpty());
        QCOMPARE(link.serial.first().first().toString(), QStringLiteral("VR-3-0042"));
        QVERIFY(!link.parameters.isEmpty());
    }

    // However TCP cuts or joins the van's documents, each takes effect once, in order.
    void documentsSurviveTheStream()
    {
        Link link;
        QVERIFY(link.open());
        QVERIFY(link.control(QStringLiteral("state ReadyForHvOn")));
        // The van is brought to a different state first. Otherwise the array below could not show
        // which state its measurement is judged against.
        QTRY_VERIFY_WITH_TIMEOUT(states(link.serverStates).contains(Adapter::HvDeviceReadyForHvOn),
                                 Timeout);
        // A state and the measurement behind it in one array: the measurement is judged
        // against the state the array brought, not the one before it.
        QVERIFY(link.control(QStringLiteral(
            R"(send [{"DeviceState":{"HvDevice":"Wavora","Mode":"Sinus","State":"ModeActive"}},{"Measuring":{"Voltage":1500}}])")));
        QVERIFY(link.measured.wait(Timeout));
        QCOMPARE(link.measured.first().first().value<Adapter::MeasurementData>().voltage, 1500.0);
        // The van's "ModeActive" becomes HvDeviceHvSourceActive, and the measurement in the same
        // array was accepted under it.
        QCOMPARE(states(link.serverStates).last(), int(Adapter::HvDeviceHvSourceActive));

        // Drops the 1500 measurement, so the next count starts from zero.
        link.measured.clear();
        QVERIFY(link.control(
            QStringLiteral(R"(sendsplit 11 {"Measuring":{"Voltage":2500,"Current":0.004}})")));
        QVERIFY(link.control(QStringLiteral(
            R"(sendmany [{"Measuring":{"Voltage":2600}},{"Measuring":{"Voltage":2700}},{"Measuring":{"Voltage":2800}}])")));
        // One measurement comes from the document cut in two and three from the joined write.
        QTRY_COMPARE_WITH_TIMEOUT(link.measured.size(), 4, Timeout);
        QList<double> voltages;
        for (const QList<QVariant>& call : link.measured)
            voltages.append(call.first().value<Adapter::MeasurementData>().voltage);
        // Checks order and completeness together: a document lost, swapped or applied twice would
        // change this list.
        QCOMPARE(voltages, (QList<double>{2500, 2600, 2700, 2800}));
    }

    void malformedInput()
    {
        RecordingEngine* log = installRecordingEngine();
        Link link;
        QVERIFY(link.open());
        // The context before the bad text, to show that nothing of it is merged.
        const QJsonObject before = link.adapter.deviceContext().context();
        link.serverStates.clear();
        // Called directly, past the socket and the splitter. The braces balance, so the splitter
        // would let this text through, and it is the parser that has to reject it.
        link.adapter.processReceivedJson("{\"DeviceState\": not json}");
        QCOMPARE(link.adapter.deviceContext().context(), before);
        QVERIFY(link.serverStates.isEmpty());
        QVERIFY(log->texts(QxtLogger::WarningLevel).join('\n').contains("invalid json"));

        // A state without "State" is merged all the same; the adapter asks for the state and
        // reports it undefined until a known one arrives.
        log->clear();
        // The number of state requests so far. The adapter may have asked before, so just an
        // increase shows that the incomplete state caused a new request.
        const int asked = documents(link.peer).count(json(R"({"get DeviceState":null})"));
        QVERIFY(link.control(
            QStringLiteral(R"(send {"DeviceState":{"HvDevice":"Wavora","Mode":"Sinus"}})")));
        QVERIFY(link.serverStates.wait(Timeout));
        QCOMPARE(states(link.serverStates).last(), int(Adapter::HvDeviceUndefined));
        // The log was cleared before the document was sent, so this warning belongs to the missing
        // "State" and not to the text above.
        QVERIFY(log->texts(QxtLogger::WarningLevel).join('\n').contains("invalid json"));
        // The whole object is compared: both entries were taken over although the document was
        // rejected by the check, and no "State" is present.
        QCOMPARE(link.adapter.deviceContext().context().value("DeviceState").toObject(),
                 json(R"({"HvDevice":"Wavora","Mode":"Sinus"})"));
        QVERIFY(waitFor([&] {
            return documents(link.peer).count(json(R"({"get DeviceState":null})")) > asked;
        }));
    }

    void vanErrors()
    {
        RecordingEngine* log = installRecordingEngine();
        Link link;
        QVERIFY(link.open());
        QVERIFY(link.control(QStringLiteral(
            R"(error {"Identifier":"E4","Message":"Mode not available","Command":"set Mode"})")));
        QVERIFY(waitFor([&] {
            return log->texts(QxtLogger::WarningLevel).join('\n').contains("Mode not available");
        }));
        // An error with a "Command" entry is the answer to a request and goes to the log alone.
        // The log entry is awaited first, so the missing message is not just a late one.
        QVERIFY(link.messages.isEmpty());

        // Without "Command" the error is passed on as a message, together with the language and
        // text of its translation.
        QVERIFY(link.control(QStringLiteral(
            R"(error {"Identifier":"E9","Message":"Earth clamp missing","Translation":{"Language":"de","Message":"Erdklemme fehlt"}})")));
        QVERIFY(link.messages.wait(Timeout));
        const QList<QVariant> call = link.messages.first();
        QCOMPARE(call.at(0).toBool(), true);
        QCOMPARE(call.at(1).toString(), QStringLiteral("Earth clamp missing"));
        QCOMPARE(call.at(2).toString(), QStringLiteral("de"));
        QCOMPARE(call.at(3).toString(), QStringLiteral("Erdklemme fehlt"));
    }

    void outgoingDocuments()
    {
        RecordingEngine* log = installRecordingEngine();
        Link link;
        QVERIFY(link.open());
        // A mode the van has no text for goes out as nothing.
        const int sent = documents(link.peer).size();
        // Three calls that must send nothing. They are checked further down, once a later document
        // has reached the peer.
        link.adapter.prepareOperationMode(OperationModeInfo(OperationModeSinusAc, "Wavora", 5));
        link.adapter.prepareMode(OperationModeInfo(OperationModeSinusAc, "Wavora", 5));
        link.adapter.prepareMode(OperationModeInfo(OperationModeNoise));
        // A document the validator refuses is logged and sent all the same.
        QVERIFY(link.adapter.sendJson(QJsonDocument(json(R"({"set Voltage":{"Value":"high"}})"))));
        // The stream keeps its order, so once the refused document is recorded, anything sent by
        // the calls before it would be too.
        QVERIFY(waitFor([&] { return VanPeer::refusals(link.peer).size() == 1; }));
        // The refused document is listed under refusals() and not under documents(), so the count
        // is unchanged.
        QCOMPARE(documents(link.peer).size(), sent);
        QVERIFY(log->texts(QxtLogger::WarningLevel).join('\n').contains("invalid json"));

        // The counterpart: for a mode with a text the same call does send a request, naming the
        // device and the mode.
        link.adapter.prepareOperationMode(OperationModeInfo(OperationModeSinus, "Wavora", 5));
        QVERIFY(waitFor([&] {
            return receivedDocument(
                link.peer, json(R"({"get ModeInfo":{"HvDevice":"Wavora","Mode":"Sinus"}})"));
        }));
    }

    void refusedPlainConnection()
    {
        quint16 port = 0;
        {
            // The port was free a moment ago and is closed again when the block ends, so the
            // connection is refused at once.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        VerrunJsonAdapter adapter;
        QSignalSpy messages(&adapter,
                            QOverload<bool, QString, QString, QString>::of(&Adapter::message));
        QSignalSpy errors(&adapter, &Adapter::networkError);
        QSignalSpy serverStates(&adapter, &Adapter::serverState);
        adapter.open(QStringLiteral("raw:127.0.0.1:%1").arg(port));
        // A link error is the link's, with its reason, and no message of the van.
        QVERIFY(errors.wait(Timeout));
        QCOMPARE(errors.first().at(0).toInt(), int(QAbstractSocket::ConnectionRefusedError));
        QCOMPARE(errors.first().at(1).toString(), QStringLiteral("Connection refused"));
        QVERIFY(messages.isEmpty());
        // One report is expected although the link was never up, so the user interface learns that
        // the attempt has ended.
        QCOMPARE(states(serverStates), QList<int>{Adapter::HvDeviceUnconnected});
        // The failed socket is given up, which leaves the adapter ready for another open().
        QVERIFY(!adapter.socket());
    }

    void closeReportsOnceAndForgetsTheSocket()
    {
        Link link;
        QVERIFY(link.open());
        // A QPointer turns null when its object is destroyed, so the test can follow the socket
        // after the adapter has let go of it.
        QPointer<HvSourceSocket> socket = link.adapter.socket();
        link.serverStates.clear();
        link.adapter.close();
        // The state is reported within close() itself, without a pass through the event loop.
        QCOMPARE(states(link.serverStates), QList<int>{Adapter::HvDeviceUnconnected});
        QVERIFY(!link.adapter.socket());
        // The adapter forgets the socket at once, but the object may be destroyed later, so this
        // is polled.
        QTRY_VERIFY_WITH_TIMEOUT(socket.isNull(), Timeout);
        // The old socket's own disconnect could cause a second report. The pause gives it time to
        // show up before the count.
        QTest::qWait(100);
        QCOMPARE(link.serverStates.size(), 1);
        // Once no socket is held, a request reports the state at once.
        link.adapter.requestState();
        QCOMPARE(states(link.serverStates).last(), int(Adapter::HvDeviceUndefined));
    }
};

QTEST_GUILESS_MAIN(TestVerrunJsonAdapter)
#include "tst_verrunjsonadapter.moc"
