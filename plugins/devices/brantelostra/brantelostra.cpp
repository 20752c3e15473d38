/*
 * Connects the program and its pages to a protocol handler that runs in a worker thread of its
 * own. Commands such as open, prepare and discharge are called by slot name and queued to that
 * thread, and the handler's signals return as queued calls that update the open state, the status
 * flags, the parameter values and the channel samples. initialize() has to run first, because it
 * registers the parameters and creates the handler that open() needs. A noise measurement needs no
 * high voltage, so the device sets its flags and reports its start and stop without the handler. A
 * start requested while a discharge is pending is remembered and carried out when the high-voltage
 * flag drops.
 */
#include "brantelostra.h"

#include "configwidget.h"
#include "controlviewmodel.h"
#include "ostradebugwidget.h"
#include "protocolhandler.h"

#include "common/hvsource/controlwidget.h"
#include "common/hvsource/hvtestroutine.h"
#include "common/hvsource/unplannedstop.h"
#include "data/abstractqueryobject.h"

#include <QDebug>
#include <QLayout>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace {

const char* const tag = "[BrantelOstra]:";

// Semantics of the program's parameters this device reads from the measurement.
constexpr int semanticCableOperatingVoltage = 11;
constexpr int semanticOperatingMode = 3;
constexpr int semanticTestRoutineSteps = 33;
constexpr int semanticTestRoutineState = 34;

} // namespace

// Takes a stored OperationMode as it is and tries everything else as an integer. The text "2"
// gives mode 2, while the text "x" counts as convertible, fails in toInt() and gives
// OperationModeDacPos with ok still true. With ok false the returned mode has no meaning and the
// caller must give up or choose its own fallback.
OperationMode BrantelOstra::operationModeOf(const QVariant& value, bool* ok)
{
    *ok = false;
    if (value.userType() == qMetaTypeId<OperationMode>()) {
        *ok = true;
        return value.value<OperationMode>();
    }
    if (!value.isValid() || !value.canConvert<int>())
        return OperationModeUndefined;
    // A value that claims to convert but does not is mode 0.
    *ok = true;
    bool converted = false;
    const int mode = value.toInt(&converted);
    return converted ? OperationMode(mode) : OperationModeDacPos;
}

BrantelOstra::BrantelOstra(QObject* parent)
    : AbstractDevice(parent)
    , m_createdAt(QDateTime::currentDateTime())
    , m_samples(QString::fromLatin1(tag), maxSamplesPerChannel, HvChannelSamples::Tokens::Counted)
    , m_thread(new QThread(this))
    , m_handlerFactory([] { return new ProtocolHandler; })
{
    // Time base of the samples: storeMeasured() stamps them with the milliseconds since this call,
    // so the stamps keep rising across several connections.
    m_sinceCreated.start();
    // Registers the resource that icon() loads, which may not happen by itself when the plugin is
    // linked statically.
    Q_INIT_RESOURCE(brantelostra);
    // Arguments of queued signals and of calls by slot name are copied from thread to thread, and
    // Qt can do that only for types it knows by name. A new type in a handler signal or slot has
    // to be added here, or its calls are dropped at run time.
    qRegisterMetaType<PrepareCmdData>("PrepareCmdData");
    qRegisterMetaType<SetTargetVoltageCmdData>("SetTargetVoltageCmdData");
    qRegisterMetaType<MeasurementEventData>("MeasurementEventData");
    qRegisterMetaType<MessageEventData>("MessageEventData");
    qRegisterMetaType<TestDuration>("TestDuration");
    qRegisterMetaType<OperationModeInfo>("OperationModeInfo");
    qRegisterMetaType<SafetyCircuitEventData>("SafetyCircuitEventData");
    qRegisterMetaType<StatusChangeEventData>("StatusChangeEventData");
    qRegisterMetaType<OstraOpenCmdData>("OstraOpenCmdData");
    qRegisterMetaType<OstraOpenedEventData>("OstraOpenedEventData");
    qRegisterMetaType<BrantelOstraInspectEvent>("BrantelOstraInspectEvent");
    qRegisterMetaType<BrantelOstraInspectRequest>("BrantelOstraInspectRequest");
}

BrantelOstra::~BrantelOstra()
{
    stopProtocolHandler();
    // Deleted in the destructor's body, while the view model it was built on still exists as a
    // member.
    delete m_testRoutine;
}

// Start and end of the device.

bool BrantelOstra::initialize()
{
    // Registration comes first because resetState() writes starting values into these parameters.
    registerChannels();
    registerParameters();
    createProtocolHandler();
    resetState();
    return true;
}

bool BrantelOstra::shutdown()
{
    stopProtocolHandler();
    return true;
}

void BrantelOstra::createProtocolHandler()
{
    // A repeated call replaces the handler: the old one is ended first, which also leaves m_thread
    // stopped and ready to be started again.
    stopProtocolHandler();
    AbstractProtocolHandler* handler = m_handlerFactory();
    // The factory must return an object without a parent, since Qt refuses to move a child to
    // another thread. From here on the handler belongs to the worker, so this class reaches it
    // through queued calls and not by calling its methods directly.
    handler->moveToThread(m_thread);
    using H = AbstractProtocolHandler;
    // These connections are automatic: a signal emitted in the worker is queued, and the slot runs
    // later in the device's thread.
    connect(handler, &H::startableChanged, this, &AbstractDevice::setStartable);
    connect(handler, &H::opened, this, &BrantelOstra::onProtocolOpened);
    connect(handler, &H::closed, this, &BrantelOstra::onProtocolClosed);
    connect(handler, &H::started, this, &BrantelOstra::onProtocolStarted);
    connect(handler, &H::stopped, this, &BrantelOstra::onProtocolStopped);
    connect(handler, &H::statusChange, this, &BrantelOstra::onProtocolStatusChange);
    connect(handler, &H::measurement, this, &BrantelOstra::onProtocolMeasurement);
    connect(handler, &H::message, this, &BrantelOstra::onProtocolMessage);
    connect(handler, &H::safetyCircuitEvent, this, &BrantelOstra::onProtocolSafetyCircuitEvent);
    connect(handler, &H::inspectEvent, this, &BrantelOstra::inspectEvent);
    connect(handler, &H::targetVoltageRefused, this, &BrantelOstra::onProtocolTargetVoltageRefused);
    connect(handler, &H::unplannedStop, this, &BrantelOstra::onProtocolUnplannedStop);
    // Should the handler never reach its shutdown, it still goes with its thread.
    connect(m_thread, &QThread::finished, handler, &QObject::deleteLater, Qt::DirectConnection);
    m_protocol = handler;
    m_thread->start(QThread::InheritPriority);
}

void BrantelOstra::stopProtocolHandler()
{
    AbstractProtocolHandler* handler = m_protocol;
    // Cleared before the wait, so that invoke() refuses further commands and a second call, as
    // from shutdown() and then the destructor, returns at once.
    m_protocol = nullptr;
    if (!handler)
        return;
    // The handler discharges and closes in its own thread, then deletes itself and ends the
    // thread; the device waits for that, bounded.
    if (!QMetaObject::invokeMethod(handler, "shutdown"))
        qWarning() << tag << "Can't invoke method shutdown()!";
    // The wait blocks the device's thread, so reports the handler emits meanwhile are not
    // delivered before it ends. The handler may need 10 s for the discharge and another 3 s for
    // the link, so a bound below about 13 s can run out during an ordinary close.
    if (m_thread->wait(QDeadlineTimer(m_shutdownBoundMs)))
        return;
    qCritical().noquote() << tag
                          << QStringLiteral("the protocol handler's worker thread did not end "
                                            "within %1 ms; it is left to end by itself")
                                 .arg(m_shutdownBoundMs);
    // A running thread is never deleted: it and the handler go once the thread has ended.
    QThread* thread = m_thread;
    // As a child, the thread would be destroyed together with the device, and Qt aborts the
    // program when a running QThread is destroyed.
    thread->setParent(nullptr);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // A fresh thread takes its place, so that createProtocolHandler() can start a new handler
    // while the old one is still finishing.
    m_thread = new QThread(this);
}

// Open state.

bool BrantelOstra::isOpen() const
{
    return m_openState == StateOpened;
}

int BrantelOstra::openState() const
{
    return m_openState;
}

// The new state is stored before the signals go out, so a slot that asks openState() already sees
// it. Setting the current state again emits nothing.
void BrantelOstra::setOpenState(int state)
{
    if (state == m_openState)
        return;
    m_openState = state;
    emit openStateChanged(state);
    if (state == StateOpened)
        emit opened();
}

void BrantelOstra::open()
{
    // A second open while the connection is opening, opened or still closing is ignored, not kept
    // for later.
    if (m_openState != StateClosed)
        return;
    resetState();
    setOpenState(StateOpening);
    const OstraOpenCmdData cmdData(m_sourceState.connectionString, m_sourceState.lonInterface);
    invoke("open", "Can't invoke method open()!", Q_ARG(OstraOpenCmdData, cmdData));
}

void BrantelOstra::close()
{
    // An opening connection can be closed as well. The state stays at StateClosing until the
    // handler reports the end, which can take seconds because the source is discharged first.
    if (m_openState != StateOpening && m_openState != StateOpened)
        return;
    setOpenState(StateClosing);
    invoke("close", "Can't invoke method close()!");
}

// Returns true once the call has been handed over, which says nothing about its outcome; that
// comes back later as a signal. It returns false when there is no handler or when the slot name
// and argument types match none of its slots. The arguments are copied for the queued call, so
// locals of the caller may be passed.
bool BrantelOstra::invoke(const char* slot, const char* failure, QGenericArgument first,
                          QGenericArgument second)
{
    if (m_protocol && QMetaObject::invokeMethod(m_protocol, slot, first, second))
        return true;
    qWarning() << tag << failure;
    return false;
}

// Runs at each open and close, so the chosen mode, voltage and duration do not outlast a
// connection. The noise mode stays in the list because it needs nothing from the source;
// onProtocolOpened() adds the modes the source reports.
void BrantelOstra::resetState()
{
    m_currentRange = {0.0, 0.0};
    m_testVoltageRange = {0.0, 0.0};
    m_timeRange = {QTime(), QTime()};
    m_operationModes.clear();
    m_operationModes.insert(OperationModeNoise, OperationModeInfo(OperationModeNoise));
    setParameterValue(ParamOperationMode, QVariant::fromValue(OperationModeUndefined));
    setParameterValue(ParamCurrent, 0.0);
    setParameterValue(ParamVoltage, 0.0);
    setParameterValue(ParamNominalVoltageSet, 0.0);
    setParameterValue(ParamTestDuration, QVariant::fromValue(TestDuration()));
    setParameterValue(ParamRemainingTime, QTime());
    setParameterValue(ParamRemainingShots, 0);
    setParameterValue(ParamCableOperationVoltage, 0);
}

// Reports of the handler.

void BrantelOstra::onProtocolOpened(OstraOpenedEventData eventData)
{
    m_currentRange = eventData.currentRange();
    m_testVoltageRange = eventData.voltageRange();
    m_timeRange = eventData.timeRange();
    // A reported mode replaces an entry of the same mode, including the noise entry from
    // resetState().
    for (const OperationModeInfo& info : eventData.operationModes())
        m_operationModes.insert(info.operationMode(), info);
    // The setpoint begins at the lower end of the source's range: a range of 2 to 40 gives 2, not
    // the 0 left by resetState(), which would lie outside it.
    setParameterValue(ParamNominalVoltageSet, m_testVoltageRange.first);
    // The ranges are in place before opened(), whose handler records maximumVoltage().
    setOpenState(StateOpened);
}

void BrantelOstra::onProtocolClosed(bool unexpected)
{
    // A noise run's flags are the device's own: a close ends the run it reported started.
    const bool wasStarted = m_sourceState.statusFlags.testFlag(StatusStarted);
    // Clearing the flags through the usual path also emits ready(false) if the device was ready.
    if (m_sourceState.statusFlags)
        onProtocolStatusChange(StatusChangeEventData(StatusFlags()));
    if (wasStarted)
        emit stopped(unexpected ? -1 : 0);
    resetState();
    // A close reported while the device is already closed still resets the values but emits no
    // second closed().
    if (m_openState == StateClosed)
        return;
    m_openState = StateClosed;
    emit openStateChanged(StateClosed);
    emit closed(unexpected ? -1 : 0);
}

void BrantelOstra::onProtocolStarted()
{
    m_startPending = false;
    emit started();
}

void BrantelOstra::onProtocolStopped(bool unexpected)
{
    emit stopped(unexpected ? -1 : 0);
}

void BrantelOstra::onProtocolUnplannedStop(int cause, QString detail, bool switchedOff)
{
    // The failed test is not started again once the source is discharged.
    m_startPending = false;
    reportUnplannedStop(this, QStringLiteral("Brantel OSTRA / Brantel Mivex"),
                        {UnplannedStopCause(cause), detail, switchedOff});
}

// Flag changes from the handler and from the device's own noise run both pass through here. The
// exclusive or leaves the flags that differ: going from Ready and Hv to Ready alone leaves Hv,
// which the new flags lack, so the high voltage has just gone off. The new flags are stored before
// anything reacts, because start() reads them.
void BrantelOstra::onProtocolStatusChange(StatusChangeEventData eventData)
{
    const StatusFlags changed = eventData.flags() ^ m_sourceState.statusFlags;
    m_sourceState.statusFlags = eventData.flags();
    if (changed.testFlag(StatusHv) && !eventData.flags().testFlag(StatusHv)) {
        // Both marks are needed: disengage() with the high voltage on sets the first, and a
        // start() after it sets the second. They are cleared before start() so that the new run
        // inherits neither.
        const bool restart = m_dischargePending && m_startPending;
        m_dischargePending = false;
        m_startPending = false;
        if (restart)
            start();
    }
    if (changed.testFlag(StatusReady))
        emit ready(eventData.flags().testFlag(StatusReady));
    emit statusChangeEvent(eventData);
}

void BrantelOstra::changeStatus(StatusFlags flags)
{
    onProtocolStatusChange(StatusChangeEventData(flags));
}

void BrantelOstra::onProtocolMeasurement(MeasurementEventData eventData)
{
    // A record may carry some of the values only, and those it lacks keep their last parameter
    // value. A sample is stored even when setting the parameter failed.
    if (eventData.testValue(MeasurementEventData::ValueCurrent)) {
        if (setParameterValue(ParamCurrent, eventData.current()) != 0)
            qDebug() << tag << "Can't set current!";
        storeMeasured(ChannelCurrent, eventData.current());
    }
    if (eventData.testValue(MeasurementEventData::ValueVoltage)) {
        if (setParameterValue(ParamVoltage, eventData.voltage()) != 0)
            qDebug() << tag << "Can't set voltage!";
        storeMeasured(ChannelVoltage, eventData.voltage());
    }
    if (eventData.testValue(MeasurementEventData::ValueCurrentMean))
        storeMeasured(ChannelCurrentMean, eventData.currentMean());
    if (eventData.testValue(MeasurementEventData::ValueVoltageMean))
        storeMeasured(ChannelVoltageMean, eventData.voltageMean());
    if (eventData.testValue(MeasurementEventData::ValueRemaining)) {
        const TestDuration remaining = eventData.remaining();
        // The remainder is a time or a shot count, and the time wins should both types be set.
        if (remaining.type().testFlag(TestDuration::TestDurationTime)) {
            if (setParameterValue(ParamRemainingTime, remaining.time()) != 0)
                qDebug() << tag << "Can't set remaining time!";
        } else if (remaining.type().testFlag(TestDuration::TestDurationShotCount)) {
            if (setParameterValue(ParamRemainingShots, remaining.shotCount()) != 0)
                qDebug() << tag << "Can't set remaining shot count!";
        }
    }
}

void BrantelOstra::storeMeasured(int channelId, double value)
{
    // The value is narrowed to float, which keeps about seven digits. A token of 0 or less is not
    // announced; a positive one is what takeChannelData() expects for fetching the samples.
    const int token = m_samples.push(channelId, quint64(m_sinceCreated.elapsed()), float(value));
    if (token > 0)
        emit channelDataAvailable(channelId, token);
}

void BrantelOstra::onProtocolMessage(MessageEventData eventData)
{
    // The handler's message number is taken over unchanged, so its MessageKind and StatusType must
    // keep matching numbers.
    const auto kind = StatusType(eventData.statusType());
    emit notification(kind, eventData.message(), kind == StatusError ? 1 : -1);
}

void BrantelOstra::onProtocolSafetyCircuitEvent(SafetyCircuitEventData eventData)
{
    m_sourceState.safetyCircuit = eventData.state();
    emit safetyCircuitEvent(eventData);
}

void BrantelOstra::onSettingsChanged(QVariantHash settings)
{
    setSettings(settings);
}

void BrantelOstra::onTestroutineEnd()
{
    stop(true);
}

void BrantelOstra::onProtocolTargetVoltageRefused(SetTargetVoltageCmdData cmdData)
{
    qWarning() << tag << "The source did not take the target voltage" << cmdData.voltage();
    // Written straight into m_values and not through setParameterValue(), so both signals are
    // emitted by hand: first the failure status, then the change that makes readers fetch the
    // restored value. If 10 was saved and 50 is refused, they read 10 again.
    m_values.insert(ParamNominalVoltageSet, m_nominalVoltageBeforeTarget);
    emit parameterStatusChanged(ParamNominalVoltageSet, -1);
    emit parameterChanged({ParamNominalVoltageSet});
}

// Tests.

void BrantelOstra::start()
{
    if (m_openState != StateOpened)
        return;
    if (m_sourceState.statusFlags.testFlag(StatusHv) && m_dischargePending) {
        // Started again once the discharge is through.
        m_startPending = true;
        return;
    }
    // The routine exists only once a control page has been created; without one the test starts
    // with the parameter values alone.
    if (m_testRoutine)
        m_testRoutine->start();
    startIntern();
}

void BrantelOstra::startIntern()
{
    setParameterValue(ParamHvSourceType, 0);
    bool ok = false;
    const OperationMode mode = operationModeOf(parameterValue(ParamOperationMode), &ok);
    if (!ok) {
        qWarning() << tag << "Can't start because ParamOperationMode has invalid type!";
        return;
    }
    // The parameters are locked before the run counts as started, and ready follows last;
    // disengage() undoes this in another order. Each step adds its flag to the current ones, so
    // flags already set are kept.
    if (mode == OperationModeNoise) {
        // No high voltage: the device runs the noise measurement alone.
        changeStatus(m_sourceState.statusFlags | StatusParamsLocked);
        changeStatus(m_sourceState.statusFlags | StatusStarted);
        m_startPending = false;
        emit started();
        changeStatus(m_sourceState.statusFlags | StatusReady);
        return;
    }
    const QVariant voltage = parameterValue(ParamNominalVoltageSet);
    if (!voltage.canConvert<double>()) {
        qWarning() << tag << "Can't start because ParamNominalVoltageSet has invalid type!";
        return;
    }
    const QVariant duration = parameterValue(ParamTestDuration);
    if (!duration.canConvert<TestDuration>()) {
        qWarning() << tag << "Can't start because ParamTestDuration has invalid type!";
        return;
    }
    // The command holds copies, so a parameter changed after this point does not alter the prepare
    // already on its way.
    const PrepareCmdData cmdData(OperationModeInfo(mode), voltage.toDouble(), 0.0,
                                 duration.value<TestDuration>());
    invoke("prepare", "Can't invoke method prepare()!", Q_ARG(PrepareCmdData, cmdData));
}

// Both values of relax switch off in the same way.
void BrantelOstra::stop(bool relax)
{
    Q_UNUSED(relax)
    disengage();
}

void BrantelOstra::disengage()
{
    if (m_openState != StateOpened)
        return;
    // A stop also cancels a start that is still waiting for the discharge.
    m_startPending = false;
    // Set only with the high voltage on, because the drop of that flag is what clears it again;
    // otherwise the mark would linger into the next test.
    if (m_sourceState.statusFlags.testFlag(StatusHv))
        m_dischargePending = true;
    bool ok = false;
    const OperationMode mode = operationModeOf(parameterValue(ParamOperationMode), &ok);
    if (ok && mode == OperationModeNoise) {
        // Ready goes first and the parameter lock last, so the parameters are still locked while
        // receivers handle stopped().
        changeStatus(m_sourceState.statusFlags & ~StatusFlags(StatusReady));
        changeStatus(m_sourceState.statusFlags & ~StatusFlags(StatusStarted));
        emit stopped(0);
        changeStatus(m_sourceState.statusFlags & ~StatusFlags(StatusParamsLocked));
        return;
    }
    // A mode that cannot be read also ends up here, so doubt about the mode leads to a discharge
    // request.
    invoke("discharge", "Can't invoke method discharge()!");
}

void BrantelOstra::acknowledge(int token)
{
    Q_UNUSED(token)
    if (m_openState == StateOpened)
        invoke("clearError", "Can't invoke method clearError()!");
}

void BrantelOstra::inspectRequest(BrantelOstraInspectRequest request, const QVariantHash& hash)
{
    // Passed on in every open state, unlike clearError.
    invoke("inspectRequest", "Can't invoke method inspectRequest()!",
           Q_ARG(BrantelOstraInspectRequest, request), Q_ARG(QVariantHash, hash));
}

void BrantelOstra::setPartnerReady(bool ready)
{
    Q_UNUSED(ready)
}

bool BrantelOstra::isReady() const
{
    return m_sourceState.statusFlags.testFlag(StatusReady);
}

bool BrantelOstra::isStarted() const
{
    return m_sourceState.statusFlags.testFlag(StatusStarted);
}

QPair<int, QString> BrantelOstra::statusMessage(int statusCode) const
{
    Q_UNUSED(statusCode)
    return {0, QString()};
}

// What the program and the pages read.

int BrantelOstra::deviceSemantic() const
{
    return 0;
}

int BrantelOstra::maximumVoltage() const
{
    // The fraction is cut off, so 60.9 gives 60. The result is 0 until the source has reported its
    // range.
    return int(m_testVoltageRange.second);
}

double BrantelOstra::minimumTestVoltage() const
{
    // Limit of the mode selected in the view model, not of the whole source as in
    // maximumVoltage(). It is 0 until a control page has been created.
    return m_controlViewModel
               ? m_controlViewModel->voltageRange(m_controlViewModel->operationMode()).first
               : 0.0;
}

double BrantelOstra::maximumTestVoltage() const
{
    return m_controlViewModel
               ? m_controlViewModel->voltageRange(m_controlViewModel->operationMode()).second
               : 0.0;
}

ChannelData BrantelOstra::takeChannelData(int channelId, int token, bool* ok)
{
    return m_samples.take(channelId, token, ok);
}

QString BrantelOstra::phaseName(int phaseIndex) const
{
    // Indexes count from 0, so index 0 is L1 and index 2 is L3.
    return QStringLiteral("L%1").arg(phaseIndex + 1);
}

QList<OperationModeInfo> BrantelOstra::operationModeInfos() const
{
    return m_operationModes.values();
}

QList<QPair<int, double>> BrantelOstra::testRoutineSteps() const
{
    return HvTestRoutine::stepsFromVariant(parameterValue(ParamTestRoutineSteps));
}

void BrantelOstra::setEnvironment(const AbstractQueryObject& environment)
{
    const QPair<int, int> routes[] = {{semanticCableOperatingVoltage, ParamCableOperationVoltage},
                                      {semanticOperatingMode, ParamOperationMode},
                                      {semanticTestRoutineSteps, ParamTestRoutineSteps},
                                      {semanticTestRoutineState, ParamTestRoutineState}};
    for (const auto& route : routes) {
        const QVariant value = environment.parameterValue(route.first, -1, -1);
        // A value the measurement does not have leaves the device's parameter as it is.
        if (value.isValid())
            setParameterValue(route.second, value);
    }
}

// Pages.

bool BrantelOstra::hasWidget(int widgetKind) const
{
    // The debug page, kind 4, is not announced here although createWidget() can build it.
    return widgetKind == 1 || widgetKind == 2;
}

void BrantelOstra::ensureControlViewModel()
{
    if (m_controlViewModel)
        return;
    m_controlViewModel = QSharedPointer<ControlViewModel>(new ControlViewModel);
    // The view model gets its device before the routine is built on it. Both then stay until the
    // device is destroyed, even when the pages are closed.
    m_controlViewModel->setDevice(this);
    m_testRoutine = new HvTestRoutine(m_controlViewModel);
}

void BrantelOstra::createWidget(int widgetKind, QLayout* layout)
{
    if (!layout)
        return;
    switch (widgetKind) {
    case 1: {
        auto* page = new ConfigWidget;
        // Filled before the connection is made, so that loading the settings does not come back as
        // a change by the user.
        page->setSettings(settings());
        connect(page, &ConfigWidget::settingsChanged, this, &BrantelOstra::onSettingsChanged);
        // Adding the page hands it to the widget that owns the layout, which then deletes it; the
        // device keeps no pointer to it.
        layout->addWidget(page);
        break;
    }
    case 2: {
        // Every control page of the device shares its one view model and test routine.
        ensureControlViewModel();
        auto* panel = new ControlWidget;
        panel->connectViewModel(m_controlViewModel.data());
        panel->setShortcutSettings(settings());
        layout->addWidget(panel);
        break;
    }
    case 4: {
        auto* page = new Ostra::DebugWidget;
        page->setDevice(this);
        layout->addWidget(page);
        break;
    }
    default:
        break;
    }
}

QPixmap BrantelOstra::icon() const
{
    return QPixmap(QStringLiteral(":/brantelostra/icon.png"));
}
