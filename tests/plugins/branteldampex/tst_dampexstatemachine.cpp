// The damped-AC state machine against a recording owner, without any network: the states and
// their names, the transitions of each map as a table (the actions in the order they run and
// the state reached), the courses that span maps through pushes, pops and posted events, and
// the trace lines.

#include "branteldampexcontext.h"

#include <QtTest>

#include <functional>

namespace {

// Records every action as a short text and answers the guards from its settings. Posted events
// wait in a queue; each processPendingEvents lets one through, as the controller's queued signal
// does, when the test settles the machine.
class RecordingOwner : public AbstractStateMachineContext
{
public:
    // The log that the tests compare as exact text. Order, repeats and the formatted arguments all
    // count, so changing the wording of an entry here means changing the expected lists below.
    QStringList calls;
    // Answers isNoiseMode and isOperationMode. Machine::reach overwrites it with the mode of the
    // path, so the default holds only in tests that drive a context without reach.
    int mode = OperationModeDacNeg;
    // True lets the damped-AC course charge another shot after VlfReadyToCharge;
    // aDampedAcTestRunsShotByShot sets it to false to make the next shot the last.
    bool validShotCount = true;
    bool targetVoltage = false;
    // Not set by the tests but by signal, so the isReady and isNotReady guards follow what the
    // machine itself has announced.
    bool ready = false;
    // Codes from postEvent, oldest first. Machine::settle takes them from the front and turns each
    // into an event by its position in the name table there.
    QList<int> pending;
    // Number of processPendingEvents calls that settle has not used up yet. A posted event without
    // a release stays queued, which is how an event is held back until a later state.
    int releases = 0;

    void signal(InfoProcessFlow value) override
    {
        // Indexed directly by the enumerator, so the texts must stand in the order of
        // InfoProcessFlow, and a new enumerator needs its text at the same position.
        static const char* const names[] = {
            "InfoConnecting",   "InfoDisconnecting",    "InfoConnected",      "InfoDisconnected",
            "InfoStarted",      "InfoStopped",          "InfoReady",          "InfoNotReady",
            "InfoTerminated",   "InfoRequestDischarge", "InfoConnectionLost", "InfoHvRequested",
            "InfoNotStartable", "InfoStartable"};
        calls << QString::fromLatin1(names[value]);
        // Keeps the guard answers in step with the recorded signals: after InfoReady the machine
        // sees isReady as true until InfoNotReady comes. Other values leave the flag alone.
        if (value == InfoReady)
            ready = true;
        else if (value == InfoNotReady)
            ready = false;
    }
    void vlfConnect() override { calls << "vlfConnect"; }
    void vlfDisconnect() override { calls << "vlfDisconnect"; }
    void requestDischarge() override { calls << "requestDischarge"; }
    // The flag is formatted as a number, so switching on is logged as "setHvOnState 1" and
    // switching off as "setHvOnState 0".
    void setHvOnState(bool on) override { calls << QStringLiteral("setHvOnState %1").arg(on); }
    void debugMessage(const QString& text) override { calls << "debug " + text; }
    void notify(const QString& text, StatusType code) override
    {
        // The status is logged as its number after the text. The rows in transitions_data build
        // their expectation from the same enumerators, as in "notify open " + warn.
        calls << QStringLiteral("notify %1 %2").arg(text).arg(int(code));
    }
    void resetShotCounter() override { calls << "resetShotCounter"; }
    void clearShotCounter() override { calls << "clearShotCounter"; }
    void increaseShotCounter() override { calls << "increaseShotCounter"; }
    void setVlfState(int state) override { calls << QStringLiteral("setVlfState %1").arg(state); }
    void resetFatalError() override { calls << "resetFatalError"; }
    void sendConnect() override { calls << "sendConnect"; }
    void sendDisconnect() override { calls << "sendDisconnect"; }
    void sendModeConfig() override { calls << "sendModeConfig"; }
    void cancelHv() override { calls << "cancelHv"; }
    void sendDac() override { calls << "sendDac"; }
    void switchHvOff() override { calls << "switchHvOff"; }
    void sendHvConfig() override { calls << "sendHvConfig"; }
    void startTimer(float seconds) override
    {
        // Widened to double for the formatting. The test value 12.5 is exact in binary, so it is
        // logged as "startTimer 12.5" without stray digits.
        calls << QStringLiteral("startTimer %1").arg(double(seconds));
    }
    void startTestTimer() override { calls << "startTestTimer"; }
    void stopTimer() override { calls << "stopTimer"; }
    bool isNoiseMode() const override { return mode == OperationModeNoise; }
    bool isOperationMode(int value) const override { return mode == value; }
    bool isValidShotCount() const override { return validShotCount; }
    bool isTargetVoltage() const override { return targetVoltage; }
    bool isReady() const override { return ready; }
    bool isNotReady() const override { return !ready; }
    // The four state guards split the reported numbers: 1 is the fatal error, 3 is unconnected, 4
    // to 10 are connected and 6 is also the mode configuration. State5 therefore serves as a
    // connected state in which the registers cannot be read yet.
    bool isUnconnectedState(int state) const override { return state == 3; }
    bool isConnectedState(int state) const override { return state >= 4 && state <= 10; }
    bool isModeConfigState(int state) const override { return state == 6; }
    bool isFatalErrorState(int state) const override { return state == 1; }
    void postEvent(int code) override
    {
        // Only logs and queues. The event reaches the machine later through settle, so a row in
        // the table can check that it was posted without seeing its effect.
        calls << QStringLiteral("post %1").arg(code);
        pending << code;
    }
    void processPendingEvents() override
    {
        // Counts the request instead of delivering here, because this call comes from inside a
        // running transition. settle delivers after that transition has returned.
        calls << "processPendingEvents";
        ++releases;
    }
    void readParameters() override { calls << "readParameters"; }
};

// One event by name, with its parameters where it has some.
using Event = std::function<void(BrantelDampexContext&)>;

// Returns an empty function for an unknown name, as QHash::value falls back to a
// default-constructed one. Calling that would throw, so reach and transitions test the result
// first.
Event eventNamed(const QString& name)
{
    // Built once, on the first call. The macro turns each parameterless event into a pair of its
    // own name as text and a call of the method of that name, so such events need no entry by
    // hand; events with parameters get one entry for each value the tests use.
    static const QHash<QString, Event> events = {
#define DAMPEX_TEST_EVENT(e) {QStringLiteral(#e), [](BrantelDampexContext& c) { c.e(); }},
        DAMPEX_PLAIN_EVENTS(DAMPEX_TEST_EVENT)
#undef DAMPEX_TEST_EVENT
            {QStringLiteral("SafetyOpen"),
             [](BrantelDampexContext& c) { c.VlfSafetyCircuit(false, QStringLiteral("open")); }},
        {QStringLiteral("SafetyClosed"),
         [](BrantelDampexContext& c) { c.VlfSafetyCircuit(true, QStringLiteral("closed")); }},
        {QStringLiteral("State1"), [](BrantelDampexContext& c) { c.VlfState(1); }},
        {QStringLiteral("State3"), [](BrantelDampexContext& c) { c.VlfState(3); }},
        {QStringLiteral("State5"), [](BrantelDampexContext& c) { c.VlfState(5); }},
        {QStringLiteral("State6"), [](BrantelDampexContext& c) { c.VlfState(6); }},
        {QStringLiteral("TestTime12"), [](BrantelDampexContext& c) { c.VlfTestTime(12.5f); }},
    };
    return events.value(name);
}

// The events that lead from a new context to a state, with the operation mode they need.
struct Path
{
    QStringList events;
    int mode;
};

// Builds each path on the one before it, so a change to an early step moves all the states behind
// it. "release" is not an event: it marks the place where reach settles the machine. A state
// without an entry yields the event "unknown" and mode -1, which makes reach fail.
Path pathTo(const QString& state)
{
    const QStringList device{"sigOpen", "NwConnected"};
    // State3 makes the device map send the connect request and VlfBound confirms it, which ends in
    // DeviceConnection::Connected.
    const QStringList connected = device + QStringList{"State3", "VlfBound"};
    const QStringList ready = connected + QStringList{"VlfParametersRead"};
    // Needs a mode other than noise: in mode 4 sigStart goes straight to NoiseMeasurement and
    // there is no configuration to wait for.
    const QStringList hvEnable = ready + QStringList{"sigStart", "VlfConfigured"};
    // VlfHvEnabled also posts sigStart, which stays queued here. The paths that add "release" let
    // it through, and the mode then picks the measurement: 1 and 9 the two damped-AC ones, 2 and 5
    // the two cosine-rectangular ones. Mode 3 has none, so it suits HvEnabled::Idle.
    const QStringList hvIdle = hvEnable + QStringList{"VlfHvEnabled"};
    const QHash<QString, Path> paths = {
        {"NwConnection::NotConnected", {{}, 1}},
        {"NwConnection::Connecting", {{"sigOpen"}, 1}},
        {"NwConnection::Disconnecting", {{"sigOpen", "sigClose"}, 1}},
        {"DeviceConnection::NotConnected", {device, 1}},
        {"DeviceConnection::Connecting", {device + QStringList{"State3"}, 1}},
        {"DeviceConnection::Connected", {connected, 1}},
        {"DeviceConnection::Disconnecting", {connected + QStringList{"sigClose"}, 1}},
        {"DeviceReady::Idle", {ready, 1}},
        {"DeviceReady::Idle in noise", {ready, 4}},
        {"DeviceReady::NoiseMeasurement", {ready + QStringList{"sigStart"}, 4}},
        {"DeviceReady::PrepareVlf", {ready + QStringList{"sigStart"}, 1}},
        {"DeviceReady::HvEnable", {hvEnable, 1}},
        {"HvEnabled::Idle", {hvIdle, 3}},
        {"HvEnabled::DacMeasurement", {hvIdle + QStringList{"release"}, 1}},
        {"HvEnabled::DacWithstandMeasurement", {hvIdle + QStringList{"release"}, 9}},
        {"HvEnabled::CrStepMeasurement", {hvIdle + QStringList{"release"}, 2}},
        {"HvEnabled::CrWithstandMeasurement", {hvIdle + QStringList{"release"}, 5}},
        {"HvEnabled::Discharging", {hvIdle + QStringList{"release", "sigStop"}, 1}},
    };
    return paths.value(state, {{"unknown"}, -1});
}

QString stateName(const BrantelDampexContext& context)
{
    // A context without a current state gives "(none)", so a comparison fails with a readable text
    // instead of a null pointer being followed.
    const statemap::State* state = context.getStateRef();
    return state ? QString::fromLatin1(state->getName()) : QStringLiteral("(none)");
}

// A context and its owner, brought to a state.
struct Machine
{
    // Must stay declared before context: members are constructed in this order, and the context is
    // given the owner in its initializer.
    RecordingOwner owner;
    BrantelDampexContext context{owner};

    // Lets the posted events through, one per release, as the controller does.
    void settle()
    {
        // One pass uses one release and delivers at most one event. Delivered events may post and
        // release again, which prolongs the loop; the limit of 50 passes ends it if the machine
        // keeps doing so. A release with an empty queue is used up without effect, as the real
        // course has releases with nothing waiting.
        for (int guard = 0; guard < 50 && owner.releases > 0; ++guard) {
            --owner.releases;
            if (owner.pending.isEmpty())
                continue;
            // Taken out before it is delivered, because the event may post again, and the new code
            // has to line up behind those still waiting. The table below gives the codes their
            // meaning: "post 0" in a row is a kept sigShutdown, "post 1" a kept sigClose, "post 2"
            // sigStart and "post 3" AliveTimeout.
            const int code = owner.pending.takeFirst();
            static const char* const names[] = {"sigShutdown", "sigClose", "sigStart",
                                                "AliveTimeout", "VlfFatalError"};
            eventNamed(QString::fromLatin1(names[code]))(context);
        }
    }

    // Replays the path and then checks where the machine ended. Returns false for an unknown event
    // or another state, so a test must check the result before it relies on the state.
    bool reach(const QString& state)
    {
        const Path path = pathTo(state);
        // Set before the first event, since the guards read the mode on the way, for instance when
        // sigStart chooses between noise and preparing.
        owner.mode = path.mode;
        for (const QString& name : path.events) {
            // Delivers what the path has posted so far. On the way to HvEnabled::DacMeasurement
            // three releases have gathered, from NwConnected, VlfParametersRead and VlfHvEnabled;
            // the first delivers the queued sigStart and the other two find nothing.
            if (name == QLatin1String("release")) {
                settle();
                continue;
            }
            const Event event = eventNamed(name);
            if (!event)
                return false;
            event(context);
        }
        // Drops the log and the releases of the way here, so a test sees only what its own events
        // cause. The queue is kept on purpose or not at all: in DeviceConnection::Disconnecting,
        // for example, the posted sigClose is still waiting.
        owner.calls.clear();
        owner.releases = 0;
        // A prefix check rather than equality, so that "DeviceReady::Idle in noise" accepts the
        // state DeviceReady::Idle. The suffix only selects another mode in pathTo.
        return state.startsWith(stateName(context));
    }
};

} // namespace

// Qt Test runs each private slot as a test, except transitions_data: by its name it supplies the
// rows for transitions, which then runs once per row.
class TestDampexStateMachine : public QObject
{
    Q_OBJECT

private slots:
    void statesHaveTheirNamesAndIds();
    void newContextWaitsForOpen();
    void transitions_data();
    void transitions();
    void shutdownDuringADampedAcTestWaitsForTheDischarge();
    void lostControllerDuringATestUnwindsTheMaps();
    void aliveTimeoutWhenConnectedClosesTheNetwork();
    void aDampedAcTestRunsShotByShot();
    void traceLinesWhenTheFlagIsSet();
};

void TestDampexStateMachine::statesHaveTheirNamesAndIds()
{
    // The position in this list is the expected id. The ids run on across the four maps, so
    // DeviceReady::Idle is 8 and HvEnabled::Idle is 12; a state inserted in one map shifts all
    // that follow.
    const QList<const statemap::State*> states = {
        &NwConnection::Shutdown(),
        &NwConnection::NotConnected(),
        &NwConnection::Connecting(),
        &NwConnection::Disconnecting(),
        &DeviceConnection::NotConnected(),
        &DeviceConnection::Connecting(),
        &DeviceConnection::Disconnecting(),
        &DeviceConnection::Connected(),
        &DeviceReady::Idle(),
        &DeviceReady::NoiseMeasurement(),
        &DeviceReady::PrepareVlf(),
        &DeviceReady::HvEnable(),
        &HvEnabled::Idle(),
        &HvEnabled::Discharging(),
        &HvEnabled::CrStepMeasurement(),
        &HvEnabled::CrWithstandMeasurement(),
        &HvEnabled::DacWithstandMeasurement(),
        &HvEnabled::DacMeasurement(),
    };
    const QStringList names = {"NwConnection::Shutdown",
                               "NwConnection::NotConnected",
                               "NwConnection::Connecting",
                               "NwConnection::Disconnecting",
                               "DeviceConnection::NotConnected",
                               "DeviceConnection::Connecting",
                               "DeviceConnection::Disconnecting",
                               "DeviceConnection::Connected",
                               "DeviceReady::Idle",
                               "DeviceReady::NoiseMeasurement",
                               "DeviceReady::PrepareVlf",
                               "DeviceReady::HvEnable",
                               "HvEnabled::Idle",
                               "HvEnabled::Discharging",
                               "HvEnabled::CrStepMeasurement",
                               "HvEnabled::CrWithstandMeasurement",
                               "HvEnabled::DacWithstandMeasurement",
                               "HvEnabled::DacMeasurement"};
    // Walks both lists by the same index, so names needs an entry for each state, in the same
    // order.
    for (int id = 0; id < states.size(); ++id) {
        QCOMPARE(QString::fromLatin1(states.at(id)->getName()), names.at(id));
        QCOMPARE(states.at(id)->getId(), id);
    }
}

void TestDampexStateMachine::newContextWaitsForOpen()
{
    Machine machine;
    QCOMPARE(stateName(machine.context), QStringLiteral("NwConnection::NotConnected"));
    QVERIFY(machine.owner.calls.isEmpty()); // the start state's Entry does not run
    QVERIFY(machine.context.isStateStackEmpty());
    // With no link there is nothing to close or to start: both events are ignored, without an
    // action and without a change of state.
    machine.context.sigClose();
    machine.context.sigStart();
    QCOMPARE(stateName(machine.context), QStringLiteral("NwConnection::NotConnected"));
    QVERIFY(machine.owner.calls.isEmpty());
    // With no link to take down first, the shutdown takes effect at once. From the linked states
    // it has to wait for the link to go, as the rows with "post 0" show.
    machine.context.sigShutdown();
    QCOMPARE(stateName(machine.context), QStringLiteral("NwConnection::Shutdown"));
    QCOMPARE(machine.owner.calls, QStringList{"InfoTerminated"});
    machine.owner.calls.clear();
    // Shutdown is final: even sigOpen, which leads out of NotConnected, does nothing here.
    for (const char* name : {"sigOpen", "NwConnected", "sigStart", "AliveTimeout"})
        eventNamed(QString::fromLatin1(name))(machine.context);
    QCOMPARE(stateName(machine.context), QStringLiteral("NwConnection::Shutdown"));
    QVERIFY(machine.owner.calls.isEmpty());
}

void TestDampexStateMachine::transitions_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("to");

    // Taken from the enumerators, so the rows show which severity is expected without depending on
    // its number.
    const QString warn = QString::number(int(StatusWarning));
    const QString info = QString::number(int(StatusInformation));
    // The expected calls are given as a brace list, and {} means that the event must cause no
    // action at all. The name identifies the row in a failure report.
    auto row = [](const char* name, const char* from, const char* event, const QStringList& calls,
                  const char* to) {
        QTest::newRow(name) << QString::fromLatin1(from) << QString::fromLatin1(event) << calls
                            << QString::fromLatin1(to);
    };

    // NwConnection
    row("open", "NwConnection::NotConnected", "sigOpen", {"vlfConnect", "InfoConnecting"},
        "NwConnection::Connecting");
    row("link up", "NwConnection::Connecting", "NwConnected", {"processPendingEvents"},
        "DeviceConnection::NotConnected");
    row("link refused", "NwConnection::Connecting", "NwDisconnected",
        {"InfoDisconnected", "processPendingEvents"}, "NwConnection::NotConnected");
    row("close while linking", "NwConnection::Connecting", "sigClose",
        {"InfoDisconnecting", "vlfDisconnect"}, "NwConnection::Disconnecting");
    // The shutdown is posted before the link is taken down. Once NwDisconnected brings
    // NotConnected and its release, the kept sigShutdown arrives in a state where it can end the
    // machine.
    row("shutdown while linking", "NwConnection::Connecting", "sigShutdown",
        {"post 0", "InfoDisconnecting", "vlfDisconnect"}, "NwConnection::Disconnecting");
    row("link down", "NwConnection::Disconnecting", "NwDisconnected",
        {"InfoDisconnected", "processPendingEvents"}, "NwConnection::NotConnected");
    row("shutdown while unlinking", "NwConnection::Disconnecting", "sigShutdown", {"post 0"},
        "NwConnection::Disconnecting");
    row("close while unlinking", "NwConnection::Disconnecting", "sigClose", {},
        "NwConnection::Disconnecting");

    // DeviceConnection
    row("controller unconnected", "DeviceConnection::NotConnected", "State3", {"sendConnect"},
        "DeviceConnection::Connecting");
    // A fatal error does not lead to a connect request: the machine asks for a discharge and
    // stays. UserDischarged, two rows on, then resets the error.
    row("controller in fatal error", "DeviceConnection::NotConnected", "State1",
        {"requestDischarge"}, "DeviceConnection::NotConnected");
    // 5 is neither 3 nor 1, so neither guard holds and the report is ignored, although
    // isConnectedState would accept it.
    row("controller in another state", "DeviceConnection::NotConnected", "State5", {},
        "DeviceConnection::NotConnected");
    row("reset after a confirmed discharge", "DeviceConnection::NotConnected", "UserDischarged",
        {"resetFatalError"}, "DeviceConnection::NotConnected");
    row("close unbound", "DeviceConnection::NotConnected", "sigClose",
        {"InfoDisconnecting", "vlfDisconnect"}, "NwConnection::Disconnecting");
    row("bound", "DeviceConnection::Connecting", "VlfBound", {}, "DeviceConnection::Connected");
    row("bind refused", "DeviceConnection::Connecting", "VlfBindFailed", {"processPendingEvents"},
        "DeviceConnection::NotConnected");
    // The posted close continues after the return to NotConnected, and there it takes the network
    // link down too. A refused bind, in the row above, posts nothing and so stays in the device
    // map.
    row("fatal error while binding", "DeviceConnection::Connecting", "VlfFatalError",
        {"post 1", "processPendingEvents"}, "DeviceConnection::NotConnected");
    // A close cannot finish before the controller is unbound. It is therefore queued first and
    // continues after the release that follows VlfUnbound.
    row("close while binding", "DeviceConnection::Connecting", "sigClose",
        {"post 1", "InfoDisconnecting"}, "DeviceConnection::Disconnecting");
    row("registers asked each time", "DeviceConnection::Connected", "State6", {"readParameters"},
        "DeviceConnection::Connected");
    row("other state ignored", "DeviceConnection::Connected", "State5", {},
        "DeviceConnection::Connected");
    row("registers read", "DeviceConnection::Connected", "VlfParametersRead",
        {"InfoConnected", "processPendingEvents"}, "DeviceReady::Idle");
    row("safety open while connected", "DeviceConnection::Connected", "SafetyOpen",
        {"InfoStopped", "InfoNotStartable", "notify open " + info}, "DeviceConnection::Connected");
    row("safety closed while connected", "DeviceConnection::Connected", "SafetyClosed",
        {"InfoStartable"}, "DeviceConnection::Connected");
    // Same end state as after the fatal error in the next row, but with sigClose posted: losing
    // the binding goes on to close the network, while a fatal error stays in the device map to
    // start over.
    row("unbound when connected", "DeviceConnection::Connected", "VlfUnbound",
        {"InfoDisconnecting", "post 1", "processPendingEvents"}, "DeviceConnection::NotConnected");
    row("fatal error when connected", "DeviceConnection::Connected", "VlfFatalError",
        {"resetFatalError", "processPendingEvents"}, "DeviceConnection::NotConnected");
    row("close when connected", "DeviceConnection::Connected", "sigClose",
        {"post 1", "InfoDisconnecting"}, "DeviceConnection::Disconnecting");
    // The request depends on the reported state being in 4 to 10. With 6 it is sent; with 3, in
    // the next row, the controller is unbound already and nothing goes out.
    row("disconnect asked while bound", "DeviceConnection::Disconnecting", "State6",
        {"sendDisconnect"}, "DeviceConnection::Disconnecting");
    row("no disconnect when unbound", "DeviceConnection::Disconnecting", "State3", {},
        "DeviceConnection::Disconnecting");
    // InfoDisconnecting appears again although the state is the same, which shows that the state
    // is entered anew and not merely kept.
    row("unbind failed re-enters", "DeviceConnection::Disconnecting", "VlfUnbindFailed",
        {"InfoDisconnecting"}, "DeviceConnection::Disconnecting");
    row("unbound while disconnecting", "DeviceConnection::Disconnecting", "VlfUnbound",
        {"post 1", "processPendingEvents"}, "DeviceConnection::NotConnected");
    // No new close is posted here. The one queued by the sigClose that led into this state is
    // still waiting, and the release lets it through.
    row("alive lost while disconnecting", "DeviceConnection::Disconnecting", "AliveTimeout",
        {"processPendingEvents"}, "DeviceConnection::NotConnected");

    // DeviceReady
    row("noise start", "DeviceReady::Idle in noise", "sigStart", {"InfoStarted", "InfoReady"},
        "DeviceReady::NoiseMeasurement");
    row("noise stop", "DeviceReady::NoiseMeasurement", "sigStop",
        {"InfoNotReady", "InfoStopped", "processPendingEvents"}, "DeviceReady::Idle");
    // The configuration is sent before the start is announced, and the machine waits in PrepareVlf
    // for the answer. Noise needs neither and is ready at once.
    row("prepare", "DeviceReady::Idle", "sigStart", {"sendModeConfig", "InfoStarted"},
        "DeviceReady::PrepareVlf");
    // The closing processPendingEvents also ends the rows that arrive in Idle from elsewhere, so
    // here Idle is entered again. The row for VlfConfigured in Idle lacks it and stays without a
    // new entry.
    row("safety open when idle", "DeviceReady::Idle", "SafetyOpen",
        {"InfoNotStartable", "notify open " + info, "processPendingEvents"}, "DeviceReady::Idle");
    row("configured", "DeviceReady::PrepareVlf", "VlfConfigured", {"InfoHvRequested"},
        "DeviceReady::HvEnable");
    row("configuration refused", "DeviceReady::PrepareVlf", "VlfConfigureFailed",
        {"InfoStopped", "processPendingEvents"}, "DeviceReady::Idle");
    // Given up while preparing: HV off, as the controller may be ready for HV on already; and
    // a controller ready for HV on with no test prepared is told the same.
    row("stop while preparing", "DeviceReady::PrepareVlf", "sigStop",
        {"InfoStopped", "cancelHv", "processPendingEvents"}, "DeviceReady::Idle");
    row("ready for HV on with no test", "DeviceReady::Idle", "VlfConfigured", {"cancelHv"},
        "DeviceReady::Idle");
    // An open circuit is a warning once a test is being prepared, but plain information while
    // connected or idle.
    row("safety open while preparing", "DeviceReady::PrepareVlf", "SafetyOpen",
        {"InfoStopped", "InfoNotStartable", "notify open " + warn, "processPendingEvents"},
        "DeviceReady::Idle");
    row("safety closed while preparing", "DeviceReady::PrepareVlf", "SafetyClosed",
        {"InfoStartable", "notify closed " + info}, "DeviceReady::PrepareVlf");
    // sigStart is posted to the machine itself, so the release starts the measurement from
    // HvEnabled::Idle. The start that the user gave was already used up by the preparation.
    row("HV switched on", "DeviceReady::HvEnable", "VlfHvEnabled",
        {"setHvOnState 1", "post 2", "processPendingEvents"}, "HvEnabled::Idle");
    row("stop while waiting for HV", "DeviceReady::HvEnable", "sigStop",
        {"InfoStopped", "cancelHv", "processPendingEvents"}, "DeviceReady::Idle");
    row("discharged while waiting for HV", "DeviceReady::HvEnable", "VlfDischarged",
        {"InfoStopped", "setHvOnState 0", "processPendingEvents"}, "DeviceReady::Idle");
    // Waiting for HV on, an open circuit makes the device unstartable.
    row("safety open while waiting for HV", "DeviceReady::HvEnable", "SafetyOpen",
        {"InfoNotStartable", "notify open " + warn}, "DeviceReady::HvEnable");
    row("safety closed while waiting for HV", "DeviceReady::HvEnable", "SafetyClosed",
        {"InfoStartable", "notify closed " + warn}, "DeviceReady::HvEnable");

    // HvEnabled
    row("mode without a measurement", "HvEnabled::Idle", "sigStart", {}, "HvEnabled::Idle");
    // InfoStopped is missing on purpose of the check: the test counts as stopped only when the
    // discharge is reported. The pair cancelHv, requestDischarge ends each row that arrives in
    // Discharging, so "withstand time over" below has cancelHv twice, one of them from before the
    // arrival.
    row("stop during a measurement", "HvEnabled::DacMeasurement", "sigStop",
        {"InfoNotReady", "cancelHv", "requestDischarge"}, "HvEnabled::Discharging");
    // Starts from a cosine-rectangular state, where stopTimer comes first. The same action leads
    // when its time runs out, whereas leaving the plain damped-AC measurement logs none.
    row("HV off by the user", "HvEnabled::CrStepMeasurement", "UserHvOff",
        {"stopTimer", "InfoNotReady", "cancelHv", "requestDischarge"}, "HvEnabled::Discharging");
    row("safety open during a measurement", "HvEnabled::DacMeasurement", "SafetyOpen",
        {"InfoNotReady", "InfoNotStartable", "notify open " + warn, "cancelHv", "requestDischarge"},
        "HvEnabled::Discharging");
    row("safety closed during a measurement", "HvEnabled::DacMeasurement", "SafetyClosed", {},
        "HvEnabled::DacMeasurement");
    // The lost connection is kept as code 3 while the discharge runs. The release on arriving in
    // DeviceReady::Idle delivers AliveTimeout again, and it is handled there.
    row("alive lost during a measurement", "HvEnabled::DacMeasurement", "AliveTimeout",
        {"InfoNotReady", "post 3", "cancelHv", "requestDischarge"}, "HvEnabled::Discharging");
    row("safety open while discharging", "HvEnabled::Discharging", "SafetyOpen",
        {"notify open " + warn}, "HvEnabled::Discharging");
    row("stop while discharging", "HvEnabled::Discharging", "sigStop", {},
        "HvEnabled::Discharging");
    // Posted without a release, so the close cannot overtake the discharge. The rows for
    // VlfDischarged and UserDischarged bring the release.
    row("close while discharging", "HvEnabled::Discharging", "sigClose", {"post 1"},
        "HvEnabled::Discharging");
    // Only cancelHv is repeated. Without requestDischarge this is no new entry, and the machine
    // goes on waiting for the discharge.
    row("discharge refused", "HvEnabled::Discharging", "VlfHvDisableFailed", {"cancelHv"},
        "HvEnabled::Discharging");
    row("discharged", "HvEnabled::Discharging", "VlfDischarged",
        {"InfoStopped", "setHvOnState 0", "processPendingEvents"}, "DeviceReady::Idle");
    // The word of the user counts the same as the report of the controller, so a machine that gets
    // no VlfDischarged can still leave this state.
    row("discharge confirmed by the user", "HvEnabled::Discharging", "UserDischarged",
        {"InfoStopped", "setHvOnState 0", "processPendingEvents"}, "DeviceReady::Idle");
    row("shot charged", "HvEnabled::DacMeasurement", "VlfCharged",
        {"InfoReady", "sendDac", "increaseShotCounter"}, "HvEnabled::DacMeasurement");
    // ready is still false here, as the path has no VlfCharged. The test timer starts with this
    // first charge, not with the start of the measurement.
    row("withstand first charge", "HvEnabled::DacWithstandMeasurement", "VlfCharged",
        {"InfoReady", "sendDac", "startTestTimer"}, "HvEnabled::DacWithstandMeasurement");
    row("withstand next charge", "HvEnabled::DacWithstandMeasurement", "VlfReadyToCharge",
        {"sendHvConfig"}, "HvEnabled::DacWithstandMeasurement");
    // The end of a withstand test discharges before it counts as ended.
    row("withstand time over", "HvEnabled::DacWithstandMeasurement", "TimerElapsed",
        {"stopTimer", "InfoNotReady", "cancelHv", "cancelHv", "requestDischarge"},
        "HvEnabled::Discharging");
    row("cosine-rectangular step time over", "HvEnabled::CrStepMeasurement", "TimerElapsed",
        {"stopTimer", "InfoNotReady", "cancelHv", "requestDischarge"}, "HvEnabled::Discharging");
    row("cosine-rectangular period", "HvEnabled::CrStepMeasurement", "VlfPeriod", {"sendHvConfig"},
        "HvEnabled::CrStepMeasurement");
    row("cosine-rectangular test time", "HvEnabled::CrWithstandMeasurement", "TestTime12",
        {"startTimer 12.5", "InfoReady"}, "HvEnabled::CrWithstandMeasurement");
    // One event unwinds three maps. The first three calls end the measurement, and the last three
    // are those of the row "unbound when connected", so each map adds its own part on the way
    // down.
    row("unbound during a measurement", "HvEnabled::DacMeasurement", "VlfUnbound",
        {"InfoNotReady", "InfoStopped", "cancelHv", "InfoDisconnecting", "post 1",
         "processPendingEvents"},
        "DeviceConnection::NotConnected");
}

void TestDampexStateMachine::transitions()
{
    QFETCH(QString, from);
    QFETCH(QString, event);
    QFETCH(QStringList, calls);
    QFETCH(QString, to);

    Machine machine;
    // On failure the message names the state that was actually reached, which tells a broken path
    // from a broken transition.
    QVERIFY2(machine.reach(from), qPrintable(stateName(machine.context)));
    const Event deliver = eventNamed(event);
    QVERIFY(deliver);
    deliver(machine.context);
    // Compared without settling, so posted events are still queued and the state is the one right
    // after this single event. The courses over several events have their own tests below.
    QCOMPARE(machine.owner.calls, calls);
    QCOMPARE(stateName(machine.context), to);
}

// Follows a shutdown from the innermost map to the end. At each stop it waits for an answer from
// outside: the discharge, the unbinding and the loss of the link.
void TestDampexStateMachine::shutdownDuringADampedAcTestWaitsForTheDischarge()
{
    Machine machine;
    QVERIFY(machine.reach(QStringLiteral("HvEnabled::DacMeasurement")));
    // Takes the same way as a stop, into Discharging, and must not end the machine while high
    // voltage may still be present.
    machine.context.sigShutdown();
    QCOMPARE(stateName(machine.context), QStringLiteral("HvEnabled::Discharging"));
    QVERIFY(machine.owner.calls.contains(QStringLiteral("cancelHv")));
    // Waiting for the discharge, the shutdown is kept pending however often it comes.
    machine.context.sigShutdown();
    machine.settle();
    QCOMPARE(stateName(machine.context), QStringLiteral("HvEnabled::Discharging"));
    QVERIFY(!machine.owner.calls.contains(QStringLiteral("InfoTerminated")));

    machine.context.VlfDischarged();
    machine.settle();
    // Down map by map: the disconnect request goes out once the controller reports a state.
    QCOMPARE(stateName(machine.context), QStringLiteral("DeviceConnection::Disconnecting"));
    // 6 lies in the connected range 4 to 10, so the guard allows the disconnect request. Until
    // such a report comes, the machine only waits.
    machine.context.VlfState(6);
    QVERIFY(machine.owner.calls.contains(QStringLiteral("sendDisconnect")));
    // Brings the release that lets the kept shutdown go on from the device map into the network
    // map.
    machine.context.VlfUnbound();
    machine.settle();
    QCOMPARE(stateName(machine.context), QStringLiteral("NwConnection::Disconnecting"));
    machine.context.NwDisconnected();
    machine.settle();
    QCOMPARE(stateName(machine.context), QStringLiteral("NwConnection::Shutdown"));
    QVERIFY(machine.owner.calls.contains(QStringLiteral("InfoTerminated")));
    // An empty stack shows that each pushed map was left again, and not just that the last state
    // has the right name.
    QVERIFY(machine.context.isStateStackEmpty());
}

void TestDampexStateMachine::lostControllerDuringATestUnwindsTheMaps()
{
    Machine machine;
    QVERIFY(machine.reach(QStringLiteral("HvEnabled::DacMeasurement")));
    // Stops short of the network map by itself; settle then delivers the posted sigClose, which
    // takes the link down.
    machine.context.VlfUnbound();
    machine.settle();
    // The posted close goes on down to the network map.
    QCOMPARE(stateName(machine.context), QStringLiteral("NwConnection::Disconnecting"));
    QCOMPARE(machine.owner.calls.mid(0, 3),
             (QStringList{"InfoNotReady", "InfoStopped", "cancelHv"}));
    QVERIFY(machine.owner.calls.contains(QStringLiteral("vlfDisconnect")));
    QVERIFY(machine.context.isStateStackEmpty());
}

void TestDampexStateMachine::aliveTimeoutWhenConnectedClosesTheNetwork()
{
    Machine machine;
    QVERIFY(machine.reach(QStringLiteral("DeviceConnection::Connected")));
    // Announces the lost connection before the disconnect. As the controller no longer answers,
    // the machine skips DeviceConnection::Disconnecting, where it would wait for VlfUnbound.
    machine.context.AliveTimeout();
    QCOMPARE(machine.owner.calls.mid(0, 3),
             (QStringList{"InfoConnectionLost", "InfoDisconnecting", "post 1"}));
    QCOMPARE(stateName(machine.context), QStringLiteral("DeviceConnection::NotConnected"));
    machine.settle();
    QCOMPARE(stateName(machine.context), QStringLiteral("NwConnection::Disconnecting"));
    machine.context.NwDisconnected();
    // Ends in NotConnected rather than Shutdown, as no shutdown was posted; from here sigOpen can
    // connect again.
    QCOMPARE(stateName(machine.context), QStringLiteral("NwConnection::NotConnected"));
    QVERIFY(machine.owner.calls.contains(QStringLiteral("InfoDisconnected")));
}

void TestDampexStateMachine::aDampedAcTestRunsShotByShot()
{
    Machine machine;
    QVERIFY(machine.reach(QStringLiteral("DeviceReady::HvEnable")));
    // Needs the settle after it: the event alone ends in HvEnabled::Idle, and the posted sigStart
    // begins the measurement.
    machine.context.VlfHvEnabled();
    machine.settle();
    QCOMPARE(stateName(machine.context), QStringLiteral("HvEnabled::DacMeasurement"));
    // Skips the three calls of VlfHvEnabled itself, which are setHvOnState 1, post 2 and
    // processPendingEvents.
    QCOMPARE(machine.owner.calls.mid(3),
             (QStringList{"resetShotCounter", "InfoStarted", "sendHvConfig"}));
    machine.owner.calls.clear();
    // One full shot: the charge triggers it and counts it, and VlfReadyToCharge takes the ready
    // signal back and asks for the next charge.
    machine.context.VlfCharged();
    machine.context.VlfReadyToCharge();
    QCOMPARE(machine.owner.calls, (QStringList{"InfoReady", "sendDac", "increaseShotCounter",
                                               "InfoNotReady", "sendHvConfig"}));
    // The last shot: HV off and the discharge before the test ends.
    machine.owner.validShotCount = false;
    machine.owner.calls.clear();
    // The charge behaves as before; the shot count matters only at VlfReadyToCharge, which now
    // leads to the discharge instead of sendHvConfig.
    machine.context.VlfCharged();
    machine.context.VlfReadyToCharge();
    QCOMPARE(machine.owner.calls, (QStringList{"InfoReady", "sendDac", "increaseShotCounter",
                                               "InfoNotReady", "cancelHv", "requestDischarge"}));
    QCOMPARE(stateName(machine.context), QStringLiteral("HvEnabled::Discharging"));
    QVERIFY(!machine.owner.calls.contains(QStringLiteral("InfoStopped")));
    machine.owner.calls.clear();
    machine.context.VlfDischarged();
    QCOMPARE(machine.owner.calls.first(), QStringLiteral("InfoStopped"));
    QCOMPARE(stateName(machine.context), QStringLiteral("DeviceReady::Idle"));
}

void TestDampexStateMachine::traceLinesWhenTheFlagIsSet()
{
    // Static so that the message handler can use it: the handler is a plain function pointer,
    // which a lambda with captures cannot become. It outlives the test, hence the clear.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { lines << text; });
    Machine machine;
    machine.context.setDebugFlag(true);
    machine.context.sigOpen();
    machine.context.VlfState(3); // ignored in the network map: trace lines only
    // Put back before the first comparison, because a failing QCOMPARE returns at once and would
    // leave the handler installed for the rest of the run.
    qInstallMessageHandler(previous);
    QCOMPARE(lines.mid(0, 9),
             (QStringList{"LEAVING STATE   : NwConnection::NotConnected",
                          "BEFORE EXIT     : NwConnection::NotConnected::Exit(context)",
                          "AFTER EXIT      : NwConnection::NotConnected::Exit(context)",
                          "ENTER TRANSITION: NwConnection::NotConnected::sigOpen()",
                          "EXIT TRANSITION : NwConnection::NotConnected::sigOpen()",
                          "ENTER STATE     : NwConnection::Connecting",
                          "BEFORE ENTRY    : NwConnection::Connecting::Entry(context)",
                          "AFTER ENTRY     : NwConnection::Connecting::Entry(context)",
                          "LEAVING STATE   : NwConnection::Default"}));
    // The ignored event adds three lines, of which only the first is compared above. The count
    // shows that it logs no entry into a state.
    QCOMPARE(lines.size(), 11);
}

// Runs with a core application and no GUI. The moc include after it is needed because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDampexStateMachine)
#include "tst_dampexstatemachine.moc"
