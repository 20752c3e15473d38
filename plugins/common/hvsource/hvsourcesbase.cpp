/*
 * Runs an HV source as a device: parameters, connection state and the start and stop of a test are
 * kept in this object's thread, while a protocol handler works in a second one. Requests go out by
 * name through invokeHandler(); the handler's signals come back queued to the onProtocol methods,
 * which update flags and parameters and emit the device's signals. initialize() has to run first,
 * as it fills the parameter values and creates the handler. m_testRunning, m_stopReported and
 * m_startAnnounced are shared by the start and stop paths so that a test ends with one reported
 * stop.
 */
#include "common/hvsource/hvsourcesbase.h"

#include "common/hvsource/hvtestroutine.h"
#include "common/hvsource/maxvoltages.h"
#include "core/statustype.h"
#include "qxtlogger.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPixmap>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// Time between the voltage report that completes the test routine and the stop that
// onTestroutineEnd() then requests.
constexpr int RoutineEndDelayMs = 1000;
// How long the destructor waits for the protocol thread to end; the handler's last work (a
// stop written out by its adapter) is bounded well below it.
constexpr unsigned long ThreadEndBoundMs = 30000;
// The status type under which setOpenState() sends its "Connected." and "Disconnected." notices.
constexpr int ConnectionNotice = 4;

QString address(const void* pointer)
{
    return QStringLiteral("0x%1").arg(quintptr(pointer), 0, 16);
}

// Accepts the exact type as well as a type with a registered conversion, so a caller may go on to
// value<OperationModeInfo>() after a true result.
bool isOperationModeInfo(const QVariant& value)
{
    return value.userType() == qMetaTypeId<OperationModeInfo>() ||
           value.canConvert<OperationModeInfo>();
}

OperationModeInfo toOperationModeInfo(const QVariant& value)
{
    return isOperationModeInfo(value) ? value.value<OperationModeInfo>() : OperationModeInfo();
}

// A voltage parameter as a finite number; false for a text that is no number, NaN or infinity.
bool toVoltage(const QVariant& value, double* volts)
{
    bool ok = false;
    *volts = value.toDouble(&ok);
    return ok && std::isfinite(*volts);
}

// Takes any value and reports a change even when the new value equals the old one, so the
// listeners run on every write.
bool plainSetHandler(const QVariant& newValue, QVariant& storedValue, bool* ok)
{
    if (ok)
        *ok = true;
    storedValue = newValue;
    return true;
}

} // namespace

// Parameters, handler and thread come only with initialize(). The two connections are made here
// because Qt calls slots in the order of connection: the test flags are already up to date when a
// listener connected later sees started or stopped.
HvSourcesBase::HvSourcesBase(int openDelay, QObject* parent)
    : AbstractDevice(parent)
    , m_openDelay(openDelay)
    // Just over one throttle interval in the past: the first open is never too fast, also in
    // the millisecond of construction.
    , m_lastOpenRequest(QDateTime::currentDateTime().addMSecs(-qint64(openDelay) - 1))
{
    // Whoever reports it (this class, a derived one, a refusal), a test has had its stop; one
    // the handler reports after it is not passed on.
    connect(this, &AbstractDevice::stopped, this, [this] {
        m_testRunning = false;
        m_stopReported = true;
        m_startAnnounced = false;
    });
    // Remembered until the next stop, so that a late stop report knows whether it still has to
    // announce the start that belongs to it.
    connect(this, &AbstractDevice::started, this, [this] { m_startAnnounced = true; });
}

QDateTime HvSourcesBase::currentDateTime() const
{
    return QDateTime::currentDateTime();
}

// The thread has to end before anything it uses is deleted. If it was running, endProtocolThread()
// has handed the handler to it and cleared the pointer; the delete below then only concerns a
// handler whose thread did not run.
HvSourcesBase::~HvSourcesBase()
{
    endProtocolThread(ThreadEndBoundMs);
    delete protocolHandler;
    protocolHandler = nullptr;
    delete testRoutine;
    testRoutine = nullptr;
}

// Ends the thread in one of two ways: a running thread with a handler deletes the handler itself
// and then quits, any other one is just told to quit. Returns false when the thread outlasts the
// bound; m_protocolThread is null afterwards in both cases.
bool HvSourcesBase::endProtocolThread(unsigned long boundMs)
{
    if (!m_protocolThread)
        return true;
    bool ended = true;
    if (protocolHandler && m_protocolThread->isRunning()) {
        // Queued behind the calls already on their way to the handler (a stop, a close, its
        // shutdown), so none of them is dropped; the handler goes in its own thread, where
        // its timers live, and the thread ends after it.
        QThread* thread = m_protocolThread;
        AbstractHvDeviceProtocolHandler* handler = protocolHandler;
        // With the handler as context object the lambda runs in the handler's thread. It captures
        // local copies of the pointers, because the members are cleared before it runs.
        QMetaObject::invokeMethod(
            handler,
            [thread, handler] {
                delete handler;
                thread->quit();
            },
            Qt::QueuedConnection);
        // From here on the handler belongs to its thread; with the pointer cleared,
        // invokeHandler() refuses further requests instead of reaching a deleted object.
        protocolHandler = nullptr;
    } else {
        m_protocolThread->quit();
    }
    if (!m_protocolThread->wait(boundMs)) {
        // Deleting what the thread still runs would crash; it is left to the process end.
        qxtLog->error(logTag, QLatin1String(Q_FUNC_INFO),
                      QStringLiteral("protocol thread did not end"));
        // The thread was created as a child of this object, so without this the QObject destructor
        // would delete it while it is still running, which Qt answers by aborting the program.
        m_protocolThread->setParent(nullptr);
        ended = false;
    } else {
        delete m_protocolThread;
    }
    m_protocolThread = nullptr;
    return ended;
}

// --- Device interface ----------------------------------------------------------------------

bool HvSourcesBase::initialize()
{
    // The order matters: the parameters need their entries in values before the inserts below, and
    // the handler must exist before initializeIntern() may use it.
    initChannels();
    initParameters();
    // Inserted directly, past the set handlers and signals: through setParameterValue() an
    // undefined mode could be replaced by a fallback from the mode list.
    values.insert(ParamLastOperationMode, QVariant::fromValue(OperationModeInfo()));
    values.insert(ParamOperationModeInfo, QVariant::fromValue(OperationModeInfo()));
    values.insert(ParamOperationMode, QVariant::fromValue(OperationModeUndefined));
    initProtocol();
    initializeIntern();
    return true;
}

// Creates the thread and the handler, connects the reports and only then starts the thread, so no
// report can be sent before its receiver is connected.
void HvSourcesBase::initProtocol()
{
    m_protocolThread = new QThread(this);
    qDebug().noquote() << logTag << Q_FUNC_INFO << "thread" << address(m_protocolThread);
    AbstractHvDeviceProtocolHandler* handler = createProtocol();
    // createProtocol() may hand back the handler that is already set; deleting the old one without
    // this test would destroy the one about to be used.
    if (handler != protocolHandler) {
        delete protocolHandler;
        protocolHandler = handler;
    }
    // Without a handler the thread stays unstarted and later requests fail in invokeHandler() with
    // a warning.
    if (!protocolHandler)
        return;
    // moveToThread() works only on an object without a parent, so createProtocol() has to return
    // the handler parentless. After the move the connections below deliver queued, and the slots
    // run in this object's thread.
    protocolHandler->moveToThread(m_protocolThread);
    using H = AbstractHvDeviceProtocolHandler;
    connect(protocolHandler, &H::opened, this, &HvSourcesBase::onProtocolOpened);
    connect(protocolHandler, &H::deviceParameters, this,
            &HvSourcesBase::onProtocolDeviceParameters);
    connect(protocolHandler, &H::closed, this, &HvSourcesBase::onProtocolClosed);
    connect(protocolHandler, &H::started, this, &HvSourcesBase::onProtocolStarted);
    connect(protocolHandler, &H::stopped, this, &HvSourcesBase::onProtocolStopped);
    connect(protocolHandler, &H::unplannedStop, this, &HvSourcesBase::onProtocolUnplannedStop);
    connect(protocolHandler, &H::linkLost, this, &HvSourcesBase::onProtocolLinkLost);
    connect(protocolHandler, &H::statusChanged, this, &HvSourcesBase::onProtocolStatusChanged);
    connect(protocolHandler, &H::measurement, this, &HvSourcesBase::onProtocolMeasurement);
    connect(protocolHandler, &H::message, this, &HvSourcesBase::onProtocolMessage);
    connect(protocolHandler, &H::safetyCircuitEvent, this,
            &HvSourcesBase::onProtocolSafetyCircuitEvent);
    // Connected ahead of the forwarding below, so an event is already kept when a page receives
    // it.
    connect(protocolHandler, &H::inspectEvent, this, &HvSourcesBase::keepInspectEvent);
    // The derived class declares the signal; it is found by its signature.
    connect(protocolHandler, SIGNAL(inspectEvent(int, QVariantHash)), this,
            SIGNAL(inspectEvent(int, QVariantHash)));
    // Runs while the thread is not yet started, so the handler can still be set up here without a
    // race.
    initProtocolIntern();
    m_protocolThread->start(QThread::InheritPriority);
}

void HvSourcesBase::keepInspectEvent(int eventId, const QVariantHash& hash)
{
    // Kind 3 is the signal log's line.
    if (eventId == InspectEventText || eventId == 3)
        return;
    // A kind may carry reports of its own under keys of their own (the van sends its language
    // version and each document it sent as one kind): each key keeps its last value, as a page
    // shows it.
    QVariantHash& kept = m_lastInspectEvents[eventId];
    // Merging by key: after {"a": 1} and then {"b": 2} both keys are kept, and a later {"a": 3}
    // replaces only the first.
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        kept.insert(it.key(), it.value());
}

// Gives the merged state of each event kind as a copy, so events that arrive later do not alter a
// list already handed out.
QList<QPair<int, QVariantHash>> HvSourcesBase::lastInspectEvents() const
{
    QList<QPair<int, QVariantHash>> events;
    for (auto it = m_lastInspectEvents.cbegin(); it != m_lastInspectEvents.cend(); ++it)
        events.append({it.key(), it.value()});
    return events;
}

// The handler's shutdown is only queued here and the method does not wait for it. It still runs
// before the handler is deleted, because endProtocolThread() queues the deletion behind it.
bool HvSourcesBase::shutdown()
{
    qDebug().noquote() << logTag << Q_FUNC_INFO;
    shutdownIntern();
    qDebug().noquote() << logTag << Q_FUNC_INFO << "call handler shutdown";
    if (protocolHandler)
        invokeHandler("shutdown");
    qDebug().noquote() << logTag << Q_FUNC_INFO << "terminated";
    return true;
}

// The state runs 1 from open(), 2 from the handler's opened report, 3 from close() and 0 from its
// closed report. Tests start and stop only in state 2.
bool HvSourcesBase::isOpen() const
{
    return m_openState == 2;
}

int HvSourcesBase::openState() const
{
    return m_openState;
}

// Checks the interval, the connection string and the state in that order, then announces state 1
// and queues the request. Success or failure comes later, through onProtocolOpened() or
// onProtocolClosed().
void HvSourcesBase::open()
{
    qDebug().noquote() << logTag << Q_FUNC_INFO;
    const QDateTime now = currentDateTime();
    const qint64 delta = m_lastOpenRequest.msecsTo(now);
    // The limit itself still counts as too fast: with a delay of 5000 a call 5000 ms after the
    // last accepted one returns here, one after 5001 ms goes on.
    if (delta <= m_openDelay) {
        qDebug().noquote() << logTag << Q_FUNC_INFO << "last call"
                           << m_lastOpenRequest.toString(Qt::TextDate) << "delta" << delta << "int"
                           << m_openDelay;
        qDebug().noquote() << logTag
                           << QStringLiteral("Too fast open request, delaying open() by %1 "
                                             "seconds")
                                  .arg(m_openDelay / 1000);
        return;
    }
    // Set before the checks that follow, so a request that fails for want of a connection string
    // also starts a new interval; one refused as too fast does not.
    m_lastOpenRequest = now;

    const QVariant stored = values.value(ParamConnectionString);
    QString connection;
    if (stored.userType() == QMetaType::QString)
        connection = stored.toString();
    else if (stored.canConvert<QString>())
        connection = stored.toString();
    if (connection.isEmpty()) {
        qxtLog->error(logTag, QStringLiteral("No connection string defined!"));
        return;
    }
    // An attempt still under way is closed first. Both requests are queued to the same handler, so
    // it sees the close before the new open.
    if (m_openState == 1) {
        close();
    } else if (m_openState == 2 || m_openState == 3) {
        qxtLog->warning(logTag, QStringLiteral("Can't reconnect, HvSource isn't disconnected!"));
        return;
    }
    openIntern();
    setOpenState(1, 0);
    invokeHandler("open", Q_ARG(OpenCmdData, OpenCmdData(connection)));
}

// Only requests the close: the state stays 3 until the handler's closed report brings it to 0.
void HvSourcesBase::close()
{
    qDebug().noquote() << logTag << Q_FUNC_INFO << "current thread"
                       << address(QThread::currentThread());
    setOpenState(3, 0);
    invokeHandler("close");
    qDebug().noquote() << logTag << Q_FUNC_INFO << "terminated";
}

void HvSourcesBase::setOpenState(int state, int status)
{
    // A repeated state is dropped, so listeners get one signal for each real change.
    if (state == m_openState)
        return;
    const int old = m_openState;
    // Stored before the signals, so a slot that asks openState() or isOpen() gets the new state.
    m_openState = state;
    emit openStateChanged(state);
    if (state == 2) {
        emit opened();
        emit notification(StatusType(ConnectionNotice), QStringLiteral("Connected."), -1);
    } else if (state == 0) {
        emit closed(status);
        // A failed attempt goes from 1 to 0 and emits closed without this notice, since
        // "Connected." was not shown for it either.
        if (old == 2 || old == 3)
            emit notification(StatusType(ConnectionNotice), QStringLiteral("Disconnected."), -1);
    }
}

// The method is found by its name at run time, so it must be a slot or invokable of the handler,
// and a misspelt name shows only as the warning. With the handler in its own thread the call is
// queued: true means it was posted, not that it has run.
bool HvSourcesBase::invokeHandler(const char* method, QGenericArgument first,
                                  QGenericArgument second)
{
    if (protocolHandler &&
        QMetaObject::invokeMethod(protocolHandler, method, Qt::AutoConnection, first, second))
        return true;
    qWarning().noquote() << logTag << QStringLiteral("Can't invoke method %1()!").arg(method);
    return false;
}

int HvSourcesBase::deviceSemantic() const
{
    return 0;
}

double HvSourcesBase::minimumTestVoltage() const
{
    return testRoutine ? testRoutine->minimumTestVoltage() : 0.0;
}

double HvSourcesBase::maximumTestVoltage() const
{
    return testRoutine ? testRoutine->maximumTestVoltage() : 0.0;
}

// There is no channel data at this level: ok is set to false and the returned record is an empty
// one.
ChannelData HvSourcesBase::takeChannelData(int, int, bool* ok)
{
    if (ok)
        *ok = false;
    return ChannelData();
}

// The index counts from 0, so phase 0 is "L1" and phase 2 is "L3".
QString HvSourcesBase::phaseName(int phaseIndex) const
{
    return QStringLiteral("L%1").arg(phaseIndex + 1);
}

QVariantHash HvSourcesBase::settings() const
{
    return settingsIntern();
}

void HvSourcesBase::setSettings(const QVariantHash& settings)
{
    setSettingsIntern(settings);
}

void HvSourcesBase::resetSettings()
{
    resetSettingsIntern();
}

QPixmap HvSourcesBase::icon() const
{
    return QPixmap();
}

bool HvSourcesBase::isReady() const
{
    return statusFlags.testFlag(StatusReady);
}

bool HvSourcesBase::isStarted() const
{
    return statusFlags.testFlag(StatusStarted);
}

void HvSourcesBase::setPartnerReady(bool) {}

// Takes ownership of the routine and deletes the one before it; null removes the routine. Setting
// the same one again must do nothing, as it would otherwise be deleted and then kept.
void HvSourcesBase::setRoutine(HvTestRoutine* routine)
{
    if (routine == testRoutine)
        return;
    delete testRoutine;
    testRoutine = routine;
}

// --- Parameters ----------------------------------------------------------------------------

void HvSourcesBase::initParameters()
{
    registerParameter(ParamOperationMode, tr("Operation Mode Info"), 3, QString(), -1, -1, 0,
                      QString(), 0, true, false, false);
    registerParameter(ParamHvSourceType, tr("HV source type"), 25, QString(), -1, -1, 0, QString(),
                      6, false, false, false);
    registerParameterSimple(ParamOperationModeInfo, tr("Operation Mode Info"), 0, true);
    registerParameterSimple(ParamConnectionString, tr("Connection String"), 0, true);
    registerParameterSimple(ParamCurrent, tr("Current", "phy. unit"), 0, true);
    registerParameterSimple(ParamVoltage, tr("Voltage"), 6, true);
    registerParameter(ParamNominalVoltageSet, tr("Set Voltage"), 5, QStringLiteral("V"), -1, 0, 0,
                      QString(), 6, false, false, false);
    registerParameter(ParamMaximalNominalTestVoltage, QStringLiteral("Maximal test voltage"), 0,
                      QStringLiteral("V"), -1, -1, 0, QString(), 1, true, true, true);
    registerParameter(ParamMaximalUserTestVoltage,
                      QStringLiteral("Maximal user defined test voltage"), 0, QStringLiteral("V"),
                      -1, -1, 0, QString(), 1, true, true, true);
    registerParameter(ParamRemainingTime, tr("Remaining time"), 0, QString(), -1, -1, 2,
                      tr("Remaining seconds until test end"), 6, true, false, true);
    registerParameter(ParamRemainingShots, tr("Remaining shots"), 0, QString(), -1, -1, 2,
                      tr("Remaining shots until test end"), 6, true, false, true);
    registerParameter(ParamTestDuration, tr("Test duration"), 0, QString(), -1, -1, 0,
                      tr("Duration of the test", "Description of Test duration"), 6, true, true,
                      true);
    registerParameter(ParamCableOperatingVoltage, tr("Cable Operating Voltage"), 0,
                      QStringLiteral("V"), -1, -1, 0, tr("Operating voltage of cable"), 6, true,
                      true, true);
    registerParameter(ParamLastOperationMode, QStringLiteral("Last Operation Mode"), 0, QString(),
                      -1, -1, 0, QStringLiteral("Last Operation Mode"), 6, true, true, true);
    registerParameter(ParamTestRoutineSteps, QStringLiteral("Steps of test routine"), 0, QString(),
                      -1, -1, 0, QStringLiteral("Steps of test routine as List of pairs"), 0, true,
                      true, true);
    registerParameter(ParamTestRoutineState, QStringLiteral("State of test routine"), 0, QString(),
                      -1, -1, 0, QStringLiteral("State of test routine"), 0, true, true, true);
    registerParameter(ParamTestRoutineStep, tr("Routine"), 35, QString(), -1, -1, 0,
                      QStringLiteral("Stepcounter of test routine"), 0, true, false, true);
    registerParameter(ParamTestRoutineStepCount, QStringLiteral("Routinecount"), 36, QString(), -1,
                      -1, 0, QStringLiteral("Count of test routine steps"), 0, true, false, true);

    // Only these four parameters have a set handler. The two mode records can refuse a value; the
    // others registered here take whatever is written.
    registerSetHandler(ParamOperationModeInfo,
                       [this](const QVariant& newValue, QVariant& stored, bool* ok) {
                           return operationModeInfoSetHandler(newValue, stored, ok);
                       });
    registerSetHandler(ParamLastOperationMode,
                       [this](const QVariant& newValue, QVariant& stored, bool* ok) {
                           return lastOperationModeInfoSetHandler(newValue, stored, ok);
                       });
    registerSetHandler(ParamOperationMode, plainSetHandler);
    registerSetHandler(ParamNominalVoltageSet, plainSetHandler);
    // Every voltage written to the parameter also drives the test routine, which decides on it
    // whether its last step is done.
    registerChangeHandler(ParamVoltage,
                          [this](const QVariant& value, int) { onVoltageForRoutine(value); });
    initSettingsDescriptors();
}

// One handler per parameter: a second registration replaces the first, which lets a later one
// override the defaults of initParameters().
void HvSourcesBase::registerSetHandler(int parameterId, const SetHandler& handler)
{
    m_setHandlers.insert(parameterId, handler);
}

// Change handlers add up, unlike set handlers, and run in the order in which they were registered.
void HvSourcesBase::registerChangeHandler(int parameterId, const ChangeHandler& handler)
{
    m_changeHandlers[parameterId].append(handler);
}

// The empty entry is what makes a parameter writable: setParameterValue() returns -1 for an id
// that is not in values.
void HvSourcesBase::parameterRegistered(int parameterId)
{
    values.insert(parameterId, QVariant());
}

// An unknown id and a parameter without a value both give an invalid QVariant.
QVariant HvSourcesBase::parameterValue(int parameterId) const
{
    return values.value(parameterId);
}

// Returns 0 when the value is accepted and -1 when the parameter is unknown or its set handler
// refuses. Listeners see status 1 first, then the result, then parameterChanged, and the change
// handlers run last.
int HvSourcesBase::setParameterValue(int parameterId, const QVariant& value)
{
    if (!hasParameter(parameterId)) {
        qDebug().noquote() << logTag << Q_FUNC_INFO << "parameter" << parameterId
                           << "does not exist";
        return -1;
    }
    auto stored = values.find(parameterId);
    if (stored == values.end()) {
        qDebug().noquote() << logTag << Q_FUNC_INFO << "parameter" << parameterId
                           << "not in container";
        return -1;
    }
    emit parameterStatusChanged(parameterId, 1);
    bool ok = true;
    bool changed = true;
    const auto handler = m_setHandlers.constFind(parameterId);
    if (handler != m_setHandlers.constEnd()) {
        // The handler may set other parameters: it works on a copy, stored afterwards.
        QVariant entry = stored.value();
        changed = handler.value()(value, entry, &ok);
        values.insert(parameterId, entry);
    } else {
        // Without a set handler a write is accepted as it stands and counts as a change, even if
        // the value is the same.
        stored.value() = value;
    }
    const int status = ok ? 0 : -1;
    emit parameterStatusChanged(parameterId, status);
    // Accepted and changed are separate answers: choosing the current operation mode again gives
    // status 0 but no parameterChanged.
    if (changed) {
        emit parameterChanged(QList<int>{parameterId});
        // A copy of the list, so a handler may register another one without disturbing the loop.
        // The value is read anew for each handler, so one that writes the parameter is seen by the
        // next.
        const QList<ChangeHandler> handlers = m_changeHandlers.value(parameterId);
        for (const ChangeHandler& change : handlers)
            change(values.value(parameterId), parameterId);
    }
    if (!ok)
        qDebug().noquote() << logTag << Q_FUNC_INFO << "parameter" << parameterId
                           << "change rejected";
    return status;
}

// The order of operationModes decides; with no mode other than noise in the list the result is a
// default record.
OperationModeInfo HvSourcesBase::firstNonNoiseOperationMode() const
{
    for (const OperationModeInfo& mode : operationModes) {
        if (mode.operationMode() != OperationModeNoise)
            return mode;
    }
    return OperationModeInfo();
}

// Settles which mode a write really means, looks it up among the source's modes and stores the
// listed record. ok starts as false, so every early return is a refusal unless it sets ok itself;
// the return value only says whether the stored mode changed.
bool HvSourcesBase::operationModeInfoSetHandler(const QVariant& newValue, QVariant& storedValue,
                                                bool* ok)
{
    const OperationModeInfo wanted = toOperationModeInfo(newValue);
    const OperationModeInfo current = toOperationModeInfo(storedValue);
    qDebug().noquote() << logTag << Q_FUNC_INFO << current << wanted;
    if (ok)
        *ok = false;
    if (!isOperationModeInfo(newValue)) {
        qWarning().noquote() << logTag << Q_FUNC_INFO << "invalid qvariant given" << newValue;
        return false;
    }
    OperationModeInfo info = wanted;
    // An undefined mode is a request to pick one, granted only when there is no valid current mode
    // or it is noise, for instance on leaving noise. The last real mode is tried first, then
    // OperationModeDacNeg if there was none; the first mode that is not noise is handed along as
    // the substitute.
    if (info.operationMode() == OperationModeUndefined &&
        (!current.isValid() || current.operationMode() == OperationModeNoise)) {
        OperationModeInfo last = toOperationModeInfo(values.value(ParamLastOperationMode));
        qDebug().noquote() << logTag << Q_FUNC_INFO << "last operation mode" << last.toString();
        if (!last.isValid())
            last = OperationModeInfo(OperationModeDacNeg);
        info = findOperationModeInfo(last, firstNonNoiseOperationMode());
        qDebug().noquote() << logTag << Q_FUNC_INFO << "using fallback operation mode"
                           << info.toString();
    }
    // The same mode without a device mode name also counts as unchanged, so a general request does
    // not displace the device's own variant of that mode.
    if (current.operationMode() == info.operationMode() &&
        (current.deviceModeName() == info.deviceModeName() || info.deviceModeName().isEmpty())) {
        if (ok)
            *ok = true;
        qDebug().noquote() << logTag << Q_FUNC_INFO << "operation mode not changed";
        return false;
    }
    // A mode that is not found leaves ok false, and the write ends with status -1.
    const OperationModeInfo resolved = findOperationModeInfo(info, OperationModeInfo());
    if (!resolved.isValid())
        return false;
    if (statusFlags.testFlag(StatusHv) || isStarted()) {
        qDebug().noquote() << logTag << Q_FUNC_INFO << "disengage";
        emit notification(StatusWarning, tr("Operation mode changed. Deactivating High Voltage."),
                          -1);
        // values still holds the old mode at this point, so disengage() switches off in the way
        // that mode needs.
        disengage();
        // Another mode than noise is refused here and has to be set again once the source is off;
        // noise is stored at once.
        if (info.operationMode() != OperationModeNoise)
            return false;
    }
    storedValue = QVariant::fromValue(resolved);
    // A write within a write: this is why setParameterValue() works on a copy of the entry. The
    // handler of the last mode skips noise, so that mode does not become the fallback.
    setParameterValue(ParamLastOperationMode, QVariant(storedValue));
    if (ok)
        *ok = true;
    return true;
}

bool HvSourcesBase::lastOperationModeInfoSetHandler(const QVariant& newValue, QVariant& storedValue,
                                                    bool* ok)
{
    qDebug().noquote() << logTag << Q_FUNC_INFO << "new" << toOperationModeInfo(newValue).toString()
                       << "old" << toOperationModeInfo(storedValue).toString();
    const bool convertible = isOperationModeInfo(newValue);
    if (ok)
        *ok = convertible;
    if (!convertible)
        return false;
    const OperationMode mode = toOperationModeInfo(newValue).operationMode();
    // Accepted but not stored: ok stays true, and the last real mode remains for the fallback in
    // operationModeInfoSetHandler().
    if (mode == OperationModeNoise || mode == OperationModeUndefined)
        return false;
    storedValue = newValue;
    return true;
}

// A parameter that has not been set gives an empty list and thus no steps to convert.
QList<HvSourcesBase::Step> HvSourcesBase::testRoutineFromVariant() const
{
    return HvTestRoutine::stepsFromVariant(QVariant(values.value(ParamTestRoutineSteps).toList()));
}

// --- Start and stop ------------------------------------------------------------------------

bool HvSourcesBase::stopHvIf(bool condition, const QString& message)
{
    // A refused start is reported as a started and stopped(-1) pair, so whoever waits for the end
    // of the test gets one. The condition is returned for the caller to leave on.
    if (condition) {
        if (!message.isEmpty())
            qWarning().noquote() << logTag << Q_FUNC_INFO << message;
        emit started();
        emit stopped(-1);
    }
    return condition;
}

double HvSourcesBase::startVoltageRange(double maximalTestVoltage) const
{
    // Infinity stands for no limit. A maximum of 30000 with a limit of 20000 gives 20000, and
    // without a limit 30000; a maximum of 0 gives the limit if there is one, else 0.
    const double limit = otherDevicesVoltageLimit(std::numeric_limits<double>::infinity());
    if (maximalTestVoltage > 0.0)
        return std::min(maximalTestVoltage, limit);
    return std::isfinite(limit) ? limit : 0.0;
}

// Noise is started here by setting the flags alone; any other mode is checked, packed into a
// PrepareCmdData and sent to the handler, whose started report comes later.
void HvSourcesBase::start()
{
    qxtLog->trace(logTag, QLatin1String(Q_FUNC_INFO));
    if (stopHvIf(m_openState != 2, QString()))
        return;
    // The high voltage of the previous test is still going off. The start is only noted, and
    // onProtocolStatusChanged() calls this method again when the Hv flag has gone.
    if (statusFlags.testFlag(StatusHv) && m_awaitingHvOff) {
        m_startPending = true;
        return;
    }
    // A new start: its stop is still to come.
    m_stopReported = false;
    const QVariant mode = values.value(ParamOperationModeInfo);
    if (stopHvIf(!isOperationModeInfo(mode),
                 QStringLiteral("Can't start because ParamOperationMode has invalid type!")))
        return;
    const OperationModeInfo info = mode.value<OperationModeInfo>();

    if (info.operationMode() == OperationModeNoise) {
        // Each call updates statusFlags before the next one reads it: from 0 the word goes to
        // 0x10, then 0x18 and, once the start is announced, 0x19.
        onProtocolStatusChanged(StatusChangeEventData(statusFlags | StatusParamsLocked));
        onProtocolStatusChanged(StatusChangeEventData(statusFlags | StatusStarted));
        m_startPending = false;
        emit started();
        onProtocolStartedIntern();
        onProtocolStatusChanged(StatusChangeEventData(statusFlags | StatusReady));
        startIntern();
        return;
    }

    // The parameters below are read after this call, so anything the routine writes to them
    // already counts for this start.
    if (testRoutine)
        testRoutine->start();
    const QVariant nominalValue = values.value(ParamNominalVoltageSet);
    const QVariant maximalValue = values.value(ParamMaximalNominalTestVoltage);
    const QVariant durationValue = values.value(ParamTestDuration);
    double nominal = 0.0;
    double maximal = 0.0;
    // A voltage must be a number: a text that is none would be sent as 0 V.
    const bool nominalRefused =
        stopHvIf(!toVoltage(nominalValue, &nominal),
                 QStringLiteral("Can't start because ParamNominalVoltageSet has invalid type!"));
    const bool maximalRefused = stopHvIf(
        !toVoltage(maximalValue, &maximal),
        QStringLiteral("Can't start because ParamMaximalNominalTestVoltage has invalid type!"));
    const bool durationConvertible = durationValue.userType() == qMetaTypeId<TestDuration>() ||
                                     durationValue.canConvert<TestDuration>();
    const TestDuration duration =
        durationConvertible ? durationValue.value<TestDuration>() : TestDuration();
    // A time that is not valid (the routine's 24 h and more) would run as no time at all.
    const bool durationValid =
        durationConvertible &&
        (!duration.type().testFlag(TestDuration::TestDurationTime) || duration.time().isValid());
    const bool durationRefused =
        stopHvIf(!durationValid,
                 durationConvertible
                     ? QStringLiteral("Can't start because ParamTestDuration has no valid time!")
                     : QStringLiteral("Can't start because ParamTestDuration has invalid type!"));
    // Returns only after all three checks, so the log names every parameter that is unusable.
    if (nominalRefused || maximalRefused || durationRefused)
        return;

    const PrepareCmdData cmd(info, nominal, startVoltageRange(maximal), duration);
    qDebug().noquote() << logTag << Q_FUNC_INFO << cmd.operationModeInfo() << cmd.voltage()
                       << cmd.testDuration();
    // Set before the request is queued: a link lost before the handler reports the start then
    // still ends this test with a stop.
    m_testRunning = true;
    m_stopReported = false;
    if (protocolHandler)
        invokeHandler("prepare", Q_ARG(PrepareCmdData, cmd));
    else
        qWarning().noquote() << logTag << Q_FUNC_INFO << "Can't invoke method prepare()!";

    // The time of day is read as a length counted from midnight: 00:10:00 gives 600 seconds.
    if (duration.type().testFlag(TestDuration::TestDurationTime))
        setParameterValue(ParamRemainingTime, double(QTime(0, 0).secsTo(duration.time())));
    if (duration.type().testFlag(TestDuration::TestDurationShotCount))
        setParameterValue(ParamRemainingShots, duration.shotCount());
    startIntern();
}

// Switches off in any case; relax does not influence that and is only passed on to stopIntern().
void HvSourcesBase::stop(bool relax)
{
    qxtLog->trace(logTag, QLatin1String(Q_FUNC_INFO), relax);
    disengage();
    stopIntern(relax);
}

void HvSourcesBase::disengage()
{
    qDebug().noquote() << logTag << Q_FUNC_INFO;
    if (m_openState != 2)
        return;
    // A stop also cancels a start that was waiting for the high voltage to go off.
    m_startPending = false;
    // Until the handler reports the Hv flag as gone, start() holds a new test back on this mark.
    if (statusFlags.testFlag(StatusHv))
        m_awaitingHvOff = true;
    const OperationModeInfo info = toOperationModeInfo(values.value(ParamOperationModeInfo));
    if (info.operationMode() == OperationModeNoise) {
        // The reverse of the noise start: 0x19 goes to 0x18 and 0x10, then the stop is reported
        // and the lock goes last, leaving 0.
        onProtocolStatusChanged(StatusChangeEventData(statusFlags & ~StatusFlags(StatusReady)));
        onProtocolStatusChanged(StatusChangeEventData(statusFlags & ~StatusFlags(StatusStarted)));
        emit started();
        emit stopped(0);
        onProtocolStoppedIntern(false);
        onProtocolStatusChanged(
            StatusChangeEventData(statusFlags & ~StatusFlags(StatusParamsLocked)));
    } else {
        // The stop of a real test is not reported here; it follows when the handler has carried
        // out the discharge and sends its own report.
        invokeHandler("discharge");
    }
    disengageIntern();
}

void HvSourcesBase::onVoltageForRoutine(const QVariant& value)
{
    // A true result means that the routine has finished, and the stop follows after the delay. As
    // long as steps remain nothing else happens here.
    if (testRoutine && testRoutine->scheduleNextStep(value.toDouble()))
        QTimer::singleShot(RoutineEndDelayMs, this, &HvSourcesBase::onTestroutineEnd);
}

void HvSourcesBase::onTestroutineEnd()
{
    stop(true);
}

// --- Protocol reports ----------------------------------------------------------------------

void HvSourcesBase::onProtocolOpened(AbstractHvDeviceAdapter::DeviceParameters deviceParameters)
{
    qDebug().noquote() << logTag << Q_FUNC_INFO;
    // The state comes first, so onProtocolOpenedIntern() already finds the source open.
    setOpenState(2, 0);
    onProtocolOpenedIntern(deviceParameters);
}

void HvSourcesBase::onProtocolClosed(bool unexpected)
{
    // The handler reports a test that its link took with it before the close; should one
    // still be open, it fails here, with the high voltage unknown.
    if (m_testRunning && !m_stopReported)
        onProtocolUnplannedStop(UnplannedStop{UnplannedStopCause::LinkLost, QString(), false},
                                MessageEventData());
    onProtocolClosedIntern(unexpected);
    // Comes last, so a test's stop reaches the listeners before closed. The status is -1 for a
    // connection that ended unexpectedly.
    setOpenState(0, unexpected ? -1 : 0);
}

void HvSourcesBase::onProtocolStarted()
{
    // A test that has begun leaves no start waiting; otherwise the next loss of the Hv flag could
    // start another one.
    m_startPending = false;
    m_testRunning = true;
    m_stopReported = false;
    emit started();
    onProtocolStartedIntern();
}

void HvSourcesBase::onProtocolStopped(bool unexpected)
{
    // One stop per test: an unplanned stop reported before is the test's end.
    if (m_stopReported) {
        qDebug().noquote() << logTag << Q_FUNC_INFO << "stop of this test already reported";
        return;
    }
    // A failure that the handler reports without its cause still reaches the operator, once,
    // and the source is told to switch off.
    if (unexpected && m_testRunning) {
        const bool open = m_openState == 2;
        // A discharge is worth sending only over an open connection.
        if (open)
            invokeHandler("discharge");
        onProtocolUnplannedStop(UnplannedStop{UnplannedStopCause::UnknownEnd, QString(), open},
                                MessageEventData());
        return;
    }
    m_testRunning = false;
    // Set before the signals, so a further stop report that arrives while they are handled is
    // dropped.
    m_stopReported = true;
    // A stop that the source's reason held back comes after the Started flag has gone: the
    // start it ends was announced, and is not announced twice.
    if (!isStarted() && !m_startAnnounced)
        emit started();
    emit stopped(unexpected ? -1 : 0);
    onProtocolStoppedIntern(unexpected);
}

// Ends the test with its cause. The source's own text, if it gives one, becomes the detail of the
// report; a second report for the same test only reaches the log.
void HvSourcesBase::onProtocolUnplannedStop(UnplannedStop stop, MessageEventData sourceText)
{
    if (!sourceText.message().isEmpty() || !sourceText.translatedMessage().isEmpty()) {
        // The source's text in the operator's language, as its messages are shown.
        const QString text = onProtocolMessageIntern(sourceText);
        // An empty result leaves the detail as the handler filled it.
        if (!text.isEmpty())
            stop.detail = text;
    }
    if (m_stopReported) {
        qDebug().noquote() << logTag << Q_FUNC_INFO << "stop of this test already reported:"
                           << unplannedStopText(sourceName(), stop);
        return;
    }
    m_testRunning = false;
    m_stopReported = true;
    if (!isStarted() && !m_startAnnounced)
        emit started();
    reportUnplannedStop(this, sourceName(), stop);
    onProtocolStoppedIntern(true);
}

void HvSourcesBase::onProtocolLinkLost(UnplannedStop loss)
{
    const QString text = linkLostText(loss);
    if (!text.isEmpty())
        emit notification(StatusError, text, -1);
}

// The empty text keeps onProtocolLinkLost() silent; a source that wants an error shown for a lost
// link returns one here.
QString HvSourcesBase::linkLostText(const UnplannedStop&) const
{
    return QString();
}

QString HvSourcesBase::sourceName() const
{
    // metaObject() is virtual, so this names the actual source class and not this base.
    return QString::fromLatin1(metaObject()->className());
}

void HvSourcesBase::onProtocolStatusChanged(StatusChangeEventData eventData)
{
    // The exclusive or leaves the flags that differ: 0x18 followed by 0x19 gives 0x01, so only
    // ready is announced. A repeated word gives 0 and triggers neither branch.
    const StatusFlags changed = eventData.flags() ^ statusFlags;
    // Stored before the signals and before a restart: isReady() must give the new answer, and
    // start() would put the test off again if it still saw the Hv flag.
    statusFlags = eventData.flags();
    if (changed.testFlag(StatusHv)) {
        if (statusFlags.testFlag(StatusHv)) {
            // Clears the reading of the previous test; like any write it also runs the change
            // handlers, and so the test routine.
            setParameterValue(ParamVoltage, 0.0);
        } else {
            // Worked out first because both marks have to be cleared before start() runs, which
            // tests one and may set the other.
            const bool restart = m_awaitingHvOff && m_startPending;
            m_awaitingHvOff = false;
            m_startPending = false;
            if (restart)
                start();
        }
    }
    if (changed.testFlag(StatusReady))
        emit ready(isReady());
    onProtocolStatusChangedIntern(eventData);
}

void HvSourcesBase::onProtocolSafetyCircuitEvent(SafetyCircuitEventData eventData)
{
    safetyCircuit = eventData.state();
    onProtocolSafetyCircuitEventIntern(eventData);
}

void HvSourcesBase::onProtocolMessage(MessageEventData eventData)
{
    const QString text = onProtocolMessageIntern(eventData);
    // An empty text means that the message is not meant for the operator, and no notice goes out.
    if (text.isEmpty())
        return;
    // An error waits for the operator's acknowledgement.
    const int token = eventData.statusType() == StatusError ? 1 : -1;
    emit notification(StatusType(eventData.statusType()), text, token);
}

void HvSourcesBase::onProtocolMeasurement(MeasurementEventData eventData)
{
    // Nothing is stored here: turning the marked values into parameters is left to
    // onProtocolMeasurementIntern().
    onProtocolMeasurementIntern(eventData);
}

void HvSourcesBase::onProtocolDeviceParameters(
    AbstractHvDeviceAdapter::DeviceParameters deviceParameters)
{
    onProtocolDeviceParametersIntern(deviceParameters);
}
