/*
 * Drives a damped-AC high-voltage source over a LON network. Packets go from onSocketReadyRead()
 * through dispatchLonPacket() to handlers chosen by event code and controller state, which raise
 * events in a state machine; its actions come back here as requests to the controller, parameter
 * updates and process signals. raise() admits one event at a time, so follow-up events are queued.
 * onInitialize() has to run before a connection is opened. A failed test is recorded by
 * reportFailure() and announced when the stop timer elapses.
 */
#include "branteldampex.h"

#include "alivechecker.h"
#include "branteldampexcontext.h"
#include "dampexparameters.h"
#include "durationtimer.h"
#include "lonmessagestrings.h"

#include "common/hvsource/hveventdata.h"
#include "common/lon/startup.h"
#include "common/parameterhandler.h"
#include "qxtlogger.h"

#include <QDebug>
#include <QDir>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The alive-watch identification the PC answers with.
constexpr quint8 AliveWatchFirst = 0;
constexpr quint8 AliveWatchSecond = 14;
// The registers read at every connection, in this order.
const QList<int> DeviceRegisters{0x2000, 0x2001, 0x0090, 0x2010, 0x0050, 0x0051};
// Added to a controller mode number this gives the register with that mode's voltage range: mode 1
// is described in 0x2001.
constexpr int ModeRegisterBase = 0x2000;
constexpr int DacModesRegister = 0x2001;
constexpr int SourceRegister = 0x0090;
constexpr int CapacityRegister = 0x2010;
constexpr int SerialRegister = 0x0050;
constexpr int SerialRegisterNext = 0x0051;
// With the two address bytes in front, a register value fills the ten data bytes of a message.
constexpr int RegisterBytes = 8;
// Controller mode number of a mode without high voltage.
constexpr int NoHvModeNumber = 3;

// The controller states SWHVOFF is taken in: from the preparation to the shot.
bool isSwitchOffState(int state)
{
    // Rests on the order of the state codes: a state inserted between these two counts as one
    // where high voltage can be switched off.
    return state >= SYSST_PREPARE && state <= SYSST_HV_DAC;
}

// The controller states in which it is known to hold no high voltage, or to discharge: it is
// starting up, unbound, configuring, discharged or discharging.
bool holdsNoHv(int state)
{
    switch (state) {
    case SYSST_STARTUP:
    case SYSST_UNCONNECTED:
    case SYSST_SYSCONFIG:
    case SYSST_DISCHARGED:
    case SYSST_MODECONFIG:
    case SYSST_REGACC:
    case SYSST_DISCHARGE:
        return true;
    // An unknown state counts as holding high voltage, so switchOffNow() sends a request too many
    // rather than one too few.
    default:
        return false;
    }
}

QString hex(const uchar* bytes, int count)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), count).toHex(' '));
}

QString textUpToZero(const QByteArray& bytes)
{
    // A text that fills its register has no terminating zero and is taken whole.
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

} // namespace

BrantelDampex::BrantelDampex(ParameterHandler* parameters, QObject* parent)
    : QObject(parent)
    , m_messageStrings(new LonMessageStrings(this))
    , m_logStorage(this)
    , m_fsm(nullptr)
    , m_parameters(parameters)
    , m_created(QDateTime::currentDateTime())
{
    registerDampexMetaTypes();
    // Made in the body, once the members above exist, because the context gets a reference to this
    // object. Until then the pointer is null, which currentStateName() allows for.
    m_fsm = new BrantelDampexContext(*this);
    m_fsm->setDebugFlag(false);

    // Keyed by the state the controller has entered. A state missing here, such as SYSST_PREPARE,
    // still reaches the machine as VlfState; it just has no function of its own.
    m_stateFunctions = {
        {SYSST_FATALERR, &BrantelDampex::processFatalError},
        {SYSST_UNCONNECTED, &BrantelDampex::processUnconnected},
        {SYSST_SYSCONFIG, &BrantelDampex::processSysConfig},
        {SYSST_DISCHARGED, &BrantelDampex::processDischarged},
        {SYSST_MODECONFIG, &BrantelDampex::processModeConfig},
        {SYSST_REGACC, &BrantelDampex::acceptState},
        {SYSST_HV_CHARGE, &BrantelDampex::acceptState},
        {SYSST_HV_DAC, &BrantelDampex::acceptState},
        {SYSST_HV_READY, &BrantelDampex::processHvReady},
        {SYSST_HV_PREPARE, &BrantelDampex::processHvPrepare},
        {SYSST_HV_CONFIG, &BrantelDampex::processHvConfig},
        {SYSST_HV_CHARGED, &BrantelDampex::processHvCharged},
        {SYSST_DISCHARGE, &BrantelDampex::processDischarge},
    };
    const auto key = [](uchar code) { return EventKey(Dampex::ControllerGroup, code); };
    // Keyed by group and event code, apart from the state table: one packet can run a handler from
    // here and then a state function.
    m_packetHandlers = {
        {key(EVCTRL_STATEREQUESTIGNORED), &BrantelDampex::processStateRequestIgnored},
        {key(EVCTRL_REGCONTENT), &BrantelDampex::storeRegisterData},
        {key(EVCTRL_REGRDALL_RDY), &BrantelDampex::processRegistersReadAll},
        {key(EVCTRL_SAFETY_STATE_UPDATE), &BrantelDampex::safetyStatus},
        {key(EVCTRL_HV_READY_TIMEOUT), &BrantelDampex::processHvReadyTimeout},
        {key(EVCTRL_CHARGE_PROGRESS), &BrantelDampex::processChargeProgress},
        {key(EVCTRL_LOADDET_RESULT), &BrantelDampex::processLoadDetection},
        {key(EVCTRL_RES_VDET_ERROR), &BrantelDampex::processVoltageDetection},
        {key(EVCTRL_RES_VDET_INFO), &BrantelDampex::processVoltageDetection},
        {key(EVCTRL_RES_VDET_CONTINUOUS), &BrantelDampex::processVoltageDetection},
    };

    const QSet<int> modeConfig{SYSST_MODECONFIG};
    const QSet<int> charged{SYSST_HV_CHARGED};
    QSet<int> connected;
    for (int state = SYSST_SYSCONFIG; state <= SYSST_HV_READY; ++state)
        connected.insert(state);
    QSet<int> hv;
    for (int state = SYSST_PREPARE; state <= SYSST_HV_DAC; ++state)
        hv.insert(state);
    // The controller states in which a request may be sent. sendStateRequest() drops a request
    // that does not fit, while sendEvent() ignores this table, which the switch-off after a fault
    // depends on.
    m_allowedStates = {
        {EVPC_REGWR, modeConfig},
        {EVPC_REGRD, modeConfig},
        {EVPC_REGRDALL, modeConfig},
        {EVPC_CALIBRD, charged},
        {EVPC_CALIBWR, charged},
        {EVPC_CONNECT, {SYSST_UNCONNECTED}},
        {EVPC_SYSCONFRDY, {SYSST_SYSCONFIG}},
        {EVPC_DISCONNECT, connected},
        {EVPC_MODECONFRDY, modeConfig},
        {EVPC_SWHVOFF, hv},
        {EVPC_HVCONFRDY, {SYSST_HV_CONFIG}},
        {EVPC_DAC, {SYSST_MODECONFIG, SYSST_HV_CONFIG, SYSST_HV_CHARGE, SYSST_HV_CHARGED}},
        {EVPC_DISCHARGED, {SYSST_DISCHARGE}},
        {EVPC_RESET, {SYSST_FATALERR}},
        {EVPC_CALIBSTORE, charged},
        {EVPC_REGACC_ABORT, {SYSST_REGACC}},
    };
    m_connectedStates = connected;
    m_notificationTexts = {{4, tr("Reboot HV system required.")}};

    // Queued, because the signal is emitted from within a transition: delivered directly, the
    // event would find the mutex taken and be dropped by raise().
    connect(this, &BrantelDampex::pendingEventsSignal, this, &BrantelDampex::onPendingEvents,
            Qt::QueuedConnection);
    connect(m_parameters, &AbstractParameterContainer::parameterUpdated, this,
            &BrantelDampex::onParameterChanged);
    connect(m_parameters, qOverload<int, int>(&AbstractParameterContainer::parameterStatusChanged),
            this, &BrantelDampex::onParameterStatusChanged);

    if (m_eventMutex.tryLock()) {
        emit debugSmState(currentStateName());
        m_eventMutex.unlock();
    }
}

BrantelDampex::~BrantelDampex()
{
    // The timers are stopped before the machine is deleted, since their slots raise events in it.
    // They are null when onInitialize() did not run.
    if (m_durationTimer)
        m_durationTimer->stop();
    if (m_stopTimer)
        m_stopTimer->stop();
    if (m_shotPauseTimer)
        m_shotPauseTimer->stop();
    delete m_fsm;
}

QList<int> BrantelDampex::supportedLonModules() const
{
    return {CNm::RemoteSLTA, CNm::RemoteRNI};
}

QString BrantelDampex::currentStateName() const
{
    const statemap::State* state = m_fsm ? m_fsm->getStateRef() : nullptr;
    return state ? QString::fromLatin1(state->getName()) : QString();
}

int BrantelDampex::voltageCode(double volts)
{
    // The controller counts in 64ths of a kilovolt, high byte first on the wire. 10100 V is 646.4
    // and becomes 646; adding 0.5 before the cut rounds to the nearest code.
    return int(volts / 1000.0 * 64.0 + 0.5);
}

float BrantelDampex::codeVoltage(int code)
{
    // Rounds to the nearest 100 V to hide the steps of the code: 646 stands for 10093.75 V and is
    // given as 10100 V.
    return float(std::floor((code * 1000.0 / 64.0 + 50.0) / 100.0) * 100.0);
}

float BrantelDampex::measuredVoltage(int raw)
{
    return codeVoltage(raw);
}

QVariant BrantelDampex::parameter(int id) const
{
    return m_parameters->value(id);
}

void BrantelDampex::store(int id, const QVariant& value)
{
    m_parameters->update(id, value, 0);
}

quint64 BrantelDampex::elapsedMs() const
{
    // A system clock set back before the time of creation would give a negative span, which as an
    // unsigned number would be huge; it becomes 0.
    return quint64(std::max<qint64>(0, m_created.msecsTo(QDateTime::currentDateTime())));
}

QByteArray BrantelDampex::registerValue(int address) const
{
    // A register the controller never reported reads as zero bytes.
    QByteArray value = m_registers.value(address);
    // Callers read single bytes without testing the size, so eight bytes have to be there.
    value.resize(RegisterBytes);
    if (!m_registers.contains(address))
        value.fill('\0');
    return value;
}

// Passes one event to the state machine. The actions of a transition call back into this object,
// and an event raised from there would enter the machine half way through. tryLock() fails in that
// case and the event is lost, not delayed, so actions use postEvent() for what has to follow.
template <typename Event> void BrantelDampex::raise(Event&& event)
{
    if (!m_eventMutex.tryLock()) {
        qDebug().noquote() << m_logPrefix << "event dropped during a transition";
        return;
    }
    event(*m_fsm);
    // Emitted with the mutex still held: a directly connected slot that raises an event here would
    // lose it.
    emit debugSmState(currentStateName());
    m_eventMutex.unlock();
}

// Raises the event of a fault and, if a test was running, records the failure. Whether one was
// running is asked first, because the event itself may take the machine to its discharge, where a
// test no longer counts as running.
template <typename Event>
void BrantelDampex::raiseFault(UnplannedStopCause cause, const QString& detail, Event&& event)
{
    const bool running = isTestRunning();
    // The count tells whether the event's own actions already wrote a switch-off. If it goes from
    // 3 to 4, reportFailure() is told so and sends no second request.
    const quint64 sent = m_switchOffsSent;
    raise(std::forward<Event>(event));
    if (!running)
        return;
    // A fault the machine only notes (an open circuit while HV is awaited) still ends the test:
    // the HV-on button at the source must not start a charge the program no longer follows.
    const statemap::State* state = m_fsm->getStateRef();
    if (state && state->getId() >= DeviceReady::NoiseMeasurement().getId() &&
        state != &HvEnabled::Discharging())
        raise([](BrantelDampexContext& fsm) { fsm.sigStop(); });
    reportFailure(cause, detail, m_switchOffsSent != sent);
}

bool BrantelDampex::isTestRunning() const
{
    // Reasons 1 and 4 mark an end the operator asked for, by switching HV off or by stopping. A
    // fault that follows is not reported as a failure of the test.
    if (!m_started || m_testFailed || m_stopReason == 1 || m_stopReason == 4)
        return false;
    // The comparison by id relies on the machine numbering its states in order, with the states of
    // a test from NoiseMeasurement upwards.
    const statemap::State* state = m_fsm->getStateRef();
    // Discharging is the end of a test: the last shot, the test time, a stop or a failure.
    return state && state->getId() >= DeviceReady::NoiseMeasurement().getId() &&
           state != &HvEnabled::Discharging();
}

void BrantelDampex::reportFailure(UnplannedStopCause cause, const QString& detail, bool switchedOff)
{
    m_testFailed = true;
    m_unplanned.cause = cause;
    m_unplanned.detail = detail;
    // The request goes out when no switch-off has been written yet; the short circuit prevents a
    // second one.
    m_unplanned.switchedOff = switchedOff || switchOffNow();
    qxtLog->warning(m_logPrefix, QStringLiteral("test failed:"), unplannedStopCauseText(cause),
                    detail,
                    m_unplanned.switchedOff ? QStringLiteral("HV switched off")
                                            : QStringLiteral("HV state unknown"));
    // Starts the stop timer if it is idle. The cause and detail stored above go out with the
    // report when it elapses, so they have to be set first.
    signal(InfoStopped);
}

bool BrantelDampex::switchOffNow()
{
    // Nothing can be written without a connection, so the high voltage has to be reported as
    // unknown.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // No request is needed here, and the result still counts as switched off.
    if (holdsNoHv(m_vlfState))
        return true;
    // In a fault the state last reported may be no longer true (a fatal error, a silent
    // controller): the request goes out whatever the allowed states say.
    const quint64 sent = m_switchOffsSent;
    qxtLog->info(m_logPrefix, QStringLiteral("switch HV off after a fault in state"),
                 m_messageStrings->stateName(m_vlfState));
    sendEvent(Dampex::TypeStateRequest, EVPC_SWHVOFF);
    // True means that the request was written to the socket, not that the controller has carried
    // it out.
    return m_switchOffsSent != sent;
}

// Switches off high voltage that this program did not ask for, as when the controller is still
// active from before the connection. Runs for alive packets and state changes alike.
void BrantelDampex::switchOffForeignHv(int state)
{
    if (!isSwitchOffState(state)) {
        // Leaving the high-voltage states ends the course, so a later one can be switched off
        // again.
        m_switchOffSentInCourse = false;
        return;
    }
    const statemap::State* current = m_fsm->getStateRef();
    // From PrepareVlf on the high voltage belongs to the machine's own test and is left alone. The
    // mark is set by sendEvent() after a successful write, so a request that could not be written
    // is tried again with the next packet.
    if (m_switchOffSentInCourse || !current ||
        current->getId() >= DeviceReady::PrepareVlf().getId() || !m_socket ||
        m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    qxtLog->warning(m_logPrefix, QStringLiteral("controller found in state"),
                    m_messageStrings->stateName(state), QStringLiteral("switching HV off"));
    sendEvent(Dampex::TypeStateRequest, EVPC_SWHVOFF);
    emit notification(StatusWarning,
                      tr("The HV source was still active when the connection was made; it is "
                         "being switched off."),
                      -1);
}

QString BrantelDampex::controllerEventDetail(const NVD_MSG& message) const
{
    const LonMessageStrings::Key key(message.group, message.code);
    // A negative type means that the event has no message for the operator; the detail then stays
    // empty and the caller may put its own text there.
    if (m_messageStrings->statusTypeOf(key) < 0)
        return QString();
    return m_messageStrings->eventText(key);
}

// --- Thread set-up and requests ----------------------------------------------------------

void BrantelDampex::onInitialize()
{
    // The socket and the timers become children of this object, so this has to run in the thread
    // the object lives in. Until then their pointers are null, which is why many methods test
    // them.
    m_socket = new LonSocket(this);
    connect(m_socket, &LonSocket::connected, this, &BrantelDampex::onSocketConnected);
    connect(m_socket, &LonSocket::disconnected, this, &BrantelDampex::onSocketDisconnected);
    connect(m_socket, &LonSocket::readyRead, this, &BrantelDampex::onSocketReadyRead);
    connect(m_socket, &LonSocket::error, this, &BrantelDampex::onSocketError);
    connect(m_socket, &LonSocket::stateChanged, this, &BrantelDampex::onSocketStateChanged);

    m_aliveChecker = new AliveChecker(AliveWatchFirst, AliveWatchSecond, AliveTimeoutMs, this);
    connect(m_aliveChecker, &AliveChecker::timeout, this, &BrantelDampex::onAliveTimerElapsed);
    connect(m_aliveChecker, &AliveChecker::fatalErrorState, this,
            &BrantelDampex::onFatalErrorState);
    connect(m_aliveChecker, &AliveChecker::send, this, &BrantelDampex::onSendLonPacket);
    // Read once here; later changes arrive through onParameterChanged().
    const QVariant timeout = parameter(ParamAliveTimeout);
    m_aliveChecker->setTimeout(timeout.isValid() ? timeout.toInt() : AliveTimeoutMs);

    m_shotPauseTimer = new QTimer(this);
    m_shotPauseTimer->setSingleShot(true);
    // A coarse timer may fire a twentieth early: the pause between shots is a minimum.
    m_shotPauseTimer->setTimerType(Qt::PreciseTimer);
    m_shotPauseTimer->setInterval(m_shotPauseMs);
    connect(m_shotPauseTimer, &QTimer::timeout, this, &BrantelDampex::onShotPauseElapsed);
    m_stopTimer = new QTimer(this);
    m_stopTimer->setSingleShot(true);
    connect(m_stopTimer, &QTimer::timeout, this, &BrantelDampex::onStopTimerElapsed);
    m_durationTimer = new DurationTimer(this);
    connect(m_durationTimer, &DurationTimer::timeout, this, &BrantelDampex::onMeasTimerElapsed);
    connect(m_durationTimer, &DurationTimer::remainingInterval, this,
            &BrantelDampex::onMeasTimerReport);
}

void BrantelDampex::onOpen()
{
    qDebug().noquote() << m_logPrefix << "open request";
    raise([](BrantelDampexContext& fsm) { fsm.sigOpen(); });
}

void BrantelDampex::onClose()
{
    qDebug().noquote() << m_logPrefix << "close request";
    raise([](BrantelDampexContext& fsm) { fsm.sigClose(); });
}

void BrantelDampex::onShutdown()
{
    raise([](BrantelDampexContext& fsm) { fsm.sigShutdown(); });
}

void BrantelDampex::onStart()
{
    // A confirmation left over from an earlier test must not release the discharge of this one.
    m_dischargeConfirmedEarly = false;
    m_stopTimerInterval = StopReportMs;
    raise([](BrantelDampexContext& fsm) { fsm.sigStart(); });
}

void BrantelDampex::onStop(bool relax)
{
    // The flag affects the log entry alone: the machine gets the same stop either way.
    if (!relax)
        qxtLog->info(m_logPrefix, QStringLiteral("Measurement canceled."));
    // A test that already failed (HV off at the source, a fault, a lost controller, an open
    // safety circuit) keeps its reason: the stop that follows it is no normal end.
    if (m_stopReason == 0)
        m_stopReason = 4;
    raise([](BrantelDampexContext& fsm) { fsm.sigStop(); });
}

void BrantelDampex::onPendingEvents()
{
    // Each signal takes one code, in the order of posting. vlfConnect() may have removed codes
    // whose signals are still under way, so an empty list is normal.
    if (m_pendingEvents.isEmpty())
        return;
    const int code = m_pendingEvents.takeFirst();
    qDebug().noquote() << m_logPrefix << "pending event" << code;
    switch (code) {
    case PendingShutdown:
        raise([](BrantelDampexContext& fsm) { fsm.sigShutdown(); });
        break;
    case PendingClose:
        raise([](BrantelDampexContext& fsm) { fsm.sigClose(); });
        break;
    case PendingStart:
        raise([](BrantelDampexContext& fsm) { fsm.sigStart(); });
        break;
    case PendingAliveTimeout:
        raise([](BrantelDampexContext& fsm) { fsm.AliveTimeout(); });
        break;
    case PendingFatalError:
        raise([](BrantelDampexContext& fsm) { fsm.VlfFatalError(); });
        break;
    default:
        break;
    }
}

void BrantelDampex::onConsoleCmd(const QString& cmdContent)
{
    qDebug().noquote() << "[Dampex]" << cmdContent;
    if (cmdContent.isEmpty())
        return;
    uchar data[10] = {};
    // One character is sent, the last of the text: "abc" sends "c". The message goes out whatever
    // state the controller is in.
    data[0] = uchar(cmdContent.right(1).toLatin1().at(0));
    sendEvent(Dampex::TypeEvent, EVPC_MASTERCONSOLE_MISO, &data);
}

// --- The LON socket ----------------------------------------------------------------------

void BrantelDampex::vlfConnect()
{
    bool ok = false;
    const QVariant moduleValue = parameter(ParamLonModule);
    int module = moduleValue.toInt(&ok);
    if (!moduleValue.isValid() || !ok) {
        // The fallback is also stored, so the parameter shows the module that is really used.
        module = CNm::RemoteSLTA;
        store(ParamLonModule, module);
    }
    const QString address = parameter(ParamIpAddress).toString();

    LonSocketConfig config;
    config.setInterfaceType(module);
    for (const DEVICE& device : DampedAcTables::devices)
        config.addDevice(device);
    config.addValidSystem(DampedAcTables::validSystems[0]);
    config.addSubnetId(DampedAcTables::subnetId.name, DampedAcTables::subnetId.node,
                       DampedAcTables::subnetId.subnet);
    config.setHost(DampedAcTables::hostNode, DampedAcTables::networkType);

    qDebug().noquote() << m_logPrefix << "open connection to" << address;
    m_closeRequested = false;
    m_linkError.clear();
    m_switchOffSentInCourse = false;
    // An open can come while the last link's end is still being worked off: what that link left
    // queued for itself (its close, its time-out, a start it prepared, the report that it is
    // gone) would end or drive this one. A shut-down asked for still stands.
    ++m_linkNumber;
    // The signals already queued for the removed codes still arrive; onPendingEvents() then finds
    // fewer codes or none.
    m_pendingEvents.erase(std::remove_if(m_pendingEvents.begin(), m_pendingEvents.end(),
                                         [](int code) { return code != PendingShutdown; }),
                          m_pendingEvents.end());
    if (m_socket)
        m_socket->open(address, config);
}

void BrantelDampex::vlfDisconnect()
{
    if (!m_socket || m_socket->state() == QAbstractSocket::UnconnectedState) {
        // Nothing will report the end of a link that is gone already: the machine hears of it
        // once the running transition is over.
        QMetaObject::invokeMethod(
            this,
            [this, link = m_linkNumber] {
                // The link number was copied when the call was queued. If it was 3 and a new open
                // has made it 4, the report concerns a link that is gone and is dropped.
                if (link == m_linkNumber)
                    raise([](BrantelDampexContext& fsm) { fsm.NwDisconnected(); });
            },
            Qt::QueuedConnection);
        return;
    }
    // Set before the close, which may report the disconnect at once: onSocketDisconnected() would
    // otherwise treat it as a lost controller and fail the test.
    m_closeRequested = true;
    m_socket->close();
}

void BrantelDampex::onSocketConnected()
{
    raise([](BrantelDampexContext& fsm) { fsm.NwConnected(); });
}

void BrantelDampex::onSocketDisconnected()
{
    store(ParamSerialNumber, QString());
    store(ParamFirmwareVersion, QString());
    // Without a request of our own the link is lost. The machine is unwound first, then the
    // failure is recorded, and at the end the disconnect is raised as for a normal close.
    if (!m_closeRequested) {
        // Also a test whose end was decided but not yet reported fails: its discharge was never
        // confirmed.
        const bool unreported = m_started && !m_testFailed;
        unwindLostLink();
        // Nothing can be written any more: the high voltage stays unknown until the controller
        // is heard again.
        if (unreported)
            reportFailure(UnplannedStopCause::LinkLost, m_linkError, false);
        // The device hears that its test failed before it hears that it is closed.
        if (m_stopTimer && m_stopTimer->isActive() && m_started) {
            // The stop report is sent now and not after its delay; stopping the timer keeps it
            // from coming a second time.
            m_stopTimer->stop();
            onStopTimerElapsed();
        }
    }
    m_closeRequested = false;
    raise([](BrantelDampexContext& fsm) { fsm.NwDisconnected(); });
}

void BrantelDampex::unwindLostLink()
{
    // A link that went down by itself is a lost controller: a running test goes to its discharge
    // as on an alive time-out, and each map gives way, down to the network map, which ends
    // closed on the disconnect.
    qxtLog->info(m_logPrefix, QStringLiteral("connection to the controller lost"));
    // The same reason as for an alive time-out, since in both cases the controller no longer
    // answers.
    if (m_started)
        m_stopReason = 3;
    enum : int
    {
        // These numbers have to agree with the ids of the machine's states; a state added there
        // shifts them.
        DeviceConnectionNotConnected = 4,
        DeviceConnectionConnecting = 5,
        HvEnabledFirst = 12,
    };
    // The number of steps is limited because an event may leave the machine where it is, and the
    // loop would then not end.
    for (int step = 0; step < 8; ++step) {
        const statemap::State* state = m_fsm->getStateRef();
        // Up to Disconnecting the machine is back in its network states, and the caller's
        // NwDisconnected does the rest.
        if (!state || state->getId() <= NwConnection::Disconnecting().getId())
            return;
        const int id = state->getId();
        // While no device connection exists yet, a close request leads out; in the later states
        // the alive time-out does.
        if (id == DeviceConnectionNotConnected || id == DeviceConnectionConnecting) {
            raise([](BrantelDampexContext& fsm) { fsm.sigClose(); });
        } else {
            raise([](BrantelDampexContext& fsm) { fsm.AliveTimeout(); });
            const statemap::State* after = m_fsm->getStateRef();
            // If the time-out has merely moved the machine within its high-voltage states, for
            // example to the discharge, the lost binding takes it further, as no controller is
            // left to report the discharge done.
            if (id >= HvEnabledFirst && after && after->getId() >= HvEnabledFirst)
                raise([](BrantelDampexContext& fsm) { fsm.VlfUnbound(); });
        }
    }
}

void BrantelDampex::onSocketReadyRead()
{
    if (!m_socket)
        return;
    for (const LonSocketData& packet : m_socket->readPackets()) {
        emit networkDataDebug(packet, true);
        dispatchLonPacket(packet.selector().node(), packet.selector().nv(), packet.data());
    }
}

void BrantelDampex::onSocketError(QAbstractSocket::SocketError, const QString& errorMessage)
{
    // Kept as the detail of the failure, should the link go down because of this error during a
    // test.
    m_linkError = errorMessage;
    emit notification(StatusWarning,
                      tr("Connection failure") + QStringLiteral(" (%1)").arg(errorMessage), -1);
}

void BrantelDampex::onSocketStateChanged(QAbstractSocket::SocketState) {}

void BrantelDampex::onSendLonPacket(qint8 nodeId, qint8 nvId, const QByteArray& data)
{
    const LonSocketData packet(QDateTime::currentDateTime(),
                               LonDataSelector(quint8(nodeId), quint8(nvId)), data);
    if (m_socket)
        m_socket->write(packet);
    emit networkDataDebug(packet, false);
}

// --- Packets -----------------------------------------------------------------------------

void BrantelDampex::sendEvent(uchar type, EVPC_TYPE code, const uchar (*data)[10])
{
    // Writes a message without asking whether the controller's state permits it; requests that
    // need this test go through sendStateRequest(). The message carries the controller state known
    // last and a running sequence number.
    NVD_MSG message;
    message.msgType = type;
    message.state = uchar(m_vlfState);
    message.group = Dampex::PcGroup;
    message.code = code;
    if (data)
        std::memcpy(message.data, *data, sizeof(message.data));
    const Dampex::PcEventInfo info = Dampex::pcEventInfo(code);
    message.flags = info.flags;
    message.eventClass = info.eventClass;
    message.sequence = ++m_sequence;
    const QByteArray bytes = message.toBytes();
    qDebug().noquote() << m_logPrefix << "send type" << type << "sequence" << message.sequence
                       << m_messageStrings->stateName(message.state)
                       << m_messageStrings->eventName({Dampex::PcGroup, code})
                       << QString::fromLatin1(bytes.toHex(' '));
    const LonSocketData packet(QDateTime::currentDateTime(),
                               LonDataSelector(Dampex::PcNode, Dampex::PcEventNv), bytes);
    const bool written = m_socket && m_socket->write(packet);
    // Counts written switch-offs alone: raiseFault() and switchOffNow() tell from this count
    // whether the request got out, so a failed write must leave it unchanged.
    if (written && code == EVPC_SWHVOFF) {
        ++m_switchOffsSent;
        m_switchOffSentInCourse = true;
    }
    // Emitted even if the write failed, so the debug view shows what was meant to be sent.
    emit networkDataDebug(packet, false);
}

void BrantelDampex::sendStateRequest(EVPC_TYPE code, const uchar (*data)[10])
{
    const auto allowed = m_allowedStates.constFind(code);
    // A code missing from the table is refused as well. The request is not kept for later and the
    // caller gets no result, so a caller that has to wait for the right state must remember this
    // itself, as sendModeConfig() does.
    if (allowed != m_allowedStates.constEnd() && allowed->contains(m_vlfState)) {
        sendEvent(Dampex::TypeStateRequest, code, data);
        return;
    }
    qDebug().noquote() << m_logPrefix << "sendStateRequest: invalid event"
                       << m_messageStrings->eventName({Dampex::PcGroup, code}) << "state"
                       << m_messageStrings->stateName(m_vlfState);
}

void BrantelDampex::dispatchLonPacket(uchar selectorHigh, uchar selectorLow, const QByteArray& data)
{
    if (selectorHigh != Dampex::ControllerNode) {
        qxtLog->info(m_logPrefix, QStringLiteral("Invalid Node ID:"), int(selectorHigh));
        return;
    }
    switch (selectorLow) {
    case Dampex::AliveNv:
        // Tested before the packet is used, because processAlivePacket() reads its bytes by
        // position without a check.
        if (data.size() != Dampex::AlivePacketSize) {
            qDebug().noquote() << m_logPrefix << "alive packet of" << data.size()
                               << "bytes dropped";
            return;
        }
        // The watchdog is restarted and the reply sent before the packet is evaluated, so slow
        // handling does not count as silence.
        if (m_aliveChecker)
            m_aliveChecker->onLonPacket(data);
        processAlivePacket(data);
        break;
    case Dampex::ControllerEventNv:
        processControlPacket(data);
        break;
    case Dampex::AsyncDataNv:
        processAsyncData(data);
        break;
    default:
        break;
    }
}

void BrantelDampex::processControlPacket(const QByteArray& packet)
{
    NVD_MSG message;
    if (!NVD_MSG::fromBytes(packet, &message)) {
        qDebug().noquote() << m_logPrefix << "event packet of" << packet.size() << "bytes dropped";
        return;
    }
    qDebug().noquote() << m_logPrefix << "type" << message.msgType << "old state"
                       << m_messageStrings->stateName(message.previousState) << "act state"
                       << m_messageStrings->stateName(message.state) << "event"
                       << m_messageStrings->eventName({message.group, message.code})
                       << hex(message.data, sizeof(message.data));
    // These types report no new event, so neither a handler nor a state function may run for them.
    if (message.msgType == Dampex::TypeStateRequest || message.msgType == Dampex::TypeIgnored)
        return;
    notifyControllerEvent(message);
    // The handler runs before the state change. A register value, for example, is stored before
    // processModeConfig() asks for the next register. During the handler m_vlfState still holds
    // the former state.
    const auto handler = m_packetHandlers.constFind({message.group, message.code});
    if (handler != m_packetHandlers.constEnd())
        (this->*handler.value())(message);
    if (message.msgType == Dampex::TypeStateChange)
        processStateChange(message);
}

void BrantelDampex::notifyControllerEvent(const NVD_MSG& message)
{
    const LonMessageStrings::Key key(message.group, message.code);
    static const QSet<QPair<int, int>> silent{{Dampex::ControllerGroup, EVCTRL_NOEVENT},
                                              {Dampex::ControllerGroup, EVCTRL_SAFETY_STATE_UPDATE},
                                              {Dampex::ControllerGroup, EVCTRL_LOADDET_RESULT},
                                              {Dampex::ControllerGroup, EVCTRL_HARD_DISCONNECT}};
    const int level = m_messageStrings->statusTypeOf(key);
    // Events without a message type are not shown, nor are those that come routinely or are
    // reported in another way, such as the safety state, whose text goes to the machine.
    if (level < 0 || silent.contains(key))
        return;
    // Group and code are given as two hexadecimal digits each: group 2 with code 26 appears as
    // "(0x021a) ".
    emit notification(StatusType(level),
                      QStringLiteral("(0x%1%2) ")
                              .arg(message.group, 2, 16, QLatin1Char('0'))
                              .arg(message.code, 2, 16, QLatin1Char('0')) +
                          m_messageStrings->eventText(key),
                      -1);
}

void BrantelDampex::processStateChange(const NVD_MSG& message)
{
    // Stored first, since the requests sent from the transition and the state function below are
    // checked against this state.
    m_vlfState = message.state;
    emit debugDeviceState(m_messageStrings->stateName(message.state));
    // Decided before the machine hears of the new state, so it is judged by where the machine
    // stood until now.
    switchOffForeignHv(message.state);
    const int state = message.state;
    raise([state](BrantelDampexContext& fsm) { fsm.VlfState(state); });
    const auto function = m_stateFunctions.constFind(message.state);
    if (function == m_stateFunctions.constEnd()) {
        qDebug().noquote() << m_logPrefix << "no process function for state"
                           << m_messageStrings->stateName(message.state);
        return;
    }
    // The functions return false for a change from a state they do not expect. This is logged and
    // has no other effect.
    if (!(this->*function.value())(message))
        qDebug().noquote() << m_logPrefix << "State assign not processed"
                           << m_messageStrings->stateName(message.previousState) << "->"
                           << m_messageStrings->stateName(message.state);
}

void BrantelDampex::processAlivePacket(const QByteArray& data)
{
    const auto byte = [&data](int n) { return uchar(data.at(n)); };
    // The state comes with the alive packet too, so a state change message that got lost is made
    // up for here.
    m_vlfState = byte(7);
    emit debugDeviceState(m_messageStrings->stateName(m_vlfState));
    switchOffForeignHv(m_vlfState);
    // Bytes of 1, 4 and 27 at these places give "1.4 build 27".
    store(ParamFirmwareVersion,
          QStringLiteral("%1.%2 build %3").arg(byte(2)).arg(byte(3)).arg(byte(10)));
    store(ParamDeviceVariant, QVariant::fromValue<uchar>(byte(5)));
    const int state = byte(7);
    // The machine learns the state, but no state function runs: those go by the previous state in
    // a state change message.
    raise([state](BrantelDampexContext& fsm) { fsm.VlfState(state); });
}

void BrantelDampex::processAsyncData(const QByteArray& data)
{
    NVD_CTRL_TO_PC_ASYNCDATA message;
    if (!NVD_CTRL_TO_PC_ASYNCDATA::fromBytes(data, &message)) {
        qDebug().noquote() << m_logPrefix << "asynchronous data of" << data.size()
                           << "bytes dropped";
        return;
    }
    if (message.kind == 1) {
        double progress = 0.0;
        // False means that the block could not be used; the read is then aborted at the controller
        // and the operator is asked to try again.
        if (m_logStorage.logData(message, progress)) {
            emit readLogStatus(2, progress);
            return;
        }
        sendStateRequest(EVPC_REGACC_ABORT);
        emit notification(StatusInformation, tr("Failure reading log, please retry."), -1);
        emit readLogStatus(4, 0.0);
    } else if (message.kind == 2) {
        // The first byte gives the length of the text. It is limited so that a larger number does
        // not read past the message.
        const int length = std::min<int>(message.data[0], Dampex::ConsoleTextMax);
        emit consoleData(QByteArray(reinterpret_cast<const char*>(message.data + 1), length));
    }
}

// --- State functions -----------------------------------------------------------------------

bool BrantelDampex::processFatalError(const NVD_MSG& message)
{
    m_stopReason = 2;
    QString detail = controllerEventDetail(message);
    // The operator should see a cause even if the controller's event has no text.
    if (detail.isEmpty())
        detail = tr("Fatal error of the controller.");
    raiseFault(UnplannedStopCause::SourceError, detail,
               [](BrantelDampexContext& fsm) { fsm.VlfFatalError(); });
    return true;
}

bool BrantelDampex::processUnconnected(const NVD_MSG& message)
{
    // Coming from its start-up the controller had no binding to lose, so the machine is not told
    // of a loss.
    if (message.previousState != SYSST_STARTUP)
        raise([](BrantelDampexContext& fsm) { fsm.VlfUnbound(); });
    return true;
}

bool BrantelDampex::processSysConfig(const NVD_MSG&)
{
    uchar data[10] = {};
    bool ok = false;
    const uint variant = parameter(ParamDeviceVariant).toUInt(&ok);
    // The variant is returned as the alive packets reported it, or 0 if none has been stored yet.
    data[0] = ok ? uchar(variant) : 0;
    sendStateRequest(EVPC_SYSCONFRDY, &data);
    return true;
}

bool BrantelDampex::processDischarged(const NVD_MSG& message)
{
    // The same state ends two courses: after the system configuration the connection is complete,
    // after a discharge the discharge is.
    if (message.previousState == SYSST_SYSCONFIG)
        raise([](BrantelDampexContext& fsm) { fsm.VlfBound(); });
    else if (message.previousState == SYSST_DISCHARGE)
        raise([](BrantelDampexContext& fsm) { fsm.VlfDischarged(); });
    return true;
}

bool BrantelDampex::processModeConfig(const NVD_MSG& message)
{
    emit readLogStatus(1, 0.0);
    switch (message.previousState) {
    case SYSST_DISCHARGED:
        m_modeConfigPending = false;
        // Starts the chain of register reads. A request takes the controller to SYSST_REGACC and
        // back to this state, and the return asks for the next one until the queue is empty.
        readNextRegister();
        break;
    case SYSST_REGACC:
        emit readLogStatus(3, 0.0);
        // A mode configuration held back during the register access now takes precedence over the
        // next register.
        if (m_modeConfigPending)
            sendModeConfig();
        else
            readNextRegister();
        break;
    case SYSST_PREPARE:
    case SYSST_HV_READY:
    case SYSST_HV_PREPARE:
    case SYSST_HV_CONFIG:
    case SYSST_HV_CHARGE:
    case SYSST_HV_CHARGED:
    case SYSST_HV_CALIB:
    case SYSST_HV_DAC:
        // Out of its high-voltage course without the PC asking: the test is over.
        raiseFault(UnplannedStopCause::HvDroppedBySource, controllerEventDetail(message),
                   [](BrantelDampexContext& fsm) { fsm.VlfError(); });
        break;
    default:
        break;
    }
    return true;
}

bool BrantelDampex::acceptState(const NVD_MSG&)
{
    return true;
}

bool BrantelDampex::processHvReady(const NVD_MSG& message)
{
    // An unexpected event is noted, but the state counts: the machine goes on as configured.
    if (message.group != Dampex::ControllerGroup || message.code != EVCTRL_RDY)
        qxtLog->debug(m_logPrefix, QStringLiteral("invalid event for transistion"),
                      int(message.group), int(message.code));
    notify(m_messageStrings->safetyText(7), StatusInformation);
    raise([](BrantelDampexContext& fsm) { fsm.VlfConfigured(); });
    return true;
}

bool BrantelDampex::processHvPrepare(const NVD_MSG& message)
{
    // Only the step from SYSST_HV_READY shows that high voltage was enabled at the source.
    if (message.previousState == SYSST_HV_READY) {
        raise([](BrantelDampexContext& fsm) { fsm.VlfHvEnabled(); });
        return true;
    }
    qDebug().noquote() << m_logPrefix << "invalid transistion";
    return false;
}

bool BrantelDampex::processHvConfig(const NVD_MSG& message)
{
    if (message.previousState == SYSST_HV_PREPARE) {
        raise([](BrantelDampexContext& fsm) { fsm.VlfReadyToCharge(); });
        return true;
    }
    // The controller is back from a shot. The next charge waits for the pause timer, which then
    // raises the same event that the first charge gets at once above.
    if (message.previousState == SYSST_HV_DAC) {
        m_shotPauseTimer->start(m_shotPauseMs);
        return true;
    }
    qDebug().noquote() << m_logPrefix << "invalid transition";
    return false;
}

bool BrantelDampex::processHvCharged(const NVD_MSG&)
{
    raise([](BrantelDampexContext& fsm) { fsm.VlfCharged(); });
    return true;
}

bool BrantelDampex::processDischarge(const NVD_MSG& message)
{
    if (m_dischargeConfirmedEarly) {
        // The controller has now entered its discharge and accepts the confirmation the operator
        // gave too soon. The mark is cleared so that it is sent once.
        m_dischargeConfirmedEarly = false;
        sendStateRequest(EVPC_DISCHARGED);
    }
    if (message.group != Dampex::PcGroup && message.code != EVPC_SWHVOFF)
        raiseFault(UnplannedStopCause::HvDroppedBySource, controllerEventDetail(message),
                   [](BrantelDampexContext& fsm) { fsm.VlfError(); });
    return true;
}

// --- Packet handlers -----------------------------------------------------------------------

bool BrantelDampex::processStateRequestIgnored(const NVD_MSG& message)
{
    qDebug().noquote() << m_logPrefix << "Ignored state request:"
                       << m_messageStrings->eventName({message.data[2], message.data[3]});
    // Bytes 2 and 3 name the group and code of the refused request; a refusal from another group
    // does not concern the machine.
    if (message.data[2] != Dampex::PcGroup)
        return true;
    // These three requests have an event for their failure, so the machine does not wait for a
    // state that will not come. Other refusals are just logged.
    switch (message.data[3]) {
    case EVPC_CONNECT:
        raise([](BrantelDampexContext& fsm) { fsm.VlfBindFailed(); });
        break;
    case EVPC_MODECONFRDY:
        raise([](BrantelDampexContext& fsm) { fsm.VlfConfigureFailed(); });
        break;
    case EVPC_DISCHARGED:
        raise([](BrantelDampexContext& fsm) { fsm.VlfHvDisableFailed(); });
        break;
    default:
        break;
    }
    return true;
}

bool BrantelDampex::storeRegisterData(const NVD_MSG& message)
{
    // The message's own state is tested, as m_vlfState is not updated until the handlers have run.
    if (message.state != SYSST_MODECONFIG) {
        qDebug().noquote() << m_logPrefix << "invalid call at state" << message.state;
        return false;
    }
    const int address = message.word(0);
    const QByteArray value(reinterpret_cast<const char*>(message.data + 2), RegisterBytes);
    qDebug().noquote() << m_logPrefix << "reg read" << QString::number(address, 16)
                       << QString::fromLatin1(value.toHex(' '));
    m_registers.insert(address, value);
    return true;
}

bool BrantelDampex::processRegistersReadAll(const NVD_MSG&)
{
    const QString path = QDir::toNativeSeparators(m_logStorage.filePath());
    if (m_logStorage.writeLog()) {
        emit notification(StatusInformation,
                          tr("Log data written to") + QStringLiteral(" %1").arg(path), -1);
        emit readLogStatus(3, 0.0);
    } else {
        emit notification(StatusWarning,
                          tr("Unable to write log file") + QStringLiteral(" %1").arg(path), -1);
        emit readLogStatus(4, 0.0);
    }
    return true;
}

bool BrantelDampex::safetyStatus(const NVD_MSG& message)
{
    const int relaxation = message.data[0];
    const int state = message.data[1];
    // Only the two states the controller names as closed count as closed: an unknown code
    // never makes the source startable.
    if (state == 7 || state == 8) {
        const QString text = m_messageStrings->safetyText(state);
        raise([text](BrantelDampexContext& fsm) { fsm.VlfSafetyCircuit(true, text); });
    } else {
        // The relaxation starts the stop timer before the fault is raised. The stop signal then
        // finds the timer running and leaves it, so the end of the test is reported after the
        // relaxation and not after the usual delay.
        if (state == 6)
            startRelaxation(relaxation);
        m_stopReason = 5;
        const QString text = m_messageStrings->safetyText(state);
        raiseFault(UnplannedStopCause::SafetyCircuitOpen, text,
                   [text](BrantelDampexContext& fsm) { fsm.VlfSafetyCircuit(false, text); });
    }
    // State 6 and unknown codes keep the 1, so that they do not read like the 0 of a closed
    // circuit.
    int flags = 1;
    if (state == 3 || state == 5)
        flags = 2;
    else if (state == 4)
        flags = 4;
    else if (state == 7 || state == 8)
        flags = 0;
    store(ParamSafetyCircuit, QVariant::fromValue(SafetyCircuitEventData(flags)));
    return true;
}

bool BrantelDampex::processHvReadyTimeout(const NVD_MSG& message)
{
    m_stopReason = 6;
    // The time to switch on at the source ran out: the machine takes the path of an ordinary stop,
    // while the test is recorded as failed.
    raiseFault(UnplannedStopCause::SourceError, controllerEventDetail(message),
               [](BrantelDampexContext& fsm) { fsm.sigStop(); });
    return true;
}

bool BrantelDampex::processChargeProgress(const NVD_MSG& message)
{
    const quint64 time = elapsedMs();
    const float voltage = measuredVoltage(message.word(6));
    store(ParamMeasuredVoltage, voltage);
    emit channelData(1000, time, voltage);
    // The low byte comes first here, unlike in the register values. Bytes 0x10 and 0x27 make
    // 10000, stored as 0.01.
    const float current = float((int(message.data[4]) | int(message.data[5]) << 8) * 1e-6);
    store(ParamMeasuredCurrent, current);
    emit channelData(1001, time, current);
    // Raised after the values are stored, because the guard isTargetVoltage() reads the voltage
    // from the parameters.
    raise([](BrantelDampexContext& fsm) { fsm.VlfMeasData(); });
    return true;
}

bool BrantelDampex::processLoadDetection(const NVD_MSG& message)
{
    // Scaled from nano units: a word of 250 is stored as 2.5e-7.
    store(ParamCableCapacitance, float(message.word(0) * 1e-9));
    return true;
}

bool BrantelDampex::processVoltageDetection(const NVD_MSG& message)
{
    const float voltage = measuredVoltage(message.word(0));
    store(ParamMeasuredVoltage, voltage);
    emit channelData(1000, elapsedMs(), voltage);
    return true;
}

// --- Operations of the state machine -----------------------------------------------------------

void BrantelDampex::signal(InfoProcessFlow value)
{
    switch (value) {
    case InfoConnecting:
    case InfoDisconnecting:
    case InfoConnectionLost:
    case InfoHvRequested:
    case InfoNotStartable:
    case InfoStartable:
        emit signalProcessFlow(value, QVariantHash());
        break;
    case InfoConnected:
        // The watchdog runs from here to the disconnect, so silence while connecting is not taken
        // for a lost controller.
        if (m_aliveChecker)
            m_aliveChecker->activate();
        store(ParamHvSourceType, 1);
        emit signalProcessFlow(value, QVariantHash());
        break;
    case InfoDisconnected:
        if (m_aliveChecker)
            m_aliveChecker->deactivate(0);
        store(ParamSerialNumber, QString());
        emit signalProcessFlow(value, QVariantHash());
        break;
    case InfoStarted: {
        // A repeated start signal must not wipe the stop reason and the failure of the test in
        // progress.
        if (m_started)
            break;
        m_started = true;
        m_stopReason = 0;
        m_testFailed = false;
        m_unplanned = UnplannedStop();
        emit signalProcessFlow(value, QVariantHash());
        uchar data[10] = {};
        bool countOk = false;
        const int count = parameter(ParamCountOfPeriods).toInt(&countOk);
        const QVariant voltage = parameter(ParamTestVoltage);
        // Count and voltage code go out high byte first: 300 periods and 10000 V, code 640, give
        // the bytes 1, 44, 2 and 128. If either is missing, the bytes stay zero.
        if (countOk && voltage.isValid()) {
            const int code = voltageCode(voltage.toDouble());
            data[1] = uchar(count >> 8);
            data[2] = uchar(count);
            data[3] = uchar(code >> 8);
            data[4] = uchar(code);
        }
        sendEvent(Dampex::TypeEvent, EVPC_MEASUREMENT_STARTED, &data);
        break;
    }
    case InfoStopped:
        if (!m_started)
            break;
        qDebug().noquote() << m_logPrefix << "signal stopped in" << m_stopTimerInterval << "ms";
        // The stop is not announced here but by onStopTimerElapsed(). A timer already running
        // keeps its time, so several stop signals lead to one report and a relaxation is not cut
        // short.
        if (m_stopTimer && !m_stopTimer->isActive())
            m_stopTimer->start(m_stopTimerInterval);
        break;
    case InfoReady:
        // Passed on when it changes, not with every repetition; the guards isReady() and
        // isNotReady() read this flag.
        if (m_ready)
            break;
        m_ready = true;
        emit signalProcessFlow(value, QVariantHash());
        break;
    case InfoNotReady:
        if (!m_ready)
            break;
        m_ready = false;
        emit signalProcessFlow(value, QVariantHash());
        break;
    default:
        qDebug().noquote() << m_logPrefix << "signal not processed" << int(value);
        break;
    }
}

void BrantelDampex::requestDischarge()
{
    emit signalProcessFlow(InfoRequestDischarge, QVariantHash());
}

void BrantelDampex::setHvOnState(bool on)
{
    qDebug().noquote() << m_logPrefix << "HV on state" << on;
    m_parameters->update(ParamHvOn, on, 0);
}

void BrantelDampex::debugMessage(const QString& text)
{
    qDebug().noquote() << m_logPrefix << text;
}

void BrantelDampex::notify(const QString& text, StatusType code)
{
    emit notification(code, text, -1);
}

void BrantelDampex::resetShotCounter()
{
    store(ParamRemainingShots, parameter(ParamCountOfPeriods).toUInt());
}

void BrantelDampex::clearShotCounter()
{
    // Seven shots left become one, and none left stays none.
    store(ParamRemainingShots, std::min(parameter(ParamRemainingShots).toInt(), 1));
}

void BrantelDampex::increaseShotCounter()
{
    bool ok = false;
    const int left = parameter(ParamRemainingShots).toInt(&ok);
    // Stops at zero, which isValidShotCount() takes as the end of the series.
    if (ok && left > 0)
        store(ParamRemainingShots, left - 1);
}

bool BrantelDampex::isValidShotCount() const
{
    bool ok = false;
    const int left = parameter(ParamRemainingShots).toInt(&ok);
    return ok && left > 0;
}

void BrantelDampex::setVlfState(int state)
{
    m_vlfState = state;
    qDebug().noquote() << m_logPrefix << "current VLF state" << m_messageStrings->stateName(state);
}

void BrantelDampex::resetFatalError()
{
    // The reset is accepted in the fatal error state alone, so neither the request nor the hint is
    // issued elsewhere.
    if (m_vlfState != SYSST_FATALERR)
        return;
    emit notification(StatusInformation, m_notificationTexts.value(4), -1);
    sendStateRequest(EVPC_RESET);
}

void BrantelDampex::sendConnect()
{
    // Both are emptied for the new connection: readParameters() fills the queue only if no
    // register is known and none is waiting.
    m_registers.clear();
    m_registerQueue.clear();
    // The controller gets the PC's time as seconds since 1970, high byte first.
    const quint32 seconds = quint32(QDateTime::currentSecsSinceEpoch());
    uchar data[10] = {};
    data[0] = uchar(seconds >> 24);
    data[1] = uchar(seconds >> 16);
    data[2] = uchar(seconds >> 8);
    data[3] = uchar(seconds);
    sendStateRequest(EVPC_CONNECT, &data);
}

void BrantelDampex::sendDisconnect()
{
    sendStateRequest(EVPC_DISCONNECT);
}

void BrantelDampex::sendModeConfig()
{
    // During a register access the controller would not take the request. It is remembered, and
    // processModeConfig() sends it on the return to this state.
    if (m_vlfState != SYSST_MODECONFIG) {
        m_modeConfigPending = true;
        return;
    }
    bool ok = false;
    int mode = toOperationMode(parameter(ParamOperationMode), &ok);
    if (!ok)
        mode = OperationModeNoise;
    const auto number = m_operationModes.constFind(mode);
    // Noise mode has the number 3 and sends nothing, since it needs no high voltage; the DAC modes
    // have the number 1.
    if (number != m_operationModes.constEnd() && number.value() < 2) {
        uchar data[10] = {};
        data[0] = uchar(number.value());
        sendStateRequest(EVPC_MODECONFRDY, &data);
    }
    m_modeConfigPending = false;
}

void BrantelDampex::cancelHv()
{
    switchHvOff();
}

void BrantelDampex::sendDac()
{
    sendStateRequest(EVPC_DAC);
}

void BrantelDampex::switchHvOff()
{
    qDebug().noquote() << m_logPrefix << "Cancel HV process";
    // Outside the states from preparation to shot the request is dropped, unlike the one
    // switchOffNow() sends after a fault.
    sendStateRequest(EVPC_SWHVOFF);
}

void BrantelDampex::sendHvConfig()
{
    const int code = voltageCode(parameter(ParamTestVoltage).toDouble());
    // The voltage is stored as the controller can set it, and isTargetVoltage() compares with
    // that. 10040 V becomes code 643, or 10046.875 V, and is stored as 10000 V.
    store(ParamCurrentTestVoltage, codeVoltage(code));
    uchar data[10] = {};
    data[0] = uchar(code >> 8);
    data[1] = uchar(code);
    sendStateRequest(EVPC_HVCONFRDY, &data);
}

void BrantelDampex::startTimer(float seconds)
{
    qDebug().noquote() << m_logPrefix << "start timer" << int(seconds) << "s";
    // Fractions of a second are cut off: 90.7 s runs for 90000 ms.
    if (m_durationTimer)
        m_durationTimer->start(int(seconds) * 1000);
}

void BrantelDampex::startTestTimer()
{
    startTimer(parameter(ParamTestDuration).toFloat());
}

void BrantelDampex::stopTimer()
{
    qDebug().noquote() << m_logPrefix << "stop timer";
    if (m_durationTimer)
        m_durationTimer->stop();
}

bool BrantelDampex::isNoiseMode() const
{
    return isOperationMode(OperationModeNoise);
}

bool BrantelDampex::isOperationMode(int mode) const
{
    bool ok = false;
    const int current = toOperationMode(parameter(ParamOperationMode), &ok);
    // A mode that cannot be read matches none, so the guards built on this answer false.
    return ok && current == mode;
}

bool BrantelDampex::isTargetVoltage() const
{
    const float measured = parameter(ParamMeasuredVoltage).toFloat();
    // Both voltages went through the same rounding to 100 V; the factor sets the share of the
    // target at which the charge counts as reached.
    const float target = parameter(ParamCurrentTestVoltage).toFloat() * m_targetFactor;
    qDebug().noquote() << m_logPrefix << "current" << measured << "target" << target;
    return measured >= target;
}

bool BrantelDampex::isReady() const
{
    return m_ready;
}

bool BrantelDampex::isNotReady() const
{
    return !m_ready;
}

bool BrantelDampex::isUnconnectedState(int state) const
{
    return state == SYSST_UNCONNECTED;
}

bool BrantelDampex::isConnectedState(int state) const
{
    return m_connectedStates.contains(state);
}

bool BrantelDampex::isModeConfigState(int state) const
{
    return state == SYSST_MODECONFIG;
}

bool BrantelDampex::isFatalErrorState(int state) const
{
    return state == SYSST_FATALERR;
}

void BrantelDampex::postEvent(int code)
{
    // The code waits until processPendingEvents() is called; posting alone delivers nothing.
    m_pendingEvents.append(code);
}

void BrantelDampex::processPendingEvents()
{
    emit pendingEventsSignal();
}

void BrantelDampex::readParameters()
{
    // Registers are read once per connection. On a further call the queue stays as it is, and
    // readNextRegister() can report the parameters as read straight away.
    if (m_registerQueue.isEmpty() && m_registers.isEmpty())
        m_registerQueue = DeviceRegisters;
}

// --- Registers and voltages ------------------------------------------------------------------

void BrantelDampex::readNextRegister()
{
    if (!m_registerQueue.isEmpty()) {
        const int address = m_registerQueue.takeFirst();
        uchar data[10] = {};
        data[0] = uchar(address >> 8);
        data[1] = uchar(address);
        sendStateRequest(EVPC_REGRD, &data);
        return;
    }
    // The queue is empty: the parameters are derived from the registers before the machine is
    // told, so its next steps find the new values.
    updateDeviceParameters();
    raise([](BrantelDampexContext& fsm) { fsm.VlfParametersRead(); });
}

void BrantelDampex::buildOperationModes()
{
    m_operationModes.clear();
    m_operationModes.insert(OperationModeNoise, NoHvModeNumber);
    // Without high voltage for DAC reported by this register, noise remains the single mode.
    // contains() comes first because an absent value would have no byte 0.
    if (m_registers.contains(DacModesRegister) && m_registers.value(DacModesRegister).at(0) != 0) {
        m_operationModes.insert(OperationModeDacNeg, 1);
        m_operationModes.insert(OperationModeDacNegTest, 1);
    }
}

void BrantelDampex::updateDeviceParameters()
{
    // The mode table has to be built first, as the supported modes and the voltage range are both
    // taken from it.
    buildOperationModes();
    OpModeList modes{OperationModeNoise};
    for (OperationMode mode : {OperationModeDacNeg, OperationModeDacNegTest}) {
        if (m_operationModes.contains(mode))
            modes.append(mode);
    }
    store(ParamSupportedModes, QVariant::fromValue(modes));
    updateVoltageRange();
    store(ParamSerialNumber, serialNumber());
    store(ParamMaximalCurrent, QVariant::fromValue<ushort>(0));
    const QByteArray capacity = registerValue(CapacityRegister);
    // High byte first, in steps of 1e-12: 0x61 and 0xA8 make 25000, stored as 2.5e-8.
    store(ParamCapacity, (uchar(capacity.at(0)) << 8 | uchar(capacity.at(1))) * 1e-12);
    const QByteArray source = registerValue(SourceRegister);
    store(ParamInductance, (uchar(source.at(2)) << 8 | uchar(source.at(3))) * 0.001);
    store(ParamResistance, double(uchar(source.at(4))));
}

QString BrantelDampex::serialNumber() const
{
    QString serial = textUpToZero(registerValue(SerialRegister));
    // A serial number of eight characters fills its register and goes on in the next; a shorter
    // one, such as "AB123", ends in the first.
    if (serial.size() == RegisterBytes)
        serial += textUpToZero(registerValue(SerialRegisterNext));
    return serial;
}

QPair<float, float> BrantelDampex::determineVoltages()
{
    bool ok = false;
    int mode = toOperationMode(parameter(ParamOperationMode), &ok);
    if (!ok)
        mode = OperationModeDacPos;
    const auto number = m_operationModes.constFind(mode);
    // A mode the device does not offer, or one without high voltage, has the range 0 to 0.
    if (number == m_operationModes.constEnd() || number.value() == NoHvModeNumber)
        return {0.0f, 0.0f};
    // The limits are in kilovolts. Bytes 1 to 3 with the values 0, 60 and 5 give 5000 V to 60000
    // V.
    const QByteArray range = registerValue(ModeRegisterBase + number.value());
    const float lower = uchar(range.at(3)) * 1000.0f;
    const float upper = (uchar(range.at(1)) << 8 | uchar(range.at(2))) * 1000.0f;
    qDebug().noquote() << m_logPrefix << "voltages" << lower << upper;
    if (lower > upper) {
        emit notification(StatusWarning,
                          tr("Invalid voltage range") + QStringLiteral(" [") +
                              QString::number(double(lower), 'f', 0) + tr("V") +
                              QStringLiteral(", ") + QString::number(double(upper), 'f', 0) +
                              tr("V") + QStringLiteral("], ") + tr("setting max voltage to") +
                              QLatin1Char(' ') + QString::number(double(upper), 'f', 0),
                          -1);
    }
    // A lower limit above the upper one is brought down to it, so the range shrinks to a single
    // voltage instead of being reversed.
    return {std::min(lower, upper), upper};
}

void BrantelDampex::updateVoltageRange()
{
    const QPair<float, float> range = determineVoltages();
    store(ParamMinimalVoltage, double(std::min(range.first, range.second)));
    store(ParamMaximalVoltage, double(std::max(range.first, range.second)));
}

void BrantelDampex::startRelaxation(int seconds)
{
    // Replaces the time of a stop timer already running: with 30 seconds of relaxation the stop is
    // reported 30000 ms from now.
    if (m_stopTimer)
        m_stopTimer->start(seconds * 1000);
    emit notification(StatusInformation,
                      tr("HV source relaxation for") + QLatin1Char(' ') + QString::number(seconds) +
                          QStringLiteral(" %1.").arg(tr("seconds")),
                      -1);
}

// --- Timers, parameters and the operator ---------------------------------------------------------

void BrantelDampex::onStopTimerElapsed()
{
    // Cleared before the signal goes out, so that a start made in response is not ignored as a
    // repetition.
    m_started = false;
    QVariantHash data{{QStringLiteral("reason"), m_stopReason}};
    // Cause, detail and switch-off are added for a failed test alone; their absence marks a normal
    // end.
    if (m_testFailed) {
        data.insert(QStringLiteral("cause"), int(m_unplanned.cause));
        data.insert(QStringLiteral("detail"), m_unplanned.detail);
        data.insert(QStringLiteral("switchedOff"), m_unplanned.switchedOff);
    }
    emit signalProcessFlow(InfoStopped, data);
}

void BrantelDampex::onShotPauseElapsed()
{
    raise([](BrantelDampexContext& fsm) { fsm.VlfReadyToCharge(); });
}

void BrantelDampex::onMeasTimerElapsed()
{
    qDebug().noquote() << m_logPrefix << "test time elapsed";
    raise([](BrantelDampexContext& fsm) { fsm.TimerElapsed(); });
}

void BrantelDampex::onMeasTimerReport(int msec)
{
    // The remaining time is kept as a time of day: 90000 ms is stored as 00:01:30.
    store(ParamRemainingTime, QTime(0, 0).addMSecs(msec));
}

void BrantelDampex::onAliveTimerElapsed()
{
    m_stopReason = 3;
    // The time-out in force is what the operator reads: 2500 ms gives "2.5 s".
    const int silentMs = m_aliveChecker ? m_aliveChecker->timeoutMs() : AliveTimeoutMs;
    raiseFault(UnplannedStopCause::NoAnswer, tr("%1 s").arg(silentMs / 1000.0),
               [](BrantelDampexContext& fsm) { fsm.AliveTimeout(); });
}

void BrantelDampex::onFatalErrorState()
{
    // The alive packets' flag can come before the controller's report of its fatal error;
    // outside a running test the state report alone is acted on.
    if (!isTestRunning())
        return;
    m_stopReason = 2;
    raiseFault(UnplannedStopCause::SourceError, tr("Fatal error of the controller."),
               [](BrantelDampexContext& fsm) { fsm.VlfFatalError(); });
}

void BrantelDampex::onDischargedByUser(bool acknowlegded)
{
    if (!acknowlegded) {
        // Nobody confirmed that the cable is earthed: nothing is reported to the controller, and
        // while the source waits for the confirmation the operator is asked again.
        qDebug().noquote() << m_logPrefix << "discharge not acknowledged";
        // The question is repeated while the machine is in its discharge; elsewhere a refusal has
        // no effect.
        if (m_fsm->getStateRef() == &HvEnabled::Discharging())
            requestDischarge();
        return;
    }
    // The dialog opens as HV off is requested, so a quick answer can come before the controller
    // has entered its discharge; sent now it would be refused and the controller would wait for
    // it for ever.
    if (m_vlfState >= SYSST_HV_READY && m_vlfState < SYSST_DISCHARGE) {
        qDebug().noquote() << m_logPrefix
                           << "discharge acknowledged before the controller discharges";
        m_dischargeConfirmedEarly = true;
    } else {
        // After a fatal error the confirmation releases the reset, as the controller takes no
        // discharge confirmation in that state.
        sendStateRequest(m_vlfState == SYSST_FATALERR ? EVPC_RESET : EVPC_DISCHARGED);
    }
    // The machine hears of the confirmation at once, even if the message to the controller is
    // still held back.
    raise([](BrantelDampexContext& fsm) { fsm.UserDischarged(); });
}

void BrantelDampex::onParameterStatusChanged(int parameterId, int status)
{
    // Status 1 is a value asked for but not yet in force, so it is read with newValue() and may be
    // corrected before it is accepted.
    if (status == 1) {
        QVariant value = m_parameters->newValue(parameterId);
        if (parameterId == ParamTestVoltage) {
            const QVariant maximal = parameter(ParamMaximalVoltage);
            const QVariant minimal = parameter(ParamMinimalVoltage);
            // With a range of 5000 V to 60000 V, a request for 70000 V becomes 60000 V and an
            // invalid one 5000 V. Without a known range the value passes unchanged.
            if (!value.isValid())
                value = minimal;
            else if (maximal.isValid() && minimal.isValid())
                value = float(
                    std::max(minimal.toDouble(), std::min(value.toDouble(), maximal.toDouble())));
        } else if (parameterId == ParamHvOn && !value.toBool()) {
            qxtLog->info(m_logPrefix, QStringLiteral("HV off request by user"));
            // A test that already failed keeps its reason.
            if (m_stopReason == 0)
                m_stopReason = 1;
            raise([](BrantelDampexContext& fsm) { fsm.UserHvOff(); });
        }
        // The HV switch and the operation mode are not confirmed here; the state of the HV switch
        // is set by the machine through setHvOnState().
        if (parameterId != ParamHvOn && parameterId != ParamOperationMode)
            m_parameters->update(parameterId, value, 0);
        return;
    }
    if (status != 0)
        return;
    // A new operation mode has come into force: high voltage set up for the former one must not
    // stay on.
    if (parameterId == ParamOperationMode) {
        raise([](BrantelDampexContext& fsm) { fsm.UserHvOff(); });
    } else if (parameterId == ParamMaximalVoltage || parameterId == ParamMinimalVoltage) {
        const float limit = parameter(parameterId).toFloat();
        store(ParamTestVoltage, std::min(parameter(ParamTestVoltage).toFloat(), limit));
    }
}

void BrantelDampex::onParameterChanged(const QList<int>& parameterIds)
{
    for (int id : parameterIds) {
        // The voltage range belongs to the operation mode, so its limits are read from the
        // registers anew.
        if (id == ParamOperationMode)
            updateVoltageRange();
        else if (id == ParamAliveTimeout && m_aliveChecker)
            m_aliveChecker->setTimeout(parameter(ParamAliveTimeout).toInt());
    }
}

// --- The controller's log ----------------------------------------------------------------------

void BrantelDampex::onReadLogs(const QString& path)
{
    // Reading the log is a register access, which the controller takes in this state alone. Status
    // 0 says that the read did not begin, 2 brings progress and 4 ends a failed or cancelled one.
    if (m_vlfState != SYSST_MODECONFIG) {
        emit readLogStatus(0, 0.0);
        return;
    }
    // The storage is prepared before the request, so that the first block of data finds it ready.
    m_logStorage.startLog(path);
    sendStateRequest(EVPC_REGRDALL);
    emit readLogStatus(2, 0.0);
}

void BrantelDampex::onCancelReadLog()
{
    // The end is reported at once; the abort goes out only if the controller is still in its
    // register access.
    emit readLogStatus(4, 0.0);
    sendStateRequest(EVPC_REGACC_ABORT);
}
