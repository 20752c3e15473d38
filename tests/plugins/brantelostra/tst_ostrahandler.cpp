// The Ostra protocol handler base against a scripted source at its link, on a clock the test
// moves: opening and initialising, the time-outs at their boundaries, closing with the discharge
// first, a link that never reports its end, restarts and stale records, the measured values,
// the error types and the safety circuit, one watch at a time, and the shutdown.

#include "recordinghandler.h"
#include "scriptedsource.h"

#include "protocoldefinitions.h"

#include "core/corecontext.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using PD = ProtocolDefinitions;

using namespace OstraScript;
using Scripted = ScriptedSource<BareHandler>;

// Runs the protocol handler through connection life cycles and compares the requests it sends, the
// signals it emits and the state it ends in. Apart from the shutdown test, each test function
// builds its own Scripted object, feeds records or watches in at the link, and calls tick() to let
// the handler process them and send its next request. Two kinds of time are in play: the activity,
// request and discharge limits follow the scripted clock moved by advance(), while the close timer
// and the wait for a link's end need real time, hence the QTRY macros and qWait. Since an
// unanswered request blocks the next one, the order of answer() and tick() matters throughout.
class OstraHandlerTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. QSignalSpy stores signal arguments as QVariants, so the event
    // data types must be known to the meta-type system before a spy records them.
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void openingInitialisesTheSource();
    void unsupportedVersionCloses();
    void activityTimeoutAfterMoreThan3000Ms();
    void requestTimeout();
    // Qt Test finds this table by its _data suffix and runs closeDischargesFirst once per row.
    void closeDischargesFirst_data();
    void closeDischargesFirst();
    void dischargeNotConfirmedIsClosedAtTheBound();
    void linkThatNeverEndsIsGivenUp();
    void restartWhileOpenedCloses();
    void staleRecordsAreDroppedOnConnect();
    void measuredValues();
    void errorTypesAndSafetyCircuit();
    void oneWatchAtATime();
    void shutdownWithHvOnDischargesFirst();
    void socketErrorsAndStates();
};

// Walks through the whole start sequence, poll, clear and init, where each request waits for the
// answer to the one before. Opened is emitted only after the init is acknowledged and a further
// tick has processed that answer.
void OstraHandlerTest::openingInitialisesTheSource()
{
    Scripted s;
    QSignalSpy opened(&s.handler, &AbstractProtocolHandler::opened);
    QSignalSpy startable(&s.handler, &AbstractProtocolHandler::startableChanged);
    QSignalSpy inspect(&s.handler, &AbstractProtocolHandler::inspectEvent);
    s.open(2);
    QCOMPARE(s.link->host, QStringLiteral("10.1.2.3"));
    QCOMPARE(s.link->config.interfaceType(), 2);
    QCOMPARE(s.link->config.hostPresets().size(), 9);
    s.handler.open(OstraOpenCmdData()); // not closed: ignored
    // Still one: the second open() must not reach the link.
    QCOMPARE(s.link->opens, 1);

    // The watch carries the source's version, 2.50 here, which comes back in the opened data and
    // in deviceVersion().
    s.deliverWatch(watchBytes(2, 50));
    QCOMPARE(s.link->written.size(), 1); // the alive answer
    s.tick();
    s.tick(); // the poll is in flight: nothing more
    QCOMPARE(s.sentCodes(), QList<int>{PD::xr_poll});
    // Answers the poll. The tick that follows takes the answer and sends the clear; the next pair
    // does the same for the init.
    s.answer();
    s.tick();
    s.answer();
    s.tick();
    QCOMPARE(s.sentCodes(), (QList<int>{PD::xr_poll, PD::xr_clear, PD::xr_init}));
    QVERIFY(opened.isEmpty());
    // The answer to the init also brings the state and the kV limit of 35, from which the upper
    // end of the voltage range is derived below.
    s.answer(PD::xe_requ_ok, PD::st_setpar, 35);
    s.tick();
    QCOMPARE(s.handler.connectionState(), int(AbstractProtocolHandler::Opened));
    QCOMPARE(opened.size(), 1);
    const auto data = opened.at(0).at(0).value<OstraOpenedEventData>();
    QList<int> modes;
    for (const OperationModeInfo& info : data.operationModes())
        modes << int(info.operationMode());
    // The order is part of the check, not just the set of modes.
    QCOMPARE(modes, (QList<int>{2, 5, 1, 9, 0, 8}));
    QCOMPARE(data.voltageRange(), qMakePair(3000.0, 35000.0)); // kvlim 35 below 40 kV
    // In amperes, so up to 7 mA.
    QCOMPARE(data.currentRange(), qMakePair(0.0, 0.007));
    // QTime(0, 1) is hours and minutes: the range runs from one minute to an hour and a half.
    QCOMPARE(data.timeRange(), qMakePair(QTime(0, 1), QTime(1, 30)));
    QCOMPARE(data.version(), qMakePair(2, 50));
    QCOMPARE(data.variant(), 2);
    QCOMPARE(startable.last().at(0).toBool(), true);
    // Collects the inspect events with types 5 to 11 in the order they arrived; other types may
    // come in between without failing the test.
    QList<int> ids;
    for (const QList<QVariant>& event : inspect)
        if (event.at(0).toInt() >= 5 && event.at(0).toInt() <= 11)
            ids << event.at(0).toInt();
    QCOMPARE(ids, (QList<int>{5, 6, 7, 8, 9, 10, 11}));
    QCOMPARE(s.handler.deviceVersion(), qMakePair(2, 50));
}

void OstraHandlerTest::unsupportedVersionCloses()
{
    Scripted s;
    QSignalSpy messages(&s.handler, &AbstractProtocolHandler::message);
    QSignalSpy closed(&s.handler, &AbstractProtocolHandler::closed);
    // Version 2.44 is refused on the way through the start sequence, so the handler asks the link
    // to close by itself.
    s.initialise(2, 44);
    QCOMPARE(messages.size(), 1);
    const auto text = messages.at(0).at(0).value<MessageEventData>();
    QCOMPARE(text.message(), QStringLiteral("Device version 2.44 not supported!"));
    QCOMPARE(text.statusType(), 1);
    QCOMPARE(s.link->closes, 1);
    // The closed signal comes later than the close call on the link, so the event loop has to run
    // for it.
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 5000);
    QCOMPARE(closed.at(0).at(0).toBool(), false);
    QCOMPARE(s.handler.connectionState(), int(AbstractProtocolHandler::Closed));
}

void OstraHandlerTest::activityTimeoutAfterMoreThan3000Ms()
{
    Scripted s;
    QSignalSpy inspect(&s.handler, &AbstractProtocolHandler::inspectEvent);
    QSignalSpy closed(&s.handler, &AbstractProtocolHandler::closed);
    s.initialise();
    s.deliverWatch(watchBytes(2, 50)); // the last activity, at the clock's time
    // The limit is exclusive: 3000 ms of silence is still accepted, and the one further
    // millisecond below makes it 3001 and closes the link.
    s.advance(3000);
    s.tick();
    QCOMPARE(s.link->closes, 0);
    s.advance(1);
    s.tick();
    QCOMPARE(s.link->closes, 1);
    QVERIFY(s.traces(inspect).contains(QStringLiteral("ActivityTimeout")));
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 5000);
    QCOMPARE(closed.at(0).at(0).toBool(), false); // closed by the handler itself
}

// Checks that a running report restarts the request time-out, and that without one the limit of
// 5000 ms is exclusive.
void OstraHandlerTest::requestTimeout()
{
    Scripted s;
    QSignalSpy inspect(&s.handler, &AbstractProtocolHandler::inspectEvent);
    s.initialise();
    s.handler.setRequestTimeoutMs(5000);
    s.handler.clearError();
    s.tick(); // the clear goes out and is not answered
    QCOMPARE(s.sentCodes().last(), int(PD::xr_clear));
    // The source reports the request running: the time-out starts again.
    for (int i = 0; i < 3; ++i) {
        // Three rounds of 2500 ms make 7500 ms since the clear was sent, more than the 5000 ms
        // allowed, so the link survives only because each xe_requ_on restarts the count.
        s.advance(2500);
        s.answer(PD::xe_requ_on);
        // Keeps the activity time-out out of the way: without a watch per round, two rounds would
        // be 5000 ms of silence, over its 3000 ms limit, and the link would close for the wrong
        // reason.
        s.deliverWatch(watchBytes(2, 50));
        s.tick();
    }
    QCOMPARE(s.link->closes, 0);
    s.advance(2500);
    s.deliverWatch(watchBytes(2, 50));
    s.tick();
    // With the 2500 ms above this is 5001 ms since the last running report, just over the limit.
    // The wait is split in two so that a watch can arrive in between.
    s.advance(2501);
    s.deliverWatch(watchBytes(2, 50));
    s.tick();
    QCOMPARE(s.link->closes, 1);
    QVERIFY(s.traces(inspect).contains(QStringLiteral("RequestTimeout")));
}

void OstraHandlerTest::closeDischargesFirst_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("dischargeSent");
    QTest::newRow("HV on") << int(PD::st_active) << true;
    QTest::newRow("no HV") << int(PD::st_setpar) << false;
}

void OstraHandlerTest::closeDischargesFirst()
{
    QFETCH(int, state);
    QFETCH(bool, dischargeSent);
    Scripted s;
    s.initialise();
    // A watch is in flight when the close comes.
    s.deliverRecord(record(0, 0, PD::xe_state, state));
    s.handler.xrPoll();
    s.tick();
    // Marks where the requests sent after close() begin, so that the start sequence and the poll
    // are left out of the comparison.
    const int before = s.link->requests().size();
    s.handler.close();
    QCOMPARE(s.handler.connectionState(), int(AbstractProtocolHandler::Closing));
    s.advance(1500);
    // Ends the request in flight and repeats the state of the row. Until this answer is processed,
    // neither the discharge nor the quit can go out.
    s.answer(PD::xe_requ_ok, state);
    s.deliverWatch(watchBytes(2, 50));
    s.tick();
    const QList<int> afterClose = s.sentCodes().mid(before);
    if (dischargeSent) {
        QCOMPARE(afterClose, QList<int>{PD::xr_hvdis});
        // The close timer has run out, but the link stays until the discharge has ended.
        QTest::qWait(AbstractProtocolHandler::closeTimeoutMs + 300);
        // The wait above ran in real time for the close timer, while the scripted clock stood
        // still, so this tick sees no new silence from the source.
        s.tick();
        QCOMPARE(s.link->closes, 0);
        s.answer(PD::xe_requ_ok, PD::st_turnoff);
        s.tick();
        QCOMPARE(s.link->closes, 1);
    } else {
        // Dropped by its rule (no HV): the quit goes, and the close timer closes the link.
        QCOMPARE(afterClose, QList<int>{PD::xr_quit});
        // No further answer is given here; the timer alone must bring the close.
        QTRY_COMPARE_WITH_TIMEOUT(s.link->closes, 1,
                                  AbstractProtocolHandler::closeTimeoutMs + 5000);
    }
}

void OstraHandlerTest::dischargeNotConfirmedIsClosedAtTheBound()
{
    Scripted s;
    QSignalSpy inspect(&s.handler, &AbstractProtocolHandler::inspectEvent);
    QSignalSpy messages(&s.handler, &AbstractProtocolHandler::message);
    s.initialise();
    // A charged source counts as needing a discharge too, not just an active one.
    s.deliverRecord(record(0, 0, PD::xe_state, PD::st_charged));
    s.tick();
    s.handler.close();
    s.tick();
    QCOMPARE(s.sentCodes().last(), int(PD::xr_hvdis)); // never answered
    // Five steps of 2000 ms reach exactly 10000 ms, at which the link must still be open; the
    // extra millisecond after the loop crosses the bound. Each step stays below the 3000 ms
    // activity limit and brings a watch.
    for (int t = 0; t < 10000; t += 2000) {
        s.advance(2000);
        s.deliverWatch(watchBytes(2, 50));
        s.tick();
    }
    QCOMPARE(s.link->closes, 0);
    s.advance(1);
    s.deliverWatch(watchBytes(2, 50));
    s.tick();
    QCOMPARE(s.link->closes, 1);
    QVERIFY(s.traces(inspect).contains(QStringLiteral("DischargeNotConfirmed")));
    const auto last = messages.last().at(0).value<MessageEventData>();
    QCOMPARE(last.message(),
             QStringLiteral("The HV source did not acknowledge the discharge request."));
    QCOMPARE(last.statusType(), 1);
}

void OstraHandlerTest::linkThatNeverEndsIsGivenUp()
{
    Scripted s;
    QSignalSpy closed(&s.handler, &AbstractProtocolHandler::closed);
    s.initialise();
    // The link will accept the close call but not report its end, so the handler stays in Closing
    // until its own real-time bound runs out.
    s.link->reportsClose = false;
    s.deliverRecord(record(0, 0, PD::xe_state, PD::st_close)); // the source closes
    s.tick();
    QCOMPARE(s.link->closes, 1);
    QCOMPARE(s.handler.connectionState(), int(AbstractProtocolHandler::Closing));
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, AbstractProtocolHandler::disconnectBoundMs + 3000);
    QCOMPARE(s.handler.connectionState(), int(AbstractProtocolHandler::Closed));
    // The next open takes a new link and connects.
    s.open();
    QCOMPARE(s.links.size(), 2);
    QCOMPARE(s.handler.connectionState(), int(AbstractProtocolHandler::Opening));
    s.advance(2000); // the tasks keep their last runs across a reconnect
    s.deliverWatch(watchBytes(2, 50));
    s.tick();
    // The list holds just the poll although the first link saw a full start sequence: the requests
    // are those of the new link, and initialising starts over.
    QCOMPARE(s.sentCodes(), QList<int>{PD::xr_poll});
}

// A restart reported by an opened source invalidates the connection, so the handler closes the
// link on the next tick.
void OstraHandlerTest::restartWhileOpenedCloses()
{
    Scripted s;
    s.initialise();
    s.deliverRecord(record(0, 0, PD::xe_state, PD::st_restart));
    s.tick();
    QCOMPARE(s.link->closes, 1);
}

void OstraHandlerTest::staleRecordsAreDroppedOnConnect()
{
    Scripted s;
    QSignalSpy status(&s.handler, &AbstractProtocolHandler::inspectEvent);
    s.open();
    s.deliverWatch(watchBytes(2, 50));
    // A record arrives and the link drops before the next tick.
    s.deliverRecord(record(0, 0, PD::xe_hv_on, PD::st_turnon));
    // Delivering only queues the record; processing waits for a tick. That gap is what lets a
    // record outlive its connection.
    QCOMPARE(s.handler.replyQueue().size(), 1);
    s.link->dropNow();
    s.open();
    QVERIFY(s.handler.replyQueue().isEmpty());
    s.tick();
    // Had the old record survived the reopen, this tick would have traced its state and set
    // deviceState.
    QVERIFY(!s.traces(status, InspectEventOstraState).contains(QStringLiteral("st_turnon")));
    QCOMPARE(s.handler.deviceState(), 0);
}

void OstraHandlerTest::measuredValues()
{
    Scripted s;
    QSignalSpy measured(&s.handler, &AbstractProtocolHandler::measurement);
    s.initialise();
    s.link->deliverMeasured(mdata(1000, 500, 1000, 500));
    s.link->deliverMeasured(mdata(1000, 500, 1000, 500)); // the same again: nothing new
    QCOMPARE(measured.size(), 1);
    // The first delivery has nothing to compare with, so all four value bits are set.
    QCOMPARE(int(measured.at(0).at(0).value<MeasurementEventData>().values()), 0x0F);
    // Only the end current changes: the mean current alone is a measurement.
    s.link->deliverMeasured(mdata(1000, 500, 1000, 800));
    QCOMPARE(measured.size(), 2);
    const auto last = measured.at(1).at(0).value<MeasurementEventData>();
    // One bit for one changed value: the 800 is in microamperes and is reported as 800e-6 A.
    QCOMPARE(int(last.values()), 0x04);
    QCOMPARE(last.currentMean(), 800e-6);
    // A watch of the wrong length is dropped; it does not count for the activity either way.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("has invalid length!"));
    // The expected warning has to be announced before this call, and Qt Test fails the function if
    // it does not appear.
    s.link->deliver(0x16, 0x44, QByteArray(17, 0), s.clock);
}

void OstraHandlerTest::errorTypesAndSafetyCircuit()
{
    Scripted s;
    QSignalSpy messages(&s.handler, &AbstractProtocolHandler::message);
    QSignalSpy safety(&s.handler, &AbstractProtocolHandler::safetyCircuitEvent);
    QSignalSpy inspect(&s.handler, &AbstractProtocolHandler::inspectEvent);
    s.initialise();

    // A warning: a warning message and a clear of its own.
    s.deliverRecord(record(0, 0, PD::xe_none, PD::st_setpar, 35, PD::et_warning, 45));
    s.tick();
    QCOMPARE(messages.last().at(0).value<MessageEventData>().statusType(), 2);
    QCOMPARE(messages.last().at(0).value<MessageEventData>().message(),
             QStringLiteral("OSTRA is now in Relax-Mode"));
    QCOMPARE(s.sentCodes().last(), int(PD::xr_clear));
    // Frees the line: with the clear still unanswered, later requests would be held back for that
    // reason and not because of the error flag.
    s.answer();
    s.tick();

    // An error: the flag holds back a prepare, polls every 2 s, until a clear is acknowledged.
    s.deliverRecord(record(0, 0, PD::xe_none, PD::st_setpar, 35, PD::et_n_async, 31));
    // Queued before the tick that processes the error, so the prepare is already waiting when the
    // flag is set.
    s.handler.xrPrep(5, 3000, QTime(0, 10), 3000, 0);
    s.tick();
    QVERIFY(s.handler.connectionRecord().errorFlag);
    QCOMPARE(messages.last().at(0).value<MessageEventData>().statusType(), 1);
    const int sentBefore = s.link->requests().size();
    // Each round lets 2000 ms pass so that the next poll is due, then answers it. These answers do
    // not lift the flag, which the missing prepare below confirms.
    for (int i = 0; i < 2; ++i) {
        s.advance(2000);
        s.deliverWatch(watchBytes(2, 50));
        s.tick();
        QCOMPARE(s.sentCodes().last(), int(PD::xr_poll));
        s.answer();
        s.tick();
    }
    QVERIFY(!s.sentCodes().mid(sentBefore).contains(PD::xr_prep));
    s.handler.xrClear();
    s.tick();
    s.answer();
    s.tick();
    QVERIFY(!s.handler.connectionRecord().errorFlag);

    // The interlock key: a warning and safety circuit 4; "Ok": no message and 0.
    const int before = messages.size();
    // Both records are handled in one tick, in the order delivered, so the last two safety events
    // are 4 and then 0.
    s.deliverRecord(record(0, 0, PD::xe_error, PD::st_setpar, 35, 0, 0, PD::ed_lock));
    s.deliverRecord(record(0, 0, PD::xe_error, PD::st_setpar, 35, 0, 0, PD::ed_okay));
    s.tick();
    QCOMPARE(messages.size(), before + 1);
    QCOMPARE(messages.last().at(0).value<MessageEventData>().message(),
             QStringLiteral("Disabled by Interlock Key"));
    QCOMPARE(safety.at(safety.size() - 2).at(0).value<SafetyCircuitEventData>().state(), 4);
    QCOMPARE(safety.last().at(0).value<SafetyCircuitEventData>().state(), 0);

    // A fatal error closes, and its state is not taken.
    inspect.clear();
    s.deliverRecord(record(0, 0, PD::xe_none, PD::st_active, 35, PD::et_f_fatal, 11));
    s.tick();
    QCOMPARE(s.link->closes, 1);
    QVERIFY(s.traces(inspect, InspectEventOstraState).isEmpty());
    QCOMPARE(messages.last().at(0).value<MessageEventData>().statusType(), 3);
}

// Lets a request stay unanswered while new ones fall due, to show that they do not pile up. The
// watches delivered here come from the source and count as activity; those counted are the
// handler's own xr_watch requests.
void OstraHandlerTest::oneWatchAtATime()
{
    Scripted s;
    s.initialise();
    s.deliverRecord(record(0, 0, PD::xe_state, PD::st_active));
    s.tick();
    // Watches go out every second while HV is on; the source answers none of them.
    for (int i = 0; i < 5; ++i) {
        s.advance(1000);
        s.deliverWatch(watchBytes(2, 50));
        s.tick();
        int queued = 0;
        // Adds a bool per request, which counts the xr_watch entries in the queue.
        for (const NVD_PDM_TO_VLF& request : s.handler.requestManager().queued())
            queued += request.xrnum() == PD::xr_watch;
        QVERIFY(queued <= 1);
    }
    // Five seconds passed, but the first watch is still in flight, so no second one was sent.
    QCOMPARE(s.sentCodes().count(PD::xr_watch), 1);
}

// Runs the handler in a thread of its own, on real time, because shutdown() has to end both that
// thread and the handler. Scripted is not used here, so the test plays the source by hand.
void OstraHandlerTest::shutdownWithHvOnDischargesFirst()
{
    QThread thread;
    // Has no parent, as moveToThread requires, and is not deleted here: the end of the test checks
    // that it goes away by itself.
    auto* handler = new BareHandler;
    ScriptedLink* link = nullptr;
    // The factory hands the test a pointer to the link. It is filled in when the handler makes its
    // link, so the pointer must not be used before the open below has run.
    handler->setLinkFactory([&link] { return link = new ScriptedLink; });
    handler->moveToThread(&thread);
    thread.start();
    // Runs a call in the handler's thread and waits for it to finish. The waiting orders the
    // steps, makes capturing local variables by reference valid and keeps handler and link from
    // being touched by two threads. Called from the handler's own thread it would deadlock.
    const auto inThread = [handler](auto call) {
        QMetaObject::invokeMethod(handler, call, Qt::BlockingQueuedConnection);
    };
    inThread([handler] { handler->open(OstraOpenCmdData(QStringLiteral("h"), 3)); });
    inThread([&link] { link->connectNow(); });
    inThread([&link] { link->deliver(0x12, 0x01, watchBytes(2, 50)); });
    // Initialised, then the source at high voltage.
    for (int i = 0; i < 3; ++i) {
        QTRY_COMPARE_WITH_TIMEOUT(
            [&] {
                int n = 0;
                inThread([&] { n = link->requests().size(); });
                return n;
            }(),
            i + 1, 5000);
        // The answer repeats the transaction and number of the request it belongs to.
        inThread([&link] {
            const NVD_PDM_TO_VLF last = link->requests().last();
            link->deliver(0x16, 0x42,
                          record(last.transaction(), last.xrnum(), PD::xe_requ_ok, PD::st_setpar));
        });
    }
    inThread([&link] { link->deliver(0x16, 0x42, record(0, 0, PD::xe_hv_on, PD::st_active)); });
    // The state must have arrived before the shutdown starts, since without high voltage no
    // discharge would be requested.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            int state = 0;
            inThread([&] { state = handler->deviceState(); });
            return state == PD::st_active;
        }(),
        5000);
    // Taken while the handler is alive; it turns null when the handler is destroyed.
    QPointer<BareHandler> guard(handler);
    // Called from another thread, so this is queued and returns at once.
    QMetaObject::invokeMethod(handler, "shutdown");
    // The discharge goes out; its acknowledgement ends the close and the handler.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            bool sent = false;
            // Looks for the discharge and answers it in the same call, inside the link's thread,
            // so no other event there can come between the two.
            QMetaObject::invokeMethod(
                link,
                [&] {
                    const QList<NVD_PDM_TO_VLF> requests = link->requests();
                    sent = !requests.isEmpty() && requests.last().xrnum() == PD::xr_hvdis;
                    if (sent)
                        link->deliver(0x16, 0x42,
                                      record(requests.last().transaction(), PD::xr_hvdis,
                                             PD::xe_requ_ok, PD::st_turnoff));
                },
                Qt::BlockingQueuedConnection);
            return sent;
        }(),
        5000);
    // Nothing in this test calls quit(), so the thread ends only if the shutdown ends it. It must
    // have finished before the local QThread is destroyed, which would otherwise abort the
    // program.
    QVERIFY(thread.wait(AbstractProtocolHandler::dischargeBoundMs + 5000));
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 2000);
}

void OstraHandlerTest::socketErrorsAndStates()
{
    Scripted s;
    QSignalSpy inspect(&s.handler, &AbstractProtocolHandler::inspectEvent);
    QSignalSpy messages(&s.handler, &AbstractProtocolHandler::message);
    s.open();
    // Emitted without a tick afterwards: the handler reacts to the signal directly. The link's own
    // text goes to the inspect trace, while the message is a general one.
    emit s.link->error(QAbstractSocket::ConnectionRefusedError, QStringLiteral("refused"));
    QCOMPARE(s.traces(inspect, InspectEventOstraSocketError), QStringList{"refused"});
    QCOMPARE(messages.last().at(0).value<MessageEventData>().message(),
             QStringLiteral("Connection problem"));
    QCOMPARE(messages.last().at(0).value<MessageEventData>().statusType(), 1);
    // This trace stems from the open() above, not from the error.
    QVERIFY(s.traces(inspect, InspectEventOstraSocketState).contains("ConnectedState"));
}

// Gives the tests a QCoreApplication, whose event loop the timers and queued calls need, without a
// GUI. The moc output is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(OstraHandlerTest)
#include "tst_ostrahandler.moc"
