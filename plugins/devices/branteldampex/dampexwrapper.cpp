/*
 * Puts a controller object that runs in a worker thread behind the device interface. Requests
 * leave as signals queued to the controller; its reports come back as process-flow signals,
 * samples and parameter changes and become the open state, the status flags and the device's own
 * signals. Both sides share the parameter store, where a written value is first a request and
 * takes effect once it is accepted. The constructor starts the thread, initialize makes the
 * connections and sets the defaults, and shutdown ends the thread before the object goes.
 */
#include "dampexwrapper.h"

#include "branteldampex.h"
#include "dampexconfigurationwidget.h"
#include "dampexcontrolviewmodel.h"
#include "dampexdebugwidget.h"
#include "dampexparameters.h"
#include "dischargedialog.h"

#include "common/hvsource/controlwidget.h"
#include "common/hvsource/hvtestroutine.h"
#include "common/hvsource/unplannedstop.h"
#include "common/parameterhandler.h"
#include "data/abstractqueryobject.h"
#include "qxtlogger.h"

#include <QApplication>
#include <QDebug>
#include <QLayout>
#include <QPixmap>
#include <QSharedPointer>
#include <QThread>
#include <QTime>
#include <QTimer>

// Outside any namespace, as the resource initialiser must be.
static void initDampexResources()
{
    // Registers the compiled-in resources even when this code is linked from a static library,
    // where they would not register by themselves.
    Q_INIT_RESOURCE(branteldampex);
}

namespace {

// Parameter semantics the environment answers.
constexpr int SemanticCableOperatingVoltage = 11;
constexpr int SemanticOperatingMode = 3;
constexpr int SemanticTestRoutineSteps = 33;
constexpr int SemanticTestRoutineState = 34;

const QString AliveTimeoutKey = QStringLiteral("AliveTimeout");
const QString LonNetworkAddressKey = QStringLiteral("LonNetworkAddress");
const QString LonModuleKey = QStringLiteral("LonModule");
const QString LogDirKey = QStringLiteral("LogDir");
const QString ServiceModeKey = QStringLiteral("ServiceMode");
const QString DevelopModeKey = QStringLiteral("DevelopMode");

constexpr int ChannelVoltage = 1000;
constexpr int ChannelCurrent = 1001;
// The widget kinds are single bits, which lets hasWidget check them with the mask 0x7 (1 + 2 + 4).
constexpr int ConfigurationPage = 1;
constexpr int ControlPanel = 2;
constexpr int DebugPage = 4;
constexpr int RoutineEndDelayMs = 1000;

// The name the source's unplanned stops are reported with.
const QString SourceName = QStringLiteral("Brantel Dampex");

// Whether the stop report of the controller is a failure, and which: the controller names the
// cause of a failure it saw; a stop reason of a fault without it still fails the test.
bool unplannedStopOf(const QVariantHash& data, UnplannedStop* stop)
{
    // A cause given by the controller wins: the reason is then not looked at, and switchedOff is
    // taken from the report, where a missing entry reads as false.
    if (data.contains(QStringLiteral("cause"))) {
        stop->cause = UnplannedStopCause(data.value(QStringLiteral("cause")).toInt());
        stop->detail = data.value(QStringLiteral("detail")).toString();
        stop->switchedOff = data.value(QStringLiteral("switchedOff")).toBool();
        return true;
    }
    // 0 the test's own end, 1 the operator's HV off, 4 the operator's stop.
    const int reason = data.value(QStringLiteral("reason")).toInt();
    // A report without a reason reads as 0 and counts as a normal end. For a normal end the
    // caller's stop is left untouched.
    switch (reason) {
    case 0:
    case 1:
    case 4:
        return false;
    case 2:
    case 6:
        stop->cause = UnplannedStopCause::SourceError;
        break;
    case 3:
        stop->cause = UnplannedStopCause::NoAnswer;
        break;
    case 5:
        stop->cause = UnplannedStopCause::SafetyCircuitOpen;
        break;
    // A number not listed above still fails the test instead of passing for a normal end.
    default:
        stop->cause = UnplannedStopCause::UnknownEnd;
        break;
    }
    // Reported only once the controller discharged.
    stop->switchedOff = true;
    return true;
}

} // namespace

// Supplies a factory for the real controller. The controller is connected by signal and slot
// names, so another factory may return a different object that has the same ones.
DampexWrapper::DampexWrapper(QObject* parent)
    : DampexWrapper([](ParameterHandler* parameters) { return new BrantelDampex(parameters); },
                    parent)
{}

DampexWrapper::DampexWrapper(const ControllerFactory& factory, QObject* parent)
    : AbstractDevice(parent)
    , m_parameterHandler(new ParameterHandler(this, QStringLiteral("[Dampex.data]:")))
    , m_samples(QStringLiteral("[Dampex]:"))
{
    initDampexResources();
    m_statusMessages.insert(0, {0, tr("Success")});
    // Done before the worker thread starts, because Qt must know a type before a queued signal can
    // carry it.
    registerDampexMetaTypes();

    // Each of the two store signals is connected twice, once to be passed on and once, queued, to
    // a handler of this class. Queued, the handler runs in this object's thread whichever thread
    // wrote the value, and after the write has returned, so it can write parameters itself without
    // re-entering the store.
    connect(m_parameterHandler, &AbstractParameterContainer::parameterUpdated, this,
            &AbstractDevice::parameterChanged);
    connect(m_parameterHandler,
            qOverload<int, int>(&AbstractParameterContainer::parameterStatusChanged), this,
            &AbstractDevice::parameterStatusChanged);
    connect(m_parameterHandler, &AbstractParameterContainer::parameterUpdated, this,
            &DampexWrapper::onParametersChanged, Qt::QueuedConnection);
    connect(m_parameterHandler,
            qOverload<int, int>(&AbstractParameterContainer::parameterStatusChanged), this,
            &DampexWrapper::onParameterStatusChanged, Qt::QueuedConnection);

    // The factory must return an object without a parent, since Qt refuses to move a child object
    // to another thread.
    m_controller = factory(m_parameterHandler);
    // Called directly while the controller still belongs to this thread; after the move the call
    // would run beside the controller's own work. The list is kept for the configuration page.
    QMetaObject::invokeMethod(m_controller, "supportedLonModules", Qt::DirectConnection,
                              Q_RETURN_ARG(QList<int>, m_lonModules));
    m_workerThread = new QThread(this);
    m_workerThread->setObjectName(QStringLiteral("DampexController"));
    m_controller->moveToThread(m_workerThread);
    // The controller ends in its own thread, with everything it made there.
    connect(m_workerThread, &QThread::finished, m_controller, &QObject::deleteLater);
    m_workerThread->start(QThread::InheritPriority);

    // Names for the signal list of the debug page; a report without an entry is listed as "Unknown
    // signal".
    m_infoNames = {{InfoConnecting, QStringLiteral("InfoConnecting")},
                   {InfoDisconnecting, QStringLiteral("InfoDisconnecting")},
                   {InfoConnected, QStringLiteral("InfoConnected")},
                   {InfoDisconnected, QStringLiteral("InfoDisconnected")},
                   {InfoStarted, QStringLiteral("InfoStarted")},
                   {InfoStopped, QStringLiteral("InfoStopped")},
                   {InfoReady, QStringLiteral("InfoReady")},
                   {InfoNotReady, QStringLiteral("InfoNotReady")},
                   {InfoTerminated, QStringLiteral("InfoTerminated")},
                   {InfoRequestDischarge, QStringLiteral("InfoRequestDischarge")},
                   {InfoConnectionLost, QStringLiteral("InfoConnectionLost")}};
}

DampexWrapper::~DampexWrapper()
{
    // Without a shutdown the controller still switches HV off before its thread ends.
    if (!m_shutDown)
        shutdown();
    // The panel may live longer than this object, so it lets go of the view model before the
    // routine that holds the view model is deleted.
    if (m_panel)
        m_panel->connectViewModel(nullptr);
    delete m_testRoutine;
    // No one is left to pass an answer on to.
    m_unansweredDialog = nullptr;
    delete m_dischargeDialog;
}

// Ends the worker thread and waits for it, for a limited time. True when the thread has ended, had
// ended before or does not exist. After a timeout the thread and the controller are left alone and
// never deleted from here.
bool DampexWrapper::endWorkerThread()
{
    if (!m_workerThread || m_workerThread->isFinished())
        return true;
    // Queued behind every request already sent, so the controller takes them all first.
    QThread* thread = m_workerThread;
    // A quit() called straight from this thread could end the event loop with requests still
    // waiting in it.
    QMetaObject::invokeMethod(
        m_controller, [thread] { thread->quit(); }, Qt::QueuedConnection);
    // This blocks the calling thread for up to ShutdownBoundMs; a controller that waited for this
    // thread meanwhile would run into that limit.
    if (m_workerThread->wait(ShutdownBoundMs))
        return true;
    qxtLog->error(m_logPrefix,
                  QStringLiteral("the controller's thread did not end within %1 ms; the "
                                 "controller is left as it is")
                      .arg(ShutdownBoundMs));
    // Destroying it from this thread while its own still runs would be worse than leaving it.
    disconnect(m_workerThread, &QThread::finished, m_controller, &QObject::deleteLater);
    // As a child the thread would be destroyed with this object, and Qt aborts the program when a
    // running QThread is destroyed.
    m_workerThread->setParent(nullptr);
    m_controllerAbandoned = true;
    return false;
}

// Has to run once before the device is used: until these connections exist, open, start and stop
// reach no one, and a second run would deliver each call twice. Controller and device live in
// different threads, so the calls are queued and an emit returns before the controller acts.
bool DampexWrapper::initialize()
{
    QObject* c = m_controller;
    connect(c, SIGNAL(channelData(int, quint64, float)), this,
            SLOT(onChannelData(int, quint64, float)));
    connect(c, SIGNAL(notification(StatusType, QString, int)), this,
            SIGNAL(notification(StatusType, QString, int)));
    connect(c, SIGNAL(signalProcessFlow(InfoProcessFlow, QVariantHash)), this,
            SLOT(onProtocolProcessFlow(InfoProcessFlow, QVariantHash)));
    // All of these are queued to one object, so the controller takes the requests in the order
    // they were emitted: a close sent after a stop is handled after it.
    connect(this, SIGNAL(handlerOpen()), c, SLOT(onOpen()));
    connect(this, SIGNAL(handlerClose()), c, SLOT(onClose()));
    connect(this, SIGNAL(handlerStart()), c, SLOT(onStart()));
    connect(this, SIGNAL(handlerStop(bool)), c, SLOT(onStop(bool)));
    connect(this, SIGNAL(handlerShutdown()), c, SLOT(onShutdown()));
    connect(this, SIGNAL(handlerDischargedByUser(bool)), c, SLOT(onDischargedByUser(bool)));
    connect(this, SIGNAL(initChildThreads()), c, SLOT(onInitialize()));

    // The entries must be in the store before the defaults below are written to them.
    registerParameters();
    registerChannel(ChannelVoltage, tr("Voltage"), m_channelPhaseId, 0, 2, QStringLiteral("V"),
                    10.0, QString(), true);
    registerChannel(ChannelCurrent, tr("Current"), m_channelPhaseId, 1000, 2, QStringLiteral("A"),
                    10.0, QString(), true);
    // The sample store uses the ids of the registered channels, so one id serves for pushing,
    // announcing and taking a sample.
    m_samples.addChannel(ChannelVoltage);
    m_samples.addChannel(ChannelCurrent);

    setParameterValue(ParamPeriodDuration, 30);
    // The default is held as the enum; toOperationMode also reads a plain number, which is why
    // readers go through it.
    setParameterValue(ParamOperationMode, QVariant::fromValue(OperationModeDacNeg));
    for (int id : {ParamNominalVoltage, ParamTestVoltage, ParamMaximalVoltage, ParamMinimalVoltage})
        setParameterValue(id, 0.0f);
    setParameterValue(ParamTestDuration, 3600.0f);
    setParameterValue(ParamMaximalTestDuration, 10800.0f);
    setParameterValue(ParamCountOfPeriods, 1);
    setParameterValue(ParamSerialNumber, QStringLiteral("undefined"));
    setParameterValue(ParamIpAddress, QStringLiteral("192.168.220.99"));
    setParameterValue(ParamLonModule, 2);
    setParameterValue(ParamAliveTimeout, 5000);
    setParameterValue(ParamFirmwareVersion, QStringLiteral("undefined"));
    setParameterValue(ParamDeviceVariant, QVariant::fromValue<uchar>(0));

    // Sent last, so that the controller sets itself up after the parameters are registered and
    // their defaults written.
    emit initChildThreads();
    return true;
}

// Describes each parameter in one table row and registers it. A new entry in DampexParameter needs
// a row here, or the device does not register it.
void DampexWrapper::registerParameters()
{
    struct Row
    {
        int id;
        QString name;
        // The remaining time and the remaining shots start with 0 here; onParametersChanged gives
        // them a semantic that fits the operation mode.
        int semantic;
        const char* unit;
        int phase;
        int unitSemantic;
        int decimals;
        bool hidden;
    };
    const Row rows[] = {
        {ParamOperationMode, tr("Operation Mode"), 3, "", -1, 0, 6, false},
        {ParamSerialNumber, tr("Device Serial Number"), 1, "", -1, 0, 6, false},
        {ParamMeasuredVoltage, tr("Measured Test Voltage"), 6, "V", -1, 0, 6, false},
        {ParamMeasuredCurrent, tr("Measured Test Current"), 49, "A", -1, 0, 6, false},
        {ParamCurrentTestVoltage, tr("Current Test Voltage"), 5, "V", 0, 0, 6, false},
        {ParamRemainingTime, tr("Remaining time"), 0, "s", -1, 2, 6, false},
        {ParamRemainingShots, tr("Remaining shots"), 0, "", -1, 0, 6, false},
        {ParamCapacity, tr("HV Source Capacity"), 22, "C", 0, 0, 6, false},
        {ParamInductance, tr("HV Source Inductance"), 21, "H", 0, 0, 6, false},
        {ParamResistance, tr("HV Source Resistance"), 20, "Ohm", 0, 0, 6, false},
        {ParamHvSourceType, QStringLiteral("HV source type"), 25, "", -1, 0, 6, false},
        {ParamRoutine, tr("Routine"), 35, "", -1, 0, 6, false},
        {ParamRoutineCount, QStringLiteral("Routinecount"), 36, "", -1, 0, 6, false},
        {ParamCableCapacitance, QStringLiteral("Cable capacitance"), 0, "F", -1, 0, 1, true},
        {ParamNominalVoltage, QStringLiteral("Nominal voltage"), 0, "V", -1, 0, 6, true},
        {ParamTestVoltage, QStringLiteral("Test voltage"), 0, "V", 0, 0, 6, true},
        {ParamMaximalVoltage, QStringLiteral("Maximal supported voltage"), 0, "V", -1, 0, 6, true},
        {ParamMinimalVoltage, QStringLiteral("Minimal supported voltage"), 0, "V", -1, 0, 6, true},
        {ParamMaximalCurrent, QStringLiteral("Maximal current"), 0, "C", -1, 0, 6, true},
        {ParamPeriodDuration, QStringLiteral("Period duration"), 0, "s", -1, 2, 6, true},
        {ParamTestDuration, QStringLiteral("Test duration"), 0, "s", -1, 2, 6, true},
        {ParamMaximalTestDuration, QStringLiteral("Maximal test duration"), 0, "s", -1, 2, 6, true},
        {ParamCountOfPeriods, QStringLiteral("Count of periods"), 0, "", -1, 0, 6, true},
        {ParamHvOn, QStringLiteral("HV On status"), 0, "", -1, 0, 6, true},
        {ParamSupportedModes, QStringLiteral("List of supported operation modes"), 0, "", -1, 0, 6,
         true},
        {ParamAliveTimeout, QStringLiteral("alive message timeout"), 0, "", -1, 0, 6, true},
        {ParamLonModule, QStringLiteral("LON module type"), 0, "", -1, 0, 6, true},
        {ParamIpAddress, QStringLiteral("IP address"), 0, "", -1, 0, 6, true},
        {ParamSafetyCircuit, QStringLiteral("Safety circuit state"), 0, "", -1, 0, 6, true},
        {ParamFirmwareVersion, QStringLiteral("Firmware version"), 0, "", -1, 0, 6, true},
        {ParamDeviceVariant, QStringLiteral("Device variant"), 0, "", -1, 0, 6, true},
        {ParamLogPath, QStringLiteral("Default log path"), 0, "", -1, 0, 6, true},
        {ParamTestRoutineSteps, QStringLiteral("Test routine"), 0, "", -1, 0, 6, true},
        {ParamTestRoutineState, QStringLiteral("Test routine state"), 0, "", -1, 0, 6, true},
        {ParamMaximalUserVoltage, QStringLiteral("Maximal user defined Voltage"), 0, "V", -1, 0, 6,
         true},
    };
    for (const Row& row : rows)
        registerParameter(row.id, row.name, row.semantic, QString::fromLatin1(row.unit), -1,
                          row.phase, row.unitSemantic, QString(), row.decimals, false, row.hidden,
                          false);
}

void DampexWrapper::parameterRegistered(int parameterId)
{
    // A new entry starts with an invalid value, so whoever reads a parameter without a default
    // must cope with one.
    m_parameterHandler->add(parameterId, QVariant());
}

// Asks the controller to shut down and waits for its thread. The first call does the work and
// later ones return at once, so the destructor can tell from m_shutDown whether it still has to do
// it.
bool DampexWrapper::shutdown()
{
    if (m_shutDown)
        return true;
    m_shutDown = true;
    // This request is queued ahead of the quit that endWorkerThread posts, so the controller
    // handles it while its event loop still runs.
    emit handlerShutdown();
    endWorkerThread();
    return true;
}

bool DampexWrapper::isOpen() const
{
    // Connecting and disconnecting both count as not open.
    return m_openState == ConnectionStateConnected;
}

int DampexWrapper::openState() const
{
    return m_openState;
}

void DampexWrapper::open()
{
    // Just a request: the open state changes later, when the controller reports InfoConnecting and
    // InfoConnected.
    emit handlerOpen();
}

void DampexWrapper::close()
{
    // As with open, the state follows the controller's reports, here InfoDisconnecting and
    // InfoDisconnected.
    emit handlerClose();
}

int DampexWrapper::deviceSemantic() const
{
    return 0;
}

int DampexWrapper::maximumVoltage() const
{
    return 300000;
}

double DampexWrapper::minimumTestVoltage() const
{
    // The limits come from the test routine, which createControlWidget makes; before there is a
    // panel both read as 0.
    return m_testRoutine ? m_testRoutine->minimumTestVoltage() : 0.0;
}

double DampexWrapper::maximumTestVoltage() const
{
    return m_testRoutine ? m_testRoutine->maximumTestVoltage() : 0.0;
}

ChannelData DampexWrapper::takeChannelData(int channelId, int token, bool* ok)
{
    // The token is the one that channelDataAvailable announced for this channel. ok may be null
    // when the caller does not need to know whether there was data.
    bool taken = false;
    ChannelData data = m_samples.take(channelId, token, &taken);
    if (ok)
        *ok = taken;
    return data;
}

QString DampexWrapper::phaseName(int phaseIndex) const
{
    // Phases are counted from 0 and shown from 1, so index 0 gives "L1".
    return QStringLiteral("L%1").arg(phaseIndex + 1);
}

QVariant DampexWrapper::parameterValue(int parameterId) const
{
    return m_parameterHandler->value(parameterId);
}

int DampexWrapper::setParameterValue(int parameterId, const QVariant& value)
{
    // For the caller this is a request: while its status is 1 the value is found under newValue,
    // and parameterValue gives the old one until update takes it over.
    return m_parameterHandler->setValue(parameterId, value);
}

QVariantHash DampexWrapper::settings() const
{
    // Holds the connection settings; the log folder and the service switches are read by
    // setSettings but are not handed out here.
    return {{LonNetworkAddressKey, parameterValue(ParamIpAddress)},
            {LonModuleKey, parameterValue(ParamLonModule)},
            {AliveTimeoutKey, parameterValue(ParamAliveTimeout)}};
}

void DampexWrapper::setEnvironment(const AbstractQueryObject& environment)
{
    // Takes over what the environment knows. An invalid answer means it has no such value, and the
    // parameter then keeps its own.
    const QVariant uo = environment.parameterValue(SemanticCableOperatingVoltage, -1, -1);
    if (uo.isValid()) {
        qDebug().noquote() << m_logPrefix << Q_FUNC_INFO << "nominal voltage" << uo;
        setParameterValue(ParamNominalVoltage, uo.toFloat());
    }
    const QVariant mode = environment.parameterValue(SemanticOperatingMode, -1, -1);
    if (mode.isValid()) {
        qDebug().noquote() << m_logPrefix << Q_FUNC_INFO << "OperationMode:" << mode;
        // Passed on as it came, as an enum or a number; onParameterStatusChanged converts it and
        // turns down a value that is neither.
        setParameterValue(ParamOperationMode, mode);
    }
    const QVariant steps = environment.parameterValue(SemanticTestRoutineSteps, -1, -1);
    if (steps.isValid()) {
        qDebug().noquote() << m_logPrefix << Q_FUNC_INFO << "test routine:" << steps;
        setParameterValue(ParamTestRoutineSteps, steps);
    }
    const QVariant state = environment.parameterValue(SemanticTestRoutineState, -1, -1);
    if (state.isValid()) {
        qDebug().noquote() << m_logPrefix << Q_FUNC_INFO << "test routine state:" << state;
        setParameterValue(ParamTestRoutineState, state);
    }
}

void DampexWrapper::setSettings(const QVariantHash& settings)
{
    const QPair<QString, int> keys[] = {{AliveTimeoutKey, ParamAliveTimeout},
                                        {LonNetworkAddressKey, ParamIpAddress},
                                        {LonModuleKey, ParamLonModule},
                                        {LogDirKey, ParamLogPath}};
    // A key that is missing leaves its parameter alone, so a partial set of settings can be
    // applied.
    for (const auto& key : keys) {
        if (settings.contains(key.first))
            setParameterValue(key.second, settings.value(key.first));
    }
    // Unlike the parameters, the service mode does not keep its state: it is off whenever the
    // settings hold neither key.
    m_serviceMode = settings.value(ServiceModeKey, false).toBool() ||
                    settings.value(DevelopModeKey, false).toBool();
}

void DampexWrapper::resetSettings() {}

bool DampexWrapper::hasWidget(int widgetKind) const
{
    // True for each non-zero combination of the three page bits: 3 passes, 8 and 9 do not.
    // createWidget takes one kind at a time, so a combination passes here but makes no page there.
    return widgetKind != 0 && (widgetKind & ~0x7) == 0;
}

// Makes the page of the given kind, wires it up and puts it into the layout. The pages talk to the
// controller through signals, which are queued because it lives in another thread; no page calls
// it directly.
void DampexWrapper::createWidget(int widgetKind, QLayout* layout)
{
    if (!layout || !hasWidget(widgetKind))
        return;
    QObject* c = m_controller;
    switch (widgetKind) {
    case ConfigurationPage: {
        auto* page = new DampexConfigurationWidget(m_serviceMode, m_parameterHandler);
        page->setLonModules(m_lonModules);
        connect(this, &AbstractDevice::openStateChanged, page,
                &DampexConfigurationWidget::onOpenStateChanged);
        // Signal to signal, so a request from the page takes the same way to the controller as
        // open and close do.
        connect(page, &DampexConfigurationWidget::connectDevice, this, &DampexWrapper::handlerOpen);
        connect(page, &DampexConfigurationWidget::disconnectDevice, this,
                &DampexWrapper::handlerClose);
        connect(c, SIGNAL(readLogStatus(int, double)), page, SLOT(onReadLogStatus(int, double)));
        connect(page, SIGNAL(readLogData(QString)), c, SLOT(onReadLogs(QString)));
        connect(page, SIGNAL(cancelReadLog()), c, SLOT(onCancelReadLog()));
        // openStateChanged brings later changes only, so a page made while the device is connected
        // must be told the present state.
        page->onOpenStateChanged(m_openState);
        layout->addWidget(page);
        break;
    }
    case ControlPanel:
        // Kept for showDischargeDialog, which uses it as the parent of its dialog.
        m_dischargeDialogParent = layout->parentWidget();
        if (ControlWidget* panel = createControlWidget())
            layout->addWidget(panel);
        break;
    case DebugPage: {
        auto* page = new DampexDebugWidget;
        connect(c, SIGNAL(consoleData(QByteArray)), page, SLOT(onConsoleData(QByteArray)));
        connect(page, SIGNAL(consoleCmd(QString)), c, SLOT(onConsoleCmd(QString)));
        connect(c, SIGNAL(debugDeviceState(QString)), page, SLOT(onDeviceState(QString)));
        connect(c, SIGNAL(debugSmState(QString)), page, SLOT(onSmState(QString)));
        // The one input of this page that comes from the device itself: onProtocolProcessFlow
        // sends the name of each report it gets.
        connect(this, &DampexWrapper::debugSignalText, page, &DampexDebugWidget::onSignal);
        connect(c, SIGNAL(networkDataDebug(LonSocketData, bool)), page,
                SLOT(onNetworkPacket(LonSocketData, bool)));
        layout->addWidget(page);
        break;
    }
    default:
        break;
    }
}

// Makes a panel together with a new view model and a new test routine. The former routine is
// deleted, so the last panel made is the one in use and an earlier one is left without a view
// model.
ControlWidget* DampexWrapper::createControlWidget()
{
    if (!hasWidget(ControlPanel))
        return nullptr;
    // The panel made before would be left with the view model that goes with its routine.
    if (m_panel)
        m_panel->connectViewModel(nullptr);
    auto* panel = new ControlWidget;
    // The routine shares ownership and keeps the view model alive after this method returns. The
    // panel gets a plain pointer, so it must be disconnected before the routine goes.
    QSharedPointer<DampexControlViewModel> viewModel(new DampexControlViewModel);
    delete m_testRoutine;
    m_testRoutine = new HvTestRoutine(viewModel);
    viewModel->setDevice(this);
    panel->connectViewModel(viewModel.data());
    m_panel = panel;
    return panel;
}

SafetyCircuitEventData DampexWrapper::safetyCircuitState() const
{
    const QVariant value = parameterValue(ParamSafetyCircuit);
    // Before the first report the parameter is invalid; the caller then gets an event made from 0
    // instead.
    if (value.isValid() && value.canConvert<SafetyCircuitEventData>())
        return value.value<SafetyCircuitEventData>();
    return SafetyCircuitEventData(0);
}

QList<QPair<int, double>> DampexWrapper::testRoutineSteps() const
{
    // toList turns an unset value into an empty list, so the routine's conversion is given a list
    // in each case.
    return HvTestRoutine::stepsFromVariant(
        QVariant(parameterValue(ParamTestRoutineSteps).toList()));
}

QPixmap DampexWrapper::icon() const
{
    return QPixmap(QStringLiteral("://Dampex.png"));
}

bool DampexWrapper::isReady() const
{
    return m_statusFlags.flags().testFlag(StatusReady);
}

bool DampexWrapper::isStarted() const
{
    return m_statusFlags.flags().testFlag(StatusStarted);
}

QPair<int, QString> DampexWrapper::statusMessage(int statusCode) const
{
    // An unknown code gives 0 with an empty text, so the text, not the number, tells it from the
    // "Success" entry.
    return m_statusMessages.value(statusCode, {0, QString()});
}

void DampexWrapper::setPartnerReady(bool) {}

void DampexWrapper::start()
{
    // The routine, where there is one, starts before the request goes out. StatusStarted is not
    // set here but when the controller answers with InfoStarted.
    if (m_testRoutine)
        m_testRoutine->start();
    emit handlerStart();
}

void DampexWrapper::stop(bool relax)
{
    // The test counts as running until the controller reports InfoStopped.
    emit handlerStop(relax);
}

void DampexWrapper::disengage()
{
    // This write does not touch the HV flag itself; onParameterStatusChanged clears it once the
    // store reports the value as taken.
    setParameterValue(ParamHvOn, false);
    setParameterValue(ParamCableCapacitance, 0.0f);
}

void DampexWrapper::acknowledge(int) {}

// --- The controller's reports ------------------------------------------------------------

void DampexWrapper::setFlag(StatusFlag flag, bool on)
{
    // Changes one flag and sends out the whole status. The event is sent even when the flag
    // already had this value, and once per call, so three changed flags make three events.
    StatusFlags flags = m_statusFlags.flags();
    flags.setFlag(flag, on);
    m_statusFlags = StatusChangeEventData(flags);
    emit statusChangeEvent(m_statusFlags);
}

void DampexWrapper::processOpenState(ConnectionState state)
{
    // A repeated report of the same state is dropped here, so opened and closed are emitted once
    // per change.
    if (state == m_openState)
        return;
    qDebug().noquote() << m_logPrefix << Q_FUNC_INFO << int(state);
    // Set before the signals, so that a listener calling isOpen from opened or closed gets the new
    // state.
    m_openState = state;
    if (state == ConnectionStateDisconnected) {
        qDebug().noquote() << m_logPrefix << "signal closed";
        emit closed(0);
    } else if (state == ConnectionStateConnected) {
        qDebug().noquote() << m_logPrefix << "signal opened";
        emit opened();
    }
    emit openStateChanged(state);
}

void DampexWrapper::setLastOperationMode(OperationMode mode)
{
    // The remembered mode is what a request for OperationModeUndefined falls back to, so that
    // value must never be remembered itself. Noise is not a mode to return to either.
    if (mode == OperationModeUndefined || mode == OperationModeNoise) {
        qDebug().noquote() << m_logPrefix << Q_FUNC_INFO << "not remembered:" << int(mode);
        return;
    }
    m_lastOperationMode = mode;
}

// Turns each report of the controller into flags and signals of the device. Reports of start,
// stop, ready and not ready are first checked against the present flag, so one that comes twice
// has no second effect.
void DampexWrapper::onProtocolProcessFlow(InfoProcessFlow info, const QVariantHash& data)
{
    emit debugSignalText(m_infoNames.value(info, QStringLiteral("Unknown signal")));
    switch (info) {
    case InfoConnecting:
    case InfoDisconnecting: {
        const int state =
            info == InfoConnecting ? ConnectionStateConnecting : ConnectionStateDisconnecting;
        // For these passing states just openStateChanged is emitted, not opened or closed.
        if (m_openState != state) {
            qDebug().noquote() << m_logPrefix << Q_FUNC_INFO << state;
            m_openState = state;
            emit openStateChanged(state);
        }
        break;
    }
    case InfoConnected:
        // On a first connection no mode may be remembered yet; this gives a request for
        // OperationModeUndefined something to fall back to.
        if (m_lastOperationMode == OperationModeUndefined)
            m_lastOperationMode = OperationModeDacNeg;
        processOpenState(ConnectionStateConnected);
        emit notification(StatusType(4), QStringLiteral("Connected."), -1);
        break;
    case InfoDisconnected:
        processOpenState(ConnectionStateDisconnected);
        emit notification(StatusType(4), QStringLiteral("Disconnected."), -1);
        break;
    case InfoStarted:
        if (isStarted()) {
            qDebug().noquote() << m_logPrefix << "already running";
            break;
        }
        // The lock goes on before the started flag here and comes off after it in InfoStopped, so
        // no status event shows a running test with unlocked parameters.
        setFlag(StatusParamsLocked, true);
        setFlag(StatusStarted, true);
        emit started();
        break;
    case InfoStopped: {
        // The first stop report decides how the test ended: a fault reported after the operator's
        // stop finds StatusStarted off and is dropped.
        if (!isStarted()) {
            qDebug().noquote() << m_logPrefix << "already stopped";
            break;
        }
        // Only the end of the test itself and a stop the operator asked for (the stop, the HV
        // off) are normal ends; a fault, a lost or silent controller, an open safety circuit or
        // a source leaving its high voltage by itself end the test as a failure.
        UnplannedStop stop;
        const bool failed = unplannedStopOf(data, &stop);
        // The text gives -1 for a failure and 0 for a normal end, not the reason number from the
        // report.
        emit notification(StatusType(4), QStringLiteral("Stop reason %1").arg(failed ? -1 : 0), -1);
        // A test can end before the high voltage came on, with this flag still set from
        // InfoHvRequested.
        setFlag(StatusHvRequested, false);
        setFlag(StatusStarted, false);
        setFlag(StatusParamsLocked, false);
        // All flags are down by now, so whoever hears of the end finds the device no longer
        // started. A failure goes through reportUnplannedStop and stopped(0) is not emitted from
        // here.
        if (failed)
            reportUnplannedStop(this, SourceName, stop);
        else
            emit stopped(0);
        break;
    }
    case InfoReady:
        if (isReady()) {
            qDebug().noquote() << m_logPrefix << "already ready";
            break;
        }
        setFlag(StatusReady, true);
        emit ready(true);
        break;
    case InfoNotReady:
        if (!isReady()) {
            qDebug().noquote() << m_logPrefix << "already not ready";
            break;
        }
        setFlag(StatusReady, false);
        emit ready(false);
        break;
    case InfoRequestDischarge:
        showDischargeDialog();
        break;
    case InfoHvRequested:
        // Taken back when the high voltage comes on, in onParameterStatusChanged, or when the test
        // stops.
        setFlag(StatusHvRequested, true);
        break;
    case InfoNotStartable:
        setStartable(false);
        break;
    case InfoStartable:
        setStartable(true);
        break;
    // A report without a case, InfoTerminated for one, is just listed on the debug page.
    default:
        break;
    }
}

// Asks the user to confirm the discharge and returns at once. The answer reaches the controller
// through onDischargeDialogDestroyed, once per dialog: from finished, or from destroyed when the
// dialog went away without finishing.
void DampexWrapper::showDischargeDialog()
{
    // A request that comes while the question is still open is answered by the dialog already
    // shown.
    if (m_dischargeDialog) {
        qDebug().noquote() << m_logPrefix << "discharge dialog exists, not showing again";
        return;
    }
    // A program without screens (a service tool, a test) has no one to ask.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qDebug().noquote() << m_logPrefix << "no screens, discharge dialog not shown";
        return;
    }
    qDebug().noquote() << m_logPrefix << "open discharge dialog";
    // The screen that held the control panel may be gone: the dialog then has no parent and
    // still stays on top.
    auto* dialog = new DischargeDialog(m_dischargeDialogParent);
    // A closed dialog is deleted too, so destroyed also follows a normal finish;
    // m_unansweredDialog tells the two cases apart.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dischargeDialog = dialog;
    connect(dialog, &QDialog::finished, this, &DampexWrapper::onDischargeDialogDestroyed);
    // A dialog destroyed with its parent before it finished was not confirmed.
    connect(dialog, &QObject::destroyed, this, [this, dialog] {
        // The address is only compared, never followed: when destroyed is emitted, the dialog's
        // own part is already gone.
        if (m_unansweredDialog == dialog)
            onDischargeDialogDestroyed(0);
    });
    m_unansweredDialog = dialog;
    // show does not block, so the controller's reports are still handled while the question is
    // open.
    dialog->show();
}

// Passes the answer on to the controller. 1 is QDialog's accepted result; anything else, with the
// 0 of a destroyed dialog, counts as not confirmed.
void DampexWrapper::onDischargeDialogDestroyed(int result)
{
    // Cleared first, so that the destroyed signal of this dialog, which is still to come, does not
    // answer a second time.
    m_unansweredDialog = nullptr;
    m_dischargeDialog = nullptr;
    if (result == 1)
        emit notification(StatusInformation, tr("System discharge acknowledged by user."), -1);
    else
        emit notification(StatusError, tr("System discharge NOT acknowledged."), -1);
    qDebug().noquote() << m_logPrefix << "discharge dialog closed";
    emit handlerDischargedByUser(result == 1);
}

void DampexWrapper::onChannelData(int channelId, quint64 timestamp, float data)
{
    // A sample for a channel that is not registered is dropped before it reaches the store.
    if (!channels().contains(channelId))
        return;
    // The store hands out times in seconds of what it was given; the controller's time stamps
    // stay milliseconds.
    const int token = m_samples.push(channelId, timestamp * 1000, data);
    // Just a token above 0 is announced; listeners hand it to takeChannelData to fetch the data.
    if (token > 0)
        emit channelDataAvailable(channelId, token);
}

void DampexWrapper::onParametersChanged(const QList<int>& parameterList)
{
    // The call was queued, so parameterValue gives the value of now, which may be newer than the
    // change that put the id on the list.
    for (int id : parameterList) {
        if (id == ParamOperationMode) {
            bool ok = false;
            const int mode = toOperationMode(parameterValue(ParamOperationMode), &ok);
            // Marks which of the two remaining values applies. OperationModeDacNeg gives the shots
            // the semantic 12 and the time 0; OperationModeCosRect gives the shots 0 and the time
            // 13. A mode in neither group, or a value that is no mode, sets both to 0.
            const bool shots = ok && (mode == OperationModeDacPos || mode == OperationModeDacNeg);
            const bool timed =
                ok && (mode == OperationModeCosRect || mode == OperationModeCosRectTest ||
                       mode == OperationModeDacPosTest || mode == OperationModeDacNegTest);
            ParameterInfo info;
            if (parameterInfo(ParamRemainingShots, info)) {
                info.semantic = shots ? 12 : 0;
                updateParameterInfo(ParamRemainingShots, info);
            }
            if (parameterInfo(ParamRemainingTime, info)) {
                info.semantic = timed ? 13 : 0;
                updateParameterInfo(ParamRemainingTime, info);
            }
        } else if (id == ParamMeasuredVoltage) {
            // The measured voltage drives the routine: each new value is offered to it, cut to
            // whole volts (12345.7 becomes 12345). When it returns true, the stop follows after
            // RoutineEndDelayMs.
            if (m_testRoutine &&
                m_testRoutine->scheduleNextStep(double(int(parameterValue(id).toDouble()))))
                QTimer::singleShot(RoutineEndDelayMs, this, &DampexWrapper::onTestroutineEnd);
        } else if (id == ParamSafetyCircuit) {
            // A value of another type is not passed on, whereas safetyCircuitState answers with a
            // default in that case.
            const QVariant value = parameterValue(ParamSafetyCircuit);
            if (value.isValid() && value.canConvert<SafetyCircuitEventData>())
                emit safetyCircuitEvent(value.value<SafetyCircuitEventData>());
        }
    }
}

// Status 1 is a request waiting for an answer and 0 a value taken over; other statuses, such as
// the -1 given below, need no action. Requests are answered in the first switch, and the second
// does what follows from an accepted value.
void DampexWrapper::onParameterStatusChanged(int parameterId, int status)
{
    if (status == 1) {
        const QVariant requested = m_parameterHandler->newValue(parameterId);
        switch (parameterId) {
        case ParamOperationMode: {
            bool ok = false;
            const int wanted = toOperationMode(requested, &ok);
            bool currentOk = false;
            const int current = toOperationMode(parameterValue(ParamOperationMode), &currentOk);
            if (!ok) {
                // A request that is no mode changes nothing.
                m_parameterHandler->update(ParamOperationMode, parameterValue(ParamOperationMode),
                                           -1);
                break;
            }
            // OperationModeUndefined asks for the mode before. With OperationModeDacNeg current, a
            // request for OperationModeNoise remembers OperationModeDacNeg, and a later
            // OperationModeUndefined brings it back. A request for a real mode remembers the one
            // it replaces.
            int apply = wanted;
            if (wanted == OperationModeUndefined)
                apply = m_lastOperationMode;
            else if (currentOk)
                setLastOperationMode(OperationMode(current));
            // -1 marks a request that ends in the mode already set, 0 one that changes it or
            // replaces a value that was no mode.
            const int result = currentOk && apply == current ? -1 : 0;
            // Stored as the enum even when the request came as a number.
            m_parameterHandler->update(ParamOperationMode,
                                       QVariant::fromValue(OperationMode(apply)), result);
            break;
        }
        case ParamSerialNumber:
        case ParamLonModule:
        case ParamIpAddress:
        case ParamFirmwareVersion:
        case ParamLogPath:
            // These values are accepted as requested, without asking the controller.
            m_parameterHandler->update(parameterId, requested, 0);
            break;
        // A request for another parameter is not answered here and stays open for whoever handles
        // it.
        default:
            break;
        }
        return;
    }
    if (status != 0)
        return;
    switch (parameterId) {
    case ParamMaximalVoltage:
        // A lower limit pulls the test voltage down with it: from 50000 and a new maximum of 40000
        // comes a request for 40000, while 30000 stays as it is.
        setParameterValue(ParamTestVoltage,
                          std::min(parameterValue(ParamTestVoltage).toFloat(),
                                   parameterValue(ParamMaximalVoltage).toFloat()));
        break;
    case ParamMinimalVoltage:
        // The same from below: with a test voltage of 10000 a new minimum of 20000 requests 20000.
        setParameterValue(ParamTestVoltage,
                          std::max(parameterValue(ParamTestVoltage).toFloat(),
                                   parameterValue(ParamMinimalVoltage).toFloat()));
        break;
    case ParamHvOn:
        // High voltage that is on fulfils the request, so the requested flag goes down before the
        // HV flag comes up. Switching off leaves the requested flag alone.
        if (parameterValue(ParamHvOn).toBool()) {
            setFlag(StatusHvRequested, false);
            setFlag(StatusHv, true);
        } else {
            setFlag(StatusHv, false);
        }
        break;
    default:
        break;
    }
}

void DampexWrapper::onConfigLonModuleChanged(int module)
{
    // Goes the way of other writes to this parameter and is accepted in onParameterStatusChanged.
    setParameterValue(ParamLonModule, module);
}

void DampexWrapper::onTestroutineEnd()
{
    // Runs RoutineEndDelayMs after the routine reported its end. The timer is not cancelled by an
    // earlier stop, so the request can also reach a controller whose test has already ended.
    stop(true);
}
