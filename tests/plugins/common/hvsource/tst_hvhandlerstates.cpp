// How the protocol handler reads what the source reports: device states become HV events and
// status flags, the safety circuit, measured values and messages become event records.
// Against the generic HV source peer, which sends what each test asks for.

#include "hvhandlerharness.h"

#include "core/corecontext.h"
#include "core/statustype.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

using Handler = AbstractHvDeviceProtocolHandler;

// Builds the peer command that makes the source send one JSON line of the test's choosing. The
// compact format puts no line breaks into the text, so the command stays a single line, for
// example: send {"error":true,"message":"Overcurrent"}.
QString sendLine(const QJsonObject& line)
{
    return QStringLiteral("send ") +
           QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact));
}

// The HV events the handler raised, from its recorded calls.
QList<int> hvEvents(const QStringList& calls)
{
    QList<int> events;
    for (const QString& call : calls) {
        // The prefix up to and including the bracket has 16 characters, and the closing bracket is
        // one more, so 17 are cut in all. "onHvEventIntern(10)" has 19 characters, which leaves
        // the 2 characters "10". Other calls in the list are passed over, and the order of the
        // events is kept.
        if (call.startsWith(QStringLiteral("onHvEventIntern(")))
            events << call.mid(16, call.size() - 17).toInt();
    }
    return events;
}

// Each entry is the whole flag word after a change, not the changed bit. The bits are 1 Ready, 2
// Hv, 4 HvRequested, 8 Started, 16 ParamsLocked and 32 Discharging, so 26 reads as 16 + 8 + 2.
// Comparing the full list checks the order and the number of the changes as well as the result.
QList<int> statusWords(const HandlerRecorder& recorder)
{
    QList<int> words;
    for (const QVariantList& args : recorder.args(QStringLiteral("statusChanged")))
        words << int(args.first().value<StatusChangeEventData>().flags());
    return words;
}

// The list is empty when no message was recorded, so a caller that uses first() needs to be sure
// that one has arrived.
QList<MessageEventData> messages(const HandlerRecorder& recorder)
{
    QList<MessageEventData> result;
    for (const QVariantList& args : recorder.args(QStringLiteral("message")))
        result << args.first().value<MessageEventData>();
    return result;
}

// These are the codes of the raised events, which are numbered differently from the states that
// the source reports.
QList<int> safetyEvents(const HandlerRecorder& recorder)
{
    QList<int> result;
    for (const QVariantList& args : recorder.args(QStringLiteral("safetyCircuitEvent")))
        result << args.first().value<SafetyCircuitEventData>().state();
    return result;
}

// Only the inspections of the text kind are read. One without a "text" entry gives an empty string
// instead of being dropped.
QStringList texts(const HandlerRecorder& recorder)
{
    QStringList result;
    for (const QVariantHash& hash : recorder.inspections(InspectEventText))
        result << hash.value(QStringLiteral("text")).toString();
    return result;
}

} // namespace

// Most tests here use one connection that stays open across them, so each of these clears the
// recorder or the handler's calls and sets the state it starts from where that matters. The tests
// that need a special peer or their own timings build a separate harness, so they leave the shared
// one as it is.
class TestHvHandlerStates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void transitionsRaiseTheirEvents_data();
    void transitionsRaiseTheirEvents();
    void startInOneReportAndBack();
    void repeatedAndUnknownStates();
    void safetyCircuitReports();
    void measuredValues_data();
    void measuredValues();
    void sourceMessages();
    void everyReportCountsAsActivity_data();
    void everyReportCountsAsActivity();

private:
    // Sends the line, then waits until everything it caused has arrived here.
    void send(const QString& control);
    // One open source for the table tests.
    std::unique_ptr<HvHandlerHarness> m_shared;
};

void TestHvHandlerStates::initTestCase()
{
    // The core's types have to be known by name before a handler exists, because queued calls and
    // variants find them that way.
    CoreContext::registerMetaTypes();
    m_shared.reset(new HvHandlerHarness(QJsonObject(), 300));
    QVERIFY(m_shared->start());
    QVERIFY(m_shared->openAndWait());
}

void TestHvHandlerStates::cleanupTestCase()
{
    m_shared.reset();
}

void TestHvHandlerStates::init()
{
    // A failed check in init() makes Qt Test skip the test function, so no test body gets to use
    // an empty pointer.
    QVERIFY(m_shared);
}

// The barrier has to follow the command: without it a test could read its lists before the
// reaction to the report has come in. A failed check returns from this helper only. The calling
// test is then marked as failed but goes on to its next line.
void TestHvHandlerStates::send(const QString& control)
{
    QVERIFY(m_shared->control(control));
    QVERIFY(m_shared->barrier());
}

// The events of every listed change of the reported state, from the previous to the new one;
// changes not listed raise none.
void TestHvHandlerStates::transitionsRaiseTheirEvents_data()
{
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("state");
    QTest::addColumn<QList<int>>("events");
    // These numbers are the HV events. The first two columns of the table hold device states,
    // which have a numbering of their own: in the row {5, 6, {HvOn}} the 5 and the 6 are states,
    // and the expected event is 4.
    enum
    {
        Starting = 1,
        ReadyForHvOn = 2,
        ParameterConfirmation = 3,
        HvOn = 4,
        SourceActivated = 5,
        SourceActive = 6,
        HvCharged = 7,
        Discharging = 8,
        DischargeTerminated = 9,
        Terminated = 10,
    };
    // The order within a list counts, since whole lists are compared. A report that skips states
    // raises the events of all the steps in between: 3 to 8 gives 1, 2, 4, 3, 5, 6, with HvOn (4)
    // ahead of ParameterConfirmation (3), so the events do not come in numeric order.
    const struct
    {
        int previous;
        int state;
        QList<int> events;
    } rows[] = {
        {4, 3, {Terminated}},
        {5, 3, {Terminated}},
        {6, 3, {Discharging, DischargeTerminated, Terminated}},
        {7, 3, {Discharging, DischargeTerminated, Terminated}},
        {8, 3, {Discharging, DischargeTerminated, Terminated}},
        {9, 3, {Discharging, DischargeTerminated, Terminated}},
        {10, 3, {Discharging, DischargeTerminated, Terminated}},
        {11, 3, {DischargeTerminated, Terminated}},
        {3, 4, {Starting}},
        {3, 5, {Starting, ReadyForHvOn}},
        {4, 5, {ReadyForHvOn}},
        {3, 6, {Starting, ReadyForHvOn, HvOn}},
        {4, 6, {ReadyForHvOn, HvOn}},
        {5, 6, {HvOn}},
        {3, 7, {Starting, ReadyForHvOn, HvOn, ParameterConfirmation}},
        {4, 7, {ReadyForHvOn, HvOn, ParameterConfirmation}},
        {5, 7, {HvOn, ParameterConfirmation}},
        {6, 7, {ParameterConfirmation}},
        {3,
         8,
         {Starting, ReadyForHvOn, HvOn, ParameterConfirmation, SourceActivated, SourceActive}},
        {4, 8, {ReadyForHvOn, HvOn, ParameterConfirmation, SourceActivated, SourceActive}},
        {5, 8, {HvOn, ParameterConfirmation, SourceActivated, SourceActive}},
        {6, 8, {ParameterConfirmation, SourceActivated, SourceActive}},
        {7, 8, {SourceActivated, SourceActive}},
        {10, 8, {SourceActive}},
        {8, 9, {HvCharged}},
        {6, 11, {Discharging}},
        {7, 11, {Discharging}},
        {8, 11, {Discharging}},
        {9, 11, {Discharging}},
        {10, 11, {Discharging}},
        // Not listed: nothing.
        {8, 12, {}},
        {12, 8, {}},
        {9, 8, {}},
        {11, 8, {}},
        {3, 9, {}},
        {3, 11, {}},
        {4, 4, {}},
    };
    for (const auto& row : rows) {
        // The row is named after its pair, such as "3 -> 8". That tells a failing change at once
        // and allows a single row to be run by name.
        QTest::addRow("%d -> %d", row.previous, row.state)
            << row.previous << row.state << row.events;
    }
}

void TestHvHandlerStates::transitionsRaiseTheirEvents()
{
    QFETCH(int, previous);
    QFETCH(int, state);
    QFETCH(QList<int>, events);
    // This report only brings the shared source into the starting state, whatever the row before
    // has left. Its own events are dropped by the clear that follows, which is complete because
    // send() has already waited for them.
    send(QStringLiteral("state %1").arg(previous));
    m_shared->handler()->clearCalls();
    send(QStringLiteral("state %1").arg(state));
    const QStringList calls = m_shared->handler()->calls();
    QCOMPARE(hvEvents(calls), events);
    // A change is handed to the derived handler before any event is raised, with the new state
    // first and the old one second. This holds for unlisted changes too: 8 to 12 gives the call
    // with (12, 8) and no event. The same state twice gives no call at all.
    if (state != previous) {
        QCOMPARE(calls.first(),
                 QStringLiteral("onServerStateIntern(%1, %2)").arg(state).arg(previous));
    } else {
        QVERIFY(calls.isEmpty());
    }
    // The connection stays: no change of these states ends it.
    QCOMPARE(m_shared->recorder().count(QStringLiteral("closed")), 0);
}

// Ready for start to HV source active in one report, and back: the events of the whole course,
// the status word once per change, the HV-on notice.
void TestHvHandlerStates::startInOneReportAndBack()
{
    // A harness of its own, since this run needs a differently configured peer and exact lists of
    // everything recorded from the start.
    HvHandlerHarness harness(QJsonObject{{"jump", true}});
    QVERIFY(harness.start());
    QVERIFY(harness.openAndWait());
    const OperationModeInfo mode(OperationModeSinus, QStringLiteral("VLF"), 1);
    // Only the handler's calls are cleared. The recorder keeps what came in since the start, so
    // the exact lists of status words, messages and safety events below cover the opening of the
    // connection as well.
    harness.handler()->clearCalls();
    QVERIFY(harness.invoke(
        "prepare", Q_ARG(PrepareCmdData, PrepareCmdData(mode, 12000.0, 0.0, TestDuration()))));
    // Event 6 is the last one of the course. The barrier then lets in whatever was still under
    // way, so that the final status word is in the list before it is compared.
    QVERIFY(harness.waitForCall(QStringLiteral("onHvEventIntern(6)")));
    QVERIFY(harness.barrier());

    // The same list as the row 3 to 8 of the transition table, this time reached through a prepare
    // command.
    QCOMPARE(hvEvents(harness.handler()->calls()), (QList<int>{1, 2, 4, 3, 5, 6}));
    // ParamsLocked, Started, HvRequested, HvRequested cleared, Hv, Ready (the derived handler).
    QCOMPARE(statusWords(harness.recorder()), (QList<int>{16, 24, 28, 24, 26, 27}));
    // A flag is announced to the derived handler before it is stored.
    QVERIFY(harness.handler()->calls().contains(QStringLiteral("onStatusFlagChanged(16, 1, 0)")));
    // Clearing is announced like setting, with 0 as the new value. It belongs to the step from 28
    // to 24, where bit 4 is dropped.
    QVERIFY(harness.handler()->calls().contains(QStringLiteral("onStatusFlagChanged(4, 0, 0)")));
    const QList<MessageEventData> notices = messages(harness.recorder());
    // The size is checked first, because the lines below take the first element and a failed
    // comparison leaves the test here.
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().statusType(), int(StatusInformation));
    QCOMPARE(notices.first().message(),
             QStringLiteral("HV On. Be aware that HV generation can start."));
    // The start announces a closed safety circuit.
    QCOMPARE(safetyEvents(harness.recorder()), QList<int>{0});
    // The last word is 27 = 16 + 8 + 2 + 1, and its text names the flags from the highest bit to
    // the lowest.
    QCOMPARE(harness.recorder().inspections(InspectEventStatusFlags).last().value("text"),
             QVariant(QStringLiteral("ParamsLocked, Started, Hv, Ready")));

    // Both records start afresh, so the lists below hold the way back and nothing of the start.
    harness.recorder().clear();
    harness.handler()->clearCalls();
    QVERIFY(harness.control(QStringLiteral("state 3")));
    QVERIFY(harness.barrier());
    // These are the events of the row 8 to 3. The status words start from 27: less 1 is 26, plus
    // 32 is 58, less 2 is 56, less 32 is 24. The last step takes 16 and 8 away together.
    QCOMPARE(hvEvents(harness.handler()->calls()), (QList<int>{8, 9, 10}));
    // Ready cleared, Discharging set; Hv and Discharging cleared; the rest in one step.
    QCOMPARE(statusWords(harness.recorder()), (QList<int>{26, 58, 56, 24, 0}));
    // The discharge ended while connected: the connection stays.
    QCOMPARE(harness.recorder().count(QStringLiteral("closed")), 0);
}

// The first report sets a known state and its traces are cleared, so the second one is a pure
// repetition. It must not reach the derived handler, yet it still leaves a text in the
// inspections.
void TestHvHandlerStates::repeatedAndUnknownStates()
{
    send(QStringLiteral("state 3"));
    m_shared->handler()->clearCalls();
    m_shared->recorder().clear();
    send(QStringLiteral("state 3"));
    QVERIFY(m_shared->handler()->calls().isEmpty());
    QVERIFY(texts(m_shared->recorder())
                .contains(QStringLiteral("server state HvDeviceReadyForStart -> "
                                         "HvDeviceReadyForStart")));

    // A state outside the table is kept and handed to the derived handler, nothing else.
    send(QStringLiteral("state 13"));
    QCOMPARE(m_shared->handler()->calls(),
             QStringList{QStringLiteral("onServerStateIntern(13, 3)")});
    // A number without a name is written as the enumeration's name and the number, so the log
    // still tells which state came.
    QVERIFY(texts(m_shared->recorder())
                .contains(QStringLiteral("server state HvDeviceReadyForStart -> "
                                         "HvDeviceStates::13")));
    // Leaves the shared source in an ordinary state again. The recorder was cleared near the
    // beginning, so the two zero counts show that the connection was neither lost nor opened anew
    // by the unknown state.
    send(QStringLiteral("state 3"));
    QCOMPARE(m_shared->recorder().count(QStringLiteral("closed")), 0);
    QCOMPARE(m_shared->recorder().count(QStringLiteral("opened")), 0);
}

// Each change of the circuit is an event with its code; an open circuit with a text is also a
// warning for the operator. The same state again changes nothing, whatever its text.
void TestHvHandlerStates::safetyCircuitReports()
{
    // An undefined report forgets the last state.
    send(QStringLiteral("state 0"));
    send(QStringLiteral("state 3"));
    m_shared->recorder().clear();
    // The steps build on each other, because each report is compared with the state left by the
    // one before. State 1 gives code 4, state 2 gives 2, state 0 gives 0, and 3 and -1 both give
    // 1. The step from 3 to -1 therefore raises code 1 a second time: the reported state decides,
    // not the code.
    const struct
    {
        QString control;
        QList<int> events;
        QStringList warnings;
    } steps[] = {
        {QStringLiteral("safety 1 Interlock open"), {4}, {QStringLiteral("Interlock open")}},
        {QStringLiteral("safety 1 Interlock still open"), {}, {}},
        {QStringLiteral("safety 2 Emergency switch pressed"),
         {2},
         {QStringLiteral("Emergency switch pressed")}},
        {QStringLiteral("safety 1"), {4}, {}},
        {QStringLiteral("safety 3 Door"), {1}, {QStringLiteral("Door")}},
        {QStringLiteral("safety -1 Unknown"), {1}, {QStringLiteral("Unknown")}},
        {QStringLiteral("safety 0 Closed"), {0}, {}},
    };
    for (const auto& step : steps) {
        // Cleared at the start of each step and not at its end, so the records of the last step
        // are still there for the checks after the loop.
        m_shared->recorder().clear();
        send(step.control);
        QCOMPARE(safetyEvents(m_shared->recorder()), step.events);
        QStringList warnings;
        for (const MessageEventData& message : messages(m_shared->recorder())) {
            QCOMPARE(message.statusType(), int(StatusWarning));
            warnings << message.message();
        }
        // Two steps raise an event without a warning: the open circuit without a text and the
        // closed one, whose text "Closed" goes to the inspections only.
        QCOMPARE(warnings, step.warnings);
        QVERIFY(
            !texts(m_shared->recorder()).filter(QStringLiteral("safety circuit state ")).isEmpty());
    }
    QVERIFY(texts(m_shared->recorder())
                .contains(QStringLiteral("safety circuit state SafetyCircuitUndefined -> "
                                         "SafetyCircuitNone: Closed")));
    QVERIFY(texts(m_shared->recorder()).contains(QStringLiteral("Safety circuit: 0 Closed")));
}

void TestHvHandlerStates::measuredValues_data()
{
    // The second column is the mask of the values that the event must mark as present: all seven
    // make 0x7f. The third is the remaining time as text, where an empty text means that no time
    // is expected.
    QTest::addColumn<QJsonObject>("measured");
    QTest::addColumn<int>("values");
    QTest::addColumn<QString>("remaining");
    QTest::addColumn<bool>("chargingStopped");
    const QJsonObject all{{"voltage", -11000.5},   {"current", 0.002},  {"voltageMean", 7000.0},
                          {"currentMean", 0.001},  {"frequency", 0.1},  {"remainingSeconds", 59.9},
                          {"capacitance", 1.2e-6}, {"charging", false}, {"chargingStopped", false}};
    QTest::newRow("all values") << all << 0x7f << "00:00:59" << false;
    // Built from the keys of the full set, so a value added there is covered here too. The two
    // charging entries stay booleans, and the rest become 0.0, which must still be marked as
    // delivered.
    QJsonObject zeros;
    for (const QString& key : all.keys())
        zeros.insert(key, key.startsWith(QLatin1String("charging")) ? QJsonValue(false) : 0.0);
    QTest::newRow("zeros are values") << zeros << 0x7f << "00:00:00" << false;
    QJsonObject gaps = all;
    // A null stands for a value that the source does not deliver. Without frequency, capacitance
    // and current the mask loses 0x40, 0x20 and 0x01, and 0x7f becomes 0x1e.
    gaps.insert("frequency", QJsonValue::Null);
    gaps.insert("capacitance", QJsonValue::Null);
    gaps.insert("current", QJsonValue::Null);
    gaps.insert("chargingStopped", true);
    QTest::newRow("not delivered") << gaps << 0x1e << "00:00:59" << true;
    // A time below zero is held at 00:00:00 and still counts as a value, so the mask stays
    // complete.
    QJsonObject overrun = all;
    overrun.insert("remainingSeconds", -3.0);
    QTest::newRow("time run out") << overrun << 0x7f << "00:00:00" << false;
    // 90000 seconds are 25 hours, more than the 24 that a QTime can hold. The remaining time is
    // then left out, which takes 0x10 from the mask and gives 0x6f.
    QJsonObject tooLong = all;
    tooLong.insert("remainingSeconds", 90000.0);
    QTest::newRow("a day or more") << tooLong << 0x6f << "" << false;
}

void TestHvHandlerStates::measuredValues()
{
    QFETCH(QJsonObject, measured);
    QFETCH(int, values);
    QFETCH(QString, remaining);
    QFETCH(bool, chargingStopped);
    m_shared->recorder().clear();
    m_shared->handler()->clearCalls();
    send(sendLine(QJsonObject{{"measured", measured}}));

    const QList<QVariantList> events = m_shared->recorder().args(QStringLiteral("measurement"));
    QCOMPARE(events.size(), 1);
    const auto event = events.first().first().value<MeasurementEventData>();
    // The mask is checked before the values, which are compared only if they are marked: a field
    // without its mark says nothing about the source.
    QCOMPARE(int(event.values()), values);
    if (event.testValue(MeasurementEventData::ValueVoltage))
        QCOMPARE(event.voltage(), measured.value("voltage").toDouble());
    if (event.testValue(MeasurementEventData::ValueCapacitance))
        QCOMPARE(event.capacitance(), measured.value("capacitance").toDouble());
    // The remaining time is cut to whole seconds, so 59.9 reads as 00:00:59. The event and the
    // derived handler must get the same time, or neither of them any.
    if (!remaining.isEmpty()) {
        QCOMPARE(event.remaining().time().toString(QStringLiteral("hh:mm:ss")), remaining);
        QVERIFY(m_shared->handler()->calls().contains(
            QStringLiteral("onTestDurationIntern(%1)").arg(remaining)));
    } else {
        QVERIFY(m_shared->handler()->calls(QStringLiteral("onTestDurationIntern")).isEmpty());
    }
    // The derived handler hears of stopped charging once per report that says so, and not at all
    // while the entry is false.
    QCOMPARE(m_shared->handler()->calls(QStringLiteral("onChargingStoppedIntern")).size(),
             chargingStopped ? 1 : 0);
    // The inspections carry the values as they came, not-a-number included.
    const QVariant current =
        m_shared->recorder().inspections(InspectEventCurrent).first().value("current");
    // An undelivered current appears in the inspection as not-a-number, whereas the event just
    // leaves its mark unset.
    QCOMPARE(std::isnan(current.toDouble()), measured.value("current").isNull());
    QCOMPARE(
        m_shared->recorder().inspections(InspectEventVoltage).first().value("voltage").toDouble(),
        measured.value("voltage").toDouble());
}

void TestHvHandlerStates::sourceMessages()
{
    m_shared->recorder().clear();
    // With "error" set to false the text is mere information, and the test goes on: no "stopped"
    // may follow.
    send(sendLine(QJsonObject{{"message", "Heating up"},
                              {"error", false},
                              {"language", "en"},
                              {"translated", "Heizt auf"}}));
    QCOMPARE(m_shared->recorder().count(QStringLiteral("stopped")), 0);
    MessageEventData info = messages(m_shared->recorder()).first();
    QCOMPARE(info.statusType(), int(StatusInformation));
    QCOMPARE(info.language(), QStringLiteral("en"));
    QCOMPARE(info.translatedMessage(), QStringLiteral("Heizt auf"));

    // An error of the source ends the test for its receiver.
    m_shared->recorder().clear();
    send(sendLine(QJsonObject{{"message", "Overcurrent"}, {"error", true}}));
    // The names cover everything that was recorded. Two kinds of inspection are taken out, and the
    // rest must be exactly the message and then the stop, in this order, so that a receiver knows
    // the reason before the test ends.
    QStringList names = m_shared->recorder().names();
    names.removeAll(QStringLiteral("inspectEvent 2"));
    names.removeAll(QStringLiteral("inspectEvent 7777"));
    QCOMPARE(names, (QStringList{QStringLiteral("message"), QStringLiteral("stopped")}));
    const MessageEventData error = messages(m_shared->recorder()).first();
    QCOMPARE(error.statusType(), int(StatusError));
    QCOMPARE(error.message(), QStringLiteral("Overcurrent"));
    // The report named no language, so the default of the message record shows through.
    QCOMPARE(error.language(), QStringLiteral("undefined"));
    QCOMPARE(m_shared->recorder().args(QStringLiteral("stopped")).first().first().toBool(), true);
}

// Shortened supervision, with no periodic request and no extra one before the time-out: a
// source that reports something (a repeated state, its safety circuit or a measurement) more
// often than the alive time-out stays connected; once it stops, it is closed.
void TestHvHandlerStates::everyReportCountsAsActivity_data()
{
    // Each row holds a complete peer command, which lets one test body repeat it unchanged.
    QTest::addColumn<QString>("report");
    QTest::newRow("repeated state") << QStringLiteral("state 3");
    QTest::newRow("safety circuit") << QStringLiteral("safety 0");
    QTest::newRow("measurement") << sendLine(
        QJsonObject{{"measured", QJsonObject{{"voltage", 1.0}}}});
}

void TestHvHandlerStates::everyReportCountsAsActivity()
{
    QFETCH(QString, report);
    Handler::ProtocolTimings timings;
    // One hour is far longer than the test runs. After the first request no answers to the
    // handler's own questions can keep the connection alive, only what the peer sends by itself.
    timings.stateRequestPeriodMs = 3600000; // once, on the first tick
    timings.aliveCheckPeriodMs = 100;
    // With the warning at the same age as the time-out, there is no span between them in which an
    // extra request could bring an answer and hide a missing report.
    timings.aliveWarningMs = 1500;
    timings.aliveTimeoutMs = 1500;
    HvHandlerHarness harness;
    QVERIFY(harness.start(timings));
    QVERIFY(harness.open());
    QVERIFY(QTest::qWaitFor(
        [&] { return harness.recorder().inspections(InspectEventConnectionState).size() >= 2; },
        10000));
    // Reports keep it connected for several time-out periods.
    QElapsedTimer clock;
    clock.start();
    // Reports go out about every 200 ms, well inside the 1500 ms limit, and do so for 4000 ms,
    // more than two and a half time-outs. If a kind of report did not count as activity, the
    // connection would be closed within this loop.
    while (clock.elapsed() < 4000) {
        QVERIFY(harness.control(report));
        QTest::qWait(200);
    }
    QCOMPARE(harness.recorder().count(QStringLiteral("closed")), 0);
    QVERIFY(harness.waitForCount(QStringLiteral("closed"), 1, 10000));
    // The last report goes out about 200 ms before the loop ends, at roughly 3800 ms. The time-out
    // of 1500 ms, less one check period of 100 ms, gives the other 1400. An earlier closing than
    // 5200 ms would mean that the last report had not restarted the supervision.
    QVERIFY(clock.elapsed() >= 3800 + 1400);
}

// The test needs an event loop but no window system. The moc file is included below because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHvHandlerStates)

#include "tst_hvhandlerstates.moc"
