/*
 * Steers a test on the van from its preparation to its stop, driven by events that the base class
 * passes in. A prepare either sets up a new test or, with the HV source already active, continues
 * a damped-AC one. From then on the van's HV events, states and remaining times decide when a
 * voltage goes out, a shot is triggered or a discharge is ordered. The stored mode, limits,
 * target, remaining duration and test flags are shared by these steps and are wiped when StatusHv
 * goes off, so continuing needs the high voltage to have stayed on.
 */
#include "verrunjsonprotocolhandler.h"

#include "jsonhvsourceinterface.h"
#include "verrunjsonadapter.h"

#include "core/statustype.h"

#include <qxtlogger.h>

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString logTag = QStringLiteral("[ProtocolHandler]:");

} // namespace

VerrunJsonProtocolHandler::VerrunJsonProtocolHandler(QObject* parent)
    : AbstractHvDeviceProtocolHandler(parent)
{
    // Qt must know both types by name before a queued connection can carry them from one thread to
    // another.
    qRegisterMetaType<InspectEvent>("InspectEvent");
    qRegisterMetaType<InspectRequest>("InspectRequest");
    // onStatusFlagChanged passes over a flag that has no entry in this table, so a reaction to a
    // further flag needs a line here.
    m_statusFlagHandlers.insert(StatusReady, &VerrunJsonProtocolHandler::onStatusReadyChanged);
    m_statusFlagHandlers.insert(StatusHv, &VerrunJsonProtocolHandler::onStatusHvOnChanged);
    m_statusFlagHandlers.insert(StatusHvRequested,
                                &VerrunJsonProtocolHandler::onStatusHvRequestedChanged);
    m_statusFlagHandlers.insert(StatusStarted, &VerrunJsonProtocolHandler::onStatusStartedChanged);
    m_statusFlagHandlers.insert(StatusParamsLocked,
                                &VerrunJsonProtocolHandler::onStatusParamsLockedChanged);
    // Listening to the signal itself notes each started(), whichever class emits it.
    connect(this, &AbstractHvDeviceProtocolHandler::started, this,
            [this] { m_startReported = true; });
}

VerrunJsonProtocolHandler::~VerrunJsonProtocolHandler() = default;

VerrunJsonAdapter* VerrunJsonProtocolHandler::verrunAdapter() const
{
    // The cast is unchecked and holds because createAdapter builds nothing but a
    // VerrunJsonAdapter.
    return static_cast<VerrunJsonAdapter*>(adapter());
}

AbstractHvDeviceAdapter* VerrunJsonProtocolHandler::createAdapter(QObject* parent)
{
    auto* van = new VerrunJsonAdapter(parent);
    // The setting may have been made before an adapter existed; the member carries it over to each
    // one created later.
    van->setContextEventsEnabled(m_contextEvents);
    connect(van, &VerrunJsonAdapter::serialNumberChanged, this,
            &VerrunJsonProtocolHandler::serialNumberChanged);
    return van;
}

void VerrunJsonProtocolHandler::setContextEventsEnabled(bool enabled)
{
    m_contextEvents = enabled;
    if (adapter())
        verrunAdapter()->setContextEventsEnabled(enabled);
}

void VerrunJsonProtocolHandler::finishLink()
{
    // The order matters: writing out needs the socket still open, so it comes before closeSocket
    // and shutdown.
    if (adapter())
        verrunAdapter()->writeOutAndDisconnect();
    closeSocket();
    shutdown();
}

void VerrunJsonProtocolHandler::openIntern(const OpenCmdData&) {}

void VerrunJsonProtocolHandler::onConnectedIntern() {}

void VerrunJsonProtocolHandler::onSocketDisconnectedIntern()
{
    // StatusStarted has to be read before the flags are cleared, and the result must stand while
    // they are, because onStatusStartedChanged(false) hands it to stopped().
    m_droppedWhileStarted = testStatusFlag(StatusStarted);
    clearStatusFlags(StatusFlags());
    m_droppedWhileStarted = false;
}

void VerrunJsonProtocolHandler::onInspectRequestIntern(InspectRequest request,
                                                       const QVariantHash& hash)
{
    if (int(request) == 1003 && adapter())
        adapter()->inspectRequest(int(request), hash);
}

// --- preparing a test ------------------------------------------------------------------------

bool VerrunJsonProtocolHandler::isDampedAcMode(const OperationModeInfo& mode)
{
    // The two Test modes also belong to isTimedShotMode: their shots are paced like the others,
    // but the remaining time ends them instead of a shot count.
    switch (mode.operationMode()) {
    case OperationModeDacPos:
    case OperationModeDacNeg:
    case OperationModeDacPosTest:
    case OperationModeDacNegTest:
        return true;
    default:
        return false;
    }
}

bool VerrunJsonProtocolHandler::isVoltageResent(const OperationModeInfo& mode)
{
    // The mode value alone is not enough; without ModeFlagAdjustableVoltage the voltage is not
    // sent again.
    switch (mode.operationMode()) {
    case OperationModeCosRect:
    case OperationModeSinus:
    case OperationModeCosRectTest:
    case OperationModeSinusAc:
    case OperationModeSinusTest:
        return mode.testModeFlags(OperationModeInfo::ModeFlagAdjustableVoltage);
    default:
        return false;
    }
}

bool VerrunJsonProtocolHandler::isTimedShotMode() const
{
    return m_operationModeInfo.operationMode() == OperationModeDacPosTest ||
           m_operationModeInfo.operationMode() == OperationModeDacNegTest;
}

// Lowered to the upper limit first, then raised to the lower one: with crossed limits the lower
// wins.
double VerrunJsonProtocolHandler::clampVoltage(double voltage) const
{
    // With limits 2 and 10, a voltage of 12 becomes 10 and 1 becomes 2. With crossed limits 10 and
    // 2, a voltage of 5 is lowered to 2 and then raised to 10.
    return std::max(std::min(voltage, m_maximalVoltage), m_minimalVoltage);
}

// A limit the van did not give (an invalid time) limits nothing.
QTime VerrunJsonProtocolHandler::clampTime(QTime time, const QPair<QTime, QTime>& range)
{
    if (range.second.isValid() && time > range.second)
        time = range.second;
    if (range.first.isValid() && time < range.first)
        time = range.first;
    return time;
}

QTimer* VerrunJsonProtocolHandler::timer(QTimer*& member, int interval, bool singleShot,
                                         void (VerrunJsonProtocolHandler::*slot)())
{
    // The slot is connected only when the timer is created, so a member must be passed with the
    // same slot each time. Interval and single-shot mode are set anew on each call, and the caller
    // still has to start the timer.
    if (!member) {
        member = new QTimer(this);
        member->setTimerType(Qt::PreciseTimer);
        connect(member, &QTimer::timeout, this, slot);
    }
    member->setSingleShot(singleShot);
    member->setInterval(interval);
    return member;
}

void VerrunJsonProtocolHandler::setTestTimings(int shotPauseMs, int hvOffGuardMs)
{
    // A timer that is already running keeps its interval; the new values count when it is next
    // fetched through timer().
    m_shotPauseMs = shotPauseMs;
    m_hvOffGuardMs = hvOffGuardMs;
}

void VerrunJsonProtocolHandler::prepareIntern(const PrepareCmdData& cmdData,
                                              const QPair<double, double>& voltageRange,
                                              const QPair<double, double>& currentRange,
                                              const QPair<QTime, QTime>& timeRange)
{
    // A new start attempt.
    m_startReported = false;
    // Left set from an earlier timed test, this would make endTimedShots return without ordering
    // the discharge.
    m_timeUp = false;
    if (isServerState(AbstractHvDeviceAdapter::HvDeviceHvSourceActive))
        continueTest(cmdData);
    else
        prepareTest(cmdData, voltageRange, currentRange, timeRange);
}

void VerrunJsonProtocolHandler::prepareTest(const PrepareCmdData& cmdData,
                                            const QPair<double, double>& voltageRange,
                                            const QPair<double, double>& currentRange,
                                            const QPair<QTime, QTime>& timeRange)
{
    const OperationModeInfo mode = cmdData.operationModeInfo();
    const TestDuration duration = cmdData.testDuration();
    // Filled locally, so that a refused duration returns before the stored test data is touched.
    TestDuration remaining;
    if (mode.testModeFlags(OperationModeInfo::ModeFlagShotCount)) {
        if (!duration.type().testFlag(TestDuration::TestDurationShotCount)) {
            qxtLog->warning(logTag,
                            tr("Can't prepare test. Test duration requires a shotcount for mode "
                               "%1!")
                                .arg(mode.name()));
            return;
        }
        remaining = duration;
    }
    // For a mode with both flags, both checks must pass, and the clamped time replaces the
    // duration taken above.
    if (mode.testModeFlags(OperationModeInfo::ModeFlagTestTime)) {
        if (!duration.type().testFlag(TestDuration::TestDurationTime)) {
            qxtLog->warning(logTag,
                            tr("Can't prepare test. Test duration requires a time for mode %1!")
                                .arg(mode.name()));
            return;
        }
        remaining = TestDuration(clampTime(duration.time(), timeRange));
    }
    m_testFlags |= TestPrepared;
    // The limits have to be stored before clampVoltage is called below, since it reads the
    // members.
    m_minimalVoltage = voltageRange.first;
    m_maximalVoltage = voltageRange.second;
    m_maximalCurrent = currentRange.second;
    m_minimalTime = timeRange.first;
    m_maximalTime = timeRange.second;
    m_operationModeInfo = mode;
    m_remainingDuration = remaining;
    // Flags left from an earlier test would do harm: TestTargetReached makes onMeasuredDataIntern
    // ignore the measurements, and TestRemainingReceived keeps the local countdown from starting.
    m_testFlags &= ~(TestTargetReached | TestRemainingReceived);
    m_testFlags |= TestSetUp;
    m_targetVoltage = clampVoltage(cmdData.voltage());
    emitTestDuration();
    setupTest(m_operationModeInfo, m_maximalVoltage, m_targetVoltage, m_maximalCurrent,
              m_remainingDuration, 0.0);
}

void VerrunJsonProtocolHandler::continueTest(const PrepareCmdData& cmdData)
{
    const OperationModeInfo mode = cmdData.operationModeInfo();
    // resetTestData clears TestPrepared when the high voltage goes off, so this lets through only
    // a continue that still has its limits and mode.
    if (!(m_testFlags & TestPrepared)) {
        qxtLog->warning(logTag, QStringLiteral("Can't continue test. Not prepared!"));
        return;
    }
    // The stored mode stays in use and the command's is not taken over, so both the mode value and
    // the device's mode name must match.
    if (mode.operationMode() != m_operationModeInfo.operationMode() ||
        mode.deviceModeName() != m_operationModeInfo.deviceModeName()) {
        qxtLog->warning(logTag, QStringLiteral("Can't continue test. Operation mode is different "
                                               "from current mode!"));
        return;
    }
    if (!isDampedAcMode(m_operationModeInfo)) {
        qxtLog->warning(logTag,
                        QStringLiteral("Can't continue test. Operation mode does not support "
                                       "continue!"));
        return;
    }
    if (!cmdData.testDuration().type().testFlag(TestDuration::TestDurationShotCount)) {
        qxtLog->warning(logTag, QStringLiteral("Can't continue test. Test duration must be a "
                                               "shotcount for mode "
                                               "OperationModeDacNeg/OperationModeDacPos!"));
        return;
    }
    // Comes after the checks, so that a refused continue raises no event.
    onHvEvent(HvEventStarting);
    m_remainingDuration = TestDuration(cmdData.testDuration().shotCount());
    m_testFlags &= ~(TestTargetReached | TestRemainingReceived);
    m_testFlags |= TestSetUp;
    // The limits of the original prepareTest still apply; the ranges that came with this prepare
    // are not used.
    m_targetVoltage = clampVoltage(cmdData.voltage());
    emitTestDuration();
    modifyVoltage(m_targetVoltage, m_maximalCurrent);
}

void VerrunJsonProtocolHandler::setTargetVoltageIntern(const SetTargetVoltageCmdData& cmdData)
{
    if (!m_operationModeInfo.testModeFlags(OperationModeInfo::ModeFlagAdjustableVoltage)) {
        qxtLog->warning(logTag, QStringLiteral("Target voltage can't be set in current mode!"),
                        int(m_operationModeInfo.operationMode()));
        return;
    }
    // A new target takes the readiness back until onMeasuredDataIntern finds the measured voltage
    // close to it.
    if (m_operationModeInfo.operationMode() == OperationModeCosRect)
        clearStatusFlag(StatusReady);
    m_testFlags &= ~TestTargetReached;
    m_testFlags |= TestSetUp;
    m_targetVoltage = clampVoltage(cmdData.voltage());
    qxtLog->debug(logTag, QStringLiteral("target voltage set to"), m_targetVoltage);
    // In modes 2, 3 and 6 the voltage goes out at once; in damped AC with the next charge.
    onChargingStoppedIntern();
}

// --- damped-AC shots --------------------------------------------------------------------------

void VerrunJsonProtocolHandler::onShotFinished(bool finished)
{
    // The shot is only counted here. Whether another one follows is decided by nextShotOrFinish,
    // which reads this count: if the last shot were not yet taken off, one too many would be
    // charged.
    if (!finished || !(m_testFlags & TestPrepared) || !(m_testFlags & TestSetUp) ||
        !m_remainingDuration.type().testFlag(TestDuration::TestDurationShotCount))
        return;
    m_remainingDuration = TestDuration(std::max(m_remainingDuration.shotCount() - 1, 0));
    emitTestDuration();
}

void VerrunJsonProtocolHandler::nextShotOrFinish()
{
    // A timed mode goes on while time is left, the other modes while shots are left. With two
    // shots prepared, the first leaves 1 and the voltage goes out again; the second leaves 0 and
    // the van is told to discharge.
    const bool more =
        isTimedShotMode()
            ? m_remainingDuration.time() > QTime(0, 0)
            : m_remainingDuration.type().testFlag(TestDuration::TestDurationShotCount) &&
                  m_remainingDuration.shotCount() != 0;
    if (more) {
        modifyVoltage(m_targetVoltage, m_maximalCurrent);
        return;
    }
    // The test is over: the van switches the high voltage off, and the test counts as stopped
    // once its discharge has ended. A timed test ends once, whichever comes first: its last
    // shot or the end of its time.
    if (isTimedShotMode()) {
        endTimedShots();
        return;
    }
    clearStatusFlag(StatusReady);
    qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO), QStringLiteral("last shot, discharging"));
    discharge();
}

void VerrunJsonProtocolHandler::onShotPauseTimer()
{
    clearStatusFlag(StatusReady);
    // The state may have changed during the pause, so the next charge is ordered only if the
    // source is still active and the stored mode is still damped AC.
    if (isServerState(AbstractHvDeviceAdapter::HvDeviceHvSourceActive) &&
        isDampedAcMode(m_operationModeInfo))
        nextShotOrFinish();
}

void VerrunJsonProtocolHandler::onTimer()
{
    if (!m_remainingDuration.type().testFlag(TestDuration::TestDurationTime))
        return;
    // Each tick takes one second off, so 00:00:10 becomes 00:00:09. The lower bound of 0 is needed
    // because QTime wraps at midnight: adding -1 second to 00:00:00 would give 23:59:59.
    const int left = QTime(0, 0).secsTo(m_remainingDuration.time());
    m_remainingDuration = TestDuration(QTime(0, 0).addSecs(std::max(left - 1, 0)));
    emitTestDuration();
    if (isTimedShotMode() && m_remainingDuration.time() == QTime(0, 0))
        endTimedShots();
}

void VerrunJsonProtocolHandler::endTimedShots()
{
    // The local countdown, a zero time from the van and nextShotOrFinish can all lead here for the
    // same test; the first to arrive orders the discharge, the others return.
    if (m_timeUp)
        return;
    m_timeUp = true;
    if (m_countdownTimer)
        m_countdownTimer->stop();
    clearStatusFlag(StatusReady);
    discharge();
}

void VerrunJsonProtocolHandler::onHvEventIntern(HvEvents event)
{
    // Damped-AC shots run round these cases: HvEventSourceActive sends the voltage, at once or
    // after a pause, HvEventHvCharged triggers the shot, and the next HvEventSourceActive decides
    // whether another follows.
    switch (event) {
    case HvEventSourceActivated:
        if (!isDampedAcMode(m_operationModeInfo))
            break;
        setStatusFlag(StatusStarted);
        // Until the van counts the time itself, the prepared time is counted down here.
        if (isTimedShotMode() && !(m_testFlags & TestRemainingReceived))
            timer(m_countdownTimer, countdownMs, false, &VerrunJsonProtocolHandler::onTimer)
                ->start();
        break;
    case HvEventSourceActive:
        if (!isDampedAcMode(m_operationModeInfo))
            break;
        // Each HvEventSourceActive starts the guard afresh. It fires only if neither another one
        // nor HvEventDischarging comes within m_hvOffGuardMs, by default 600000 ms or ten minutes,
        // and then orders the discharge.
        timer(m_delayedHvOffTimer, m_hvOffGuardMs, true,
              &VerrunJsonProtocolHandler::onDelayedHvOffTimer)
            ->start();
        if (m_operationModeInfo.deviceModeName() == JsonHvSourceInterface::HvDeviceWavora)
            timer(m_shotPauseTimer, m_shotPauseMs, true,
                  &VerrunJsonProtocolHandler::onShotPauseTimer)
                ->start();
        else
            nextShotOrFinish();
        break;
    case HvEventHvCharged:
        if (!isDampedAcMode(m_operationModeInfo))
            break;
        setStatusFlag(StatusReady);
        triggerShot();
        break;
    case HvEventDischarging:
        // The guard would otherwise order another discharge later on. Both timers are null until a
        // damped-AC test first needs them.
        if (m_delayedHvOffTimer)
            m_delayedHvOffTimer->stop();
        if (m_shotPauseTimer)
            m_shotPauseTimer->stop();
        break;
    default:
        break;
    }
}

// --- measured values -------------------------------------------------------------------------

void VerrunJsonProtocolHandler::onMeasuredDataIntern(AbstractHvDeviceAdapter::MeasurementData& data)
{
    if ((m_testFlags & TestTargetReached) ||
        (m_operationModeInfo.operationMode() != OperationModeCosRect &&
         m_operationModeInfo.operationMode() != OperationModeSinus))
        return;
    // Within 5 percent of the target counts as reached, whatever the sign of the measured value:
    // for a target of 20, both 19.5 and -20.5 are close enough, 18.5 is not. A target of 0 needs a
    // reading of exactly 0.
    if (std::fabs(m_targetVoltage - std::fabs(data.voltage)) <= std::fabs(m_targetVoltage * 0.05)) {
        m_testFlags |= TestTargetReached;
        setStatusFlag(StatusReady);
    }
}

void VerrunJsonProtocolHandler::onChargingStoppedIntern()
{
    // setTargetVoltageIntern calls this directly too. In damped AC nothing is sent here;
    // nextShotOrFinish picks up the new target.
    if (isVoltageResent(m_operationModeInfo))
        modifyVoltage(m_targetVoltage, m_maximalCurrent);
}

void VerrunJsonProtocolHandler::onTestDurationIntern(const QTime& remaining)
{
    if (!m_remainingDuration.type().testFlag(TestDuration::TestDurationTime))
        return;
    // The first time reported by the van makes the test ready. The flag also keeps a later
    // HvEventSourceActivated from starting the local countdown again.
    if (!(m_testFlags & TestRemainingReceived)) {
        m_testFlags |= TestRemainingReceived;
        setStatusFlag(StatusReady);
    }
    // The van counts the time itself from now on.
    if (m_countdownTimer)
        m_countdownTimer->stop();
    m_remainingDuration = TestDuration(remaining);
    emitTestDuration();
    if (isTimedShotMode() && remaining == QTime(0, 0))
        endTimedShots();
}

// --- the van's states ------------------------------------------------------------------------

void VerrunJsonProtocolHandler::onServerStateIntern(
    AbstractHvDeviceAdapter::HvDeviceStates state, AbstractHvDeviceAdapter::HvDeviceStates previous)
{
    using A = AbstractHvDeviceAdapter;
    // The previous state is part of each condition: HvDeviceReadyForStart counts as a failed start
    // only when it directly follows HvDeviceReadyForHvOn, not when it is reached from another
    // state.
    if (state == A::HvDeviceActivatingHvSource && previous == A::HvDeviceReadyForHvOn) {
        if (m_operationModeInfo.deviceModeName() == JsonHvSourceInterface::HvDeviceWavora)
            emit message(MessageEventData(StatusInformation, tr("Performing load detection."),
                                          QStringLiteral("undefined"), QString()));
    } else if (state == A::HvDeviceReadyForStart && previous == A::HvDeviceReadyForHvOn) {
        // The van fell back before the high voltage came on: a start that failed, switched off
        // and told as such.
        if (!isStopReported())
            stopUnplanned(UnplannedStopCause::UnknownEnd,
                          tr("the van went back to ready for start before the high voltage came "
                             "on"));
    } else if (state == A::HvDeviceHvSourceActive && previous == A::HvDeviceActivatingHvSource) {
        // The source has just come on, so the target goes out again for the modes that need it;
        // damped AC gets its voltage through onHvEventIntern.
        if (isVoltageResent(m_operationModeInfo))
            modifyVoltage(m_targetVoltage, m_maximalCurrent);
    }
}

void VerrunJsonProtocolHandler::onDelayedHvOffTimer()
{
    qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO));
    discharge();
}

// --- status flags ----------------------------------------------------------------------------

void VerrunJsonProtocolHandler::notice(const QString& text)
{
    emit inspectEvent(InspectFlag, {{QStringLiteral("text"), text}});
}

void VerrunJsonProtocolHandler::emitTestDuration()
{
    // The same value goes out on two ways, as an inspect event and as a measurement event in which
    // only the remaining duration is set here.
    emit inspectEvent(InspectRemaining,
                      {{QStringLiteral("remaining"), QVariant::fromValue(m_remainingDuration)}});
    MeasurementEventData event;
    event.setRemaining(m_remainingDuration);
    emit measurement(event);
}

void VerrunJsonProtocolHandler::onStatusFlagChanged(int flag, bool set)
{
    const auto handler = m_statusFlagHandlers.constFind(flag);
    if (handler != m_statusFlagHandlers.constEnd())
        (this->*handler.value())(set);
}

void VerrunJsonProtocolHandler::onStatusReadyChanged(bool on)
{
    qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO), on);
    notice(QStringLiteral("ready(%1)").arg(on ? 1 : 0));
}

void VerrunJsonProtocolHandler::onStatusHvRequestedChanged(bool on)
{
    notice(QStringLiteral("hvRequested(%1)").arg(on ? 1 : 0));
}

void VerrunJsonProtocolHandler::onStatusParamsLockedChanged(bool on)
{
    notice(QStringLiteral("paramsLocked(%1)").arg(on ? 1 : 0));
}

void VerrunJsonProtocolHandler::onStatusHvOnChanged(bool on)
{
    notice(QStringLiteral("hvOn(%1)").arg(on ? 1 : 0));
    if (on)
        return;
    // The countdown repeats, so it has to be stopped by hand or it would go on ticking after its
    // test.
    if (m_countdownTimer)
        m_countdownTimer->stop();
    resetTestData();
}

void VerrunJsonProtocolHandler::resetTestData()
{
    m_minimalVoltage = 0.0;
    m_maximalVoltage = 0.0;
    m_maximalCurrent = 0.0;
    m_targetVoltage = 0.0;
    m_minimalTime = QTime();
    m_maximalTime = QTime();
    // With the undefined mode, events that arrive late no longer match the damped-AC, timed or
    // resent modes, so they trigger no shot and send no voltage.
    m_operationModeInfo = OperationModeInfo(OperationModeUndefined);
    m_remainingDuration = TestDuration();
    m_testFlags = 0;
}

void VerrunJsonProtocolHandler::onStatusStartedChanged(bool on)
{
    emitTestDuration();
    if (on) {
        qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO), on);
        // Once the attempt's stop is out, it is over: a late start of it is not reported.
        if (!m_startReported && !isStopReported())
            emit started();
        // The notice follows the flag and not the signal: it goes out even when started() was held
        // back above.
        notice(QStringLiteral("started()"));
        return;
    }
    // A test cut off by the lost link has failed, not ended.
    if (!isStopReported())
        emit stopped(m_droppedWhileStarted);
    notice(QStringLiteral("stopped()"));
}
