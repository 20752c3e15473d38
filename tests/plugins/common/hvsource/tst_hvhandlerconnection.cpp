// Opening, supervising and closing an HV source through the protocol handler, against the
// generic HV source peer over loopback, with the handler in a protocol thread of its own.

#include "hvhandlerharness.h"
#include "logcapture.h"

#include "core/corecontext.h"
#include "core/statustype.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

namespace {

using Handler = AbstractHvDeviceProtocolHandler;

QList<int> connectionStates(const HandlerRecorder& recorder)
{
    QList<int> states;
    for (const QVariantHash& hash : recorder.inspections(InspectEventConnectionState))
        states << hash.value(QStringLiteral("int")).toInt();
    return states;
}

QList<bool> closedArguments(const HandlerRecorder& recorder)
{
    QList<bool> result;
    for (const QVariantList& args : recorder.args(QStringLiteral("closed")))
        result << args.first().toBool();
    return result;
}

QStringList inspectionTexts(const HandlerRecorder& recorder)
{
    QStringList texts;
    for (const QVariantHash& hash : recorder.inspections(InspectEventText))
        texts << hash.value(QStringLiteral("text")).toString();
    return texts;
}

// Seconds since the peer started of the records of one operation, or of the connection marks.
QList<double> recordTimes(const PeerProcess& peer, const QString& op)
{
    QList<double> times;
    for (const QJsonObject& record : peer.records()) {
        const bool match =
            op == QLatin1String("accepted") || op == QLatin1String("closed")
                ? record.value(QStringLiteral("event")).toString() == op
                : record.value(QStringLiteral("line")).toObject().value("op").toString() == op;
        if (match)
            times << record.value(QStringLiteral("t")).toDouble();
    }
    return times;
}

Handler::ProtocolTimings shortOpenTimeout()
{
    Handler::ProtocolTimings timings;
    timings.openTimeoutMs = 600;
    return timings;
}

} // namespace

class TestHvHandlerConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void connectedThenReadyOpensOnce();
    void readyBeforeParametersOpensWhenTheyArrive();
    void sourceThatNeverIdentifiesItselfIsClosed_data();
    void sourceThatNeverIdentifiesItselfIsClosed();
    void openOnlyWhileDisconnected();
    void stateRequestsRunFromTheFirstTick();
    void silentSourceIsWarnedThenClosed();
    void closeDischargesThenClosesAfterTheCloseTime();
    void closeDuringATestEndsWithTheDischarge();
    void fallBackToConnectedEndsTheConnection();
    void lostSourceIsClosedOnceUnexpectedly();
    void closeWhileDisconnectedPassesThroughDisconnecting();
    void refusedConnectionReportsEachAttempt();
    void shutdownStopsEverything();
};

// The source reports connected, its parameters and then ready: one open with its parameters.
void TestHvHandlerConnection::connectedThenReadyOpensOnce()
{
    HvHandlerHarness harness;
    QVERIFY(harness.start());
    QVERIFY(harness.openAndWait());
    QVERIFY(harness.control(QStringLiteral("state 3")));
    QVERIFY(harness.barrier());

    HandlerRecorder& recorder = harness.recorder();
    QCOMPARE(recorder.count(QStringLiteral("opened")), 1);
    const auto parameters = recorder.args(QStringLiteral("opened"))
                                .first()
                                .first()
                                .value<AbstractHvDeviceAdapter::DeviceParameters>();
    QCOMPARE(parameters.version, QStringLiteral("HV peer 1.0"));
    QCOMPARE(parameters.modes.size(), 3);
    QCOMPARE(parameters.currentMode.displayName(), QStringLiteral("VLF - Wavora"));
    const auto sinus = parameters.modes.value(parameters.currentMode);
    QCOMPARE(sinus.voltageRange, qMakePair(1000.0, 40000.0));
    QCOMPARE(sinus.timeRange.second, QTime(2, 0));

    QCOMPARE(connectionStates(recorder), (QList<int>{1, 2}));
    // Ready after connected changes to the state the handler is in: told, with no event.
    QVERIFY(inspectionTexts(recorder).contains(
        QStringLiteral("internal connection state change 2 -> 2")));
    QCOMPARE(recorder.count(QStringLiteral("closed")), 0);
    QCOMPARE(harness.handler()->calls(QStringLiteral("createAdapter")).size(), 1);
    QCOMPARE(harness.handler()->calls(QStringLiteral("openIntern")),
             QStringList{QStringLiteral("openIntern(%1)").arg(harness.peer().address())});
    QCOMPARE(harness.handler()->calls(QStringLiteral("onConnectedIntern")).size(), 1);
}

// Ready first and the parameters later: the open completes when they arrive.
void TestHvHandlerConnection::readyBeforeParametersOpensWhenTheyArrive()
{
    HvHandlerHarness harness(QJsonObject{{"ready_before_parameters_ms", 400}});
    QVERIFY(harness.start());
    QVERIFY(harness.openAndWait());
    QVERIFY(harness.barrier());
    HandlerRecorder& recorder = harness.recorder();
    QCOMPARE(recorder.count(QStringLiteral("opened")), 1);
    // The parameters were announced as new ones first, then the source was open.
    const QStringList names = recorder.names();
    QVERIFY(names.indexOf(QStringLiteral("deviceParameters")) >= 0);
    QVERIFY(names.indexOf(QStringLiteral("deviceParameters")) <
            names.indexOf(QStringLiteral("opened")));
    QCOMPARE(recorder.args(QStringLiteral("opened"))
                 .first()
                 .first()
                 .value<AbstractHvDeviceAdapter::DeviceParameters>()
                 .modes.size(),
             3);
    QCOMPARE(recorder.count(QStringLiteral("closed")), 0);
}

void TestHvHandlerConnection::sourceThatNeverIdentifiesItselfIsClosed_data()
{
    QTest::addColumn<QJsonObject>("scenario");
    QTest::addColumn<bool>("realTimings");
    QTest::addColumn<QList<int>>("states");
    // Connected, answering, but never ready: at the real open time.
    QTest::newRow("stays connected")
        << QJsonObject{{"stay_connected", true}} << true << QList<int>{1, 2, 3, 0};
    // Ready, but never able to name its modes.
    QTest::newRow("no parameters")
        << QJsonObject{{"no_parameters", true}} << false << QList<int>{1, 2, 3, 0};
    // Not a word after the connection was accepted.
    QTest::newRow("silent") << QJsonObject{{"silence_after_ms", 0}} << false << QList<int>{1, 3, 0};
}

void TestHvHandlerConnection::sourceThatNeverIdentifiesItselfIsClosed()
{
    QFETCH(QJsonObject, scenario);
    QFETCH(bool, realTimings);
    QFETCH(QList<int>, states);
    HvHandlerHarness harness(scenario);
    const Handler::ProtocolTimings timings =
        realTimings ? Handler::ProtocolTimings() : shortOpenTimeout();
    QVERIFY(harness.start(timings));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(harness.open());
    QVERIFY(harness.waitForCount(QStringLiteral("closed"), 1, timings.openTimeoutMs + 10000));
    QVERIFY2(clock.elapsed() >= timings.openTimeoutMs - 50,
             qPrintable(inspectionTexts(harness.recorder()).join(QStringLiteral(" | "))));
    // Nothing more follows.
    QVERIFY(harness.control(QStringLiteral("state 3")));
    QTest::qWait(200);
    HandlerRecorder& recorder = harness.recorder();
    QCOMPARE(closedArguments(recorder), QList<bool>{true});
    QCOMPARE(recorder.count(QStringLiteral("opened")), 0);
    QVERIFY(inspectionTexts(recorder).contains(QStringLiteral("Open timeout")));
    QCOMPARE(connectionStates(recorder), states);
}

void TestHvHandlerConnection::openOnlyWhileDisconnected()
{
    LogCapture log;
    HvHandlerHarness harness;
    QVERIFY(harness.start());
    // The second call arrives while the first is still connecting.
    QVERIFY(harness.open());
    QVERIFY(harness.open());
    QVERIFY(harness.waitForCount(QStringLiteral("opened"), 1));
    QVERIFY(harness.open());
    QVERIFY(harness.barrier());

    QCOMPARE(log.count(QStringLiteral("invalid connection state ConnectionStateConnecting")), 1);
    QCOMPARE(log.count(QStringLiteral("invalid connection state ConnectionStateConnected")), 1);
    QCOMPARE(harness.handler()->calls(QStringLiteral("createAdapter")).size(), 1);
    QCOMPARE(harness.handler()->calls(QStringLiteral("openIntern")).size(), 1);
    QCOMPARE(recordTimes(harness.peer(), QStringLiteral("accepted")).size(), 1);
    QCOMPARE(harness.recorder().count(QStringLiteral("opened")), 1);
    QCOMPARE(harness.recorder().count(QStringLiteral("closed")), 0);
}

// The first task-timer tick after the connection runs the periodic state request; later ones
// follow once a second. (A source without parameters: new parameters ask for the state too.)
void TestHvHandlerConnection::stateRequestsRunFromTheFirstTick()
{
    HvHandlerHarness harness(QJsonObject{{"no_parameters", true}});
    QVERIFY(harness.start());
    QVERIFY(harness.open());
    QVERIFY(QTest::qWaitFor(
        [&] {
            return recordTimes(harness.peer(), QStringLiteral("requestDeviceState")).size() >= 3;
        },
        10000));
    const double accepted = recordTimes(harness.peer(), QStringLiteral("accepted")).first();
    const QList<double> requests =
        recordTimes(harness.peer(), QStringLiteral("requestDeviceState"));
    // 250 ms after the connection, not a whole period later.
    QVERIFY2(requests[0] - accepted >= 0.2 && requests[0] - accepted < 1.0,
             qPrintable(QString::number(requests[0] - accepted)));
    // At most once per second afterwards.
    QVERIFY(requests[1] - requests[0] >= 0.95);
    QVERIFY(requests[2] - requests[1] >= 0.95);
}

// Real timings: a source silent for more than 1500 ms is asked for its state once more at each
// alive check; after more than 3000 ms the connection is closed.
void TestHvHandlerConnection::silentSourceIsWarnedThenClosed()
{
    LogCapture log;
    HvHandlerHarness harness;
    QVERIFY(harness.start());
    QVERIFY(harness.openAndWait());
    QVERIFY(harness.control(QStringLiteral("silent on")));
    const double silentFrom = harness.peer().records().last().value("t").toDouble();
    QVERIFY(harness.waitForCount(QStringLiteral("closed"), 1, 15000));

    QCOMPARE(closedArguments(harness.recorder()), QList<bool>{true});
    QVERIFY(inspectionTexts(harness.recorder()).contains(QStringLiteral("ActivityTimeout")));
    const QStringList lines = log.matching(QStringLiteral("[AbstractProtocolHandler]:"));
    const int warning = lines.indexOf(QRegularExpression(QStringLiteral(".*alive warning.*")));
    const int timeout = lines.indexOf(QRegularExpression(QStringLiteral(".*alive timeout.*")));
    QVERIFY(warning >= 0);
    QVERIFY(timeout > warning);
    // The extra requests: closer together than the once-a-second request alone.
    QList<double> requests;
    for (double t : recordTimes(harness.peer(), QStringLiteral("requestDeviceState"))) {
        if (t > silentFrom)
            requests << t;
    }
    bool extra = false;
    for (int i = 1; i < requests.size(); ++i)
        extra = extra || requests[i] - requests[i - 1] < 0.75;
    QVERIFY2(extra, qPrintable(QStringLiteral("%1 requests").arg(requests.size())));
    // The socket went: the peer saw the close, and not before the source had been silent for
    // the whole activity time-out, counted from the last bytes the peer sent.
    QJsonObject closeRecord;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const QJsonObject& record : harness.peer().records()) {
                if (record.value(QStringLiteral("line")).toObject().value("op").toString() ==
                    QLatin1String("close"))
                    closeRecord = record;
            }
            return !closeRecord.isEmpty();
        },
        5000));
    const double silence = closeRecord.value(QStringLiteral("t")).toDouble() -
                           closeRecord.value(QStringLiteral("last_sent")).toDouble();
    QVERIFY2(closeRecord.contains(QStringLiteral("last_sent")) && silence >= 3.0,
             qPrintable(QString::number(silence)));
}

// The operator's close asks the source to discharge; an idle source reports no discharge, so
// the close timer ends the connection after 3000 ms, once, as expected.
void TestHvHandlerConnection::closeDischargesThenClosesAfterTheCloseTime()
{
    LogCapture log;
    HvHandlerHarness harness;
    QVERIFY(harness.start());
    QVERIFY(harness.openAndWait());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(harness.invoke("close"));
    QVERIFY(harness.waitForCount(QStringLiteral("closed"), 1, 10000));
    QVERIFY(clock.elapsed() >= 2900);
    QVERIFY(QTest::qWaitFor([&] { return !harness.requests(QStringLiteral("close")).isEmpty(); },
                            5000));
    QTest::qWait(200);

    QCOMPARE(closedArguments(harness.recorder()), QList<bool>{false});
    QCOMPARE(connectionStates(harness.recorder()), (QList<int>{1, 2, 3, 0}));
    QVERIFY(inspectionTexts(harness.recorder()).contains(QStringLiteral("Close timeout")));
    QVERIFY(log.contains(QStringLiteral("disconnecting")));
    // No state request while disconnecting: the discharge request, then the end.
    const QStringList ops = harness.operations();
    QCOMPARE(ops.mid(ops.indexOf(QStringLiteral("stopTest"))),
             (QStringList{QStringLiteral("stopTest"), QStringLiteral("close")}));
}

// During a test the source discharges and reports ready again: the socket closes then.
void TestHvHandlerConnection::closeDuringATestEndsWithTheDischarge()
{
    HvHandlerHarness harness(QJsonObject{{"jump", true}, {"step_ms", 50}});
    QVERIFY(harness.start());
    QVERIFY(harness.openAndWait());
    const OperationModeInfo mode(OperationModeSinus, QStringLiteral("VLF"), 1);
    QVERIFY(harness.invoke(
        "prepare", Q_ARG(PrepareCmdData, PrepareCmdData(mode, 12000.0, 0.0, TestDuration()))));
    QVERIFY(harness.waitForCall(QStringLiteral("onHvEventIntern(6)")));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(harness.invoke("close"));
    QVERIFY(harness.waitForCount(QStringLiteral("closed"), 1, 10000));
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(harness.waitForCall(QStringLiteral("onHvEventIntern(9)")));
    QTest::qWait(200);
    QCOMPARE(closedArguments(harness.recorder()), QList<bool>{false});
    const QStringList ops = harness.operations();
    QCOMPARE(ops.mid(ops.indexOf(QStringLiteral("stopTest"))),
             (QStringList{QStringLiteral("stopTest"), QStringLiteral("close")}));
}

// A source that falls back to connected from a running test is no longer one to test on: the
// connection is ended, unexpectedly.
void TestHvHandlerConnection::fallBackToConnectedEndsTheConnection()
{
    HvHandlerHarness harness(
        QJsonObject{{"jump", true}, {"fallback", QJsonObject{{"state", 8}, {"after_ms", 100}}}});
    QVERIFY(harness.start());
    QVERIFY(harness.openAndWait());
    const OperationModeInfo mode(OperationModeSinus, QStringLiteral("VLF"), 1);
    QVERIFY(harness.invoke(
        "prepare", Q_ARG(PrepareCmdData, PrepareCmdData(mode, 12000.0, 0.0, TestDuration()))));
    QVERIFY(harness.waitForCount(QStringLiteral("closed"), 1));
    QVERIFY(QTest::qWaitFor([&] { return !harness.requests(QStringLiteral("close")).isEmpty(); },
                            5000));
    QTest::qWait(200);
    QCOMPARE(closedArguments(harness.recorder()), QList<bool>{true});
    QCOMPARE(harness.handler()->calls(QStringLiteral("onSocketDisconnectedIntern")).size(), 1);
    QCOMPARE(connectionStates(harness.recorder()).mid(2), (QList<int>{3, 0}));
}

// The peer drops the connection, or reports itself unconnected: one unexpected close.
void TestHvHandlerConnection::lostSourceIsClosedOnceUnexpectedly()
{
    for (const QString& loss : {QStringLiteral("drop"), QStringLiteral("state 1")}) {
        HvHandlerHarness harness;
        QVERIFY(harness.start());
        QVERIFY(harness.openAndWait());
        QVERIFY(harness.control(loss));
        QVERIFY(harness.waitForCount(QStringLiteral("closed"), 1));
        QTest::qWait(300);
        QCOMPARE(closedArguments(harness.recorder()), QList<bool>{true});
        QCOMPARE(connectionStates(harness.recorder()).last(), 0);
    }
}

void TestHvHandlerConnection::closeWhileDisconnectedPassesThroughDisconnecting()
{
    LogCapture log;
    HvHandlerHarness harness;
    QVERIFY(harness.start());
    QVERIFY(harness.invoke("close"));
    QVERIFY(harness.waitForCount(QStringLiteral("closed"), 1));
    QCOMPARE(closedArguments(harness.recorder()), QList<bool>{false});
    QCOMPARE(connectionStates(harness.recorder()), (QList<int>{3, 0}));
    QVERIFY(log.contains(QStringLiteral("start closeTimer")));
    QVERIFY(log.contains(QStringLiteral("call closeSocket()")));
    QVERIFY(harness.handler()->calls(QStringLiteral("createAdapter")).isEmpty());
    // The change to the state it is already in is still told, with no event of its own.
    const QStringList texts = inspectionTexts(harness.recorder());
    QVERIFY(texts.contains(QStringLiteral("internal connection state change 0 -> 3")));
    QVERIFY(texts.contains(QStringLiteral("internal connection state change 3 -> 0")));
}

// A refused connection is reported as an error message on every attempt; the connection state
// is left to the supervision.
void TestHvHandlerConnection::refusedConnectionReportsEachAttempt()
{
    HvHandlerHarness harness(QJsonObject{{"refuse", true}});
    QVERIFY(harness.start());
    QVERIFY(harness.open());
    QVERIFY(harness.waitForCount(QStringLiteral("message"), 1));
    QTest::qWait(300);
    HandlerRecorder& recorder = harness.recorder();
    QCOMPARE(connectionStates(recorder), QList<int>{1});
    const MessageEventData first =
        recorder.args(QStringLiteral("message")).first().first().value<MessageEventData>();
    QCOMPARE(first.statusType(), int(StatusError));
    QVERIFY2(first.message().startsWith(QStringLiteral("Network socket error (0 ")),
             qPrintable(first.message()));
    QVERIFY(first.message().endsWith(QStringLiteral(")")));
    QVERIFY(inspectionTexts(recorder).contains(first.message()));

    QVERIFY(harness.invoke("close"));
    QVERIFY(harness.waitForCount(QStringLiteral("closed"), 1));
    QVERIFY(harness.open());
    QVERIFY(harness.waitForCount(QStringLiteral("message"), 2));
    QCOMPARE(recorder.args(QStringLiteral("message")).last().first().value<MessageEventData>(),
             first);
    QCOMPARE(harness.handler()->calls(QStringLiteral("createAdapter")).size(), 1);
}

// After shutdown nothing of the handler runs: no request, no signal, no timer.
void TestHvHandlerConnection::shutdownStopsEverything()
{
    HvHandlerHarness harness;
    QVERIFY(harness.start());
    QVERIFY(harness.openAndWait());
    QVERIFY(QMetaObject::invokeMethod(harness.handler(), "shutdown", Qt::BlockingQueuedConnection));
    // A request written just before the shut-down may still be on its way: the peer has
    // recorded all of them once it records the connection closed.
    QVERIFY(QTest::qWaitFor(
        [&] { return !recordTimes(harness.peer(), QStringLiteral("closed")).isEmpty(); }, 5000));
    // Signals the handler sent before it shut down are still queued for the recorder here.
    QCoreApplication::sendPostedEvents();
    const int requests = harness.requests().size();
    const int events = harness.recorder().events().size();
    // A period of several timer intervals, in which nothing may happen.
    QTest::qWait(1500);
    QCOMPARE(harness.requests().size(), requests);
    QCOMPARE(harness.recorder().events().size(), events);
    harness.stop();
    QVERIFY(!harness.thread().isRunning());
}

QTEST_GUILESS_MAIN(TestHvHandlerConnection)

#include "tst_hvhandlerconnection.moc"
