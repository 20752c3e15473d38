/*
 * Runs one high-voltage test at a time on the source, from the prepare request to the discharge,
 * and tells the program about status, remaining time and end. Prepare stores mode, ranges, target
 * and duration; the source's state changes, events and measured values then decide when a
 * setpoint, a shot or a discharge goes out. Progress is kept twice: as bits in m_testState, and as
 * status flags whose handlers start timers and emit started and stopped. A test must be prepared
 * before it can be continued, and the loss of the high-voltage flag wipes the prepared test.
 */
#include "protocolhandler.h"

#include "protocoldefinitions.h"

#include "data/displaytexts.h"

#include <QDebug>
#include <QTimer>

#include <cmath>

namespace {

using PD = ProtocolDefinitions;

const char* const tag = "[ProtocolHandler]:";

// These modes are measured in shots: they need a shot count as duration, and they are the only
// ones that can be continued while the source is active.
bool isDacShots(int mode)
{
    return mode == OperationModeDacPos || mode == OperationModeDacNeg;
}

// These modes cycle through charge and shot like the shot modes but end by time, which this class
// measures itself with m_withstandTimer.
bool isDacWithstand(int mode)
{
    return mode == 8 || mode == 9;
}

constexpr int ModeSlope = 2;
constexpr int ModeCrWithstand = 5;

// With a range of 1 to 60 minutes, a request of 30 seconds becomes 1 minute and one of 2 hours
// becomes 60 minutes.
QTime clampTime(const QTime& time, const QPair<QTime, QTime>& range)
{
    return qMax(range.first, qMin(time, range.second));
}

} // namespace

ProtocolHandler::ProtocolHandler(QObject* parent)
    : AbstractProtocolHandler(parent)
    , m_timer(new QTimer(this))
    , m_withstandTimer(new QTimer(this))
{
    m_timer->setInterval(1000);
    // A repeating timer would send the discharge request again after each further interval.
    m_withstandTimer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ProtocolHandler::onTimer);
    connect(m_withstandTimer, &QTimer::timeout, this, &ProtocolHandler::onWithstandTimer);
    // setStatusFlag and clearStatusFlags look the handler up here; a flag without an entry still
    // changes the mask and is reported, but triggers nothing else.
    m_flagHandlers = {
        {StatusReady, &ProtocolHandler::onReadyChanged},
        {StatusHv, &ProtocolHandler::onHvChanged},
        {StatusHvRequested, &ProtocolHandler::onHvRequestedChanged},
        {StatusStarted, &ProtocolHandler::onStartedChanged},
        {StatusParamsLocked, &ProtocolHandler::onParamsLockedChanged},
    };
}

bool ProtocolHandler::isParameterState(int state)
{
    return state == PD::st_setpar || state == PD::st_notacc || state == PD::st_extpar ||
           state == PD::st_store;
}

bool ProtocolHandler::isStartupState(int state)
{
    return state == PD::st_none || state == PD::st_startup;
}

bool ProtocolHandler::isConnectingState(int state)
{
    return state == PD::st_none || state == PD::st_startup || state == PD::st_connect ||
           state == PD::st_init || state == PD::st_insert;
}

int ProtocolHandler::withstandIntervalMs() const
{
    return m_withstandTimer->interval();
}

void ProtocolHandler::warn(const QString& text) const
{
    qWarning().noquote() << tag << text;
}

// True means the caller must stop. With the maximum below the minimum, clampVoltage would return
// the minimum, a voltage above the source's limit.
bool ProtocolHandler::rangeRefuses() const
{
    if (!voltageRangeInverted())
        return false;
    warn(QStringLiteral("The voltage limit of the source is below its minimum test voltage. "
                        "Nothing is sent!"));
    return true;
}

// The limits are those stored by prepareTest. After the high voltage has gone off both are zero,
// so the result is 0 V for any finite target.
double ProtocolHandler::clampVoltage(double voltage) const
{
    return qMax(m_minVoltage, qMin(voltage, m_maxVoltage));
}

// Prepare and continue.

void ProtocolHandler::prepareIntern(const PrepareCmdData& cmdData,
                                    const QPair<double, double>& voltageRange,
                                    const QPair<double, double>& currentRange,
                                    const QPair<QTime, QTime>& timeRange)
{
    if (rangeRefuses())
        return;
    // NaN compares false with every number, so clamping can't be relied on to catch it.
    if (!std::isfinite(cmdData.voltage())) {
        warn(QStringLiteral("Can't prepare test. Target voltage %1 is not a number!")
                 .arg(cmdData.voltage()));
        return;
    }
    // An active source already has its high voltage on, so a further prepare is taken as the next
    // series of shots with the stored mode and ranges; the ranges passed in are then not used.
    if (deviceState() == PD::st_active)
        continueTest(cmdData);
    else
        prepareTest(cmdData, voltageRange, currentRange, timeRange);
}

void ProtocolHandler::prepareTest(const PrepareCmdData& cmdData,
                                  const QPair<double, double>& voltageRange,
                                  const QPair<double, double>& currentRange,
                                  const QPair<QTime, QTime>& timeRange)
{
    const int mode = cmdData.operationModeInfo().operationMode();
    const TestDuration requested = cmdData.testDuration();
    TestDuration duration;
    // The duration is checked before any member is changed, so a refused request leaves an earlier
    // prepared test as it was. A mode in neither branch keeps a default duration.
    if (isDacShots(mode)) {
        if (!requested.type().testFlag(TestDuration::TestDurationShotCount)) {
            warn(QStringLiteral("Can't prepare test. Test duration requires a shotcount for mode "
                                "OperationModeDacNeg/OperationModeDacPos!"));
            return;
        }
        duration = requested;
    } else if (mode == ModeCrWithstand || isDacWithstand(mode)) {
        if (!requested.type().testFlag(TestDuration::TestDurationTime)) {
            warn(QStringLiteral("Can't prepare test. Test duration requires a time for mode "
                                "VlfCrWithstand!"));
            return;
        }
        const QTime time = clampTime(requested.time(), timeRange);
        duration = TestDuration(time);
        // The timer is only loaded here; it starts in onActualValues once the voltage is reached.
        // A time of 15 minutes gives 900 s, hence 900000 ms.
        if (isDacWithstand(mode))
            m_withstandTimer->setInterval(QTime(0, 0).secsTo(time) * 1000);
    }

    m_testState = Prepared;
    // A count-down left over from the previous test could make sourceEndsTestItself take an early
    // loss of voltage for a normal end.
    m_sourceRemaining = QTime();
    m_minVoltage = voltageRange.first;
    m_maxVoltage = voltageRange.second;
    m_minCurrent = currentRange.first;
    m_maxCurrent = currentRange.second;
    m_minTime = timeRange.first;
    m_maxTime = timeRange.second;
    m_operationMode = mode;
    m_testDuration = duration;
    m_testState &= ~quint32(TargetReached | RemainingTimeSeen);
    m_testState |= Armed;
    m_targetVoltage = cmdData.voltage();
    emitRemaining();
    sendPrepareData();
}

// Starts another series of shots without a new prepare request. Each check returns before anything
// is changed, and the mode must equal the prepared one because the source stays set up for it.
void ProtocolHandler::continueTest(const PrepareCmdData& cmdData)
{
    if (!(m_testState & Prepared)) {
        warn(QStringLiteral("Can't continue test. Not prepared!"));
        return;
    }
    if (int(cmdData.operationModeInfo().operationMode()) != m_operationMode) {
        warn(QStringLiteral("Can't continue test. Operation mode is different from current mode!"));
        return;
    }
    if (!isDacShots(m_operationMode)) {
        warn(QStringLiteral("Can't continue test. Operation mode does not support continue!"));
        return;
    }
    if (!cmdData.testDuration().type().testFlag(TestDuration::TestDurationShotCount)) {
        warn(QStringLiteral("Can't continue test. Test duration must be a shotcount for mode "
                            "OperationModeDacNeg/OperationModeDacPos!"));
        return;
    }
    setStatusFlag(StatusParamsLocked);
    m_testDuration = cmdData.testDuration();
    // TargetReached must go because onActualValues ignores measurements while it is set; Armed
    // lets onXrShotReply count the new shots.
    m_testState &= ~quint32(TargetReached | RemainingTimeSeen);
    m_testState |= Armed;
    m_targetVoltage = cmdData.voltage();
    emitRemaining();
    sendTargetVoltage();
}

void ProtocolHandler::sendPrepareData()
{
    double voltage = 0.0;
    QTime time;
    const QString modeName = operationModeShortText(m_operationMode);
    if (isDacShots(m_operationMode)) {
        // The shot modes are prepared for the full range, not for the target, so that later
        // targets up to the maximum fit without a new prepare. The target itself goes out through
        // sendTargetVoltage.
        voltage = m_maxVoltage;
    } else if (m_operationMode == ModeSlope) {
        voltage = m_maxVoltage;
        // This is one minute (hours, minutes), sent as a fixed value because this mode has no test
        // duration of its own.
        time = QTime(0, 1);
    } else if (m_operationMode == ModeCrWithstand || isDacWithstand(m_operationMode)) {
        if (!m_testDuration.type().testFlag(TestDuration::TestDurationTime)) {
            warn(QStringLiteral("TestDuration must be a time for mode %1").arg(modeName));
            return;
        }
        voltage = m_targetVoltage;
        time = m_testDuration.time();
    } else {
        warn(QStringLiteral("Unhandled mode %1 in %2").arg(modeName, QLatin1String(Q_FUNC_INFO)));
        xrPrep(m_operationMode, 0.0, QTime(), 0.0, 0.0);
        return;
    }
    // Inside the source's range first (a negative or an oversized target must never reach the
    // byte), then up to whole kilovolts as the request carries them.
    voltage = std::ceil(clampVoltage(voltage) / 1000.0) * 1000.0;
    // A withstand target of 12300 V goes out as 13000 V, in both voltage arguments.
    xrPrep(m_operationMode, voltage, time, voltage, 0.0);
}

// Unlike the prepare request, the setpoint is clamped but not rounded to whole kilovolts.
void ProtocolHandler::sendTargetVoltage()
{
    writeSetpoint(clampVoltage(m_targetVoltage), m_maxCurrent);
}

void ProtocolHandler::emitRemaining()
{
    emit inspectEvent(InspectEventOstraRemaining,
                      {{QStringLiteral("remaining"), QVariant::fromValue(m_testDuration)}});
    MeasurementEventData data;
    data.setRemaining(m_testDuration);
    emit measurement(data);
}

// Target voltage.

void ProtocolHandler::setTargetVoltageIntern(const SetTargetVoltageCmdData& cmdData)
{
    if (rangeRefuses()) {
        refuseTargetVoltage(cmdData);
        return;
    }
    if (!std::isfinite(cmdData.voltage())) {
        warn(QStringLiteral("Target voltage %1 is not a number!").arg(cmdData.voltage()));
        refuseTargetVoltage(cmdData);
        return;
    }
    if (m_operationMode == ModeSlope) {
        // Ready has to be earned again: onActualValues sets it when the measured voltage comes
        // near the new target.
        clearStatusFlag(StatusReady);
    } else if (!isDacShots(m_operationMode)) {
        warn(QStringLiteral("Target voltage can't be set in current mode!"));
        refuseTargetVoltage(cmdData);
        return;
    }
    m_testState &= ~quint32(TargetReached);
    m_testState |= Armed;
    // The target is only stored here. The shot modes send it at the next standby event, the slope
    // mode when onCyclicStarted is called.
    m_targetVoltage = cmdData.voltage();
}

// The source's reports.

void ProtocolHandler::onXrShotReply(bool acknowledged)
{
    // Both bits are required, so a reply arriving after the test was wiped is not counted.
    const quint32 armed = Prepared | Armed;
    if (!acknowledged || (m_testState & armed) != armed ||
        !m_testDuration.type().testFlag(TestDuration::TestDurationShotCount))
        return;
    // Of 3 shots, 2 remain after the first acknowledged request. At 0 the next standby event
    // discharges the source instead of charging it again.
    m_testDuration = TestDuration(qMax(0, m_testDuration.shotCount() - 1));
    emitRemaining();
}

void ProtocolHandler::onXeHvIntern(int event, const NVD_VLF_TO_PDM& record)
{
    switch (event) {
    case PD::xe_hv_inf:
        setStatusFlag(StatusParamsLocked);
        setStatusFlag(StatusStarted);
        break;
    case PD::xe_hv_out:
        // stopped(true) is emitted here only if failTest returns false and no failure is already
        // on record, so that one stop is not reported twice.
        if (!failTest(UnplannedStopCause::HvDroppedBySource, QString(), SwitchOff::Queued) &&
            !testFailed())
            emit stopped(true);
        break;
    case PD::xe_hv_on:
        clearStatusFlag(StatusHvRequested);
        setStatusFlag(StatusHv);
        emit message(MessageEventData(MessageInformation,
                                      tr("HV On. Be aware that HV generation can start.")));
        break;
    case PD::xe_hv_act:
        // In the shot modes the test counts as started with the first charging message, not when
        // the high voltage comes on.
        if (isDacShots(m_operationMode) && record.usmsg() == PD::um_dchrge)
            setStatusFlag(StatusStarted);
        break;
    // Standby and ready form the shot cycle: standby sends the setpoint for the next charge, ready
    // fires the shot. The timed modes repeat this until onWithstandTimer asks for the discharge.
    case PD::xe_hv_stb:
        if (isDacShots(m_operationMode)) {
            clearStatusFlag(StatusReady);
            // With no shot left the source is still charged: it is discharged, and the test
            // ends (Started, ParamsLocked) when the source reports the high voltage off.
            if (m_testDuration.shotCount() != 0)
                sendTargetVoltage();
            else
                xrHvdis();
        } else if (isDacWithstand(m_operationMode)) {
            clearStatusFlag(StatusReady);
            sendTargetVoltage();
        }
        break;
    case PD::xe_hv_rdy:
        if (isDacShots(m_operationMode) || isDacWithstand(m_operationMode)) {
            setStatusFlag(StatusReady);
            xrShot();
        }
        break;
    case PD::xe_hv_end:
        // This must be asked before the flags are cleared: clearing StatusHv resets
        // m_operationMode, and a normal end of the source-timed test would then look like a
        // dropped voltage.
        if (!sourceEndsTestItself())
            failTest(UnplannedStopCause::HvDroppedBySource, QString(), SwitchOff::Queued);
        clearStatusFlags(StatusHv | StatusStarted);
        break;
    default:
        break;
    }
}

void ProtocolHandler::onRemainingTime(const QTime& remaining)
{
    if (m_operationMode != ModeCrWithstand)
        return;
    m_sourceRemaining = remaining;
    // The first report marks the test as ready, which starts the one-second timer through
    // onReadyChanged. Later reports only correct the value that onTimer counts down in between.
    if (!(m_testState & RemainingTimeSeen)) {
        m_testState |= RemainingTimeSeen;
        setStatusFlag(StatusReady);
    }
    if (m_testDuration.type().testFlag(TestDuration::TestDurationTime)) {
        m_testDuration = TestDuration(remaining);
        emitRemaining();
    }
}

// Coming from enable or turn-off, the attempt or the test is over and the parameters are released.
// Entry from other states leaves the flags alone. Clearing StatusStarted also reports the stop.
void ProtocolHandler::onEnterSetpar(int previousState)
{
    if (previousState == PD::st_enable || previousState == PD::st_turnoff)
        clearStatusFlags(StatusParamsLocked | StatusHvRequested | StatusStarted);
}

void ProtocolHandler::onEnterEnable(int previousState)
{
    if (previousState == PD::st_prepare)
        setStatusFlag(StatusHvRequested);
}

// The first setpoint goes out only now that the source has finished turning on; the prepare
// request carried the test's limits.
void ProtocolHandler::onEnterActive(int previousState)
{
    if (previousState == PD::st_turnon)
        sendTargetVoltage();
}

void ProtocolHandler::onEnterTurnoff(int previousState)
{
    Q_UNUSED(previousState)
    clearStatusFlag(StatusReady);
}

void ProtocolHandler::onCyclicStarted()
{
    if (m_operationMode == ModeSlope || isDacWithstand(m_operationMode))
        sendTargetVoltage();
}

// Detects once per target that the voltage has arrived. A zero target is skipped because it would
// be a divisor, and it is also the value left after the high voltage has gone off.
void ProtocolHandler::onActualValues(double current, double voltage)
{
    Q_UNUSED(current)
    if (m_targetVoltage == 0.0 || (m_testState & TargetReached))
        return;
    // The sign of the measured voltage is ignored, so both polarities match. For a target of 20000
    // V, 19500 V deviates by 0.025 and is accepted; 18000 V deviates by 0.1 and is not.
    const double deviation = std::abs(std::abs(voltage) / m_targetVoltage - 1.0);
    if (deviation > 0.05)
        return;
    if (m_operationMode == ModeSlope) {
        m_testState |= TargetReached;
        setStatusFlag(StatusReady);
    } else if (isDacWithstand(m_operationMode)) {
        m_testState |= TargetReached;
        m_timer->start();
        // A positive m_withstandRunMs takes precedence over the prepared time. QTimer::start with
        // a value also replaces the stored interval, which stays so until the next prepare.
        m_withstandTimer->start(m_withstandRunMs > 0 ? m_withstandRunMs
                                                     : m_withstandTimer->interval());
    }
}

bool ProtocolHandler::isTestRunning() const
{
    // The parameters stay locked a little past the end of a test: the end clears the high
    // voltage, and with it the prepared test, first.
    return (m_testState & Prepared) ||
           (m_statusFlags & (StatusStarted | StatusHv | StatusHvRequested));
}

// A last report of 00:00:01 counts as run out, since the end may come before a zero is reported;
// 00:00:02 does not. An invalid time means no report has come since the prepare.
bool ProtocolHandler::sourceEndsTestItself() const
{
    // The VLF CR withstand test is timed by the source: it ends it when its count-down, which it
    // reports each second, has run out.
    return m_operationMode == ModeCrWithstand && m_sourceRemaining.isValid() &&
           QTime(0, 0).secsTo(m_sourceRemaining) <= 1;
}

void ProtocolHandler::onConnectionLost()
{
    // The handlers run inside clearStatusFlags, so the member is true exactly while
    // onStartedChanged emits stopped, which passes it on.
    m_connectionLost = true;
    // An empty set clears every flag that is set.
    clearStatusFlags({});
    m_connectionLost = false;
}

// Counting down.

void ProtocolHandler::onTimer()
{
    if (!m_testDuration.type().testFlag(TestDuration::TestDurationTime))
        return;
    if (m_operationMode == ModeCrWithstand) {
        // The local count-down stops at zero and leaves m_sourceRemaining untouched, so only the
        // source's own reports decide whether the test ended normally.
        const int left = qMax(0, QTime(0, 0).secsTo(m_testDuration.time()) - 1);
        m_testDuration = TestDuration(QTime(0, 0).addSecs(left));
        emitRemaining();
    } else if (isDacWithstand(m_operationMode)) {
        // The remaining time is read from the running timer instead of being counted, so missed
        // ticks add no error: 59400 ms shows as 59 s.
        const int ms = m_withstandTimer->isActive() ? m_withstandTimer->remainingTime() : 0;
        m_testDuration = TestDuration(QTime(0, 0).addSecs(ms / 1000));
        emitRemaining();
    }
}

void ProtocolHandler::onWithstandTimer()
{
    // The test ends when the source reports the high voltage off, not here.
    m_testDuration = TestDuration(QTime(0, 0));
    emitRemaining();
    xrHvdis();
}

// Status flags.

void ProtocolHandler::setStatusFlag(StatusFlag flag)
{
    if (m_statusFlagMap.contains(flag))
        return;
    if (const FlagHandler handler = m_flagHandlers.value(flag))
        (this->*handler)(true);
    m_statusFlagMap.insert(flag, true);
    const quint32 old = m_statusFlags;
    m_statusFlags |= quint32(flag);
    if (m_statusFlags != old)
        emitStatus();
}

void ProtocolHandler::clearStatusFlag(StatusFlag flag)
{
    clearStatusFlags(StatusFlags(flag));
}

void ProtocolHandler::clearStatusFlags(StatusFlags flags)
{
    const quint32 old = m_statusFlags;
    // The keys are copied first because the loop removes entries from the map.
    const QList<int> set = m_statusFlagMap.keys();
    for (int flag : set) {
        if (flags != 0 && !(int(flags) & flag))
            continue;
        m_statusFlagMap.remove(flag);
        // Here the flag is gone before its handler runs, the reverse of setStatusFlag. However
        // many flags are cleared, a single status change follows after the loop.
        m_statusFlags &= ~quint32(flag);
        if (const FlagHandler handler = m_flagHandlers.value(flag))
            (this->*handler)(false);
    }
    if (m_statusFlags != old)
        emitStatus();
}

void ProtocolHandler::emitStatus()
{
    emit inspectEvent(InspectEventOstraStatus,
                      {{QStringLiteral("text"), statusFlagsText(m_statusFlagMap)}});
    emit statusChange(StatusChangeEventData(StatusFlags(int(m_statusFlags))));
}

void ProtocolHandler::signalTrace(const QString& text)
{
    emit inspectEvent(InspectEventOstraSignal, {{QStringLiteral("text"), text}});
}

void ProtocolHandler::onReadyChanged(bool set)
{
    // The timed shot modes are left out because their ready flag changes with every shot; their
    // timers start in onActualValues.
    if (m_operationMode == ModeCrWithstand) {
        if (set)
            m_timer->start();
        else
            m_timer->stop();
    }
    signalTrace(QStringLiteral("ready(%1)").arg(int(set)));
}

void ProtocolHandler::onHvChanged(bool set)
{
    signalTrace(QStringLiteral("hvOn(%1)").arg(int(set)));
    if (set)
        return;
    // The end of the high voltage ends the prepared test. With m_testState at 0, continueTest
    // refuses and late shot replies are ignored until the next prepare.
    m_minVoltage = m_maxVoltage = 0.0;
    m_minCurrent = m_maxCurrent = 0.0;
    m_minTime = m_maxTime = QTime();
    m_targetVoltage = 0.0;
    m_operationMode = 0;
    m_testDuration = TestDuration();
    m_testState = 0;
}

void ProtocolHandler::onHvRequestedChanged(bool set)
{
    signalTrace(QStringLiteral("hvRequested(%1)").arg(int(set)));
}

void ProtocolHandler::onParamsLockedChanged(bool set)
{
    signalTrace(QStringLiteral("paramsLocked(%1)").arg(int(set)));
}

void ProtocolHandler::onStartedChanged(bool set)
{
    if (set) {
        signalTrace(QStringLiteral("started()"));
        emit started();
        emitRemaining();
        return;
    }
    emitRemaining();
    signalTrace(QStringLiteral("stopped()"));
    // A failed test was reported as such; a test cut off by a lost link is a failed test, not
    // a normal end.
    if (!testFailed())
        emit stopped(m_connectionLost);
    // Without this, a test that ended early would still send a discharge request when its time ran
    // out.
    m_withstandTimer->stop();
}
