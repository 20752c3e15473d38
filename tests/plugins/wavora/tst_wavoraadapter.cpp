// The adapter against the source peer over loopback: the connection sequence, answers and their
// acknowledge codes, time-outs, reconnection and the stop sent before a close.
#include "wavorapeerfixture.h"

#include "zephvdevice.h"

#include <QTcpServer>

using namespace WavoraTest;

namespace {

// The mode is given alone; name and number keep their defaults.
OperationModeInfo sineWithstand()
{
    return OperationModeInfo(OperationModeSinusTest);
}

// Scenario of a source that is already running when the program connects: the adapter reports
// state 8 as HvDeviceHvSourceActive once it has asked. 20000000 mV are 20 kV.
QJsonObject runningSource()
{
    return QJsonObject{{QStringLiteral("start_state"), 8},
                       {QStringLiteral("start_setup"),
                        QJsonObject{{QStringLiteral("voltage_mv"), 20000000},
                                    {QStringLiteral("mode"), 0}}}};
}

// Builds a scenario in which the peer answers one command with the given acknowledge code.
// fault("0x0300", 5, 1) gives {"faults": {"0x0300": {"ack": 5, "times": 1}}}. A negative count
// leaves the key out, so the peer's default applies.
QJsonObject fault(const QString& command, int ack, int times = -1)
{
    QJsonObject spec{{QStringLiteral("ack"), ack}};
    if (times >= 0)
        spec.insert(QStringLiteral("times"), times);
    return QJsonObject{{QStringLiteral("faults"), QJsonObject{{command, spec}}}};
}

} // namespace

// Command codes as the tests use them: 0x0107, 0x0100 (identity) and 0x0101 (parameters) begin a
// connection; 0x0300 is a set-up, 0x0104 the start, 0x0105 the stop; 0x0301 asks for the state,
// 0x0302 for the test result, 0x0303 for a measurement and 0x0103 for the safety circuit. Most
// checks read the peer's own record, so they see what really went over the wire.
class TestWavoraAdapter : public QObject
{
    Q_OBJECT

private slots:
    void connectionReadsIdentityAndLimits();
    void openWhileConnectedAsksForTheStateOnly();
    void refusedPortGivesTheSocketsText();
    void nothingIsWrittenWithoutAConnection();
    void busySetUpGoesOutAgainAfterTheWaitingRequests();
    void acknowledgeCodes_data();
    void acknowledgeCodes();
    void silentSourceTimesOut();
    void testEndReasons_data();
    void testEndReasons();
    void unexpectedSetUpIsStopped();
    void modePreparationAheadOfATestStartsOnlyTheTest();
    void busyWithBoosterIsNeverIntermediate();
    void dropInsideAFrameLeavesTheNextConnectionClean();
    void reconnectForgetsTheOldUnit();
    void closeStopsARunningTest();
};

void TestWavoraAdapter::connectionReadsIdentityAndLimits()
{
    Link link(QJsonObject{{QStringLiteral("limits"),
                           QJsonObject{{QStringLiteral("mode_flags"), 0x1081}}}});
    QVERIFY(link.start());
    QVERIFY(link.connectAndIdentify());
    // Only the first three are compared, because further requests may follow once the parameters
    // are read.
    QCOMPARE(receivedCommands(link.peer).mid(0, 3), (QList<int>{0x0107, 0x0100, 0x0101}));

    bool ok = false;
    const Adapter::DeviceParameters parameters = link.adapter->deviceParameters(&ok);
    QVERIFY(ok);
    // The peer announces software 4.2, hardware 3, protocol 5.
    QCOMPARE(parameters.version, QStringLiteral("SV=[4.2] HV=[3] PV=[5]"));
    QList<int> modes;
    for (auto it = parameters.modes.cbegin(); it != parameters.modes.cend(); ++it) {
        modes.append(int(it.key().operationMode()));
        QCOMPARE(it.value().voltageRange, qMakePair(1000.0, 62000.0));
    }
    // The map is ordered by its keys, so the numbers are sorted to keep the comparison independent
    // of that order.
    std::sort(modes.begin(), modes.end());
    QCOMPARE(modes, (QList<int>{1, 2, 3, 5, 7, 9}));
    // One of them is the current mode, whose limits the panel and the debug page show.
    QVERIFY(parameters.modes.contains(parameters.currentMode));
    // Subtype 1 decides before the protocol version: the first family that matches.
    QCOMPARE(link.adapter->deviceFamily(), 2);
}

void TestWavoraAdapter::openWhileConnectedAsksForTheStateOnly()
{
    Link link;
    QVERIFY(link.start());
    QVERIFY(link.connectAndIdentify());
    // Both counts are taken before the second open(), so nothing from the connection sequence is
    // mistaken for its effect.
    const int before = receivedCommands(link.peer).size();
    const int statesBefore = link.states.size();
    link.adapter->open(link.peer.address());
    QTRY_VERIFY_WITH_TIMEOUT(link.states.size() > statesBefore, Timeout);
    // A marker request after the state answer: everything between is what the open sent.
    link.adapter->requestTestResult();
    QVERIFY(link.waitForCommand(0x0302));
    const QList<int> sent = receivedCommands(link.peer).mid(before);
    QCOMPARE(sent, (QList<int>{0x0301, 0x0302}));
}

void TestWavoraAdapter::refusedPortGivesTheSocketsText()
{
    // The system picks a free port for the server, and the end of the inner block closes it again.
    // The port is then known to have no listener, so the connection is refused at once instead of
    // running into a time-out.
    quint16 port = 0;
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        port = server.serverPort();
    }
    WavoraAdapter adapter;
    QSignalSpy messages(&adapter, &Adapter::message);
    QSignalSpy states(&adapter, &Adapter::serverState);
    adapter.open(QStringLiteral("127.0.0.1:%1").arg(port));
    QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), Timeout);
    // The first argument of message() tells an error from a notice, the second is the text.
    QVERIFY(messages.first().at(0).toBool());
    QVERIFY2(messages.first().at(1).toString().contains(QStringLiteral("refused"),
                                                         Qt::CaseInsensitive),
             qPrintable(messages.first().at(1).toString()));
    QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty(), Timeout);
    QCOMPARE(states.last().at(0).value<Adapter::HvDeviceStates>(), Adapter::HvDeviceUnconnected);
    QVERIFY(!adapter.isConnected());
}

void TestWavoraAdapter::nothingIsWrittenWithoutAConnection()
{
    Link link;
    QVERIFY(link.start());
    // Before any socket, and while it is still connecting.
    link.adapter->requestMeasurement();
    link.adapter->stopTest();
    link.adapter->open(link.peer.address());
    // open() only begins to connect, and the event loop has not run since, so these two calls
    // still find no connection.
    link.adapter->requestMeasurement();
    link.adapter->setupTest(sineWithstand(), 20000.0, 20000.0, 0.0, {}, 0.1);
    QTRY_VERIFY_WITH_TIMEOUT(link.parametersChanged.size() == 1, Timeout);
    // Sent last, as a marker. The stream keeps its order, so once this request arrives, the
    // earlier calls were either received before it or dropped. That makes the checks for missing
    // commands below meaningful.
    link.adapter->requestTestResult();
    QVERIFY(link.waitForCommand(0x0302));
    const QList<int> sent = receivedCommands(link.peer);
    QCOMPARE(sent.first(), 0x0107);
    QVERIFY(!sent.contains(0x0303));
    QVERIFY(!sent.contains(0x0300));
    QVERIFY(!sent.contains(0x0105));
}

void TestWavoraAdapter::busySetUpGoesOutAgainAfterTheWaitingRequests()
{
    // Code 5 means busy here, and the count of 1 lets the second attempt through.
    Link link(fault(QStringLiteral("0x0300"), 5, 1));
    QVERIFY(link.start());
    QVERIFY(link.connectAndIdentify());
    const int before = receivedCommands(link.peer).size();
    link.adapter->setupTest(sineWithstand(), 20000.0, 20000.0, 0.0, {}, 0.1);
    link.adapter->requestMeasurement();
    link.adapter->requestSafetyCircuit();
    QVERIFY(link.waitForCommand(0x0300, 2));
    QList<int> sent = receivedCommands(link.peer).mid(before);
    // State requests may come in between at any point and are not part of the order under test.
    sent.removeAll(0x0301);
    // The busy set-up does not go out again at once but lines up behind the two requests that were
    // waiting: set-up, measurement, safety circuit, set-up.
    QCOMPARE(sent.mid(0, 4), (QList<int>{0x0300, 0x0303, 0x0103, 0x0300}));
    const QList<QByteArray> setups = receivedPayloads(link.peer, 0x0300);
    // The repeated set-up carries the same bytes, so no value is lost or changed on the way
    // through the queue.
    QCOMPARE(setups.at(1), setups.at(0));
}

void TestWavoraAdapter::acknowledgeCodes_data()
{
    // An empty error text stands for a row in which no message may appear.
    QTest::addColumn<int>("ack");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("stops");

    QTest::newRow("illegal: no message") << 4 << QString() << false;
    QTest::newRow("function error: stop")
        << 6 << QStringLiteral("Failure while remote control. Aborting.") << true;
}

// The measurement request answered with an acknowledge code other than OK.
void TestWavoraAdapter::acknowledgeCodes()
{
    QFETCH(int, ack);
    QFETCH(QString, error);
    QFETCH(bool, stops);

    Link link(fault(QStringLiteral("0x0303"), ack));
    QVERIFY(link.start());
    QVERIFY(link.connectAndIdentify());
    link.adapter->requestMeasurement();
    QVERIFY(link.waitForCommand(0x0303));
    // The marker gives the answer to the measurement time to be handled. In the row without a
    // message the wait below ends at once, since size() >= 0 holds, and only this request holds
    // the test back.
    link.adapter->requestTestResult();
    QVERIFY(link.waitForCommand(0x0302));
    QTRY_VERIFY_WITH_TIMEOUT(link.messages.size() >= (error.isEmpty() ? 0 : 1), Timeout);
    QCOMPARE(link.messageTexts(true), error.isEmpty() ? QStringList() : QStringList{error});
    // Code 6 has to bring a stop command along with its message, code 4 neither of them.
    QCOMPARE(receivedCommands(link.peer).contains(0x0105), stops);
}

void TestWavoraAdapter::silentSourceTimesOut()
{
    QJsonObject scenario{{QStringLiteral("silent_commands"), QJsonArray{QStringLiteral("0x0303")}}};
    Link link(scenario);
    QVERIFY(link.start());
    QVERIFY(link.connectAndIdentify());
    // Has to be set before the warning appears. It also makes the warning mandatory: the test
    // fails if it never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("request timeout")));
    QElapsedTimer sent;
    sent.start();
    link.adapter->requestMeasurement();
    QVERIFY(link.waitForState(Adapter::HvDeviceUnconnected));
    // Only the lower bound is checked here: the adapter must not give up before 3 s. The upper
    // bound lies in the time waitForState() allows.
    QVERIFY2(sent.elapsed() >= 3000, qPrintable(QString::number(sent.elapsed())));
    QVERIFY(!link.adapter->isConnected());
    // The record names who closed, so this proves that the adapter itself ended the connection
    // after the time-out.
    QTRY_VERIFY_WITH_TIMEOUT(peerSawClose(link.peer, QStringLiteral("program")), Timeout);
}

void TestWavoraAdapter::testEndReasons_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("isError");
    QTest::addColumn<QString>("text");

    QTest::newRow("2") << 2 << false << QStringLiteral("Test cancelled by operator.");
    // A reason without a text of its own is still reported, as an error that carries its number.
    QTest::newRow("23") << 23 << true << QStringLiteral("Unknown error (code 23).");
}

void TestWavoraAdapter::testEndReasons()
{
    QFETCH(int, reason);
    QFETCH(bool, isError);
    QFETCH(QString, text);

    QJsonObject scenario = runningSource();
    scenario.insert(QStringLiteral("reason"), reason);
    Link link(scenario);
    QVERIFY(link.start());
    QVERIFY(link.connectAndIdentify());
    // The stop goes out first and the result is asked for afterwards, as the message comes from
    // the reason in the result.
    link.adapter->stopTest();
    QVERIFY(link.waitForCommand(0x0105));
    link.adapter->requestTestResult();
    QTRY_VERIFY_WITH_TIMEOUT(!link.messageTexts(isError).isEmpty(), Timeout);
    QCOMPARE(link.messageTexts(isError), QStringList{text});
    // A reason gives one message of one kind; the other kind must stay empty.
    QVERIFY(link.messageTexts(!isError).isEmpty());
}

void TestWavoraAdapter::unexpectedSetUpIsStopped()
{
    Link link;
    QVERIFY(link.start());
    QVERIFY(link.connectAndIdentify());
    const int before = receivedCommands(link.peer).size();
    // A mode preparation: a set-up that no test waits for.
    link.adapter->prepareMode(sineWithstand());
    // The first 0x0101 belongs to the connection sequence, so the second one is the limits being
    // read again after the stop.
    QVERIFY(link.waitForCommand(0x0101, 2));
    QList<int> sent = receivedCommands(link.peer).mid(before);
    sent.removeAll(0x0301);
    // The set-up is answered with a stop and then a fresh look at the parameters. Without the stop
    // the source would be left prepared for a test that nobody asked for.
    QCOMPARE(sent.mid(0, 3), (QList<int>{0x0300, 0x0105, 0x0101}));
    QVERIFY(!sent.contains(0x0104));
}

void TestWavoraAdapter::modePreparationAheadOfATestStartsOnlyTheTest()
{
    Link link;
    QVERIFY(link.start());
    QVERIFY(link.connectAndIdentify());
    // Polling lets the adapter notice the peer's state changes while the test waits. The timer is
    // declared after the link and so destroyed before it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, link.adapter.get(), &WavoraAdapter::requestState);
    poll.start(50);
    // The operator picks the mode and prepares the test before the source answered the mode's
    // set-up: that answer must not start the test, the test's own answer must, once.
    link.adapter->prepareMode(sineWithstand());
    link.adapter->setupTest(sineWithstand(), 20000.0, 12000.0, 0.0, {}, 0.1);
    QVERIFY(link.waitForState(Adapter::HvDeviceParameterConfirmation));
    // The source waits in the confirmation state until the voltage is confirmed; only then may the
    // start command go out.
    link.adapter->confirmTestVoltage(12000.0);
    QVERIFY(link.waitForState(Adapter::HvDeviceHvSourceActive));

    // Two set-ups were under way, but only one start may follow. A second one would mean that the
    // answer to the mode's set-up was taken for the test's.
    QCOMPARE(receivedCommands(link.peer).count(0x0104), 1);
    const QList<QByteArray> setups = receivedPayloads(link.peer, 0x0300);
    QCOMPARE(setups.size(), 3);
    // The first set-up is the mode's, the second the test's. As they differ, the second is not
    // just a repeat of the first.
    QVERIFY(setups.at(1) != setups.at(0));
    // The peer marks a command it does not accept in its present state. A start sent too early
    // would show here even if the test then ran.
    for (const QJsonObject& line : link.peer.records())
        QVERIFY2(!line.contains(QStringLiteral("refused")),
                 qPrintable(line.value(QStringLiteral("refused")).toString()));
    QVERIFY2(link.messageTexts(true).isEmpty(), qPrintable(link.messageTexts(true).join('|')));
}

void TestWavoraAdapter::busyWithBoosterIsNeverIntermediate()
{
    QJsonObject scenario = runningSource();
    scenario.insert(QStringLiteral("booster"), true);
    // Busy from the beginning for 1500 ms. With a poll every 100 ms, about fifteen state requests
    // fall into that time.
    scenario.insert(QStringLiteral("busy"),
                    QJsonArray{QJsonObject{{QStringLiteral("after_ms"), 0},
                                           {QStringLiteral("for_ms"), 1500}}});
    Link link(scenario);
    // Set up before the connection, so that the first report of the booster is not missed.
    QSignalSpy boost(link.adapter.get(), &WavoraAdapter::testboostChanged);
    QTimer poll;
    poll.setInterval(100);
    connect(&poll, &QTimer::timeout, link.adapter.get(), &WavoraAdapter::requestState);
    QVERIFY(link.start());
    link.adapter->open(link.peer.address());
    poll.start();
    // Running once the busy period is over; the polls before it were answered with 0xC00B.
    QVERIFY(link.waitForState(Adapter::HvDeviceHvSourceActive));
    poll.stop();
    QVERIFY(!boost.isEmpty());
    QCOMPARE(boost.last().at(0).toBool(), true);
    int busyAnswers = 0;
    for (const QJsonObject& line : link.peer.records()) {
        // The two upper bits of the state word are flags and are masked off: 0xC00B & 0x3FFF is
        // 0x000B, which is 11, the busy state.
        if (line.value(QStringLiteral("cmd")).toInt() == 0x0301 &&
            (line.value(QStringLiteral("state")).toInt() & 0x3FFF) == 11)
            ++busyAnswers;
    }
    // Without this check the loop below would also pass in a run where no busy answer ever came,
    // and would prove nothing.
    QVERIFY2(busyAnswers > 0, "the peer never was busy while polled");
    for (const QList<QVariant>& args : link.states)
        QVERIFY(args.at(0).value<Adapter::HvDeviceStates>() != Adapter::HvDeviceIntermediate);
}

void TestWavoraAdapter::dropInsideAFrameLeavesTheNextConnectionClean()
{
    // The third answer (to PARAMS) is cut off in the middle.
    Link link(QJsonObject{{QStringLiteral("drop_inside_frame"), 3}});
    QVERIFY(link.start());
    link.adapter->open(link.peer.address());
    QVERIFY(link.waitForState(Adapter::HvDeviceUnconnected));
    // Half a parameter answer must not be reported as if it were complete.
    QCOMPARE(link.parametersChanged.size(), 0);
    // The same adapter connects again. Bytes kept from the broken frame would stand in front of
    // the new stream and spoil its first answers.
    QVERIFY(link.connectAndIdentify());
    bool ok = false;
    link.adapter->deviceParameters(&ok);
    QVERIFY(ok);
    // Errors about the lost connection are allowed; only texts that name ZEP would point to a
    // damaged frame.
    for (const QString& text : link.messageTexts(true))
        QVERIFY2(!text.contains(QStringLiteral("ZEP"), Qt::CaseInsensitive), qPrintable(text));
}

void TestWavoraAdapter::reconnectForgetsTheOldUnit()
{
    Link link;
    QVERIFY(link.start());
    QVERIFY(link.connectAndIdentify());
    // Brings the adapter to a state beyond plain connected, so there is something it has to
    // forget.
    link.adapter->requestState();
    QVERIFY(link.waitForState(Adapter::HvDeviceReadyForStart));
    link.adapter->close();
    QVERIFY(!link.adapter->isConnected());

    // Another unit, with other limits, that refuses to identify itself.
    QJsonObject scenario = fault(QStringLiteral("0x0100"), 4);
    scenario.insert(QStringLiteral("limits"),
                    QJsonObject{{QStringLiteral("max_voltage_mv"), 28000000}});
    PeerProcess other(peerScript(), scenario);
    QVERIFY(other.start());
    // Leaves only states of the second connection for the loop below.
    link.states.clear();
    link.adapter->open(other.address());
    // The link's own wait helpers watch its first peer, so the record of the second one is polled
    // here directly.
    QVERIFY(QTest::qWaitFor([&] { return receivedCommands(other).contains(0x0100); }, Timeout));
    link.adapter->requestState();
    // The state request is answered, but a unit that has not been identified stays at connected
    // and is never shown as ready.
    QVERIFY(link.waitForState(Adapter::HvDeviceConnected));
    for (const QList<QVariant>& args : link.states)
        QVERIFY(args.at(0).value<Adapter::HvDeviceStates>() != Adapter::HvDeviceReadyForStart);
    bool ok = true;
    const Adapter::DeviceParameters parameters = link.adapter->deviceParameters(&ok);
    QVERIFY(!ok);
    QVERIFY(parameters.version.isEmpty());
    QVERIFY(parameters.modes.isEmpty());
}

void TestWavoraAdapter::closeStopsARunningTest()
{
    Link link(runningSource());
    QVERIFY(link.start());
    QVERIFY(link.connectAndIdentify());
    // The close has to come while the adapter itself reports an active source.
    link.adapter->requestState();
    QVERIFY(link.waitForState(Adapter::HvDeviceHvSourceActive));
    link.adapter->close();
    // The record is read only after the close has been logged, otherwise its last lines could
    // still be lacking.
    QTRY_VERIFY_WITH_TIMEOUT(peerSawClose(link.peer, QStringLiteral("program")), Timeout);
    const QList<QJsonObject> records = link.peer.records();
    int stopAt = -1;
    int closedAt = -1;
    for (int i = 0; i < records.size(); ++i) {
        // Keeps the first stop, whereas the line for the close keeps the last one found.
        if (records.at(i).value(QStringLiteral("cmd")).toInt() == 0x0105 && stopAt < 0)
            stopAt = i;
        if (records.at(i).value(QStringLiteral("event")).toString() == QLatin1String("closed"))
            closedAt = i;
    }
    QVERIFY(stopAt >= 0);
    // This also fails if no close was found, because closedAt is then still -1.
    QVERIFY(stopAt < closedAt);
    QCOMPARE(receivedPayloads(link.peer, 0x0105).first(), QByteArray(1, '\0'));
}

// Sockets, timers and the peer process need an event loop but no display.
QTEST_GUILESS_MAIN(TestWavoraAdapter)
#include "tst_wavoraadapter.moc"
