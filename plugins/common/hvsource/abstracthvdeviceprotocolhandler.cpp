/*
 * Runs the connection to one HV source and the course of its tests, between the commands of the
 * device object and the reports of an adapter. Two states are kept apart: m_connectionState for
 * the link and m_serverState for what the source last reported. A changed source state passes
 * through the watch for unexpected ends, its own handler, the derived class's hook and then the
 * events of the transition table, which move the status flags. open must come first, since it
 * creates the adapter; prepare starts an attempt and resets the flags that keep its end from being
 * reported twice.
 */
#include "common/hvsource/abstracthvdeviceprotocolhandler.h"

#include "common/hvsource/hvsourcemetatypes.h"
#include "core/statustype.h"
#include "qxtlogger.h"

#include <QDebug>
#include <QLocale>
#include <QMetaEnum>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

using Adapter = AbstractHvDeviceAdapter;

QDebug log(const char* signature)
{
    return qDebug().noquote() << "[AbstractProtocolHandler]:" << signature;
}

QString logTag()
{
    return QStringLiteral("[AbstractProtocolHandler]:");
}

// Codes of the safety-circuit event: closed, open for another or an unknown reason, open at
// the emergency switch, open at the interlock.
int safetyCircuitCode(Adapter::SafetyCircuit state)
{
    // The codes match the bits that the control view model's applySafetyCircuit tests. An
    // undefined circuit falls to the default and goes out as 0x1, although isCircuitOpen does not
    // count it as open.
    switch (state) {
    case Adapter::SafetyCircuitNone:
        return 0;
    case Adapter::SafetyCircuitInterlock:
        return 0x4;
    case Adapter::SafetyCircuitEmergencySwitch:
        return 0x2;
    default:
        return 0x1;
    }
}

// States of a test under way: set up, waiting for or at high voltage, shots.
bool isTestState(Adapter::HvDeviceStates state)
{
    // Compares enumerator numbers, here 4 to 10, so a state added to the enumeration changes the
    // result if its number falls inside the range. Discharging (11) and intermediate (12) lie
    // outside.
    return state >= Adapter::HvDevicePrepare && state <= Adapter::HvDeviceShotPause;
}

// States in which the source holds its high voltage (discharging not among them).
bool isHvOnState(Adapter::HvDeviceStates state)
{
    // Numbers 6 to 10: the source counts as being at high voltage from its activation on, before
    // it reports itself active.
    return state >= Adapter::HvDeviceActivatingHvSource && state <= Adapter::HvDeviceShotPause;
}

// Open, for whatever reason; an undefined state is no report of the circuit.
bool isCircuitOpen(Adapter::SafetyCircuit state)
{
    return state != Adapter::SafetyCircuitNone && state != Adapter::SafetyCircuitUndefined;
}

// Remaining test time of a report. A time below zero counts as run out; one that a QTime
// cannot hold (a day or more) is not passed on.
bool remainingTime(double seconds, QTime* time)
{
    // The caller must have sorted out NaN, which passes this test and has no defined conversion to
    // int. On false, *time stays untouched.
    if (seconds >= 86400.0)
        return false;
    // Fractions are cut off: 90.7 s gives 00:01:30, and -3 s gives 00:00:00.
    const int whole = seconds <= 0.0 ? 0 : int(std::trunc(seconds));
    *time = QTime(0, 0).addSecs(whole);
    return true;
}

} // namespace

void AbstractHvDeviceProtocolHandler::DeviceProperties::setParameters(
    const AbstractHvDeviceAdapter::DeviceParameters& parameters)
{
    log(Q_FUNC_INFO) << parameters;
    version = parameters.version;
    currentMode = parameters.currentMode;
    modes = parameters.modes;
}

// With the modes cleared, prepare finds no limits of the previous source and works with (0, 0)
// ranges until setParameters brings new ones.
void AbstractHvDeviceProtocolHandler::DeviceProperties::reset()
{
    currentMode = OperationModeInfo();
    modes.clear();
}

AbstractHvDeviceProtocolHandler::AbstractHvDeviceProtocolHandler(QObject* parent)
    : QObject(parent)
{
    registerHvSourceMetaTypes();

    // States without an entry have no handler of their own; onServerState then goes straight on to
    // the hook and the transition events.
    m_stateHandlers.insert(Adapter::HvDeviceUndefined,
                           &AbstractHvDeviceProtocolHandler::onUndefined);
    m_stateHandlers.insert(Adapter::HvDeviceUnconnected,
                           &AbstractHvDeviceProtocolHandler::onUnconnected);
    m_stateHandlers.insert(Adapter::HvDeviceConnected,
                           &AbstractHvDeviceProtocolHandler::onConnected);
    m_stateHandlers.insert(Adapter::HvDeviceReadyForStart,
                           &AbstractHvDeviceProtocolHandler::onReadyForStart);
    m_stateHandlers.insert(Adapter::HvDeviceShotPause,
                           &AbstractHvDeviceProtocolHandler::onShotPause);
    fillTransitionEvents();

    // The position in the list matters: setTimings reaches this task as number 0 and the alive
    // check as number 1. A last run of 0 makes both due at the first tick.
    m_tasks.append({&AbstractHvDeviceProtocolHandler::taskRequestDeviceState,
                    m_timings.stateRequestPeriodMs, 0});
    m_tasks.append(
        {&AbstractHvDeviceProtocolHandler::taskAliveCheck, m_timings.aliveCheckPeriodMs, 0});

    // Whoever reports it (this class or a derived one), the attempt has its stop.
    connect(this, &AbstractHvDeviceProtocolHandler::stopped, this,
            &AbstractHvDeviceProtocolHandler::markStopReported);
    connect(this, &AbstractHvDeviceProtocolHandler::unplannedStop, this,
            &AbstractHvDeviceProtocolHandler::markStopReported);
}

AbstractHvDeviceProtocolHandler::~AbstractHvDeviceProtocolHandler()
{
    log(Q_FUNC_INFO);
}

// Call it before the first open: the open, task and close timers take their interval when they are
// created and keep it. The alive limits are read from m_timings at each check and the task periods
// at each tick, so those take effect at once.
void AbstractHvDeviceProtocolHandler::setTimings(const ProtocolTimings& timings)
{
    m_timings = timings;
    m_tasks[0].periodMs = timings.stateRequestPeriodMs;
    m_tasks[1].periodMs = timings.aliveCheckPeriodMs;
}

// Fills the table that onServerState consults, keyed by new state first and previous state second.
// A pair without an entry raises no events. The order within a list is the order in which
// onHvEvent sees the events.
void AbstractHvDeviceProtocolHandler::fillTransitionEvents()
{
    const QList<Adapter::HvDeviceStates> hvOnStates = {
        Adapter::HvDeviceActivatingHvSource, Adapter::HvDeviceParameterConfirmation,
        Adapter::HvDeviceHvSourceActive, Adapter::HvDeviceReadyForShot, Adapter::HvDeviceShotPause};
    auto& t = m_transitionEvents;

    // From a state before the high voltage there is nothing to discharge, so the way back raises
    // just the termination.
    t.insert({Adapter::HvDeviceReadyForStart, Adapter::HvDevicePrepare}, {HvEventTerminated});
    t.insert({Adapter::HvDeviceReadyForStart, Adapter::HvDeviceReadyForHvOn}, {HvEventTerminated});
    for (Adapter::HvDeviceStates previous : hvOnStates) {
        // The source is polled, so its discharge may fall between two reports; both discharge
        // events are raised here so that StatusHv and StatusDischarging are still cleared in
        // order.
        t.insert({Adapter::HvDeviceReadyForStart, previous},
                 {HvEventDischarging, HvEventDischargeTerminated, HvEventTerminated});
    }
    t.insert({Adapter::HvDeviceReadyForStart, Adapter::HvDeviceDischarging},
             {HvEventDischargeTerminated, HvEventTerminated});

    // The course of a start; a jump over states raises the events of the skipped ones.
    const QList<QPair<Adapter::HvDeviceStates, QList<HvEvents>>> course = {
        {Adapter::HvDeviceReadyForStart, {}},
        {Adapter::HvDevicePrepare, {HvEventStarting}},
        {Adapter::HvDeviceReadyForHvOn, {HvEventReadyForHvOn}},
        {Adapter::HvDeviceActivatingHvSource, {HvEventHvOn}},
        {Adapter::HvDeviceParameterConfirmation, {HvEventParameterConfirmation}},
        {Adapter::HvDeviceHvSourceActive, {HvEventSourceActivated, HvEventSourceActive}},
    };
    // Covers each forward pair of the course. From ready for start (0) to activating (3) the list
    // is Starting, ReadyForHvOn, HvOn; from prepare (1) to activating it is ReadyForHvOn, HvOn.
    for (int to = 1; to < course.size(); ++to) {
        for (int from = 0; from < to; ++from) {
            QList<HvEvents> events;
            // Starts one behind the old state, whose own events were due when that state was
            // entered.
            for (int step = from + 1; step <= to; ++step)
                events << course[step].second;
            t.insert({course[to].first, course[from].first}, events);
        }
    }

    // Back from a shot pause the source is active again but was not newly activated, so
    // HvEventSourceActivated is left out.
    t.insert({Adapter::HvDeviceHvSourceActive, Adapter::HvDeviceShotPause}, {HvEventSourceActive});
    t.insert({Adapter::HvDeviceReadyForShot, Adapter::HvDeviceHvSourceActive}, {HvEventHvCharged});
    for (Adapter::HvDeviceStates previous : hvOnStates)
        t.insert({Adapter::HvDeviceDischarging, previous}, {HvEventDischarging});
}

QString AbstractHvDeviceProtocolHandler::connectionStateText(ConnectionState state)
{
    switch (state) {
    case ConnectionStateDisconnected:
        return QStringLiteral("ConnectionStateDisconnected");
    case ConnectionStateConnecting:
        return QStringLiteral("ConnectionStateConnecting");
    case ConnectionStateConnected:
        return QStringLiteral("ConnectionStateConnected");
    case ConnectionStateDisconnecting:
        return QStringLiteral("ConnectionStateDisconnecting");
    }
    return QStringLiteral("ConnectionState undefined");
}

bool AbstractHvDeviceProtocolHandler::isInTolerance(double reference, double factor, double value)
{
    // The limit itself still counts as inside. With reference 1000 and factor 0.05 the margin is
    // 50, so 960 passes and 940 does not; with reference 0 only an exact 0 passes.
    return std::fabs(reference * factor) >= std::fabs(reference - value);
}

bool AbstractHvDeviceProtocolHandler::isTargetVoltageAdjustable(const OperationModeInfo& mode)
{
    return mode.modeFlags().testFlag(OperationModeInfo::ModeFlagAdjustableVoltage);
}

QString AbstractHvDeviceProtocolHandler::eventName(HvEvents event)
{
    const QMetaEnum meta = QMetaEnum::fromType<HvEvents>();
    // A value without an enumerator gives a null key and is shown as its number.
    if (const char* key = meta.valueToKey(event))
        return QLatin1String(key);
    return QString::number(int(event));
}

void AbstractHvDeviceProtocolHandler::emitText(const QString& text)
{
    emit inspectEvent(InspectEventText, {{QStringLiteral("text"), text}});
}

void AbstractHvDeviceProtocolHandler::stopTimer(QTimer* timer)
{
    // The timers are created on first use and deleted by shutdown, so a null pointer is an
    // ordinary case here.
    if (timer)
        timer->stop();
}

// --- Connection ------------------------------------------------------------------------------

void AbstractHvDeviceProtocolHandler::open(OpenCmdData cmdData)
{
    // An open during connecting, while connected or during a close is ignored; the caller has to
    // wait for closed().
    if (m_connectionState != ConnectionStateDisconnected) {
        log(Q_FUNC_INFO) << "invalid connection state" << connectionStateText(m_connectionState);
        return;
    }
    // Clears what the last connection left behind. The Disconnected branch of setConnectionState
    // decides from these values whether a loss is reported and with which cause, so a stale one
    // would colour the next report. LinkLost is the cause of a loss that no error or time-out
    // explains.
    m_closeRequested = false;
    m_closeSwitchedOff = false;
    m_opened = false;
    m_testRequested = false;
    m_sourceEndPending = false;
    m_foundActiveSwitchedOff = false;
    m_lossCause = UnplannedStopCause::LinkLost;
    m_lossDetail.clear();
    m_lossEndedTest = false;
    stopTimer(m_sourceEndTimer);
    // Comes before the adapter is opened, so that the open timer covers the whole attempt and an
    // early report finds the state that onReadyForStart asks for.
    setConnectionState(ConnectionStateConnecting);
    // The adapter outlives a close and is used again by the next open. Connecting its signals just
    // once, here, keeps a reopened connection from receiving each report twice.
    if (!m_adapter) {
        m_adapter = createAdapter(this);
        connect(m_adapter, &Adapter::serverState, this,
                &AbstractHvDeviceProtocolHandler::onServerState);
        connect(m_adapter, &Adapter::safetyCircuit, this,
                &AbstractHvDeviceProtocolHandler::onSafetyCircuit);
        connect(m_adapter, &Adapter::measuredData, this,
                &AbstractHvDeviceProtocolHandler::onMeasuredData);
        connect(m_adapter, QOverload<bool, QString, QString, QString>::of(&Adapter::message), this,
                &AbstractHvDeviceProtocolHandler::onMessage);
        connect(m_adapter, &Adapter::deviceParametersChanged, this,
                &AbstractHvDeviceProtocolHandler::onDeviceParametersChanged);
        connect(m_adapter, &Adapter::networkError, this,
                &AbstractHvDeviceProtocolHandler::onNetworkError);
        connect(m_adapter, &Adapter::inspectEvent, this,
                &AbstractHvDeviceProtocolHandler::inspectEvent);
    }
    // Makes the next operating state count as the first report of this connection, which
    // onConnected, onReadyForStart and switchOffFoundActive check through the previous state.
    m_serverState = Adapter::HvDeviceUnconnected;
    m_deviceProperties.reset();
    // The derived class prepares itself before the adapter starts to connect and can report.
    openIntern(cmdData);
    m_adapter->open(cmdData.connectionString());
}

// On a live connection this is the first of two steps: the source is told to switch off, and the
// socket stays open for its discharge. The second step is closeSocket, reached when
// HvEventDischargeTerminated calls close again or when the close timer runs out.
void AbstractHvDeviceProtocolHandler::close()
{
    log(Q_FUNC_INFO) << connectionStateText(m_connectionState);
    // Tells the Disconnected branch that the end is wanted: closed() then carries false and no
    // linkLost follows.
    m_closeRequested = true;
    if (m_openTimer && m_openTimer->isActive()) {
        log(Q_FUNC_INFO) << "stop open timer";
        m_openTimer->stop();
    }
    if (m_taskTimer && m_taskTimer->isActive()) {
        log(Q_FUNC_INFO) << "stop task timer";
        m_taskTimer->stop();
    }
    switch (m_connectionState) {
    case ConnectionStateConnected:
        log(Q_FUNC_INFO) << "disconnecting";
        // Must precede the switch-off: HvEventDischargeTerminated finishes the close only if it
        // finds this state, and the change also starts the close timer.
        setConnectionState(ConnectionStateDisconnecting);
        // Marks the coming drop of the high voltage as asked for, so watchSourceEnd does not take
        // it for an end the source made itself.
        m_switchOffRequested = true;
        doHvDischarge();
        // Read right after the command was sent and kept, because the link is gone by the time the
        // stop report needs the answer.
        m_closeSwitchedOff = m_adapter && m_adapter->isLinkWritable();
        break;
    case ConnectionStateDisconnected:
    case ConnectionStateConnecting:
    case ConnectionStateDisconnecting:
        // Also taken when nothing is open: closeSocket passes through Disconnecting, so the change
        // to Disconnected still happens and the caller gets its closed().
        log(Q_FUNC_INFO) << "call closeSocket()";
        closeSocket();
        break;
    default:
        log(Q_FUNC_INFO) << "unknown state" << connectionStateText(m_connectionState);
        break;
    }
    log(Q_FUNC_INFO) << "terminated";
}

void AbstractHvDeviceProtocolHandler::shutdown()
{
    log(Q_FUNC_INFO);
    // The timers and the adapter are deleted directly rather than by deleteLater, so this has to
    // run in the thread they live in. Nulling the pointers lets stopTimer and the adapter checks
    // elsewhere skip them.
    delete m_taskTimer;
    m_taskTimer = nullptr;
    delete m_openTimer;
    m_openTimer = nullptr;
    delete m_closeTimer;
    m_closeTimer = nullptr;
    delete m_sourceEndTimer;
    m_sourceEndTimer = nullptr;
    if (m_adapter) {
        // Whatever the adapter reports while it goes is no longer the handler's business.
        m_adapter->disconnect(this);
        delete m_adapter;
        m_adapter = nullptr;
    }
}

void AbstractHvDeviceProtocolHandler::clearError() {}

void AbstractHvDeviceProtocolHandler::closeSocket()
{
    log(Q_FUNC_INFO);
    // If the adapter reports HvDeviceUnconnected from within close(), onUnconnected may already
    // have completed the disconnect; the last call here then finds the state unchanged and does
    // nothing, so closed() is not sent twice.
    setConnectionState(ConnectionStateDisconnecting);
    stopTimer(m_taskTimer);
    if (m_adapter)
        m_adapter->close();
    setConnectionState(ConnectionStateDisconnected);
}

void AbstractHvDeviceProtocolHandler::setConnectionState(ConnectionState state)
{
    log(Q_FUNC_INFO) << connectionStateText(state);
    emitText(QStringLiteral("internal connection state change %1 -> %2")
                 .arg(int(m_connectionState))
                 .arg(int(state)));
    // A repeated state stops here, after the trace, so it neither restarts a timer nor sends a
    // signal again.
    if (state == m_connectionState)
        return;
    const ConnectionState old = m_connectionState;
    m_connectionState = state;
    emit inspectEvent(InspectEventConnectionState, {{QStringLiteral("int"), int(state)}});

    switch (state) {
    // The order of the reports is fixed: first the end of a running test, then linkLost, then
    // closed. The two test reports exclude each other through m_closeRequested.
    case ConnectionStateDisconnected: {
        // A test that loses its source ends here, before the cleared flags could report it as
        // an ordinary end; the link is gone, so what the high voltage does is not known.
        if (!m_closeRequested && isTestActive() && !m_stopReported)
            stopUnplanned(m_lossCause, m_lossDetail);
        // A close asked for during a test cuts it off; its switch-off went out with the close.
        if (m_closeRequested && isTestActive() && !m_stopReported)
            emit unplannedStop(UnplannedStop{UnplannedStopCause::UnknownEnd,
                                             tr("the connection was closed during the test"),
                                             m_closeSwitchedOff},
                               MessageEventData());
        // Worked out after the stop above, which may set m_lossEndedTest, and before m_opened is
        // cleared. A loss already told as the end of a test is not reported again, and an attempt
        // that never completed its open has no link to lose.
        const bool lost = !m_closeRequested && m_opened && !m_lossEndedTest;
        onSocketDisconnectedIntern();
        stopTimer(m_openTimer);
        stopTimer(m_taskTimer);
        stopTimer(m_closeTimer);
        stopTimer(m_sourceEndTimer);
        m_sourceEndPending = false;
        // Set directly, not through onServerState, so the loss of the link raises no transition
        // events.
        if (m_serverState != Adapter::HvDeviceUndefined)
            m_serverState = Adapter::HvDeviceUndefined;
        m_opened = false;
        if (lost)
            emit linkLost(UnplannedStop{m_lossCause, m_lossDetail, false});
        // True for an end nobody asked for, which includes an open that timed out.
        emit closed(!m_closeRequested);
        break;
    }
    case ConnectionStateConnecting:
        if (!m_openTimer) {
            m_openTimer = new QTimer(this);
            // A coarse timer may end a deadline 5 % early; a source is given its full time.
            m_openTimer->setTimerType(Qt::PreciseTimer);
            m_openTimer->setSingleShot(true);
            m_openTimer->setInterval(m_timings.openTimeoutMs);
            connect(m_openTimer, &QTimer::timeout, this,
                    &AbstractHvDeviceProtocolHandler::onOpenTimeout);
        }
        m_openTimer->start();
        stopTimer(m_closeTimer);
        break;
    case ConnectionStateConnected:
        // The hook and the polling belong to a fresh connection.
        if (old != ConnectionStateConnecting)
            break;
        onConnectedIntern();
        // The open timer runs on until the source has identified itself (completeOpen).
        if (!m_taskTimer) {
            m_taskTimer = new QTimer(this);
            // This interval is the grain of the tasks: their own periods are checked at its ticks.
            m_taskTimer->setInterval(m_timings.taskTimerMs);
            connect(m_taskTimer, &QTimer::timeout, this,
                    &AbstractHvDeviceProtocolHandler::onTaskTimer);
        }
        m_taskTimer->start();
        break;
    case ConnectionStateDisconnecting:
        if (!m_closeTimer) {
            m_closeTimer = new QTimer(this);
            m_closeTimer->setTimerType(Qt::PreciseTimer);
            m_closeTimer->setSingleShot(true);
            m_closeTimer->setInterval(m_timings.closeTimeoutMs);
            connect(m_closeTimer, &QTimer::timeout, this,
                    &AbstractHvDeviceProtocolHandler::onCloseTimeout);
        }
        // Limits the wait for the source's discharge after a close; onCloseTimeout then closes
        // without it.
        log(Q_FUNC_INFO) << "start closeTimer";
        m_closeTimer->start();
        break;
    }
}

void AbstractHvDeviceProtocolHandler::onOpenTimeout()
{
    emitText(QStringLiteral("Open timeout"));
    // Connected without having identified itself counts as still opening.
    if (m_connectionState == ConnectionStateConnecting ||
        (m_connectionState == ConnectionStateConnected && !m_opened)) {
        // m_closeRequested is still false on this path unless close was called, so closed() tells
        // the device that the open failed.
        closeSocket();
        return;
    }
    log(Q_FUNC_INFO) << "invalid connection state" << connectionStateText(m_connectionState);
}

void AbstractHvDeviceProtocolHandler::onCloseTimeout()
{
    // The source did not report the end of its discharge in time; the connection is given up
    // regardless of its state.
    emitText(QStringLiteral("Close timeout"));
    if (m_connectionState == ConnectionStateDisconnecting) {
        closeSocket();
        return;
    }
    log(Q_FUNC_INFO) << "invalid connection state" << connectionStateText(m_connectionState);
}

void AbstractHvDeviceProtocolHandler::onTaskTimer()
{
    if (m_connectionState != ConnectionStateConnecting &&
        m_connectionState != ConnectionStateConnected &&
        m_connectionState != ConnectionStateDisconnecting) {
        log(Q_FUNC_INFO) << "invalid connection state" << connectionStateText(m_connectionState);
        return;
    }
    // A task runs at the first tick at which its period has passed. With ticks of 100 ms and a
    // period of 250 ms, for example, it runs about every 300 ms.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < m_tasks.size(); ++i) {
        ProtocolTask& task = m_tasks[i];
        if (now - task.lastRunMs >= task.periodMs) {
            // Stamped before the call, so the time a task takes does not lengthen its period.
            task.lastRunMs = now;
            (this->*task.operation)();
        }
    }
}

void AbstractHvDeviceProtocolHandler::taskRequestDeviceState()
{
    // The answer arrives as a server state. Even an unchanged one renews m_lastActivity, so this
    // poll is what keeps a quiet source from failing the alive check.
    if (m_adapter)
        m_adapter->requestDeviceState();
}

void AbstractHvDeviceProtocolHandler::taskAliveCheck()
{
    // Measured from the last state, safety circuit or measurement report; messages and errors do
    // not renew it. With a warning limit of 2000 ms and a time-out of 5000 ms, for example, 3000
    // ms of silence brings an extra request and 5001 ms ends the connection, while exactly 5000 ms
    // is still a warning.
    const qint64 elapsed = m_lastActivity.msecsTo(QDateTime::currentDateTimeUtc());
    if (elapsed > m_timings.aliveTimeoutMs) {
        qxtLog->debug(logTag(), QLatin1String(Q_FUNC_INFO), QStringLiteral("alive timeout"));
        emitText(QStringLiteral("ActivityTimeout"));
        // Kept in the members as well, because without a running test the Disconnected branch
        // reports the loss and reads the cause there.
        m_lossCause = UnplannedStopCause::NoAnswer;
        m_lossDetail =
            tr("%1 s").arg(QLocale().toString(double(m_timings.aliveTimeoutMs) / 1000.0, 'g', 3));
        // A silent source may still take commands: its switch-off goes out before the link
        // closes.
        if (isTestActive() && !m_stopReported)
            stopUnplanned(m_lossCause, m_lossDetail);
        // Follows the stop report, so the Disconnected branch finds m_stopReported and
        // m_lossEndedTest set and adds neither a second stop nor linkLost.
        closeSocket();
    } else if (elapsed > m_timings.aliveWarningMs) {
        qxtLog->debug(logTag(), QLatin1String(Q_FUNC_INFO), QStringLiteral("alive warning"));
        // An additional request besides the regular poll, to give the source another chance to
        // answer before the time-out.
        if (m_adapter)
            m_adapter->requestDeviceState();
    }
}

void AbstractHvDeviceProtocolHandler::onNetworkError(int error, QString text)
{
    // Error 7 without a text ends in "(7)", with the text "refused" in "(7 refused)".
    const QString message =
        tr("Network socket error") +
        (text.trimmed().isEmpty() ? QStringLiteral(" (%1)").arg(error)
                                  : QStringLiteral(" (%1 %2)").arg(error).arg(text.trimmed()));
    emitText(message);
    // A loss that follows names this error as its cause.
    m_lossCause = UnplannedStopCause::LinkLost;
    m_lossDetail = message;
    // During a test the link's error ends the test; its report says so, with the error.
    if (isTestActive() && !m_stopReported) {
        // The message is not sent separately here, as the stop report carries it as its detail.
        // The connection is left as it is; its end follows from the adapter's state report or the
        // alive check.
        stopUnplanned(m_lossCause, m_lossDetail);
        return;
    }
    emitMessage(StatusError, message, QStringLiteral("undefined"), QString());
}

void AbstractHvDeviceProtocolHandler::completeOpen(
    const AbstractHvDeviceAdapter::DeviceParameters& parameters)
{
    // Set before opened() goes out. The callers check it first, so a report that arrives while
    // listeners react cannot complete the open a second time.
    m_opened = true;
    stopTimer(m_openTimer);
    // The limits are in place before opened() is sent, so a prepare issued in response finds its
    // mode.
    m_deviceProperties.setParameters(parameters);
    emit opened(parameters);
}

// --- Device states ---------------------------------------------------------------------------

void AbstractHvDeviceProtocolHandler::onServerState(AbstractHvDeviceAdapter::HvDeviceStates state)
{
    // Kept in a local because the handlers below may change m_serverState again: a lost
    // connection, for one, sets it to undefined.
    const Adapter::HvDeviceStates previous = m_serverState;
    emitText(QStringLiteral("server state %1 -> %2")
                 .arg(Adapter::hvDeviceStateText(previous), Adapter::hvDeviceStateText(state)));
    if (state != previous) {
        m_serverState = state;
        log(Q_FUNC_INFO) << previous << "->" << state;
        // Before the events of the change: an end the source made by itself must not reach the
        // device as the ordinary end that the cleared flags would report.
        watchSourceEnd(state, previous);
        const auto handler = m_stateHandlers.constFind(state);
        if (handler != m_stateHandlers.constEnd())
            (this->*handler.value())(previous);
        // Comes after the state's handler, which may have moved the connection to Connected; the
        // found-active check depends on that connection state.
        switchOffFoundActive(state, previous);
        onServerStateIntern(state, previous);
        // Looked up with the two states of this report, not with m_serverState. value() gives an
        // empty list for a pair not in the table.
        const QList<HvEvents> events = m_transitionEvents.value({state, previous});
        QStringList names;
        for (HvEvents event : events)
            names << eventName(event);
        log(Q_FUNC_INFO) << QStringLiteral("(%1)").arg(names.join(QStringLiteral(", ")));
        // Runs after onServerStateIntern, so the derived class hears of the new state before the
        // status flags follow it.
        for (HvEvents event : events)
            onHvEvent(event);
    }
    m_lastActivity = QDateTime::currentDateTimeUtc();
}

void AbstractHvDeviceProtocolHandler::onUndefined(AbstractHvDeviceAdapter::HvDeviceStates previous)
{
    log(Q_FUNC_INFO) << previous;
    m_serverState = Adapter::HvDeviceUndefined;
    // Forgets the circuit, so that its next report counts as a change and is announced even if it
    // repeats the one before.
    m_lastSafetyCircuit = Adapter::SafetyCircuitUndefined;
    m_lastActivity = QDateTime::currentDateTimeUtc();
}

void AbstractHvDeviceProtocolHandler::onUnconnected(
    AbstractHvDeviceAdapter::HvDeviceStates previous)
{
    log(Q_FUNC_INFO) << previous;
    // Whether this is a loss or the end of a requested close is decided there, from
    // m_closeRequested.
    setConnectionState(ConnectionStateDisconnected);
    stopTimer(m_openTimer);
}

void AbstractHvDeviceProtocolHandler::onConnected(AbstractHvDeviceAdapter::HvDeviceStates previous)
{
    log(Q_FUNC_INFO) << previous;
    // First contact: the link is up, but the source has not shown that it is ready. The open timer
    // goes on running until it does.
    if (previous == Adapter::HvDeviceUnconnected || previous == Adapter::HvDeviceUndefined) {
        setConnectionState(ConnectionStateConnected);
        return;
    }
    // The source fell back from an operating state: the link is no longer one to test on.
    log(Q_FUNC_INFO) << "fell back from" << previous;
    // stopUnplanned marks the loss as reported for the causes NoAnswer and LinkLost, not for this
    // one. The flag is therefore set here, when a stop was really reported, and keeps closeSocket
    // from adding linkLost.
    if (isTestActive() && !m_stopReported &&
        stopUnplanned(UnplannedStopCause::UnknownEnd,
                      tr("the source fell back from %1").arg(Adapter::hvDeviceStateText(previous))))
        m_lossEndedTest = true;
    closeSocket();
}

void AbstractHvDeviceProtocolHandler::onReadyForStart(
    AbstractHvDeviceAdapter::HvDeviceStates previous)
{
    log(Q_FUNC_INFO) << previous;
    // On an open connection, ready for start is the end of a test and not the beginning of a
    // connection.
    if (m_opened)
        return;
    // Coming back from an operating state does not complete an open; for a source found active,
    // switchOffFoundActive does that instead.
    if (previous != Adapter::HvDeviceUndefined && previous != Adapter::HvDeviceUnconnected &&
        previous != Adapter::HvDeviceConnected)
        return;
    if (m_connectionState != ConnectionStateConnecting &&
        m_connectionState != ConnectionStateConnected)
        return;
    // A source may report ready at once, without the connected state before it; this makes up for
    // the skipped step and has no effect if it was taken.
    setConnectionState(ConnectionStateConnected);
    bool ok = false;
    const Adapter::DeviceParameters parameters = m_adapter->deviceParameters(&ok);
    // Without its parameters the open completes when they arrive.
    if (ok)
        completeOpen(parameters);
}

void AbstractHvDeviceProtocolHandler::completeOpenWhenReady()
{
    // Looks at the present state and not at the one before, unlike onReadyForStart, so it also
    // serves a source that came to ready through a discharge.
    if (m_opened || m_connectionState != ConnectionStateConnected || !m_adapter ||
        m_serverState != Adapter::HvDeviceReadyForStart)
        return;
    bool ok = false;
    const Adapter::DeviceParameters parameters = m_adapter->deviceParameters(&ok);
    // Without its parameters the open completes when they arrive.
    if (ok)
        completeOpen(parameters);
}

void AbstractHvDeviceProtocolHandler::onShotPause(AbstractHvDeviceAdapter::HvDeviceStates previous)
{
    // Only the step from ready for shot means that a shot was fired; a pause entered from another
    // state is not counted.
    log(Q_FUNC_INFO) << previous;
    if (previous == Adapter::HvDeviceReadyForShot)
        onShotFinished(true);
}

// --- Unplanned stops ---------------------------------------------------------------------------

bool AbstractHvDeviceProtocolHandler::isTestActive() const
{
    // Covers the time between prepare and the first status flag, in which the source has not yet
    // reported anything of the test.
    if (m_testRequested)
        return true;
    // A source found active and being switched off runs no test of this program.
    if (m_foundActiveSwitchedOff)
        return false;
    // One of these flags is enough. They keep the test active after its stop was reported, until
    // the source's own states have cleared them.
    return (m_statusFlags &
            quint32(StatusStarted | StatusHv | StatusHvRequested | StatusDischarging)) != 0;
}

bool AbstractHvDeviceProtocolHandler::isHvMaybeOn() const
{
    // Both are needed: the state is stored before its events raise StatusHv, and StatusHv stays
    // set through the discharge, when the state has already left the range.
    return testStatusFlag(StatusHv) || isHvOnState(m_serverState);
}

bool AbstractHvDeviceProtocolHandler::isTestEndExpected() const
{
    // The last known remaining time can be as old as one poll plus the silence that is still
    // tolerated. With 1000 ms and 2000 ms, for example, a test that last had 2.5 s to go may have
    // ended normally, one with 10 s not. The -1 set by prepare means nothing was reported, and no
    // end is expected.
    const double pollSeconds =
        double(m_timings.stateRequestPeriodMs + m_timings.aliveWarningMs) / 1000.0;
    return m_lastRemainingSeconds >= 0.0 && m_lastRemainingSeconds <= pollSeconds;
}

void AbstractHvDeviceProtocolHandler::markStopReported()
{
    // Connected to both stop signals in the constructor, so a derived class that emits one of them
    // itself also blocks a second report. prepare lifts the block for the next attempt.
    m_stopReported = true;
    m_testRequested = false;
}

// The way by which a test ends without being asked to: it switches the source off, notes whether
// the command could still go out, and then reports. The result is true only if this call made the
// report, and the first cause to arrive wins.
bool AbstractHvDeviceProtocolHandler::stopUnplanned(UnplannedStopCause cause, const QString& detail,
                                                    const MessageEventData& sourceText)
{
    if (m_stopReported) {
        log(Q_FUNC_INFO) << "stop of this attempt already reported:"
                         << unplannedStopCauseText(cause) << detail;
        return false;
    }
    // Drops a source end still being waited for; its timer would otherwise report on a test that
    // is over.
    m_sourceEndPending = false;
    stopTimer(m_sourceEndTimer);
    // Tells the Disconnected branch that this loss is already known, so that linkLost is left out.
    if (cause == UnplannedStopCause::NoAnswer || cause == UnplannedStopCause::LinkLost)
        m_lossEndedTest = true;
    UnplannedStop stop{cause, detail, false};
    // Set ahead of the command: the source's reaction to it must not look like an end of its own
    // or like another reason to stop.
    m_switchOffRequested = true;
    if (m_adapter) {
        doHvDischarge();
        // Written on a link that has failed, the switch-off may never arrive.
        stop.switchedOff = m_adapter->isLinkWritable();
    }
    // Built after the switch-off, since the text depends on whether it went out. Without an
    // adapter switchedOff stays false.
    const QString text = unplannedStopText(QString(), stop);
    qxtLog->warning(logTag(), QLatin1String(Q_FUNC_INFO), text);
    emitText(QStringLiteral("Unplanned stop: %1").arg(text));
    emit unplannedStop(stop, sourceText);
    return true;
}

void AbstractHvDeviceProtocolHandler::switchOffFoundActive(
    AbstractHvDeviceAdapter::HvDeviceStates state, AbstractHvDeviceAdapter::HvDeviceStates previous)
{
    // Second half of the method: the source has answered the switch-off sent below.
    // onReadyForStart ran just before and returned, because it saw a discharge or test state as
    // the previous one.
    if (m_foundActiveSwitchedOff && state == Adapter::HvDeviceReadyForStart) {
        // Switched off, the source is ready like any other: the open completes now (the
        // states it came through are not those an open completes from), and what follows
        // is this program's again.
        m_foundActiveSwitchedOff = false;
        completeOpenWhenReady();
        return;
    }
    // Just the first operating state of a connection can show something left running from before;
    // later ones follow from this program's commands.
    const bool firstReport = previous == Adapter::HvDeviceUndefined ||
                             previous == Adapter::HvDeviceUnconnected ||
                             previous == Adapter::HvDeviceConnected;
    if (!firstReport || !isTestState(state) || m_testRequested || m_foundActiveSwitchedOff ||
        m_opened || !m_adapter ||
        (m_connectionState != ConnectionStateConnecting &&
         m_connectionState != ConnectionStateConnected))
        return;
    // Set before the discharge starts: its events raise StatusDischarging, which isTestActive
    // would otherwise take for a running test.
    m_foundActiveSwitchedOff = true;
    qxtLog->warning(logTag(), QLatin1String(Q_FUNC_INFO), QStringLiteral("source found in state"),
                    Adapter::hvDeviceStateText(state), QStringLiteral("switching it off"));
    doHvDischarge();
    // Only a connected handler polls the source's state; without the polls it would never see
    // the source come back to ready for start, and the open would run into its time-out.
    if (m_connectionState == ConnectionStateConnecting)
        setConnectionState(ConnectionStateConnected);
    emitMessage(StatusWarning,
                tr("The HV source was still active when the connection was made; it is being "
                   "switched off."),
                QStringLiteral("undefined"), QString());
}

void AbstractHvDeviceProtocolHandler::watchSourceEnd(
    AbstractHvDeviceAdapter::HvDeviceStates state, AbstractHvDeviceAdapter::HvDeviceStates previous)
{
    // Losing the link, or a report the adapter could not read, is no end made by the source.
    if (state == Adapter::HvDeviceUndefined || state == Adapter::HvDeviceUnconnected)
        return;
    // An end counts as the source's own if a test is active, nobody asked for the switch-off and
    // the test time was not about to run out. It is not reported at once, because a message from
    // the source may still explain it.
    const bool leftHv = isHvOnState(previous) && !isHvOnState(state);
    if (leftHv && !m_sourceEndPending && isTestActive() && !m_stopReported &&
        !m_switchOffRequested && !isTestEndExpected()) {
        log(Q_FUNC_INFO) << "the source left" << previous << "by itself";
        // From active to discharging the end stays pending until ready for start arrives. If the
        // source jumps straight to ready for start, the check at the end of this method reports it
        // in the same call.
        m_sourceEndPending = true;
        if (!m_sourceEndTimer) {
            m_sourceEndTimer = new QTimer(this);
            m_sourceEndTimer->setSingleShot(true);
            connect(m_sourceEndTimer, &QTimer::timeout, this,
                    &AbstractHvDeviceProtocolHandler::onSourceEndTimeout);
        }
        // A source that hangs in its discharge is not waited for longer than for an answer.
        m_sourceEndTimer->start(int(m_timings.aliveTimeoutMs));
    }
    // The end is complete once the source is neither at high voltage nor discharging.
    if (m_sourceEndPending && !isHvOnState(state) && state != Adapter::HvDeviceDischarging)
        stopUnplanned(UnplannedStopCause::HvDroppedBySource);
}

void AbstractHvDeviceProtocolHandler::onSourceEndTimeout()
{
    // The end may have been explained or reported in the meantime, which clears the flag.
    if (m_sourceEndPending)
        stopUnplanned(UnplannedStopCause::HvDroppedBySource);
}

// --- HV events and status flags ----------------------------------------------------------------

void AbstractHvDeviceProtocolHandler::onHvEvent(HvEvents event)
{
    // Turns the events of the transition table into status flags; the derived class gets its turn
    // after the flags have changed.
    log(Q_FUNC_INFO) << eventName(event);
    switch (event) {
    case HvEventStarting:
        // prepare left the circuit undefined, so this counts as a change and announces the circuit
        // as closed for the new test.
        onSafetyCircuit(Adapter::SafetyCircuitNone, QString());
        setStatusFlag(StatusParamsLocked);
        setStatusFlag(StatusStarted);
        break;
    case HvEventReadyForHvOn:
        setStatusFlag(StatusHvRequested);
        break;
    case HvEventHvOn:
        // Setting the flag before clearing it lets listeners see the request even if it had not
        // been raised before; if it was set already, the first call does nothing.
        setStatusFlag(StatusHvRequested);
        clearStatusFlag(StatusHvRequested);
        setStatusFlag(StatusHv);
        emitMessage(StatusInformation, tr("HV On. Be aware that HV generation can start."),
                    QStringLiteral("undefined"), QString());
        // onSafetyCircuit acts on changes, so a circuit that opened during the set-up, when it was
        // just a warning, has to be checked again here.
        if (isCircuitOpen(m_lastSafetyCircuit) && !m_stopReported && !m_switchOffRequested)
            stopUnplanned(UnplannedStopCause::SafetyCircuitOpen, m_lastSafetyText);
        break;
    case HvEventDischarging:
        clearStatusFlag(StatusReady);
        setStatusFlag(StatusDischarging);
        break;
    case HvEventDischargeTerminated:
        clearStatusFlag(StatusHv);
        clearStatusFlag(StatusDischarging);
        // Completes a close that waited for the discharge: in this state, close goes to
        // closeSocket. HvEventTerminated comes next in the transition's list and still clears the
        // remaining flags after the connection has ended.
        if (m_connectionState == ConnectionStateDisconnecting)
            close();
        break;
    case HvEventTerminated:
        // Cleared in one call, so listeners get one status change and not a series of partly
        // cleared words.
        clearStatusFlags(StatusFlags(StatusParamsLocked | StatusStarted | StatusHvRequested));
        break;
    default:
        break;
    }
    onHvEventIntern(event);
}

void AbstractHvDeviceProtocolHandler::setStatusFlag(StatusFlag flag)
{
    // m_setFlags holds the individual flags and m_statusFlags their combined bits; both have to
    // change together. A flag already set causes neither the hook nor a signal.
    if (m_setFlags.contains(flag))
        return;
    // Here the hook runs before the flag is stored, whereas in clearStatusFlags it runs after the
    // removal; a hook that tests the flag sees the old value in the first case and the new one in
    // the second.
    onStatusFlagChanged(flag, true);
    m_setFlags.insert(flag, true);
    const quint32 old = m_statusFlags;
    m_statusFlags |= quint32(flag);
    if (m_statusFlags != old)
        emitStatusChanged();
}

void AbstractHvDeviceProtocolHandler::clearStatusFlag(StatusFlag flag)
{
    clearStatusFlags(StatusFlags(flag));
}

void AbstractHvDeviceProtocolHandler::clearStatusFlags(StatusFlags flags)
{
    const quint32 old = m_statusFlags;
    // Works on a copy of the keys, since entries are removed during the loop.
    const QList<int> set = m_setFlags.keys();
    for (int flag : set) {
        // An argument of 0 clears every set flag. Otherwise one shared bit is enough: 0x6 clears
        // the flags 0x2 and 0x4 and leaves 0x10.
        if (flags != 0 && !(int(flags) & flag))
            continue;
        m_setFlags.remove(flag);
        m_statusFlags &= ~quint32(flag);
        onStatusFlagChanged(flag, false);
    }
    if (m_statusFlags != old)
        emitStatusChanged();
}

bool AbstractHvDeviceProtocolHandler::testStatusFlag(int mask) const
{
    // All bits of the mask must be set. A mask of 0 gives true, unlike testWord of the control
    // view model.
    return (m_statusFlags & quint32(mask)) == quint32(mask);
}

void AbstractHvDeviceProtocolHandler::emitStatusChanged()
{
    emit inspectEvent(InspectEventStatusFlags,
                      {{QStringLiteral("text"), statusFlagsText(m_setFlags)}});
    emit statusChanged(StatusChangeEventData(StatusFlags(int(m_statusFlags))));
}

void AbstractHvDeviceProtocolHandler::emitMessage(int type, const QString& text,
                                                  const QString& language,
                                                  const QString& translated)
{
    emit message(MessageEventData(type, text, language, translated));
}

// --- Safety circuit, measured values, messages ------------------------------------------------

void AbstractHvDeviceProtocolHandler::onSafetyCircuit(AbstractHvDeviceAdapter::SafetyCircuit state,
                                                      QString text)
{
    const Adapter::SafetyCircuit previous = m_lastSafetyCircuit;
    emitText(
        QStringLiteral("safety circuit state %1 -> %2: %3")
            .arg(Adapter::safetyCircuitText(previous), Adapter::safetyCircuitText(state), text));
    if (state != previous) {
        // Stored first, because HvEventHvOn later judges the circuit by these two values.
        m_lastSafetyCircuit = state;
        m_lastSafetyText = text;
        // A circuit that opens while the high voltage may be on stops the test; the stop's
        // report carries the circuit's reason, so its warning is not shown a second time. One
        // found open while the test is set up is a warning: the source refuses such a start
        // itself, and should the high voltage come on all the same, the test stops then.
        const bool stopsTest =
            isCircuitOpen(state) && isHvMaybeOn() && !m_stopReported && !m_switchOffRequested;
        // An empty text suppresses the warning alone; the circuit event goes out either way, and
        // before the stop, so listeners know the circuit is open when the test ends.
        emitSafetyCircuitMessage(state, stopsTest ? QString() : text);
        emitText(QStringLiteral("Safety circuit: %1 %2").arg(int(state)).arg(text));
        m_lastActivity = QDateTime::currentDateTimeUtc();
        if (stopsTest)
            stopUnplanned(UnplannedStopCause::SafetyCircuitOpen, text);
        return;
    }
    // A repeated state changes nothing but still proves that the source is alive.
    m_lastActivity = QDateTime::currentDateTimeUtc();
}

void AbstractHvDeviceProtocolHandler::emitSafetyCircuitMessage(
    AbstractHvDeviceAdapter::SafetyCircuit state, const QString& text)
{
    if (state != Adapter::SafetyCircuitNone && !text.isEmpty()) {
        log(Q_FUNC_INFO) << text;
        emitMessage(StatusWarning, text, QStringLiteral("undefined"), QString());
    }
    log(Q_FUNC_INFO) << Adapter::safetyCircuitText(state);
    emit safetyCircuitEvent(SafetyCircuitEventData(safetyCircuitCode(state)));
}

void AbstractHvDeviceProtocolHandler::onMeasuredData(AbstractHvDeviceAdapter::MeasurementData data)
{
    emit inspectEvent(InspectEventVoltage, {{QStringLiteral("voltage"), data.voltage}});
    emit inspectEvent(InspectEventCurrent, {{QStringLiteral("current"), data.current}});
    // The derived class sees the raw record first, NaN values included, before the event is put
    // together.
    onMeasuredDataIntern(data);
    if (data.chargingStopped)
        onChargingStoppedIntern();

    // Fields whose value is NaN are not set, so the receiver can tell a missing value from a
    // measured 0.
    MeasurementEventData event;
    if (!std::isnan(data.current))
        event.setCurrent(data.current);
    if (!std::isnan(data.voltage))
        event.setVoltage(data.voltage);
    if (!std::isnan(data.currentMean))
        event.setCurrentMean(data.currentMean);
    if (!std::isnan(data.voltageMean))
        event.setVoltageMean(data.voltageMean);
    QTime remaining;
    // Kept as reported, even if it is too long for a QTime, because isTestEndExpected compares
    // seconds.
    if (!std::isnan(data.remainingSeconds))
        m_lastRemainingSeconds = data.remainingSeconds;
    // The NaN check has to stand before remainingTime. A report of 100000 s leaves the event
    // without a remaining time.
    if (!std::isnan(data.remainingSeconds) && remainingTime(data.remainingSeconds, &remaining)) {
        event.setRemaining(TestDuration(remaining));
        onTestDurationIntern(remaining);
    }
    if (!std::isnan(data.capacitance))
        event.setCapacitance(data.capacitance);
    if (!std::isnan(data.frequency))
        event.setFrequency(data.frequency);
    emit measurement(event);
    m_lastActivity = QDateTime::currentDateTimeUtc();
}

void AbstractHvDeviceProtocolHandler::onMessage(bool isError, QString text, QString language,
                                                QString translated)
{
    if (isError) {
        // An error of the source during a test ends it, with the source's text as the cause;
        // after the program asked for the switch-off it is only shown, and the asked-for end
        // follows.
        if (isTestActive() && !m_stopReported && !m_switchOffRequested) {
            // The source's message travels inside the stop report, so the method returns without
            // showing it separately.
            stopUnplanned(UnplannedStopCause::SourceError, text,
                          MessageEventData(StatusError, text, language, translated));
            return;
        }
        // Read before the message goes out, since a listener may change the state of the test. An
        // error after a reported stop, while flags are still set, is not idle and is therefore
        // just shown.
        const bool idle = !isTestActive();
        emitMessage(StatusError, text, language, translated);
        // Without a test there is no stop report that could carry the error, so a plain stop
        // marked as failed follows the message.
        if (idle)
            emit stopped(true);
        return;
    }
    // The source says why it ended, and it is no error (a test stopped at the source by its
    // user): the end is not reported as a failure.
    if (m_sourceEndPending) {
        m_sourceEndPending = false;
        stopTimer(m_sourceEndTimer);
    }
    emitMessage(StatusInformation, text, language, translated);
}

// --- Test commands -----------------------------------------------------------------------------

void AbstractHvDeviceProtocolHandler::prepareMode(OperationModeInfo mode)
{
    if (m_connectionState == ConnectionStateConnected) {
        // The adapter needs no check here, because open creates it before the connection can reach
        // this state.
        m_adapter->prepareMode(mode);
        return;
    }
    log(Q_FUNC_INFO) << "invalid connection state" << connectionStateText(m_connectionState);
}

void AbstractHvDeviceProtocolHandler::prepare(PrepareCmdData cmdData)
{
    const OperationModeInfo mode = cmdData.operationModeInfo();
    log(Q_FUNC_INFO) << mode << cmdData.voltage() << cmdData.testDuration();
    if (m_connectionState != ConnectionStateConnected) {
        log(Q_FUNC_INFO) << "invalid connection state" << connectionStateText(m_connectionState);
        return;
    }
    // An invalid mode, or one the source did not list, keeps these zero limits; the attempt is
    // passed on with them and not refused here.
    QPair<double, double> voltageLimits(0.0, 0.0);
    QPair<double, double> currentLimits(0.0, 0.0);
    QPair<QTime, QTime> timeLimits(QTime(0, 0), QTime(0, 0));
    const auto entry = m_deviceProperties.modes.constFind(mode);
    if (mode.isValid() && entry != m_deviceProperties.modes.constEnd()) {
        voltageLimits = entry->voltageRange;
        currentLimits = entry->currentRange;
        timeLimits = entry->timeRange;
    }
    // A requested range may lower the mode's maximum, never raise it.
    const double requested = std::fabs(cmdData.voltageRange());
    // A value of practically zero means that no range was asked for. With a mode maximum of 60000,
    // a range of 40000 gives 40000, one of 80000 stays at 60000, and the sign is ignored.
    if (requested > 1e-12)
        voltageLimits.second = std::min(voltageLimits.second, requested);
    log(Q_FUNC_INFO)
        << mode << cmdData.voltage() << cmdData.testDuration()
        << QStringLiteral("QPair(%1,%2)").arg(voltageLimits.first).arg(voltageLimits.second);
    // Makes the first circuit report of the new attempt count as a change, even if the circuit is
    // as it was before.
    m_lastSafetyCircuit = Adapter::SafetyCircuitUndefined;
    // A new attempt: its stop is still to come, and nothing was asked of the source yet.
    m_testRequested = true;
    // These two must be reset for each attempt: left set, they would keep an error, an open
    // circuit or a drop of the high voltage from being reported for this test.
    m_stopReported = false;
    m_switchOffRequested = false;
    m_sourceEndPending = false;
    // Negative stands for no report yet, so the remaining time of the last test cannot make an
    // early end look expected.
    m_lastRemainingSeconds = -1.0;
    stopTimer(m_sourceEndTimer);
    // Called last, when the flags are in place: the source may answer the set-up at once, even
    // with an error.
    prepareIntern(cmdData, voltageLimits, currentLimits, timeLimits);
}

void AbstractHvDeviceProtocolHandler::setTargetVoltage(SetTargetVoltageCmdData cmdData)
{
    if (m_connectionState == ConnectionStateConnected) {
        setTargetVoltageIntern(cmdData);
        return;
    }
    log(Q_FUNC_INFO) << "invalid connection state" << connectionStateText(m_connectionState);
}

void AbstractHvDeviceProtocolHandler::discharge()
{
    log(Q_FUNC_INFO);
    if (m_connectionState == ConnectionStateConnected) {
        // Precedes the command, so that the drop of the high voltage that follows is taken as the
        // requested end. The mark holds until the next prepare.
        m_switchOffRequested = true;
        doHvDischarge();
        return;
    }
    log(Q_FUNC_INFO) << "invalid connection state" << connectionStateText(m_connectionState);
}

void AbstractHvDeviceProtocolHandler::doHvDischarge()
{
    log(Q_FUNC_INFO);
    // Used by the requested switch-off, the close, the unplanned stop and the source found active.
    // It sets no marks itself; callers set m_switchOffRequested where the end must count as asked
    // for.
    if (m_adapter)
        m_adapter->stopTest();
}

void AbstractHvDeviceProtocolHandler::triggerShot()
{
    if (m_adapter)
        m_adapter->triggerShot();
}

void AbstractHvDeviceProtocolHandler::modifyVoltage(double voltage, double second)
{
    if (m_adapter)
        m_adapter->modifyVoltage({voltage, second, 0.0});
}

void AbstractHvDeviceProtocolHandler::setupTest(const OperationModeInfo& mode,
                                                double maximalVoltage, double voltage,
                                                double current, const TestDuration& duration,
                                                double frequency)
{
    if (m_adapter)
        m_adapter->setupTest(mode, maximalVoltage, voltage, current, duration, frequency);
}

void AbstractHvDeviceProtocolHandler::onDeviceParametersChanged()
{
    // The signal carries no data, so the record is fetched here. While the source has not
    // identified itself, the stored limits stay as they are.
    bool ok = false;
    const Adapter::DeviceParameters parameters = m_adapter->deviceParameters(&ok);
    if (!ok)
        return;
    m_deviceProperties.setParameters(parameters);
    // When this report also completes the open, deviceParameters() goes out ahead of opened().
    emit deviceParameters(parameters);

    // In the order of their numbers: the table's own order changes from run to run.
    QList<OperationModeInfo> modes = parameters.modes.keys();
    std::sort(modes.begin(), modes.end(),
              [](const OperationModeInfo& a, const OperationModeInfo& b) {
                  return a.operationMode() < b.operationMode();
              });
    QVariantList list;
    for (const OperationModeInfo& mode : modes)
        list << QVariant::fromValue(mode);
    emit inspectEvent(InspectEventOperationModes, {{QStringLiteral("list"), list}});
    // If the current mode is not in the table, value() gives a default record, and the ranges are
    // shown as zeros and null times.
    const Adapter::OperationModeParameters current = parameters.modes.value(parameters.currentMode);
    emit inspectEvent(InspectEventDurationRange,
                      {{QStringLiteral("min"), current.timeRange.first},
                       {QStringLiteral("max"), current.timeRange.second}});
    emit inspectEvent(InspectEventVoltageRange,
                      {{QStringLiteral("min"), current.voltageRange.first},
                       {QStringLiteral("max"), current.voltageRange.second}});
    emit inspectEvent(InspectEventCurrentRange,
                      {{QStringLiteral("min"), current.currentRange.first},
                       {QStringLiteral("max"), current.currentRange.second}});

    // A source that was ready before it could name its modes is open now.
    if (!m_opened && m_connectionState == ConnectionStateConnected &&
        m_serverState == Adapter::HvDeviceReadyForStart)
        completeOpen(parameters);
    if (m_adapter)
        m_adapter->requestDeviceState();
}

// Runs the commands of an inspection request through the same public methods as the device's own
// commands, so their checks of the connection state apply here too. Entries missing from the hash
// fall back to defaults.
void AbstractHvDeviceProtocolHandler::inspectRequest(InspectRequest request, QVariantHash hash)
{
    switch (request) {
    case InspectRequestPrepare: {
        const QVariant modeValue = hash.value(QStringLiteral("mode"));
        OperationModeInfo mode;
        if (modeValue.canConvert<OperationModeInfo>())
            mode = modeValue.value<OperationModeInfo>();
        const double voltage = hash.value(QStringLiteral("targetVoltage"), 0.0).toDouble();
        TestDuration duration;
        bool refused = false;
        if (hash.contains(QStringLiteral("time"))) {
            // A QTime wraps at a day: a longer or negative time would run as another one.
            const int minutes = hash.value(QStringLiteral("time")).toInt();
            // The time comes in minutes: 1439 is the longest accepted, and 1440 would wrap to
            // 00:00.
            if (minutes < 0 || minutes >= 24 * 60) {
                qWarning().noquote() << "[AbstractProtocolHandler]:" << Q_FUNC_INFO
                                     << "test time refused:" << minutes << "minutes";
                refused = true;
            } else {
                // For example, 90 minutes become 5400 s, which is 01:30:00.
                duration = TestDuration(QTime(0, 0).addSecs(minutes * 60));
            }
        }
        // A shot count replaces a time given with it, but does not lift the refusal of an invalid
        // one.
        if (hash.contains(QStringLiteral("shotcount")))
            duration = TestDuration(hash.value(QStringLiteral("shotcount")).toInt());
        // A range of 0 leaves the mode's own maximum in force, as prepare takes it for no request.
        const double range = hash.contains(QStringLiteral("voltageRange"))
                                 ? hash.value(QStringLiteral("voltageRange")).toDouble()
                                 : 0.0;
        if (!refused)
            prepare(PrepareCmdData(mode, voltage, range, duration));
        break;
    }
    case InspectRequestDischarge:
        discharge();
        break;
    case InspectRequestSetTargetVoltage: {
        const double voltage = hash.value(QStringLiteral("targetVoltage"), 0.0).toDouble();
        setTargetVoltage(SetTargetVoltageCmdData(voltage));
        break;
    }
    default:
        break;
    }
    // The derived class gets each request, including unknown ones and a prepare whose time was
    // refused.
    onInspectRequestIntern(request, hash);
}
