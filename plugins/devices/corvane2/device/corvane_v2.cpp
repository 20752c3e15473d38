/*
 * Drives a second-generation device from the program's side, while a protocol handler in a thread
 * of its own does the exchange with it. Commands go out as signals to that handler, and its
 * answers come back as signals and through two parameter stores that both sides share. Once a link
 * is up, the identification values are requested and checked; after that the parameters are
 * refreshed and a one-second timer declares the device open. Two timers poll it as long as the
 * link lasts. When the link goes down, a running or awaited measurement is ended first and the
 * device is reported closed last.
 */
#include "device/corvane_v2.h"

#include "device/corvanecatalogue_v2.h"
#include "device/corvanechunkcreator_v2.h"
#include "device/corvanewrapper_v2.h"
#include "pages/corvaneconfigurationwidget_v2.h"
#include "pages/corvanecontrolwidget_v2.h"
#include "pages/corvanedebugwidget_v2.h"
#include "pages/corvaneexpertwidget_v2.h"
#include "protocol/kelprotocolhandler_v2.h"

#include <QLayout>
#include <QPixmap>
#include <QThread>
#include <QTimer>
#include <qxtlogger.h>

// The plugin's pictures live in a static library; referencing the resource keeps it linked.
static void initCorvane2Resources()
{
    // The macro declares an external function, so it has to be used outside any namespace; that is
    // why this helper stands before the unnamed one.
    Q_INIT_RESOURCE(corvane2);
}

namespace {
const char Tag[] = "[KEL2]:";
// Requested as soon as a link is up. runVersionCheck waits for 1006, 1008 and 1009 among them.
const QList<int> IdentificationIds{1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009};
} // namespace

const char Corvane_v2::FactoryNetworkAddress[] = "192.168.1.10:52922";

// Sets up what does not depend on registered parameters. The stores exist from here on, but stay
// without entries until parameters are registered, and the protocol thread is made in
// initialize().
Corvane_v2::Corvane_v2(QObject* parent)
    : AbstractDevice(parent)
    , m_dataStore(new ParameterHandler(nullptr, QStringLiteral("[KEL.data]:")))
    , m_deviceStore(new ParameterHandler(nullptr, QStringLiteral("[KEL.devdata]:")))
    , m_measurementStateTimer(new QTimer(this))
    , m_vitalDataTimer(new QTimer(this))
    , m_startupTimer(new QTimer(this))
    , m_gainUpdateTimer(new QTimer(this))
{
    initCorvane2Resources();
    registerMeasurementCommandsType();
    // Qt can carry an argument through a queued connection just when its type is registered;
    // otherwise it drops the call with a warning at run time.
    qRegisterMetaType<QList<QPair<int, QString>>>("QList<QPair<int,QString>>");
    m_gainUpdateTimer->setSingleShot(true);
    m_gainUpdateTimer->setInterval(100);
    connect(m_gainUpdateTimer, &QTimer::timeout, this, &Corvane_v2::onPdGainLevelUpdateTimer);
    fillMeasurementStateNames();
}

// Closing and quitting are posted together, so the event loop cannot end before the link is
// closed. wait() then blocks until the thread has finished. The creators are deleted after that,
// when the protocol thread can no longer deliver anything.
Corvane_v2::~Corvane_v2()
{
    if (m_protocolThread) {
        if (m_protocolThread->isRunning()) {
            // The link is closed in the protocol thread before that thread ends; the handler is
            // alive as long as the thread runs.
            KelProtocolHandler_v2* handler = m_protocolHandler;
            QMetaObject::invokeMethod(
                handler,
                [handler] {
                    handler->onClose();
                    QThread::currentThread()->quit();
                },
                Qt::QueuedConnection);
        }
        m_protocolThread->wait();
    }
    qDeleteAll(m_creators);
}

// The keys are the state numbers. The table is filled in the constructor because createWidget
// hands it to the control page.
void Corvane_v2::fillMeasurementStateNames()
{
    m_measurementStateNames = {
        {0, tr("Not ready")},
        {1, tr("Ready")},
        {2, tr("Starting")},
        {3, tr("Running", "Measurement is running") + QStringLiteral(" ...")},
        {4, tr("Acquisation terminated")},
        {5, tr("Timed out")},
        {6, tr("Post process")},
        {7, tr("Transfering") + QStringLiteral(" ...")},
        {8, tr("Stopping")},
        {9, tr("Stopped")},
    };
}

// The steps build on each other: registration gives the stores their entries, the connections then
// listen to them, the defaults are written, and the protocol handler starts last on stores that
// are already filled.
bool Corvane_v2::initialize()
{
    registerChannels(0);
    registerSettings();
    registerParameters();
    fillStatusMessages();

    m_measurementStateTimer->setInterval(m_measurementStateInterval);
    connect(m_measurementStateTimer, &QTimer::timeout, this,
            &Corvane_v2::onMeasurementStateTimeout);
    m_vitalDataTimer->setInterval(m_vitalDataInterval);
    connect(m_vitalDataTimer, &QTimer::timeout, this, &Corvane_v2::onVitalDataTimer);

    // Connected before the defaults below are written, so changes signalled by those writes are
    // passed on too.
    connect(m_dataStore.data(), &AbstractParameterContainer::parameterUpdated, this,
            &AbstractDevice::parameterChanged);
    connect(m_dataStore.data(),
            QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged), this,
            &AbstractDevice::parameterStatusChanged);
    connect(m_dataStore.data(),
            QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged), this,
            &Corvane_v2::onParameterStatusChanged);
    connect(m_deviceStore.data(),
            QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged), this,
            &Corvane_v2::onDeviceParameterStatusChanged);

    m_dataStore->update(2004, true, 0);
    m_dataStore->update(1171, QString::fromLatin1(FactoryNetworkAddress), 0);
    m_dataStore->update(1172, 5000, 0);
    m_dataStore->update(1176, false, 0);
    m_dataStore->update(2010, false, 0);
    m_dataStore->update(2008, 50, 0);

    createProtocolHandler();

    // The second between a passed version check and the open state leaves time for answers to the
    // parameter refresh. It is a fixed delay and does not check that they have arrived.
    m_startupTimer->setSingleShot(true);
    m_startupTimer->setInterval(1000);
    connect(m_startupTimer, &QTimer::timeout, this, &Corvane_v2::onStartupTimer);
    return true;
}

// Builds the handler, moves it to its thread, connects it and starts the thread last. The commands
// connected here run in the handler's thread and its reports in this object's thread, so neither
// side calls the other directly once the thread runs.
void Corvane_v2::createProtocolHandler()
{
    m_protocolThread = new QThread(this);
    m_protocolThread->setObjectName(QStringLiteral("KelProtocolHandlerThread"));
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread. Its deletion is arranged through the thread's finished signal below.
    m_protocolHandler = new KelProtocolHandler_v2(m_dataStore, m_deviceStore);
    m_protocolHandler->moveToThread(m_protocolThread);
    KelProtocolHandler_v2* handler = m_protocolHandler;

    connect(handler, &KelAbstractProtocolHandler_v2::connectionChanged, this,
            &Corvane_v2::onConnectionChanged);
    // Data and termination are both queued to the same receiver, and Qt delivers them in the order
    // they were emitted, so a termination cannot overtake data sent before it.
    connect(handler, &KelAbstractProtocolHandler_v2::channelData, this,
            &Corvane_v2::onChannelDataAvailable, Qt::QueuedConnection);
    connect(handler, &KelAbstractProtocolHandler_v2::channelDataTermination, this,
            &Corvane_v2::onChannelDataTermination, Qt::QueuedConnection);
    connect(this, &Corvane_v2::openIo, handler, &KelAbstractProtocolHandler_v2::onOpen);
    connect(this, &Corvane_v2::closeIo, handler, &KelAbstractProtocolHandler_v2::onClose);
    connect(this, &Corvane_v2::measurementCommand, handler,
            &KelAbstractProtocolHandler_v2::onMeasurementCommand);
    connect(this, &Corvane_v2::requestParameter, handler,
            QOverload<const QList<int>&>::of(&KelAbstractProtocolHandler_v2::onRequestParameter));
    connect(handler, &KelAbstractProtocolHandler_v2::measurementCommandResponse, this,
            &Corvane_v2::onMeasurementCommandResponse);
    connect(handler, &KelAbstractProtocolHandler_v2::error, this, &Corvane_v2::onError);
    connect(this, &Corvane_v2::readLogFile, handler, &KelAbstractProtocolHandler_v2::onReadLogFile);
    connect(this, &Corvane_v2::firmwareUpdate, handler,
            &KelAbstractProtocolHandler_v2::updateFirmware);
    connect(handler, &KelAbstractProtocolHandler_v2::firmwareUpdateState, this,
            &Corvane_v2::firmwareUpdateState);
    // The state goes two ways: on to the pages as a signal, and to the slot that makes close()
    // refuse while firmware is being written.
    connect(handler, &KelAbstractProtocolHandler_v2::firmwareUpdateState, this,
            &Corvane_v2::onFirmwareUpdateState);
    connect(this, &Corvane_v2::validHwChannels, handler,
            &KelAbstractProtocolHandler_v2::onValidChannels);
    connect(handler, &KelAbstractProtocolHandler_v2::inspectEvent, this, &Corvane_v2::inspectEvent);
    // Deferred deletes run as the thread finishes, so the handler, its socket and its job
    // handlers go down in the thread they live in.
    connect(m_protocolThread, &QThread::finished, handler, &QObject::deleteLater);

    // A direct call is possible here because the handler's thread is not running yet. After
    // start() it would run alongside the handler's own event loop.
    handler->initHandlers();
    m_protocolThread->start(QThread::InheritPriority);
}

void Corvane_v2::fillStatusMessages()
{
    m_statusMessages.insert(-1001, {StatusWarning, tr("Connection is active")});
    m_statusMessages.insert(-1002, {StatusInformation, tr("Connection opened")});
    m_statusMessages.insert(-1003, {StatusInformation, tr("Connection closed")});
    m_statusMessages.insert(-1004, {StatusInformation, tr("Device not supported")});
    m_statusMessages.insert(-1005, {StatusInformation, tr("Invalid device state")});
    m_statusMessages.insert(
        -1006, {StatusInformation, tr("Measurement aborted. Check network connection, please.")});
    m_statusMessages.insert(-1007, {StatusWarning, tr("Connection to Corvane lost")});
}

// An unknown code gives an information entry with an empty text, not an error.
QPair<int, QString> Corvane_v2::statusMessage(int statusCode) const
{
    return m_statusMessages.value(statusCode, qMakePair(int(StatusInformation), QString()));
}

// The semantic decides which store holds the value: device parameters go to the device store,
// group headings to none, everything else to the data store. The entry starts as an invalid
// variant, which runVersionCheck reads as not yet received.
void Corvane_v2::parameterRegistered(int parameterId)
{
    ParameterInfo info;
    if (!parameterInfo(parameterId, info))
        return;
    switch (info.semantic) {
    case CorvaneCatalogue_v2::DeviceParameterSemantic:
        m_deviceStore->add(parameterId, QVariant());
        break;
    case CorvaneCatalogue_v2::GroupHeadingSemantic:
        break;
    default:
        m_dataStore->add(parameterId, QVariant());
        break;
    }
}

// The data store is asked first and the device store takes the rest, so an id present in both is
// answered from the data store. setParameterValue chooses in the same order.
QVariant Corvane_v2::parameterValue(int parameterId) const
{
    if (m_dataStore->contains(parameterId))
        return m_dataStore->value(parameterId);
    return m_deviceStore->value(parameterId);
}

// Returns 0 on success, the store's own code on refusal, and -1 when neither store has the id.
// Whatever is not 0 is also logged.
int Corvane_v2::setParameterValue(int parameterId, const QVariant& value)
{
    int result = -1;
    if (m_dataStore->contains(parameterId))
        result = m_dataStore->setValue(parameterId, value);
    else if (m_deviceStore->contains(parameterId))
        result = m_deviceStore->setValue(parameterId, value);
    if (result != 0) {
        qxtLog->warning(Tag, "error setting parameter",
                        CorvaneWrapper_v2::parameterName(parameterId), result, QString());
    }
    return result;
}

// A missing key or a value such as "abc" is skipped without a message, so the parameter keeps its
// present value. The conversion is just a test: the variant is stored in its original type.
void Corvane_v2::applySettingAsUInt(int parameterId, const QString& key,
                                    const QVariantHash& settings)
{
    const QVariant value = settings.value(key);
    bool ok = false;
    if (!value.isValid())
        return;
    value.toUInt(&ok);
    if (!ok)
        return;
    qxtLog->debug("[KEL]", key, value);
    setParameterValue(parameterId, value);
}

void Corvane_v2::applySettingAsDouble(int parameterId, const QString& key,
                                      const QVariantHash& settings)
{
    const QVariant value = settings.value(key);
    bool ok = false;
    if (!value.isValid())
        return;
    const double number = value.toDouble(&ok);
    // The text "inf" or "nan" converts without an error, so the finite test is needed to keep such
    // values out of the store.
    if (!ok || !qIsFinite(number))
        return;
    qxtLog->debug("[KEL]", key, value);
    setParameterValue(parameterId, value);
}

void Corvane_v2::applySettingAsString(int parameterId, const QString& key,
                                      const QVariantHash& settings)
{
    const QVariant value = settings.value(key);
    // canConvert looks at the type, not the content, so a number passes too and is stored as a
    // number.
    if (!value.isValid() || !value.canConvert<QString>())
        return;
    qxtLog->debug("[KEL]", key, value);
    setParameterValue(parameterId, value);
}

// The heading semantic keeps the id out of both stores in parameterRegistered; a group exists for
// its name and has no value.
bool Corvane_v2::registerParameterGroup(int id, const QString& name)
{
    return registerParameter(id, name, CorvaneCatalogue_v2::GroupHeadingSemantic, QString(), -1, -1,
                             0, QString(), 6, false, true, false);
}

// The fixed semantic is what sends the value to the device store. A parameter registered through
// registerSetting goes by the semantic its caller gives.
bool Corvane_v2::registerDeviceParameter(int id, const QString& name, const QString& baseunit,
                                         int channelId, int phaseId, int unitSemantic,
                                         const QString& description, int decimalPlaces)
{
    return registerParameter(id, name, CorvaneCatalogue_v2::DeviceParameterSemantic, baseunit,
                             channelId, phaseId, unitSemantic, description, decimalPlaces, false,
                             true, false);
}

bool Corvane_v2::registerSetting(int id, const QString& name, int semantic, const QString& baseunit,
                                 int channelId, int phaseId, int unitSemantic,
                                 const QString& description, int decimalPlaces, bool isReadOnly,
                                 bool isTransient)
{
    return registerParameter(id, name, semantic, baseunit, channelId, phaseId, unitSemantic,
                             description, decimalPlaces, isReadOnly, true, isTransient);
}

// Nothing is taken down here. The destructor closes the link and ends the protocol thread.
bool Corvane_v2::shutdown()
{
    return true;
}

// State 1, with the link up but the versions still unchecked, does not count as open, nor does
// state 3 while closing.
bool Corvane_v2::isOpen() const
{
    return m_openState == 2;
}

int Corvane_v2::openState() const
{
    return m_openState;
}

// The open state does not change here; it follows when the handler reports the connection.
void Corvane_v2::open()
{
    if (m_verbose)
        qxtLog->debug(Tag, "connecting device");
    emit openIo();
}

void Corvane_v2::close()
{
    if (m_firmwareWriting) {
        // A link closed while the device writes its firmware can leave the device unusable; the
        // write ends by itself, at the latest through the update's silence limit.
        qxtLog->warning(Tag, "firmware is being written, not disconnecting");
        notifyWarning(tr("The device is writing its firmware. The connection stays open until "
                         "the update has finished."),
                      -1);
        return;
    }
    if (m_verbose)
        qxtLog->debug(Tag, "disconnecting device");
    // Set before the handler is asked, because state 3 stops the startup timer. A pending timeout
    // could otherwise declare the device open during the closing. State 0 comes later, from
    // onConnectionChanged.
    setOpenState(3, 0);
    emit closeIo();
}

// State 2 sets the flag and 6, 7 or 8 clears it. Other states leave it alone, so it stays set
// through the progress reports between them.
void Corvane_v2::onFirmwareUpdateState(qint32 state, double, const QString&)
{
    if (state == 2)
        m_firmwareWriting = true;
    else if (state == 6 || state == 7 || state == 8)
        m_firmwareWriting = false;
}

void Corvane_v2::onConnect()
{
    open();
}

void Corvane_v2::onDisconnect()
{
    close();
}

void Corvane_v2::onError(int error, const QString& errorString)
{
    qxtLog->debug(Tag, error, errorString);
}

void Corvane_v2::inspect(int event, const QString& text)
{
    emit inspectEvent(event, QVariantHash{{QStringLiteral("text"), text}});
}

void Corvane_v2::onConnectionChanged(bool isOpen)
{
    if (isOpen) {
        // Both flags belong to one connection; cleared here, they let the check run again for the
        // device now connected.
        m_versionsChecked = false;
        m_versionsRefused = false;
        setOpenState(1, 0);
        m_measurementStateTimer->start();
        m_vitalDataTimer->start();
        qxtLog->trace(Tag, Q_FUNC_INFO, "request identification");
        emit requestParameter(IdentificationIds);
        m_lastOperationMode = -1;
        setParameterValue(2003, parameterValue(2001).toInt() == 10 ? 1e-10 : 1e-9);
        return;
    }

    // A start still waiting for its parameters has nothing left to wait for, and no command
    // sent on this connection will be answered: a stop that waited for them has come to its end.
    m_startPending = false;
    // Worked out before the counters are cleared below, as it depends on them. It covers a stop
    // requested while a start was still unanswered, when the started flag is not set.
    const bool stopWaited = !isStarted() && m_startsInFlight > 0 && m_stopInFlight;
    m_startsInFlight = 0;
    m_stopInFlight = false;
    // At most one stopped signal results. The second branch needs emitStopped because setStarted
    // would see no change of the flag and stay silent.
    if (isStarted())
        setStarted(false, -4);
    else if (stopWaited)
        emitStopped(-4);
    m_measurementStateTimer->stop();
    m_vitalDataTimer->stop();
    m_startupTimer->stop();
    m_gainUpdateTimer->stop();
    // The versions are among these ids. Invalidating them makes the check of the next connection
    // wait for fresh answers instead of passing on those of the device before.
    for (int id : {1008, 1007, 1006, 1009, 1116, 1117, 1118, 1119, 1120, 1121, 1123, 1124})
        m_deviceStore->invalidate(id);
    // Comes last, so listeners hear that the measurement stopped before they hear that the device
    // closed, and the timers are already at rest.
    setOpenState(0, -1003);
}

// Can be called after any change of the identification values: it returns until protocol, firmware
// and software version are all there, then runs once per connection. The first failure ends it, so
// the user gets one warning even if several versions are too old.
void Corvane_v2::runVersionCheck()
{
    if (m_openState != 1 || m_versionsChecked)
        return;
    const QVariant protocol = m_deviceStore->value(1009);
    const QVariant firmware = m_deviceStore->value(1008);
    const QVariant software = m_deviceStore->value(1006);
    if (!protocol.isValid() || !firmware.isValid() || !software.isValid())
        return;
    m_versionsChecked = true;

    bool ok = false;
    // A protocol value that is no number converts to 0 and is refused like an old one.
    if (protocol.toInt() <= 1) {
        refuseVersion(tr("Corvane protocol not supported!"), 2, protocol);
        return;
    }
    if (!firmwareTest(23)) {
        refuseVersion(tr("Corvane firmware not supported!"), 23, firmware);
        return;
    }
    const uint softwareVersion = software.toUInt(&ok);
    if (!ok || softwareVersion <= 10) {
        refuseVersion(tr("Corvane software not supported!"), 11, software);
        return;
    }

    // Reached when all three versions are accepted. The device is still in state 1 here; the
    // startup timer moves it to state 2.
    emitTriggerSources();
    buildMuxerSources();
    refreshAllParameters(true);
    m_startupTimer->start();
}

// A refused device is still opened, so its pages can be used, but it cannot be started. The
// refusal flag must be set before setOpenState(2), which reads it to decide whether the device is
// startable.
void Corvane_v2::refuseVersion(const QString& sentence, int required, const QVariant& current)
{
    // Each arg() fills the lowest place still open, so the current version goes to %1 first and
    // the required one to %2, although %2 comes first in the sentence.
    const QString text = sentence + QLatin1Char(' ') +
                         tr("You need at least version %2 or higher. Current version is %1.")
                             .arg(current.toString())
                             .arg(required);
    m_versionsRefused = true;
    notifyWarning(text, -1);
    m_startable = false;
    emit startableChanged(false);
    setOpenState(2, 0);
}

void Corvane_v2::onStartupTimer()
{
    m_gainUpdateTimer->start();
    setOpenState(2, 0);
}

// The low byte of the version is compared: 0x0117 gives 0x17, which is 23 and passes a required
// 23. A software version below 2, which includes a missing one, takes the value from 1007 instead
// of 1008. Without a value the test fails.
bool Corvane_v2::firmwareTest(int required) const
{
    const int software = int(m_deviceStore->value(1006).toUInt());
    const QVariant version = software < 2 ? m_deviceStore->value(1007) : m_deviceStore->value(1008);
    if (!version.isValid())
        return false;
    return int(version.toUInt() & 0xFF) >= required;
}

// The state is stored before any signal goes out, so a slot that asks isOpen() gets the new
// answer. There is no test for an unchanged state: each call announces again. openStateChanged
// follows the specific signals in every case.
void Corvane_v2::setOpenState(int state, int status)
{
    m_openState = state;
    switch (state) {
    case 0:
        inspect(0, QStringLiteral("signal closed (%1)").arg(status));
        m_startable = false;
        emit startableChanged(false);
        emit closed(status);
        break;
    case 2:
        inspect(0, QStringLiteral("signal opened"));
        // opened goes out before startableChanged, so listeners know the device is open when they
        // learn whether it can start.
        emit opened();
        m_startable = !m_versionsRefused && firmwareTest(23);
        emit startableChanged(m_startable);
        break;
    case 3:
        m_startupTimer->stop();
        m_startable = false;
        emit startableChanged(false);
        break;
    default:
        break;
    }
    static const char* const names[] = {"disconnected", "connecting", "connected", "disconnecting"};
    inspect(2, state >= 0 && state <= 3 ? QString::fromLatin1(names[state])
                                        : QStringLiteral("undefined"));
    emit openStateChanged(state);
}

// Announces real changes only; a repeated call with the same value is silent. The flag is changed
// before the signal, so slots that ask isStarted() see the new state.
void Corvane_v2::setStarted(bool on, int status)
{
    if (bool(m_flags & StartedFlag) == on)
        return;
    if (on) {
        m_flags |= StartedFlag;
        inspect(0, QStringLiteral("signal started"));
        emit started();
        return;
    }
    m_flags &= ~StartedFlag;
    inspect(0, QStringLiteral("signal stopped (%1)").arg(status));
    emit stopped(status);
}

// Announces a stop even if the started flag was never set, for a measurement that was stopped
// before its start was confirmed.
void Corvane_v2::emitStopped(int status)
{
    m_flags &= ~StartedFlag;
    inspect(0, QStringLiteral("signal stopped (%1)").arg(status));
    emit stopped(status);
}

void Corvane_v2::setReady(bool on)
{
    if (bool(m_flags & ReadyFlag) == on)
        return;
    if (on)
        m_flags |= ReadyFlag;
    else
        m_flags &= ~ReadyFlag;
    inspect(0, QStringLiteral("signal ready (%1)").arg(on ? 1 : 0));
    emit ready(on);
}

// Asks for 1010 at each tick. The timer runs from the connection's start to its end, so this
// begins before the device is declared open.
void Corvane_v2::onMeasurementStateTimeout()
{
    emit requestParameter({1010});
}

void Corvane_v2::onVitalDataTimer()
{
    emit requestParameter({1122, 1186, 1187, 1188, 1189});
}

int Corvane_v2::deviceSemantic() const
{
    return 1;
}

double Corvane_v2::minimumTestVoltage() const
{
    return 0.0;
}

double Corvane_v2::maximumTestVoltage() const
{
    return double(maximumVoltage());
}

// Kind 4, the debug page, is not named here although createWidget can make it.
bool Corvane_v2::hasWidget(int widgetKind) const
{
    return widgetKind == 1 || widgetKind == 2 || widgetKind == 8;
}

// Each case makes its page and connects what that page alone needs; the connections and the
// initial state common to all pages follow after the switch. An unknown kind returns before them
// and leaves the layout unchanged.
void Corvane_v2::createWidget(int widgetKind, QLayout* layout)
{
    CorvaneBaseWidget_v2* widget = nullptr;
    // Made in the widget that shows it: a page moved there later is restyled whole.
    QWidget* parent = layout ? layout->parentWidget() : nullptr;
    bool firmwareKnown = false;
    m_deviceStore->value(1008).toUInt(&firmwareKnown);
    switch (widgetKind) {
    case 1: {
        auto* page = new CorvaneConfigurationWidget_v2(m_serviceFlag, m_productionFlag, m_dataStore,
                                                       m_deviceStore, parent);
        connect(page, &CorvaneConfigurationWidget_v2::firmwareUpdate, this,
                &Corvane_v2::firmwareUpdate);
        connect(page,
                QOverload<StatusType, const QString&, int>::of(
                    &CorvaneConfigurationWidget_v2::notification),
                this, &AbstractDevice::notification);
        connect(this, &Corvane_v2::firmwareUpdateState, page,
                &CorvaneConfigurationWidget_v2::firmwareUpdateStatus);
        widget = page;
        break;
    }
    case 2: {
        auto* page = new CorvaneControlWidget_v2(m_dataStore, m_deviceStore, parent);
        connect(this, &AbstractDevice::ready, page, &CorvaneControlWidget_v2::onReady);
        connect(this, &AbstractDevice::started, page, &CorvaneControlWidget_v2::onStarted);
        connect(this, &AbstractDevice::stopped, page, &CorvaneControlWidget_v2::onStopped);
        page->onSetMeasurementStates(m_measurementStateNames);
        widget = page;
        if (isOpen() && firmwareKnown)
            emitTriggerSources();
        break;
    }
    case 4: {
        auto* page = new CorvaneDebugWidget_v2(this, m_dataStore, m_deviceStore, parent);
        connect(this, &Corvane_v2::inspectEvent, page, &CorvaneDebugWidget_v2::onInspectEvent);
        connect(page, &CorvaneDebugWidget_v2::readLogFile, this, &Corvane_v2::onReadLogFile);
        widget = page;
        break;
    }
    case 8: {
        auto* page = new CorvaneExpertWidget_v2(m_dataStore, m_deviceStore, parent);
        connect(this, &Corvane_v2::setTriggerSources, page,
                &CorvaneExpertWidget_v2::onSetTriggerSources);
        connect(page, &CorvaneExpertWidget_v2::resetToDefault, this, &Corvane_v2::onResetToDefault);
        widget = page;
        // The version check announced the sources before this page existed. They are sent again
        // after the page has been connected, so it need not wait for the next connection.
        if (isOpen() && firmwareKnown)
            emitTriggerSources();
        break;
    }
    default:
        return;
    }
    connect(this, &AbstractDevice::opened, widget, &CorvaneBaseWidget_v2::onDeviceConnected);
    connect(this, &AbstractDevice::closed, widget, &CorvaneBaseWidget_v2::onDeviceDisconnected);
    connect(widget, &CorvaneBaseWidget_v2::connectDevice, this, &Corvane_v2::onConnect);
    connect(widget, &CorvaneBaseWidget_v2::disconnectDevice, this, &Corvane_v2::onDisconnect);
    // The page missed any earlier opened or closed signal, so it is told the present state
    // directly.
    if (isOpen())
        widget->onDeviceConnected();
    else
        widget->onDeviceDisconnected(0);
    // Without a layout there is no place to show the page, so it is deleted once control returns
    // to the event loop.
    if (layout)
        layout->addWidget(widget);
    else
        widget->deleteLater();
}

QPixmap Corvane_v2::icon() const
{
    return QPixmap(QStringLiteral("://kel1.png"));
}

bool Corvane_v2::isReady() const
{
    return m_flags & ReadyFlag;
}

bool Corvane_v2::isStarted() const
{
    return m_flags & StartedFlag;
}

// Just records the flag; unlike setReady it sends no signal.
void Corvane_v2::setPartnerReady(bool ready)
{
    if (ready)
        m_flags |= PartnerReadyFlag;
    else
        m_flags &= ~PartnerReadyFlag;
}

// The token is ignored; a delivery needs no further step here once it is acknowledged.
void Corvane_v2::acknowledge(int) {}
