// The concrete Ostra protocol handler, first on a scripted source (the prepare requests and
// setpoints byte by byte, refusals, shot counting, the withstand end, a lost link), then against
// the source peer through the real LON stack: a DAC- withstand test and a DAC shot test from
// preparation to discharge, a discharge that withdraws a waiting prepare, a link dropped during
// a test, a source limited below its minimum, and the debug page's prepare out of range.

#include "ostrapeer.h"
#include "scriptedsource.h"

#include "protocoldefinitions.h"
#include "protocolhandler.h"

#include "core/corecontext.h"
#include "core/statustype.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include <limits>

using PD = ProtocolDefinitions;
using namespace OstraScript;
using namespace OstraPeer;

namespace {

using Scripted = ScriptedSource<ProtocolHandler>;
using AtPeer = HandlerAtPeer<ProtocolHandler>;

PrepareCmdData prepareCmd(int mode, double voltage, const TestDuration& duration)
{
    return PrepareCmdData(OperationModeInfo(mode), voltage, 0.0, duration);
}

// The arguments are hours, minutes and seconds, so minutes(0, 10) is ten minutes, minutes(2, 0)
// two hours and minutes(0, 0, 30) thirty seconds. A TestDuration made from a time is a timed test,
// one made from a plain number is a shot count.
TestDuration minutes(int hours, int mins, int secs = 0)
{
    return TestDuration(QTime(hours, mins, secs));
}

// A record of the source at transaction 0 (an event or a state change), processed.
void report(Scripted& s, int event, int state, int usmsg = 0)
{
    // Transaction 0 marks a record the source sends by itself. Replies to a request go through
    // answer() instead.
    s.deliverRecord(record(0, 0, event, state, 35, 0, 0, 0, usmsg));
    s.tick();
}

// The source runs a prepare up to st_active with HV on, as it reports it.
void runUp(Scripted& s)
{
    // The order matters, because the handler reacts to the change from one state to the next. It
    // sends the setpoint on entering st_active from st_turnon, for example, so a skipped step
    // changes what goes out.
    report(s, PD::xe_state, PD::st_prepare);
    report(s, PD::xe_state, PD::st_enable);
    report(s, PD::xe_hv_on, PD::st_turnon);
    report(s, PD::xe_hv_inf, PD::st_active);
}

// The setpoints written, as hexadecimal bytes.
QStringList setpoints(const ScriptedLink& link)
{
    QStringList result;
    // Requests and setpoints share one list of written packets, so the node and variable numbers
    // pick out the setpoints. The order of writing is kept, which lets callers use last() for the
    // newest one.
    for (const LonSocketData& packet : link.written)
        if (packet.selector().node() == 0x16 && packet.selector().nv() == 0x43)
            result << QString::fromLatin1(packet.data().toHex());
    return result;
}

QList<TestDuration> remaining(const QSignalSpy& inspect)
{
    QList<TestDuration> result;
    // The published values come back in the order they were signalled, so last() is the newest and
    // contains() tells whether a value was ever shown.
    for (const QList<QVariant>& event : inspect)
        if (event.at(0).toInt() == InspectEventOstraRemaining)
            result << event.at(1).toHash().value(QStringLiteral("remaining")).value<TestDuration>();
    return result;
}

// The requests the peer received as hexadecimal bytes without their transaction number.
QStringList peerPrepares(const PeerProcess& peer)
{
    QStringList result;
    // Only the prepare requests are kept. Cutting the first two hexadecimal digits removes one
    // byte, so the result can be compared with the request column of prepareRequests_data.
    for (const Entry& entry : requests(peer))
        if (entry.record.value(QStringLiteral("xrnum")).toInt() == PD::xr_prep)
            result << entry.record.value(QStringLiteral("hex")).toString().mid(2);
    return result;
}

QStringList peerSetpoints(const PeerProcess& peer)
{
    QStringList result;
    // This is the counterpart of setpoints() for the peer, taken from what the source received
    // instead of what the handler wrote.
    for (const Entry& entry : entries(peer, [](const QJsonObject& r) {
             return r.value(QStringLiteral("nv")).toString() == QLatin1String("NVD_SDATA");
         }))
        result << entry.record.value(QStringLiteral("hex")).toString();
    return result;
}

// Whether the source sent an HV event record (transaction 0) with the event.
bool peerSentEvent(const PeerProcess& peer, int event)
{
    for (const Entry& entry : entries(peer, [](const QJsonObject& r) {
             return r.value(QStringLiteral("kind")).toString() == QLatin1String("sent") &&
                    r.value(QStringLiteral("nv")).toString() == QLatin1String("1642");
         })) {
        const QByteArray bytes =
            QByteArray::fromHex(entry.record.value(QStringLiteral("hex")).toString().toLatin1());
        // The length is checked first because the bytes are then read by position: byte 0 is the
        // transaction and byte 2 the event. The event is cast to char so that both sides of the
        // comparison have the same type and sign.
        if (bytes.size() == 12 && bytes.at(0) == 0 && bytes.at(2) == char(event))
            return true;
    }
    return false;
}

// The ends of tests the handler signalled, each with whether HV was still on at that moment,
// and the unplanned stops it reported instead, with what it knew of the high voltage.
struct Stops
{
    // The connections write through this object's own pointer, so a copy of it would not be
    // filled. A test must create it before the step whose end it wants to see.
    explicit Stops(ProtocolHandler& handler)
    {
        QObject::connect(&handler, &AbstractProtocolHandler::stopped, &handler,
                         [this, &handler](bool unexpected) {
                             ends << unexpected;
                             // The flags are read at the moment of the signal, since a later look
                             // could not tell whether HV was cleared before or after the end was
                             // announced.
                             hvOnAtEnd << bool(handler.statusFlags() & StatusHv);
                         });
        QObject::connect(&handler, &AbstractProtocolHandler::unplannedStop, &handler,
                         [this](int cause, const QString& detail, bool switchedOff) {
                             unplanned << cause;
                             details << detail;
                             switchedOffs << switchedOff;
                         });
    }
    // False stands for a normal end and true for an unexpected one, so a list holding a single
    // false means the test ended once and as planned.
    QList<bool> ends;
    QList<bool> hvOnAtEnd;
    // This list, details and switchedOffs grow together, so the same index in all three belongs to
    // the same unplanned stop.
    QList<int> unplanned;
    QStringList details;
    QList<bool> switchedOffs;
};

// A record of the source at transaction 0 with its remaining test time.
QByteArray withRemaining(QByteArray bytes, int seconds)
{
    // The time is in seconds, with the high byte first. 120 s becomes 0x00 in byte 10 and 0x78 in
    // byte 11.
    bytes[10] = char(seconds >> 8);
    bytes[11] = char(seconds & 0xFF);
    return bytes;
}

// One step of the source, or of the program, after the run-up of a test.
struct Step
{
    // The event, state, remaining and evdet fields are read for Record alone. The other kinds take
    // no values, so a step can be written as just its kind.
    enum Kind
    {
        Record,
        ProgramDischarge,
        LinkDrop,
    };
    Kind kind = Record;
    int event = 0;
    int state = 0;
    int remaining = 0;
    int evdet = 0;
};

Step sourceReports(int event, int state, int remaining = 0, int evdet = 0)
{
    return {Step::Record, event, state, remaining, evdet};
}

} // namespace

// Makes Step known to Qt's meta-type system, so that a QList<Step> can be a column of test data.
// The macro has to stand at global scope, which is why it follows the unnamed namespace.
Q_DECLARE_METATYPE(Step)

class OstraProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }

    // Scripted source.
    void prepareRequests_data();
    void prepareRequests();
    void refusedPrepares_data();
    void refusedPrepares();
    void setpointsStayInTheRange_data();
    void setpointsStayInTheRange();
    void shotsAreCountedAndTheLastEndsAfterHvOff();
    void continueWhileActive();
    void withstandEndsOnlyWhenHvIsOff();
    void dischargeDuringTheRunUpIsSentAgain();
    void lostLinkIsAnUnexpectedEnd();
    void endsOfATest_data();
    void endsOfATest();
    void silentSourceIsDischargedBeforeTheClose();
    void sourceFoundAtHvIsSwitchedOffAtTheOpen();
    void targetRefusalsGoBackToTheDevice();
    void sourceLimitedBelowItsMinimum();

    // Source peer.
    void dacWithstandAtThePeer();
    void dacShotsAtThePeer();
    void dischargeWithdrawsAWaitingPrepare();
    void droppedLinkDuringATest();
    void limitBelowMinimumSendsNothing();
    void debugPrepareOutOfRange();
};

void OstraProtocolTest::prepareRequests_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("voltage");
    QTest::addColumn<TestDuration>("duration");
    // The fourth and sixth of these bytes hold the voltage in kV and the fifth the time in
    // minutes.
    QTest::addColumn<QString>("request"); // bytes 1 to 7
    QTest::addColumn<TestDuration>("stored");
    QTest::addColumn<int>("withstandMs");
    // 17500 V is rounded up to 18 kV, which is 0x12, and ten minutes are 0x0a. The withstand
    // interval is the same ten minutes as 600000 ms.
    QTest::newRow("DAC- withstand")
        << 9 << 17500.0 << minutes(0, 10) << "05200b120a1200" << minutes(0, 10) << 600000;
    // Times are held between one minute and an hour and a half. Here 30 s is raised to one minute,
    // and the raised value is also what the handler stores and uses for its interval.
    QTest::newRow("DAC+ withstand 00:00:30")
        << 8 << 17500.0 << minutes(0, 0, 30) << "05200c12011200" << minutes(0, 1) << 60000;
    // Two hours are cut to 90 minutes: 0x5a in the request, 01:30 as the stored duration and
    // 5400000 ms as the interval.
    QTest::newRow("DAC+ withstand 02:00:00")
        << 8 << 17500.0 << minutes(2, 0) << "05200c125a1200" << minutes(1, 30) << 5400000;
    // In a shot mode the request carries the source's maximum of 35 kV (0x23) instead of the 20 kV
    // asked for, with 0 as its time. The real target reaches the source later, as a setpoint.
    QTest::newRow("DAC+ shots take the maximum")
        << 0 << 20000.0 << TestDuration(3) << "05200c23002300" << TestDuration(3) << 0;
    // 12300 V becomes 13 kV (0x0d), as a partial kilovolt is rounded up. The 0 in the last column
    // means that no withstand interval is checked for this mode.
    QTest::newRow("CR test rounds up")
        << 5 << 12300.0 << minutes(0, 10) << "0520090d0a0d00" << minutes(0, 10) << 0;
    // Even a negative target is brought to the range's minimum of 3 kV, and 300000 V in the next
    // row to its maximum of 35 kV (0x23).
    QTest::newRow("CR test below the range")
        << 5 << -2000.0 << minutes(0, 10) << "052009030a0300" << minutes(0, 10) << 0;
    QTest::newRow("CR test above the range")
        << 5 << 300000.0 << minutes(0, 10) << "052009230a2300" << minutes(0, 10) << 0;
    // Without a valid duration the request carries one minute, while the handler keeps the
    // duration invalid as it was given.
    QTest::newRow("slope") << 2 << 20000.0 << TestDuration() << "05200a23012300" << TestDuration()
                           << 0;
}

void OstraProtocolTest::prepareRequests()
{
    QFETCH(int, mode);
    QFETCH(double, voltage);
    QFETCH(TestDuration, duration);
    QFETCH(QString, request);
    QFETCH(TestDuration, stored);
    QFETCH(int, withstandMs);
    Scripted s;
    s.initialise();
    s.handler.prepare(prepareCmd(mode, voltage, duration));
    s.tick();
    QCOMPARE(s.sentCodes().last(), int(PD::xr_prep));
    // The first byte is left out because it is the transaction number, which is not part of what
    // the table describes.
    QCOMPARE(QString::fromLatin1(s.link->requests().last().toByteArray().mid(1).toHex()), request);
    QCOMPARE(s.handler.testDuration(), stored);
    if (withstandMs)
        QCOMPARE(s.handler.withstandIntervalMs(), withstandMs);
    // The state is already Prepared here, although the source has not answered the request yet.
    QVERIFY(s.handler.testState() & ProtocolHandler::Prepared);
}

void OstraProtocolTest::refusedPrepares_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("voltage");
    QTest::addColumn<TestDuration>("duration");
    QTest::addColumn<QString>("warning");
    // The kind of duration must fit the mode. Mode 0 counts shots and refuses a time, while mode 9
    // runs for a time and refuses a shot count.
    QTest::newRow("shots with a time")
        << 0 << 20000.0 << minutes(0, 10)
        << "Can't prepare test. Test duration requires a shotcount for mode "
           "OperationModeDacNeg/OperationModeDacPos!";
    QTest::newRow("withstand with shots")
        << 9 << 20000.0 << TestDuration(3)
        << "Can't prepare test. Test duration requires a time for mode VlfCrWithstand!";
    QTest::newRow("not a number") << 5 << std::numeric_limits<double>::quiet_NaN() << minutes(0, 10)
                                  << "Can't prepare test. Target voltage nan is not a number!";
}

void OstraProtocolTest::refusedPrepares()
{
    QFETCH(int, mode);
    QFETCH(double, voltage);
    QFETCH(TestDuration, duration);
    QFETCH(QString, warning);
    Scripted s;
    s.initialise();
    const int sent = s.link->requests().size();
    // The expected warning must be announced before the call that causes it. If it does not
    // appear, Qt Test fails the test, so this line also checks the wording.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("[ProtocolHandler]: " + warning));
    s.handler.prepare(prepareCmd(mode, voltage, duration));
    s.tick();
    // A refused prepare must leave no trace: nothing more is sent and the handler's test state
    // stays empty.
    QCOMPARE(s.link->requests().size(), sent);
    QCOMPARE(s.handler.testState(), 0u);
}

void OstraProtocolTest::setpointsStayInTheRange_data()
{
    QTest::addColumn<double>("target");
    // The first two bytes are the voltage in steps of 10 V and the last two the current in
    // microamperes. 45000 V is clamped to 35000 V, giving 3500 or 0x0dac, and 7000 uA is 0x1b58.
    QTest::addColumn<QString>("setpoint");
    // Range 3000 V to 35000 V (kvlim 35), current 0.007 A = 7000 uA.
    QTest::newRow("above the range") << 45000.0 << "0dac1b58";
    // 1000 V is raised to the minimum of 3000 V, which is 300 steps or 0x012c.
    QTest::newRow("below the range") << 1000.0 << "012c1b58";
    QTest::newRow("inside") << 17500.0 << "06d61b58";
}

void OstraProtocolTest::setpointsStayInTheRange()
{
    QFETCH(double, target);
    QFETCH(QString, setpoint);
    Scripted s;
    s.initialise();
    s.handler.prepare(prepareCmd(0, target, TestDuration(3)));
    s.tick();
    s.answer();
    s.tick();
    runUp(s);
    // Entering st_active from st_turnon sends the setpoint.
    QCOMPARE(setpoints(*s.link), QStringList{setpoint});
}

void OstraProtocolTest::shotsAreCountedAndTheLastEndsAfterHvOff()
{
    Scripted s;
    QSignalSpy inspect(&s.handler, &AbstractProtocolHandler::inspectEvent);
    QSignalSpy started(&s.handler, &AbstractProtocolHandler::started);
    Stops stops(s.handler);
    s.initialise();
    s.handler.prepare(prepareCmd(0, 20000.0, TestDuration(2)));
    s.tick();
    s.answer();
    s.tick();
    runUp(s);
    QCOMPARE(started.size(), 1);
    QVERIFY(s.handler.statusFlags() & StatusHv);
    for (int shot = 0; shot < 2; ++shot) {
        // The charged report is what triggers a shot. The handler sends xr_shot by itself, without
        // a call from the program.
        report(s, PD::xe_hv_rdy, PD::st_charged);
        QVERIFY(s.handler.statusFlags() & StatusReady);
        QCOMPARE(s.sentCodes().last(), int(PD::xr_shot));
        s.answer(PD::xe_requ_ok, PD::st_charged);
        s.tick();
        // The count falls once the source has acknowledged the shot: from 2 to 1 in the first
        // round and to 0 in the second.
        QCOMPARE(s.handler.testDuration().shotCount(), 1 - shot);
        // The source is back in st_active and must charge again, so the ready flag has to go until
        // the next xe_hv_rdy.
        report(s, PD::xe_hv_stb, PD::st_active);
        QVERIFY(!(s.handler.statusFlags() & StatusReady));
    }
    // None left: the source is discharged, and the test ends only once HV is off.
    QCOMPARE(s.sentCodes().last(), int(PD::xr_hvdis));
    QVERIFY(stops.ends.isEmpty());
    QVERIFY(s.handler.statusFlags() & StatusStarted);
    s.answer(PD::xe_requ_ok, PD::st_active);
    s.tick();
    // The turn-off alone does not end the test. The end is signalled with xe_hv_end, after the HV
    // flag has been cleared, which is what hvOnAtEnd shows.
    report(s, PD::xe_state, PD::st_turnoff);
    report(s, PD::xe_hv_end, PD::st_setpar);
    QCOMPARE(stops.ends, QList<bool>{false});
    QCOMPARE(stops.hvOnAtEnd, QList<bool>{false});
    QCOMPARE(s.handler.statusFlags(), 0u);
    // The shot counts published: 2 at prepare and start, then 1, then 0.
    const QList<TestDuration> counts = remaining(inspect);
    QVERIFY(counts.contains(TestDuration(1)));
    QCOMPARE(counts.last().isValid(), false); // the test was reset when HV went off
}

void OstraProtocolTest::continueWhileActive()
{
    Scripted s;
    s.initialise();
    s.handler.prepare(prepareCmd(0, 20000.0, TestDuration(1)));
    s.tick();
    s.answer();
    s.tick();
    runUp(s);
    // Taken as the baseline, because the run-up has already needed one prepare and the
    // continuation must add none.
    const int prepares = s.sentCodes().count(PD::xr_prep);
    QTest::ignoreMessage(QtWarningMsg, "[ProtocolHandler]: Can't continue test. Operation mode "
                                       "is different from current mode!");
    // The active test is in mode 0, so a prepare for mode 9 is refused with a warning and the
    // running test goes on unchanged.
    s.handler.prepare(prepareCmd(9, 20000.0, minutes(0, 10)));
    // The same mode continues with a new shot count and target, without a new prepare.
    s.handler.prepare(prepareCmd(0, 25000.0, TestDuration(5)));
    s.tick();
    QCOMPARE(s.sentCodes().count(PD::xr_prep), prepares);
    QCOMPARE(s.handler.testDuration(), TestDuration(5));
    // The new target reaches the source as a setpoint alone: 25000 V is 2500 steps of 10 V, or
    // 0x09c4.
    QCOMPARE(setpoints(*s.link).last(), QStringLiteral("09c41b58"));
    QVERIFY(s.handler.statusFlags() & StatusParamsLocked);
}

void OstraProtocolTest::withstandEndsOnlyWhenHvIsOff()
{
    Scripted s;
    QSignalSpy inspect(&s.handler, &AbstractProtocolHandler::inspectEvent);
    Stops stops(s.handler);
    // Shortens the withstand run to 2.5 s of real time, so that the test need not wait for the ten
    // minutes that are prepared.
    s.handler.setWithstandRunMs(2500);
    s.initialise();
    s.handler.prepare(prepareCmd(9, 17500.0, minutes(0, 10)));
    s.tick();
    s.answer();
    s.tick();
    runUp(s);
    // Far from the target nothing runs; within 5 % the count-down and the withstand timer start.
    s.link->deliverMeasured(mdata(1000, 1500, 1000, 1500));
    QVERIFY(remaining(inspect).last() == minutes(0, 10));
    // 1700 is 17000 V, which is inside the 5 % band that begins at 16625 V, so this measurement
    // starts the run.
    s.link->deliverMeasured(mdata(1700, 1500, 1700, 1500));
    QVERIFY(QTest::qWaitFor([&] { return remaining(inspect).contains(minutes(0, 0, 1)); }, 5000));
    // The timer runs in real time through the event loop, so each poll of this wait also ticks the
    // scripted side before it looks for the discharge.
    QVERIFY(QTest::qWaitFor(
        [&] {
            s.tick();
            return s.sentCodes().last() == PD::xr_hvdis;
        },
        5000));
    QCOMPARE(remaining(inspect).last(), minutes(0, 0));
    // Time has run out and the discharge is sent, but HV may still be on at the source, so no end
    // may be signalled yet.
    QVERIFY(stops.ends.isEmpty());
    s.answer(PD::xe_requ_ok, PD::st_active);
    s.tick();
    report(s, PD::xe_state, PD::st_turnoff);
    QVERIFY(stops.ends.isEmpty());
    report(s, PD::xe_hv_end, PD::st_setpar);
    QCOMPARE(stops.ends, QList<bool>{false});
    QCOMPARE(stops.hvOnAtEnd, QList<bool>{false});
}

void OstraProtocolTest::dischargeDuringTheRunUpIsSentAgain()
{
    Scripted s;
    s.initialise();
    s.handler.prepare(prepareCmd(9, 17500.0, minutes(0, 10)));
    s.tick();
    s.answer();
    s.tick();
    // The stop comes while the source has taken the prepare but is still in st_setpar: the
    // discharge's rule drops it there ...
    s.handler.discharge();
    s.tick();
    QVERIFY(!s.sentCodes().contains(PD::xr_hvdis));
    // ... and it goes out as soon as the source reaches a state that takes it.
    report(s, PD::xe_state, PD::st_prepare);
    QCOMPARE(s.sentCodes().last(), int(PD::xr_hvdis));
    s.answer(PD::xe_requ_ok, PD::st_prepare);
    s.tick();
    report(s, PD::xe_state, PD::st_enable);
    // Once acknowledged, the discharge is not repeated at the next state change. Only a stop that
    // was dropped is sent again.
    QCOMPARE(s.sentCodes().count(PD::xr_hvdis), 1);

    // A new prepare after a stop is not discharged by the old stop.
    Scripted again;
    again.initialise();
    // The stop comes with no test prepared, so there is nothing to discharge. The prepare that
    // follows must clear this stop, or the source would be switched off as soon as it reached
    // st_prepare.
    again.handler.discharge();
    again.tick();
    again.handler.prepare(prepareCmd(9, 17500.0, minutes(0, 10)));
    again.tick();
    again.answer();
    again.tick();
    report(again, PD::xe_state, PD::st_prepare);
    QVERIFY(!again.sentCodes().contains(PD::xr_hvdis));
}

void OstraProtocolTest::lostLinkIsAnUnexpectedEnd()
{
    Scripted s;
    QSignalSpy inspect(&s.handler, &AbstractProtocolHandler::inspectEvent);
    Stops stops(s.handler);
    s.initialise();
    s.handler.prepare(prepareCmd(5, 17500.0, minutes(0, 10)));
    s.tick();
    s.answer();
    s.tick();
    runUp(s);
    // The remaining-time report sets StatusReady in this mode, so all four flags are up before the
    // link is lost and each of them has something to clear.
    s.deliverRecord(record(0, 0, PD::xe_rtime, PD::st_active));
    s.tick();
    QCOMPARE(s.handler.statusFlags(),
             quint32(StatusReady | StatusHv | StatusStarted | StatusParamsLocked));
    // Cleared so that the traces compared below come from the loss of the link alone.
    inspect.clear();
    s.link->dropNow();
    // The lost link is the test's unplanned stop, with the high voltage unknown.
    QCOMPARE(stops.ends, QList<bool>());
    QCOMPARE(stops.unplanned, QList<int>{int(UnplannedStopCause::LinkLost)});
    // False, because with the link gone no report can confirm that the source has switched off.
    QCOMPARE(stops.switchedOffs, QList<bool>{false});
    // The order of the signals is checked too: ready and HV are withdrawn first, then the stop is
    // announced, and the parameters are unlocked last.
    QCOMPARE(s.traces(inspect, InspectEventOstraSignal),
             (QStringList{"ready(0)", "hvOn(0)", "stopped()", "paramsLocked(0)"}));
    QCOMPARE(s.traces(inspect, InspectEventOstraStatus), QStringList{QString()});
    QCOMPARE(s.handler.statusFlags(), 0u);
}

void OstraProtocolTest::endsOfATest_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<TestDuration>("duration");
    QTest::addColumn<QList<Step>>("steps");
    // A normal end (stopped, not unexpected), or the unplanned stop's cause and detail.
    QTest::addColumn<bool>("normal");
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("detail");
    // The discharge request went out after the run-up.
    QTest::addColumn<bool>("discharged");
    const int dropped = int(UnplannedStopCause::HvDroppedBySource);
    // These two reports are the same in several rows. Whether they count as a normal end depends
    // on what happened before them.
    const QList<Step> endAtSource{sourceReports(PD::xe_state, PD::st_turnoff),
                                  sourceReports(PD::xe_hv_end, PD::st_setpar)};
    // The source's remaining time reached 0 before it turned off, so the same closing reports
    // count as a normal end.
    QTest::newRow("CR test: the source's count-down ran out")
        << 5 << minutes(0, 10)
        << (QList<Step>{sourceReports(PD::xe_rtime, PD::st_active, 1),
                        sourceReports(PD::xe_rtime, PD::st_active, 0)} +
            endAtSource)
        << true << 0 << QString() << false;
    // With 120 s still to go the turn-off was not due, so the source is taken to have dropped the
    // high voltage.
    QTest::newRow("CR test: switched off with time left")
        << 5 << minutes(0, 10)
        << (QList<Step>{sourceReports(PD::xe_rtime, PD::st_active, 120)} + endAtSource) << false
        << dropped << QString() << false;
    // Two shots were asked for and none was fired, so a turn-off by the source is not the planned
    // end of the test.
    QTest::newRow("DAC shots: switched off with shots left")
        << 0 << TestDuration(2) << endAtSource << false << dropped << QString() << false;
    // The source reports HV out while still in st_active, so the handler sends a discharge of its
    // own, unlike in the rows where the source turns off by itself.
    QTest::newRow("DAC shots: HV out at the source")
        << 0 << TestDuration(2) << QList<Step>{sourceReports(PD::xe_hv_out, PD::st_active)} << false
        << dropped << QString() << true;
    // The event detail decides the cause. With ed_emint the stop is put down to the safety
    // circuit, and a text for the operator comes with it.
    QTest::newRow("DAC shots: emergency off")
        << 0 << TestDuration(2)
        << QList<Step>{sourceReports(PD::xe_hv_off, PD::st_active, 0, PD::ed_emint)} << false
        << int(UnplannedStopCause::SafetyCircuitOpen) << QStringLiteral("Disabled by EMERGENCY OFF")
        << true;
    // Shots are left here as well, but the program asked for the discharge first, so the end is a
    // normal one.
    QTest::newRow("DAC shots: the program's discharge")
        << 0 << TestDuration(2) << (QList<Step>{{Step::ProgramDischarge}} + endAtSource) << true
        << 0 << QString() << true;
}

void OstraProtocolTest::endsOfATest()
{
    QFETCH(int, mode);
    QFETCH(TestDuration, duration);
    QFETCH(QList<Step>, steps);
    QFETCH(bool, normal);
    QFETCH(int, cause);
    QFETCH(QString, detail);
    QFETCH(bool, discharged);
    Scripted s;
    Stops stops(s.handler);
    s.initialise();
    s.handler.prepare(prepareCmd(mode, 17500.0, duration));
    s.tick();
    s.answer();
    s.tick();
    runUp(s);
    // Marks where the run-up ends, so that the check for a discharge at the end looks at later
    // requests alone.
    const int sent = s.link->requests().size();
    for (const Step& step : steps) {
        switch (step.kind) {
        case Step::Record:
            s.deliverRecord(withRemaining(
                record(0, 0, step.event, step.state, 35, 0, 0, step.evdet), step.remaining));
            s.tick();
            break;
        case Step::ProgramDischarge:
            s.handler.discharge();
            s.tick();
            // The acknowledgement still reports st_active, because the source turns off
            // afterwards, in the steps that follow.
            s.answer(PD::xe_requ_ok, PD::st_active);
            s.tick();
            break;
        case Step::LinkDrop:
            s.link->dropNow();
            break;
        }
    }
    // A test ends in exactly one of two ways, with stopped or with unplannedStop, so each branch
    // also checks that the other signal stayed silent.
    if (normal) {
        QCOMPARE(stops.ends, QList<bool>{false});
        QCOMPARE(stops.unplanned, QList<int>());
    } else {
        QCOMPARE(stops.ends, QList<bool>());
        QCOMPARE(stops.unplanned, QList<int>{cause});
        QCOMPARE(stops.details, QStringList{detail});
        QCOMPARE(stops.switchedOffs, QList<bool>{true});
    }
    QCOMPARE(s.sentCodes().mid(sent).contains(PD::xr_hvdis), discharged);
}

void OstraProtocolTest::silentSourceIsDischargedBeforeTheClose()
{
    Scripted s;
    Stops stops(s.handler);
    s.initialise();
    s.handler.prepare(prepareCmd(0, 20000.0, TestDuration(2)));
    s.tick();
    s.answer();
    s.tick();
    runUp(s);
    // A watch goes out and the source never answers again.
    s.advance(1000);
    s.tick();
    QCOMPARE(s.sentCodes().last(), int(PD::xr_watch));
    // One millisecond past the limit, so that the timeout is due at the next tick.
    s.advance(AbstractProtocolHandler::activityTimeoutMs + 1);
    s.tick();
    // The discharge goes out past the watch in flight, then the link is closed.
    QCOMPARE(s.sentCodes().last(), int(PD::xr_hvdis));
    QCOMPARE(s.link->closes, 1);
    QCOMPARE(stops.unplanned, QList<int>{int(UnplannedStopCause::NoAnswer)});
    QCOMPARE(stops.details, QStringList{QStringLiteral("3 s")});
    // Reported as switched off although the source acknowledged nothing, because the discharge was
    // sent before the link was closed. With a lost link, where none can be sent, the value is
    // false.
    QCOMPARE(stops.switchedOffs, QList<bool>{true});
    // The closed state is reached through the event loop, so it is awaited. After it the list of
    // normal ends must still be empty, as the stop has already been reported once.
    QTRY_COMPARE_WITH_TIMEOUT(s.handler.connectionState(), int(AbstractProtocolHandler::Closed),
                              5000);
    QCOMPARE(stops.ends, QList<bool>());
}

void OstraProtocolTest::sourceFoundAtHvIsSwitchedOffAtTheOpen()
{
    Scripted s;
    QSignalSpy messages(&s.handler, &AbstractProtocolHandler::message);
    QSignalSpy opened(&s.handler, &AbstractProtocolHandler::opened);
    // The connection is opened step by step instead of with initialise(), because the answer to
    // the first poll has to show a source at high voltage.
    s.open();
    s.deliverWatch(watchBytes(2, 50));
    s.tick();
    QCOMPARE(s.sentCodes(), QList<int>{PD::xr_poll});
    // The source still charges a test of an earlier connection: the discharge comes first.
    s.answer(PD::xe_requ_ok, PD::st_charged);
    s.tick();
    QCOMPARE(s.sentCodes().last(), int(PD::xr_hvdis));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().at(0).value<MessageEventData>().statusType(), int(StatusWarning));
    QCOMPARE(messages.first().at(0).value<MessageEventData>().message(),
             QStringLiteral("The HV source was still active when the connection was made; it is "
                            "being switched off."));
    s.answer(PD::xe_requ_ok, PD::st_charged);
    s.tick();
    report(s, PD::xe_state, PD::st_turnoff);
    report(s, PD::xe_hv_end, PD::st_setpar);
    // The reports on the way down must not cause a second discharge.
    QCOMPARE(s.sentCodes().count(PD::xr_hvdis), 1);
    // Switched off, the source is initialised as on any open.
    for (int i = 0; i < 10 && opened.isEmpty(); ++i) {
        s.advance(2000);
        s.tick();
        // There may be no request to answer in this round, so the list is checked first.
        if (!s.link->requests().isEmpty())
            s.answer(PD::xe_requ_ok, PD::st_setpar);
        s.tick();
    }
    QCOMPARE(opened.size(), 1);
}

void OstraProtocolTest::targetRefusalsGoBackToTheDevice()
{
    Scripted s;
    QSignalSpy refused(&s.handler, &AbstractProtocolHandler::targetVoltageRefused);
    s.initialise();
    s.handler.prepare(prepareCmd(5, 17500.0, minutes(0, 10)));
    s.tick();
    // The device's write in a withstand mode is handed back; the debug page's only logged.
    QTest::ignoreMessage(QtWarningMsg,
                         "[ProtocolHandler]: Target voltage can't be set in current mode!");
    // The mode is already fixed by prepare(), so the refusal is immediate and needs no tick or
    // answer from the source.
    s.handler.setTargetVoltage(SetTargetVoltageCmdData(20000.0));
    QCOMPARE(refused.size(), 1);
    QTest::ignoreMessage(QtWarningMsg,
                         "[ProtocolHandler]: Target voltage can't be set in current mode!");
    // The same write through the debug page logs the same warning, but the count of refusals must
    // stay at 1 as the device did not ask for it.
    s.handler.inspectRequest(InspectRequestOstraSetTargetVoltage, {{"targetVoltage", 20000.0}});
    QCOMPARE(refused.size(), 1);
    QCOMPARE(s.handler.targetVoltage(), 17500.0);

    // A not-a-number never becomes the target; in the shot modes a target is taken.
    Scripted shots;
    QSignalSpy shotsRefused(&shots.handler, &AbstractProtocolHandler::targetVoltageRefused);
    shots.initialise();
    shots.handler.prepare(prepareCmd(0, 17500.0, TestDuration(3)));
    QTest::ignoreMessage(QtWarningMsg, "[ProtocolHandler]: Target voltage nan is not a number!");
    // A not-a-number is refused even in a mode that accepts new targets, and it counts as a
    // refusal to the device like the one above.
    shots.handler.setTargetVoltage(
        SetTargetVoltageCmdData(std::numeric_limits<double>::quiet_NaN()));
    QCOMPARE(shotsRefused.size(), 1);
    shots.handler.setTargetVoltage(SetTargetVoltageCmdData(21000.0));
    QCOMPARE(shotsRefused.size(), 1);
    QCOMPARE(shots.handler.targetVoltage(), 21000.0);
}

void OstraProtocolTest::sourceLimitedBelowItsMinimum()
{
    Scripted s;
    QSignalSpy messages(&s.handler, &AbstractProtocolHandler::message);
    QSignalSpy refused(&s.handler, &AbstractProtocolHandler::targetVoltageRefused);
    // Version 2.50 with a limit of 2 kV. The handler still opens and reports the error once, so
    // the operator learns the reason while connected.
    s.initialise(2, 50, 2);
    QCOMPARE(s.handler.connectionState(), int(AbstractProtocolHandler::Opened));
    QCOMPARE(OstraPeer::messages(messages, StatusError),
             QStringList{"The voltage limit of the HV source (2 kV) is below its minimum test "
                         "voltage (3000 V). No test can be prepared."});
    // Counts every written packet and not just the requests, so a setpoint would be noticed as
    // well.
    const int sent = s.link->written.size();
    const QByteArray warning = "[ProtocolHandler]: The voltage limit of the source is below its "
                               "minimum test voltage. Nothing is sent!";
    QTest::ignoreMessage(QtWarningMsg, warning.constData());
    s.handler.prepare(prepareCmd(0, 1000.0, TestDuration(3)));
    // An announcement covers one message, so the second refused call needs its own.
    QTest::ignoreMessage(QtWarningMsg, warning.constData());
    s.handler.setTargetVoltage(SetTargetVoltageCmdData(1000.0));
    s.tick();
    QCOMPARE(s.link->written.size(), sent);
    // Only the refused target write is handed back by this signal. The refused prepare is just
    // logged.
    QCOMPARE(refused.size(), 1);
}

// Against the source peer.

void OstraProtocolTest::dacWithstandAtThePeer()
{
    AtPeer at({{"version", QJsonArray{2, 50}},
               {"svar", 0x02},
               {"sopt", PD::i_pdmc},
               {"kvlim", 35},
               {"mdata_ms", 150}});
    Stops stops(at.handler);
    at.handler.setWithstandRunMs(2500);
    QVERIFY(at.open());
    at.handler.prepare(prepareCmd(9, 17500.0, minutes(0, 10)));
    // The shortened run does not change the interval derived from the command: ten minutes are
    // still 600000 ms.
    QCOMPARE(at.handler.withstandIntervalMs(), 600000);
    QVERIFY(QTest::qWaitFor([&] { return !stops.ends.isEmpty(); }, Timeout));
    QCOMPARE(peerPrepares(at.peer), QStringList{"05200b120a1200"});
    QVERIFY(!peerSetpoints(at.peer).isEmpty());
    // The prepare carries the voltage rounded up to 18 kV, but the setpoint keeps the exact
    // target: 0x06d6 is 1750 steps of 10 V, or 17500 V.
    QCOMPARE(peerSetpoints(at.peer).first(), QStringLiteral("06d61b58"));
    // The count-down ran once the target was reached, and ended at 00:00:00.
    const QList<TestDuration> left = remaining(at.inspect);
    QVERIFY(left.contains(minutes(0, 0, 1)));
    QVERIFY(left.contains(minutes(0, 0)));
    QVERIFY(firstRequest(at.peer, PD::xr_hvdis) >= 0);
    QVERIFY(peerSentEvent(at.peer, PD::xe_hv_end));
    QCOMPARE(stops.ends, QList<bool>{false});
    QCOMPARE(stops.hvOnAtEnd, QList<bool>{false});
    // Gives a second stop signal time to arrive, so that an end reported twice would be caught.
    QTest::qWait(500);
    QCOMPARE(stops.ends.size(), 1);
    QVERIFY(layoutErrors(at.peer).isEmpty());
}

void OstraProtocolTest::dacShotsAtThePeer()
{
    AtPeer at;
    Stops stops(at.handler);
    QVERIFY(at.open());
    at.handler.prepare(prepareCmd(0, 20000.0, TestDuration(3)));
    QVERIFY(QTest::qWaitFor([&] { return !stops.ends.isEmpty(); }, Timeout));
    // Counts the shots the source itself noted, and the next check counts the requests for them.
    // Both must be 3, so no request was lost or repeated.
    QCOMPARE(entries(at.peer,
                     [](const QJsonObject& r) {
                         return r.value(QStringLiteral("kind")).toString() == QLatin1String("shot");
                     })
                 .size(),
             3);
    QCOMPARE(requestCodes(at.peer).count(PD::xr_shot), 3);
    QVERIFY(firstRequest(at.peer, PD::xr_hvdis) > 0);
    QCOMPARE(stops.ends, QList<bool>{false});
    QCOMPARE(stops.hvOnAtEnd, QList<bool>{false});
    const QList<TestDuration> left = remaining(at.inspect);
    // Each value from 3 down to 0 must have been published, so a count that skips a shot is found.
    for (int shots = 3; shots >= 0; --shots)
        QVERIFY2(left.contains(TestDuration(shots)), qPrintable(QString::number(shots)));
    QVERIFY(layoutErrors(at.peer).isEmpty());
}

void OstraProtocolTest::dischargeWithdrawsAWaitingPrepare()
{
    // The delay also applies to the poll of the opening, so the connection itself takes longer.
    // That is why the wait below looks for a second poll.
    AtPeer at({{"answers", QJsonObject{{QString::number(PD::xr_poll), "late 1500"}}}});
    QVERIFY(at.open());
    at.handler.inspectRequest(InspectRequestOstraPoll, {});
    QVERIFY(
        QTest::qWaitFor([&] { return requestCodes(at.peer).count(PD::xr_poll) >= 2; }, Timeout));
    // A start and at once a stop, while the poll is still unanswered.
    at.handler.prepare(prepareCmd(5, 17500.0, minutes(0, 10)));
    at.handler.discharge();
    // Longer than the 1500 ms delay, so a prepare still waiting would have been sent by the time
    // the requests are checked.
    QTest::qWait(2500);
    QVERIFY(!requestCodes(at.peer).contains(PD::xr_prep));
    QVERIFY(peerSetpoints(at.peer).isEmpty());
}

void OstraProtocolTest::droppedLinkDuringATest()
{
    AtPeer at;
    Stops stops(at.handler);
    QVERIFY(at.open());
    at.handler.prepare(prepareCmd(5, 17500.0, minutes(0, 10)));
    // The link is dropped only after the test is up and ready, so the loss falls in a running test
    // and not in the run-up.
    QVERIFY(QTest::qWaitFor([&] { return at.handler.statusFlags() & StatusReady; }, Timeout));
    QVERIFY(at.peer.control(QStringLiteral("close")));
    QVERIFY(QTest::qWaitFor([&] { return !at.closed.isEmpty(); }, Timeout));
    // True, because the source's side ended the connection and the program had not asked for a
    // close.
    QCOMPARE(at.closed.first().at(0).toBool(), true);
    QCOMPARE(stops.ends, QList<bool>());
    QCOMPARE(stops.unplanned, QList<int>{int(UnplannedStopCause::LinkLost)});
    QCOMPARE(stops.switchedOffs, QList<bool>{false});
}

void OstraProtocolTest::limitBelowMinimumSendsNothing()
{
    // With a limit of 2 kV the source lies below the 3000 V minimum, so neither the prepare nor
    // the target below may reach it.
    AtPeer at({{"kvlim", 2}});
    QVERIFY(at.open());
    QCOMPARE(OstraPeer::messages(at.messages, StatusError).size(), 1);
    at.handler.prepare(prepareCmd(5, 17500.0, minutes(0, 10)));
    at.handler.setTargetVoltage(SetTargetVoltageCmdData(1000.0));
    // The poll serves as a marker. It is asked for last, so once it shows up at the peer the two
    // refused calls before it have had their chance to send something.
    at.handler.inspectRequest(InspectRequestOstraPoll, {});
    // Once the poll asked after them has been answered, nothing else went out.
    QVERIFY(
        QTest::qWaitFor([&] { return requestCodes(at.peer).count(PD::xr_poll) >= 2; }, Timeout));
    QTest::qWait(500);
    QVERIFY(!requestCodes(at.peer).contains(PD::xr_prep));
    QVERIFY(peerSetpoints(at.peer).isEmpty());
}

void OstraProtocolTest::debugPrepareOutOfRange()
{
    AtPeer at;
    QVERIFY(at.open());
    // The debug page passes plain values, with the time in minutes, and its prepare must be
    // clamped like one from the device. -2000 V becomes 0x03 and ten minutes 0x0a, as in the
    // scripted row below the range.
    at.handler.inspectRequest(InspectRequestOstraPrepare,
                              {{"mode", 5}, {"targetVoltage", -2000.0}, {"time", 10}});
    QVERIFY(QTest::qWaitFor([&] { return !peerPrepares(at.peer).isEmpty(); }, Timeout));
    // 3 kV, the range's minimum, for 10 minutes.
    QCOMPARE(peerPrepares(at.peer).first(), QStringLiteral("052009030a0300"));
    QVERIFY(layoutErrors(at.peer).isEmpty());
}

QTEST_GUILESS_MAIN(OstraProtocolTest)
#include "tst_ostraprotocol.moc"
