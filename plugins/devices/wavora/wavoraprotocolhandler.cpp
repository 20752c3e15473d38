/*
 * Runs a high-voltage test on the source through its adapter: checks and limits what was asked
 * for, steers voltage and shots, and decides how an end is reported. A start passes through
 * prepareIntern, which resets the attempt's state and then either sets up a new test or continues
 * an active one. From there source states, events, measurements and status flags drive the test.
 * When the source ends it by itself, the stop is held until a result code arrives or a timer runs
 * out. m_resultCode, m_sourceEnded and m_hvWasOn carry what is known between those callbacks,
 * which may come in different orders.
 */
#include "wavoraprotocolhandler.h"

#include "wavoraadapter.h"

#include "core/statustype.h"
#include "qxtlogger.h"

#include <QDebug>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Adapter = AbstractHvDeviceAdapter;

const char* const logTag = "[ProtocolHandler]:";

bool modeIn(const OperationModeInfo& mode, std::initializer_list<int> values)
{
    return std::find(values.begin(), values.end(), int(mode.operationMode())) != values.end();
}

// The device's own mode name counts too, so two device modes that share one operation mode are
// still different modes.
bool sameMode(const OperationModeInfo& a, const OperationModeInfo& b)
{
    return a.operationMode() == b.operationMode() && a.deviceModeName() == b.deviceModeName();
}

// Relies on the order of the enumerators: each state from HvDevicePrepare to HvDeviceShotPause,
// both included, counts as high-voltage operation. A state added between them is included as well.
bool isHvState(Adapter::HvDeviceStates state)
{
    return state >= Adapter::HvDevicePrepare && state <= Adapter::HvDeviceShotPause;
}

// The timer belongs to the parent and comes back stopped. The caller connects it, sets a precise
// timer type where the interval matters, and starts it.
QTimer* makeTimer(QObject* parent, int interval, bool singleShot)
{
    auto* timer = new QTimer(parent);
    timer->setInterval(interval);
    timer->setSingleShot(singleShot);
    return timer;
}

} // namespace

WavoraProtocolHandler::WavoraProtocolHandler(QObject* parent)
    : AbstractHvDeviceProtocolHandler(parent)
{
    // Registered by name so that values of these types can travel through queued signal
    // connections.
    qRegisterMetaType<InspectEvent>("InspectEvent");
    qRegisterMetaType<InspectRequest>("InspectRequest");
    qRegisterMetaType<QFileInfo>("QFileInfo");

    // onStatusFlagChanged looks up its handler in this table; a flag without an entry changes
    // without any reaction here.
    m_flagHandlers.insert(StatusReady, &WavoraProtocolHandler::onStatusReadyChanged);
    m_flagHandlers.insert(StatusHv, &WavoraProtocolHandler::onStatusHvOnChanged);
    m_flagHandlers.insert(StatusHvRequested, &WavoraProtocolHandler::onStatusHvRequestedChanged);
    m_flagHandlers.insert(StatusStarted, &WavoraProtocolHandler::onStatusStartedChanged);
    m_flagHandlers.insert(StatusParamsLocked, &WavoraProtocolHandler::onStatusParamsLockedChanged);

    // Whoever reports them (this class or its base, on an error of the source), a start attempt
    // gets one start and one stop.
    connect(this, &AbstractHvDeviceProtocolHandler::started, this,
            [this] { m_startReported = true; });
    // onTestResult reads this flag to keep a late result from telling the operator about the same
    // stop a second time.
    connect(this, &AbstractHvDeviceProtocolHandler::unplannedStop, this,
            [this] { m_unplannedReported = true; });
}

WavoraProtocolHandler::~WavoraProtocolHandler() = default;

// These modes run as a series of charges and shots. They use the shot timers, can be continued
// while the source is active, and refuse a voltage change during the test.
bool WavoraProtocolHandler::isDampedAcMode(const OperationModeInfo& mode)
{
    return modeIn(mode, {OperationModeDacPos, OperationModeDacNeg, OperationModeDacPosTest,
                         OperationModeDacNegTest});
}

bool WavoraProtocolHandler::isCosineRectangularMode(const OperationModeInfo& mode)
{
    return modeIn(mode, {OperationModeCosRect, OperationModeCosRectTest});
}

bool WavoraProtocolHandler::isSineMode(const OperationModeInfo& mode)
{
    return modeIn(mode, {OperationModeSinus, OperationModeSinusAc, OperationModeSinusTest});
}

// In these modes a planned time counts only from the moment the target voltage is reached, and the
// test is set up with the target itself instead of the upper voltage limit.
bool WavoraProtocolHandler::isWithstandMode(const OperationModeInfo& mode)
{
    return modeIn(mode, {OperationModeCosRectTest, OperationModeSinusTest, OperationModeDacPosTest,
                         OperationModeDacNegTest});
}

// Reaching the target makes these modes ready without starting a countdown. OperationModeSinusAc
// is a sine mode but is in neither this list nor the withstand list, so a measurement at target
// raises no ready flag for it.
bool WavoraProtocolHandler::isRampMode(const OperationModeInfo& mode)
{
    return modeIn(mode, {OperationModeCosRect, OperationModeSinus});
}

// A code listed here makes judgeEndBySource report an open safety circuit, whether or not the high
// voltage had been on.
bool WavoraProtocolHandler::isSafetyCircuitResult(int code)
{
    switch (code) {
    case 4:
    case 16:
    case 19:
    case 20:
    case 21:
    case 22:
    case 24:
        return true;
    default:
        return false;
    }
}

// Null when there is no adapter or it is of another class, so callers test the result before using
// it.
WavoraAdapter* WavoraProtocolHandler::wavoraAdapter() const
{
    return qobject_cast<WavoraAdapter*>(adapter());
}

void WavoraProtocolHandler::notice(const QString& text)
{
    emit inspectEvent(InspectNotice, {{QStringLiteral("text"), text}});
}

// With limits of 5000 and 60000, a request of 70000 becomes 60000 and one of 1000 becomes 5000.
// With crossed limits of 5000 and 3000, a request of 4000 is first raised to 5000 and then cut to
// 3000.
double WavoraProtocolHandler::clampToVoltageRange(double voltage) const
{
    // Never above the upper limit, also when the limits cross.
    return std::min(std::max(voltage, m_voltageRange.first), m_voltageRange.second);
}

// --- Slots -------------------------------------------------------------------------------------

void WavoraProtocolHandler::prepareMode(OperationModeInfo mode)
{
    AbstractHvDeviceProtocolHandler::prepareMode(mode);
    // This poll repeats through preparation and test alike; onSocketDisconnectedIntern stops it.
    startSafetyCircuitRequestTimer(m_testTimings.safetyCircuitRequestMs);
}

void WavoraProtocolHandler::doRequestAllFiles()
{
    qDebug().noquote() << logTag << Q_FUNC_INFO;
    if (WavoraAdapter* source = wavoraAdapter())
        source->requestAllFiles();
}

void WavoraProtocolHandler::doRequestDatesOfHistory()
{
    qDebug().noquote() << logTag << Q_FUNC_INFO;
    if (WavoraAdapter* source = wavoraAdapter())
        source->requestDatesOfHistory();
}

void WavoraProtocolHandler::doRequestFilesOfDay(QDateTime date)
{
    qDebug().noquote() << logTag << Q_FUNC_INFO;
    if (WavoraAdapter* source = wavoraAdapter())
        source->requestFilesOfDay(date);
}

void WavoraProtocolHandler::onSafetyCircuitRequestTimer()
{
    if (adapter())
        adapter()->requestSafetyCircuit();
}

void WavoraProtocolHandler::onMeasurementRequestTimer()
{
    if (adapter())
        adapter()->requestMeasurement();
}

// Each HvEventSourceActive restarts the timer behind this slot, so it fires only when the source
// has stayed active for the whole delay without a new one and without the discharge having ended.
void WavoraProtocolHandler::onDelayedHvOffTimer()
{
    qxtLog->info(QString::fromLatin1(logTag), QLatin1String(Q_FUNC_INFO),
                 QStringLiteral("source active for too long, switching HV off"));
    discharge();
}

// Paces a damped-AC test: after the pause it either asks for the next charge or, with no shots
// left, ends the test.
void WavoraProtocolHandler::onShotPauseTimer()
{
    // Cleared before anything else, so that the next completed charge can raise it again.
    clearStatusFlag(StatusReady);
    if (!isServerState(Adapter::HvDeviceHvSourceActive) || !isDampedAcMode(m_preparedMode))
        return;
    // With two shots planned, the count is 1 after the first shot and the source is charged again;
    // after the second it is 0 and the source is discharged. A duration given as a time never ends
    // the test here.
    if (!m_remainingDuration.type().testFlag(TestDuration::TestDurationTime) &&
        m_remainingDuration.shotCount() < 1) {
        // The shot test is over: the source is discharged, and the test counts as stopped once
        // the discharge has ended.
        qDebug().noquote() << logTag << Q_FUNC_INFO << "last shot fired, discharging";
        clearStatusFlag(StatusReady);
        discharge();
        return;
    }
    // Sending the unchanged target again requests the next charge. HvEventHvCharged then triggers
    // the shot.
    modifyVoltage(m_targetVoltage, m_maximalCurrent);
}

// Uses the adapter's own wording for the open circuit. The fixed text stands in when there is no
// adapter, when it reports no success, or when its text is empty.
void WavoraProtocolHandler::stopForSafetyCircuit()
{
    bool ok = false;
    const QString reason = adapter() ? adapter()->safetyCircuitUserText(&ok) : QString();
    stopUnplanned(UnplannedStopCause::SafetyCircuitOpen,
                  ok && !reason.isEmpty() ? reason : tr("not reported closed"));
}

// --- Ends the operator did not ask for -----------------------------------------------------------

bool WavoraProtocolHandler::isTestEndExpected() const
{
    // The source says why its test ended: each end it makes by itself is judged by that reason
    // (onEndBySource), not by the leaving of the high voltage alone.
    return true;
}

// Takes the place of the base's onMessage for the adapter's messages, as connected in openIntern,
// and passes on whatever it does not hold back.
void WavoraProtocolHandler::onSourceMessage(bool isError, QString text, QString language,
                                            QString translated)
{
    // A test result's text: onTestResult has judged it.
    if (m_resultMessageDue) {
        // The flag covers a single message: the one after it is handled normally again.
        m_resultMessageDue = false;
        return;
    }
    // The link's own failure during a test is no error of the source: the link's end follows
    // at once and is reported as such, with this text.
    WavoraAdapter* source = wavoraAdapter();
    if (isError && source && source->linkEnd() != WavoraAdapter::LinkEndNone && inAttempt())
        return;
    onMessage(isError, text, language, translated);
}

// Has to run before the base's slot for the same signal. Directly connected Qt slots are called in
// the order of their connection, which createAdapter makes use of.
void WavoraProtocolHandler::onSourceServerState(AbstractHvDeviceAdapter::HvDeviceStates state)
{
    // The adapter ended the link itself for a socket that failed: the test ends with the
    // socket's words, before the base takes the link's end for one without them.
    WavoraAdapter* source = wavoraAdapter();
    if (state == Adapter::HvDeviceUnconnected && source &&
        source->linkEnd() == WavoraAdapter::LinkEndLost && inAttempt() && isTestActive())
        stopUnplanned(UnplannedStopCause::LinkLost, source->linkEndText());
}

// The timeout is given in seconds with up to three significant digits: 1500 ms becomes 1.5 s where
// the locale uses a decimal point.
void WavoraProtocolHandler::onRequestTimedOut()
{
    // Reported while the link still takes the stop, which the close then writes.
    if (inAttempt() && isTestActive())
        stopUnplanned(UnplannedStopCause::NoAnswer,
                      tr("%1 s").arg(QLocale().toString(
                          double(WavoraAdapter::requestTimeoutMs) / 1000.0, 'g', 3)));
}

// During an attempt that nobody asked to switch off, the code is kept as the reason for the end.
// In other cases it is at most shown as a message.
void WavoraProtocolHandler::onTestResult(int code)
{
    // Set on every path, also when the code is only stored, because the text belonging to the
    // result arrives separately through onSourceMessage.
    m_resultMessageDue = true;
    const QString text = WavoraAdapter::testEndReasonText(code);
    if (inAttempt() && !isSwitchOffRequested()) {
        // Stored even if the end has not been noticed yet. For example, code 1 arriving while
        // StatusStarted is still set waits here until onStatusStartedChanged or the wait timer
        // judges it, whereas code 4 is judged at once if m_sourceEnded is set.
        m_resultCode = code;
        // An error ends the test at once; a normal end waits until the source has left it.
        if (m_sourceEnded && ((code != 1 && code != 2) || !testStatusFlag(StatusStarted)))
            judgeEndBySource(code, text);
        return;
    }
    // The operator has been told why the test stopped (or that the source found active is
    // being switched off); what the source says of the stop that followed adds nothing.
    if (m_unplannedReported || (!m_attempt && m_foundActiveStopped)) {
        qDebug().noquote() << logTag << Q_FUNC_INFO << "after a stop already reported:" << text;
        return;
    }
    if (!text.isEmpty())
        emitMessage(code == 1 || code == 2 ? StatusInformation : StatusError, text,
                    QStringLiteral("undefined"), QString());
}

// Reached from a state change as well as from the loss of StatusStarted. Whichever comes first
// opens the wait; the other returns at the guard.
void WavoraProtocolHandler::onEndBySource()
{
    if (m_sourceEnded)
        return;
    // Its reason decides: the stop is held until it comes, or until it is plainly not coming.
    m_sourceEnded = true;
    // One request per attempt: a result already asked for is awaited, not requested again.
    if (!m_resultRequested && adapter()) {
        m_resultRequested = true;
        adapter()->requestTestResult();
    }
    if (!m_resultWaitTimer) {
        m_resultWaitTimer = makeTimer(this, m_testTimings.testResultWaitMs, true);
        connect(m_resultWaitTimer, &QTimer::timeout, this,
                &WavoraProtocolHandler::onTestResultWaitTimeout);
    }
    // Bounds the wait, so that a source that never gives a reason cannot hold back the stop for
    // good. If the request was answered and judged before this line, the timeout finds
    // m_sourceEnded cleared and does nothing.
    m_resultWaitTimer->start();
    // The code may have come before the end was noticed. An error is judged right here, while
    // codes 1 and 2 are left to onStatusStartedChanged or the timeout.
    if (m_resultCode >= 0 && m_resultCode != 1 && m_resultCode != 2)
        judgeEndBySource(m_resultCode, WavoraAdapter::testEndReasonText(m_resultCode));
}

// Closes the wait opened by onEndBySource and turns the code into either a normal stop or an
// unplanned one with a cause.
void WavoraProtocolHandler::judgeEndBySource(int code, const QString& text)
{
    // Cleared before any signal goes out, so that neither the timeout nor onStatusStartedChanged
    // judges the same end again.
    m_sourceEnded = false;
    if (m_resultWaitTimer)
        m_resultWaitTimer->stop();
    // A normal code counts as a normal end only if the high voltage had been on. Code 1 before
    // that falls through and is reported as UnknownEnd.
    if ((code == 1 || code == 2) && m_hvWasOn) {
        // The source ended its test as planned, or its operator stopped it there.
        emitMessage(StatusInformation, text, QStringLiteral("undefined"), QString());
        // The stop may already have been reported on another path; the information text is still
        // shown then.
        if (!isStopReported())
            emit stopped(false);
        return;
    }
    // Hands the source's own text on together with the cause. Code 4 gives SafetyCircuitOpen in
    // any case. A code that is neither 1, 2 nor in the safety list gives HvDroppedBySource once
    // the high voltage had been on, and SourceError before that.
    const MessageEventData sourceText(StatusError, text, QStringLiteral("undefined"), QString());
    if (isSafetyCircuitResult(code))
        stopUnplanned(UnplannedStopCause::SafetyCircuitOpen, text, sourceText);
    else if (code == 1 || code == 2)
        stopUnplanned(UnplannedStopCause::UnknownEnd, text, sourceText);
    else
        stopUnplanned(m_hvWasOn ? UnplannedStopCause::HvDroppedBySource
                                : UnplannedStopCause::SourceError,
                      text, sourceText);
}

void WavoraProtocolHandler::onTestResultWaitTimeout()
{
    // The end may have been judged, or the attempt finished, between the start of the timer and
    // this call.
    if (!m_sourceEnded || !inAttempt())
        return;
    // A normal end whose discharge takes long (a long cable) is judged by its reason now.
    if (m_resultCode >= 0) {
        judgeEndBySource(m_resultCode, WavoraAdapter::testEndReasonText(m_resultCode));
        return;
    }
    // No reason came at all, so the cause rests only on whether the high voltage had been on in
    // this attempt.
    stopUnplanned(m_hvWasOn ? UnplannedStopCause::HvDroppedBySource
                            : UnplannedStopCause::UnknownEnd);
}

// Creates and connects the timer once. Later calls only set the interval and restart it, since a
// second connection would double every request.
void WavoraProtocolHandler::startSafetyCircuitRequestTimer(int interval)
{
    if (!m_safetyCircuitRequestTimer) {
        m_safetyCircuitRequestTimer = makeTimer(this, interval, false);
        connect(m_safetyCircuitRequestTimer, &QTimer::timeout, this,
                &WavoraProtocolHandler::onSafetyCircuitRequestTimer);
    }
    m_safetyCircuitRequestTimer->setInterval(interval);
    m_safetyCircuitRequestTimer->start();
}

// --- Test preparation ----------------------------------------------------------------------------

void WavoraProtocolHandler::prepareIntern(const PrepareCmdData& cmdData,
                                          const QPair<double, double>& voltageLimits,
                                          const QPair<double, double>& currentLimits,
                                          const QPair<QTime, QTime>& timeLimits)
{
    // A new start attempt.
    m_startReported = false;
    // Everything remembered about the previous attempt has to go before the new one begins: a
    // leftover m_resultCode, for instance, would be taken as the reason for this attempt's end.
    m_droppedWhileStarted = false;
    m_periodEnded = false;
    m_attempt = true;
    m_hvWasOn = false;
    m_unplannedReported = false;
    m_resultCode = -1;
    m_resultRequested = false;
    m_resultMessageDue = false;
    m_sourceEnded = false;
    if (m_resultWaitTimer)
        m_resultWaitTimer->stop();
    // With the source already active, the command asks for more shots in the running test, so no
    // new setup is sent.
    if (isServerState(Adapter::HvDeviceHvSourceActive))
        continueTest(cmdData);
    else
        prepareTest(cmdData, voltageLimits, currentLimits, timeLimits);
}

// Checks first and stores afterwards: until all checks have passed, the voltage range, mode,
// target and durations keep their earlier values.
void WavoraProtocolHandler::prepareTest(const PrepareCmdData& cmdData,
                                        const QPair<double, double>& voltageLimits,
                                        const QPair<double, double>& currentLimits,
                                        const QPair<QTime, QTime>& timeLimits)
{
    const OperationModeInfo mode = cmdData.operationModeInfo();
    TestDuration duration = cmdData.testDuration();
    qDebug().noquote() << logTag << Q_FUNC_INFO << "mode" << mode.name() << "voltage"
                       << cmdData.voltage() << "duration" << duration << "minVoltage"
                       << voltageLimits.first << "maxVoltage" << voltageLimits.second << "minTime"
                       << timeLimits.first << "maxTime" << timeLimits.second;
    // A mode can carry both flags. The shot count then takes precedence, and neither the time
    // check nor the time limits apply.
    const bool shots = mode.testModeFlags(OperationModeInfo::ModeFlagShotCount);
    const bool timed = mode.testModeFlags(OperationModeInfo::ModeFlagTestTime);
    if (shots && !duration.type().testFlag(TestDuration::TestDurationShotCount)) {
        const QString text =
            tr("Can't prepare test. Test duration requires a shotcount for mode %1!")
                .arg(mode.name());
        qWarning().noquote() << logTag << text;
        emitMessage(StatusWarning, text, QStringLiteral("undefined"), QString());
        // A refused start is a start that failed: nothing else would end it.
        emit stopped(true);
        return;
    }
    if (timed && !shots) {
        if (!duration.type().testFlag(TestDuration::TestDurationTime)) {
            const QString text =
                tr("Can't prepare test. Test duration requires a time for mode %1!")
                    .arg(mode.name());
            qWarning().noquote() << logTag << text;
            emitMessage(StatusWarning, text, QStringLiteral("undefined"), QString());
            emit stopped(true);
            return;
        }
        // An invalid limit leaves its side open. With limits of 00:01:00 and 01:00:00, a request
        // of 00:00:30 is raised to 00:01:00 and one of 02:00:00 is cut to 01:00:00.
        QTime time = duration.time();
        if (timeLimits.first.isValid() && time < timeLimits.first)
            time = timeLimits.first;
        if (timeLimits.second.isValid() && time > timeLimits.second)
            time = timeLimits.second;
        duration = TestDuration(time);
    }
    // The highest voltage allowed (by the operator or by another device) below the source's
    // lowest: any voltage sent would be one the source refuses, or one above that limit.
    if (voltageLimits.second < voltageLimits.first) {
        // Equal limits pass. With a minimum of 5000 and a maximum of 3000 the start is refused,
        // and the text names 3.0 kV as allowed and 5.0 kV as the minimum.
        const QString text =
            tr("Can't prepare test. The highest test voltage allowed (%1 kV) is below the VLF "
               "source's minimum of %2 kV!")
                .arg(QLocale().toString(voltageLimits.second / 1000.0, 'f', 1),
                     QLocale().toString(voltageLimits.first / 1000.0, 'f', 1));
        qWarning().noquote() << logTag << text;
        emitMessage(StatusWarning, text, QStringLiteral("undefined"), QString());
        emit stopped(true);
        return;
    }

    // continueTest and onShotFinished depend on this flag. It stays set until onStatusHvOnChanged
    // resets the test.
    m_testFlags |= TestPrepared;
    m_voltageRange = voltageLimits;
    m_maximalCurrent = currentLimits.second;
    m_timeRange = timeLimits;
    m_preparedMode = mode;
    // A mode with neither flag gets a default duration, whatever the command contained.
    m_remainingDuration = (shots || timed) ? duration : TestDuration();
    // The planned value stays fixed as the base of the countdown, while the remaining one is
    // updated as the test runs.
    m_plannedDuration = m_remainingDuration;
    m_testFlags |= TestTargetGiven;
    m_testFlags &= ~(TestTargetReached | TestRemainingReceived);
    // Needs the new m_voltageRange from above; placed earlier, it would limit the target by the
    // previous test's range.
    m_targetVoltage = clampToVoltageRange(cmdData.voltage());
    emitTestDuration();
    // With an upper limit of 60000 and a target of 20000, a withstand test is set up with 20000
    // and any other mode with 60000. The target itself is then sent by modifyVoltage once the
    // source is active.
    const double testVoltage = isWithstandMode(mode) ? m_targetVoltage : m_voltageRange.second;
    setupTest(mode, m_voltageRange.second, testVoltage, m_maximalCurrent, m_plannedDuration,
              isDampedAcMode(mode) ? 0.0 : 0.1);
}

// Adds shots to a damped-AC test whose source is still active. All checks come before the first
// change, so a refused request leaves target and durations as they were.
void WavoraProtocolHandler::continueTest(const PrepareCmdData& cmdData)
{
    const OperationModeInfo mode = cmdData.operationModeInfo();
    const TestDuration duration = cmdData.testDuration();
    if (!(m_testFlags & TestPrepared)) {
        qWarning().noquote() << logTag << "Can't continue test. Not prepared!";
        return;
    }
    if (!sameMode(mode, m_preparedMode)) {
        qWarning().noquote() << logTag
                             << "Can't continue test. Operation mode is different from current "
                                "mode!";
        return;
    }
    if (!isDampedAcMode(mode)) {
        qWarning().noquote() << logTag
                             << "Can't continue test. Operation mode does not support continue!";
        return;
    }
    if (!duration.type().testFlag(TestDuration::TestDurationShotCount)) {
        qWarning().noquote() << logTag
                             << "Can't continue test. Test duration must be a shotcount for mode "
                                "OperationModeDacNeg/OperationModeDacPos!";
        return;
    }
    // Raised by hand, because this path does not go through setupTest.
    onHvEvent(HvEventStarting);
    m_remainingDuration = duration;
    m_plannedDuration = duration;
    m_testFlags |= TestTargetGiven;
    m_testFlags &= ~(TestTargetReached | TestRemainingReceived);
    // The command's limits are not passed to this method, so the range stored by prepareTest still
    // applies.
    m_targetVoltage = clampToVoltageRange(cmdData.voltage());
    emitTestDuration();
    // The source needs no new setup: this request alone brings the next charge, and
    // HvEventHvCharged triggers the shot.
    modifyVoltage(m_targetVoltage, m_maximalCurrent);
}

void WavoraProtocolHandler::setTargetVoltageIntern(const SetTargetVoltageCmdData& cmdData)
{
    // A damped-AC charge is set per shot; its voltage does not follow a running change.
    if (!m_preparedMode.testModeFlags(OperationModeInfo::ModeFlagAdjustableVoltage) ||
        isDampedAcMode(m_preparedMode)) {
        qWarning().noquote() << logTag << "Target voltage can't be set in current mode!"
                             << int(m_preparedMode.operationMode());
        return;
    }
    // The voltage is about to leave the old target. onMeasuredDataIntern raises the flag again
    // when the new one is reached.
    if (m_preparedMode.operationMode() == OperationModeCosRect)
        clearStatusFlag(StatusReady);
    // Lets the tolerance check run again for the new target. In a timed withstand test this also
    // takes a new reference time, so the planned time starts over from the new voltage.
    m_testFlags &= ~TestTargetReached;
    m_testFlags |= TestTargetGiven;
    // The stored target is the limited value, which may differ from the one requested; the log
    // line shows both.
    m_targetVoltage = clampToVoltageRange(cmdData.voltage());
    qDebug().noquote() << logTag << "target voltage set to" << m_targetVoltage
                       << QStringLiteral("(%2 [%1,%3])")
                              .arg(QString::number(m_voltageRange.first, 'g'),
                                   QString::number(cmdData.voltage(), 'g'),
                                   QString::number(m_voltageRange.second, 'g'));
    applyTargetVoltage();
}

void WavoraProtocolHandler::applyTargetVoltage()
{
    if ((isCosineRectangularMode(m_preparedMode) || isSineMode(m_preparedMode)) &&
        m_preparedMode.testModeFlags(OperationModeInfo::ModeFlagAdjustableVoltage))
        modifyVoltage(m_targetVoltage, m_maximalCurrent);
}

// --- Source states and events --------------------------------------------------------------------

void WavoraProtocolHandler::onServerStateIntern(Adapter::HvDeviceStates state,
                                                Adapter::HvDeviceStates previous)
{
    // A source still in a test from before this connection is switched off by the base; what
    // it says of that end is no news for the operator.
    const bool fromOutside = previous == Adapter::HvDeviceUndefined ||
                             previous == Adapter::HvDeviceUnconnected ||
                             previous == Adapter::HvDeviceConnected;
    if (fromOutside && isHvState(state) && !inAttempt()) {
        // onTestResult uses this to keep quiet about how the earlier test ended. The early return
        // also keeps a target voltage from being sent to a test this handler did not start.
        m_foundActiveStopped = true;
        return;
    }

    if (previous == Adapter::HvDeviceReadyForHvOn && state == Adapter::HvDeviceActivatingHvSource)
        emitMessage(StatusInformation, tr("Performing load detection."),
                    QStringLiteral("undefined"), QString());
    else if (previous == Adapter::HvDeviceActivatingHvSource &&
             state == Adapter::HvDeviceHvSourceActive &&
             (isCosineRectangularMode(m_preparedMode) || isSineMode(m_preparedMode)))
        modifyVoltage(m_targetVoltage, m_maximalCurrent);

    // The source leaves its test: into its discharge, or back in idle without a discharge seen
    // (an end between two polls, or a fall back before the high voltage). Its reason is asked
    // for; an end it made by itself is judged by that reason before it is reported.
    const bool leftTest =
        (state == Adapter::HvDeviceReadyForStart && isHvState(previous)) ||
        (state == Adapter::HvDeviceDischarging && previous >= Adapter::HvDeviceActivatingHvSource &&
         previous <= Adapter::HvDeviceShotPause);
    if (!leftTest)
        return;
    // An end nobody asked for goes through the waiting logic. After a requested switch-off the
    // result is merely fetched, without holding anything back.
    if (inAttempt() && !isSwitchOffRequested()) {
        onEndBySource();
    } else if (adapter() && !(m_attempt && m_resultRequested)) {
        // Within an attempt the flag limits this to one request, however many state changes count
        // as leaving the test. Without an attempt it stays false, and each such change asks again.
        m_resultRequested = m_attempt;
        adapter()->requestTestResult();
    }
}

void WavoraProtocolHandler::onHvEventIntern(HvEvents event)
{
    switch (event) {
    case HvEventHvOn:
        // Kept until the next prepareIntern, even after the high voltage has gone, because
        // judgeEndBySource needs it when the end is already over.
        m_hvWasOn = true;
        break;
    case HvEventParameterConfirmation:
        // Confirms the limited target stored here, not the raw value from the command.
        if (WavoraAdapter* source = wavoraAdapter())
            source->confirmTestVoltage(m_targetVoltage);
        break;
    case HvEventSourceActivated:
        // Created on first use and kept; later activations only start it again.
        if (!m_measurementRequestTimer) {
            m_measurementRequestTimer = makeTimer(this, m_testTimings.measurementRequestMs, false);
            m_measurementRequestTimer->setTimerType(Qt::PreciseTimer);
            connect(m_measurementRequestTimer, &QTimer::timeout, this,
                    &WavoraProtocolHandler::onMeasurementRequestTimer);
        }
        m_measurementRequestTimer->start();
        // A damped-AC test counts as started with the activation of the source, before the first
        // charge is complete.
        if (isDampedAcMode(m_preparedMode))
            setStatusFlag(StatusStarted);
        break;
    case HvEventSourceActive:
        // The shot pause and the delayed switch-off exist only for damped-AC modes; the others
        // stay active continuously.
        if (!isDampedAcMode(m_preparedMode))
            break;
        if (!m_delayedHvOffTimer) {
            m_delayedHvOffTimer = makeTimer(this, m_testTimings.delayedHvOffMs, true);
            // A coarse timer may end up to 5 % early: the source stays active as long as set.
            m_delayedHvOffTimer->setTimerType(Qt::PreciseTimer);
            connect(m_delayedHvOffTimer, &QTimer::timeout, this,
                    &WavoraProtocolHandler::onDelayedHvOffTimer);
        }
        // Starting a running timer restarts it, so the limit applies to each active phase and not
        // to the whole series of shots.
        m_delayedHvOffTimer->start();
        if (!m_shotPauseTimer) {
            m_shotPauseTimer = makeTimer(this, m_testTimings.shotPauseMs, true);
            m_shotPauseTimer->setTimerType(Qt::PreciseTimer);
            connect(m_shotPauseTimer, &QTimer::timeout, this,
                    &WavoraProtocolHandler::onShotPauseTimer);
        }
        // The pause is counted from the source becoming active; onShotPauseTimer then decides
        // between another charge and the end.
        m_shotPauseTimer->start();
        break;
    case HvEventHvCharged:
        if (!isDampedAcMode(m_preparedMode))
            break;
        // The shot follows without any action by the operator. onShotPauseTimer takes the ready
        // flag back before the next charge.
        setStatusFlag(StatusReady);
        triggerShot();
        break;
    case HvEventDischargeTerminated:
        // Polling resumes with the next HvEventSourceActivated.
        if (m_measurementRequestTimer)
            m_measurementRequestTimer->stop();
        // Without high voltage there is no shot to pace and nothing to switch off later.
        if (m_shotPauseTimer)
            m_shotPauseTimer->stop();
        if (m_delayedHvOffTimer)
            m_delayedHvOffTimer->stop();
        break;
    default:
        break;
    }
}

// --- Measurements --------------------------------------------------------------------------------

void WavoraProtocolHandler::onMeasuredDataIntern(Adapter::MeasurementData& data)
{
    // Marks the remaining time as unknown for whoever receives the data after this method has
    // changed it.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (!testStatusFlag(StatusStarted)) {
        data.remainingSeconds = nan;
        return;
    }
    bool reached = false;
    // The magnitude is compared, so a reading of -20000 meets a target of 20000. Once reached, the
    // target is not checked again until the flag is cleared, so a later dip in voltage does not
    // interrupt the countdown.
    if (!(m_testFlags & TestTargetReached))
        reached = isInTolerance(m_targetVoltage, 0.05, std::fabs(data.voltage));

    if (isWithstandMode(m_preparedMode) &&
        m_plannedDuration.type().testFlag(TestDuration::TestDurationTime)) {
        if (reached) {
            // On arrival, remainingSeconds is treated as a running count of elapsed time. Its
            // value at this moment becomes the zero point of the planned time.
            m_timeAtVoltageReached = data.remainingSeconds;
            m_testFlags |= TestTargetReached;
            setStatusFlag(StatusReady);
        }
        // While the voltage is still rising there is no countdown to show.
        if (!(m_testFlags & TestTargetReached)) {
            data.remainingSeconds = nan;
            return;
        }
        const double planned = QTime(0, 0).secsTo(m_plannedDuration.time());
        // With 15 minutes planned (900 s) and the target reached at a count of 12, a later count
        // of 112 gives 900 - (112 - 12) = 800 seconds left.
        const double remaining = planned - (data.remainingSeconds - m_timeAtVoltageReached);
        data.remainingSeconds = remaining;
        if (remaining <= 0.0) {
            // A measurement arriving late would otherwise show a negative time.
            data.remainingSeconds = 0.0;
            // Once: the measurements that follow until the source has stopped change nothing.
            if (!testStatusFlag(StatusDischarging) && !m_periodEnded) {
                m_periodEnded = true;
                qxtLog->info(QString::fromLatin1(logTag),
                             QStringLiteral("test period terminated, terminating measurement"));
                discharge();
            }
        }
        return;
    }
    // No countdown here: remainingSeconds is passed on as it came.
    if (reached && isRampMode(m_preparedMode)) {
        m_testFlags |= TestTargetReached;
        setStatusFlag(StatusReady);
    }
}

// Values that arrive before the target is reached are dropped, since the planned time has not
// begun. Durations given as a shot count are updated by onShotFinished instead.
void WavoraProtocolHandler::onTestDurationIntern(const QTime& remaining)
{
    if (!m_remainingDuration.type().testFlag(TestDuration::TestDurationTime) ||
        !(m_testFlags & TestTargetReached))
        return;
    m_testFlags |= TestRemainingReceived;
    m_remainingDuration = TestDuration(remaining);
    emitTestDuration();
}

void WavoraProtocolHandler::onShotFinished(bool finished)
{
    if (!finished || !(m_testFlags & TestPrepared) || !(m_testFlags & TestTargetGiven) ||
        !m_remainingDuration.type().testFlag(TestDuration::TestDurationShotCount))
        return;
    // Three shots go to 2, 1 and 0, and a surplus shot leaves it at 0. onShotPauseTimer takes a
    // count below 1 as the end of the test.
    m_remainingDuration = TestDuration(std::max(m_remainingDuration.shotCount() - 1, 0));
    emitTestDuration();
}

void WavoraProtocolHandler::onChargingStoppedIntern() {}

// Sends the same value both as a measurement and as an inspect event. Callers must update
// m_remainingDuration first.
void WavoraProtocolHandler::emitTestDuration()
{
    qDebug().noquote() << logTag << Q_FUNC_INFO << m_remainingDuration;
    MeasurementEventData event;
    event.setRemaining(m_remainingDuration);
    emit measurement(event);
    emit inspectEvent(InspectRemaining,
                      {{QStringLiteral("remaining"), QVariant::fromValue(m_remainingDuration)}});
}

// --- Connection ----------------------------------------------------------------------------------

void WavoraProtocolHandler::onSocketDisconnectedIntern()
{
    if (m_safetyCircuitRequestTimer) {
        qDebug().noquote() << logTag << "stopping Safety Circuit Request Timer";
        m_safetyCircuitRequestTimer->stop();
    }
    // A test that loses its source has been reported by the base; one the operator closed
    // ends as asked.
    m_sourceEnded = false;
    if (m_resultWaitTimer)
        m_resultWaitTimer->stop();
    // Worked out before the flags are cleared, because StatusStarted is lost afterwards. It tells
    // onStatusStartedChanged to report a failed stop instead of waiting for a result the lost link
    // can no longer deliver.
    m_droppedWhileStarted = testStatusFlag(StatusStarted) && !isSwitchOffRequested();
    clearStatusFlags(StatusFlags());
    // Valid only while the flags are being cleared; left set, it would turn a later ordinary stop
    // into a failed one.
    m_droppedWhileStarted = false;
    m_foundActiveStopped = false;
}

void WavoraProtocolHandler::onConnectedIntern() {}

void WavoraProtocolHandler::onInspectRequestIntern(InspectRequest, const QVariantHash&) {}

AbstractHvDeviceAdapter* WavoraProtocolHandler::createAdapter(QObject* parent)
{
    auto* source = new WavoraAdapter(parent);
    // Made before the base's connections: the cause of a link's end is known before the base
    // takes the end for one of unknown cause.
    connect(source, &AbstractHvDeviceAdapter::serverState, this,
            &WavoraProtocolHandler::onSourceServerState);
    connect(source, &WavoraAdapter::testResult, this, &WavoraProtocolHandler::onTestResult);
    connect(source, &WavoraAdapter::requestTimedOut, this,
            &WavoraProtocolHandler::onRequestTimedOut);
    connect(source, &WavoraAdapter::receivedFile, this, &WavoraProtocolHandler::receivedFile);
    connect(source, &WavoraAdapter::receivedDate, this, &WavoraProtocolHandler::receivedDate);
    connect(source, &WavoraAdapter::testboostChanged, this,
            &WavoraProtocolHandler::testboostChanged);
    return source;
}

void WavoraProtocolHandler::openIntern(const OpenCmdData&)
{
    // What was known about the previous connection must not silence or explain results on the new
    // one.
    m_foundActiveStopped = false;
    m_unplannedReported = false;
    m_attempt = false;
    // A test result or the link's own error is no plain message of the source (onSourceMessage).
    if (!m_messagesRouted && adapter()) {
        // The signal is overloaded, so the version with four arguments has to be selected
        // explicitly.
        const auto message =
            QOverload<bool, QString, QString, QString>::of(&AbstractHvDeviceAdapter::message);
        // Removed before the new connection is made, or the base would still show the messages
        // that onSourceMessage holds back. m_messagesRouted keeps a second opening from connecting
        // again and delivering each message twice.
        disconnect(adapter(), message, this, &AbstractHvDeviceProtocolHandler::onMessage);
        connect(adapter(), message, this, &WavoraProtocolHandler::onSourceMessage);
        m_messagesRouted = true;
    }
}

// --- Status flags --------------------------------------------------------------------------------

void WavoraProtocolHandler::onStatusFlagChanged(int flag, bool set)
{
    // Looks up the member function for the flag and calls it on this object.
    const auto handler = m_flagHandlers.constFind(flag);
    if (handler != m_flagHandlers.constEnd())
        (this->*handler.value())(set);
}

void WavoraProtocolHandler::onStatusReadyChanged(bool on)
{
    notice(QStringLiteral("ready(%1)").arg(on ? 1 : 0));
}

void WavoraProtocolHandler::onStatusHvRequestedChanged(bool on)
{
    notice(QStringLiteral("hvRequested(%1)").arg(on ? 1 : 0));
}

void WavoraProtocolHandler::onStatusParamsLockedChanged(bool on)
{
    notice(QStringLiteral("paramsLocked(%1)").arg(on ? 1 : 0));
}

void WavoraProtocolHandler::onStatusHvOnChanged(bool on)
{
    notice(QStringLiteral("hvOn(%1)").arg(on ? 1 : 0));
    // Only the loss of high voltage resets the test.
    if (on)
        return;
    // Forgets the prepared test, so continueTest refuses until prepareTest has run again. The
    // result code and m_hvWasOn are deliberately not among these values: the end may still have to
    // be judged by them.
    m_voltageRange = {0.0, 0.0};
    m_maximalCurrent = 0.0;
    m_targetVoltage = 0.0;
    m_timeRange = {QTime(), QTime()};
    m_preparedMode = OperationModeInfo(-1);
    m_remainingDuration = TestDuration();
    m_testFlags = 0;
    m_periodEnded = false;
}

// Reports start and stop to the outside, each only if it has not been reported already.
void WavoraProtocolHandler::onStatusStartedChanged(bool on)
{
    emitTestDuration();
    if (on) {
        qxtLog->trace(QString::fromLatin1(logTag), QLatin1String(Q_FUNC_INFO), true);
        // The base may have emitted started itself; the connection made in the constructor then
        // has set this flag.
        if (!m_startReported)
            emit started();
        notice(QStringLiteral("started()"));
        return;
    }
    if (!isStopReported()) {
        if (inAttempt() && m_sourceEnded) {
            // The source ended the test by itself: its reason, when in, decides; else the stop
            // waits for it, bounded.
            if (m_resultCode >= 0)
                judgeEndBySource(m_resultCode, WavoraAdapter::testEndReasonText(m_resultCode));
        } else if (inAttempt() && !isSwitchOffRequested() && !m_droppedWhileStarted) {
            // The test stopped before any state change showed that the source had left it, so the
            // wait for its reason begins here.
            onEndBySource();
        } else {
            // False for a stop that was asked for, true when the link dropped during a started
            // test.
            emit stopped(m_droppedWhileStarted);
        }
    }
    // This notice goes out at once, even while the stopped signal is held back for the source's
    // reason.
    notice(QStringLiteral("stopped()"));
}
