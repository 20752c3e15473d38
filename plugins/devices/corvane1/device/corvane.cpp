/*
 * Drives one measuring device from the GUI thread, while a protocol handler in a thread of its own
 * talks to it over the network. Both sides meet in one value store: the handler's updates are
 * delivered to it, and settings, version tests and pages read from it. initialize() has to run
 * before open(), because it registers the parameters and wires the handler. A link coming up sets
 * open state 1 and asks for the identification; checkVersions() then either refuses the device or
 * starts a one-second timer, and both ways end in state 2. A lost link returns to state 0 and may
 * open again at once if a socket error asked for it.
 */
#include "device/corvane.h"

#include "device/corvanechunkcreatorbase.h"
#include "device/corvaneparameters.h"
#include "devices/operationmode.h"
#include "pages/corvanebasewidget.h"
#include "pages/corvaneconfigurationwidget.h"
#include "pages/corvanecontrolwidget.h"
#include "pages/corvanedebugwidget.h"
#include "protocol/devicesocket.h"
#include "protocol/kelprotocolhandler.h"

#include <qxtlogger.h>

#include <QCoreApplication>
#include <QLayout>
#include <QPixmap>
#include <QThread>
#include <QTimer>

namespace {
const char Tag[] = "[KEL1]:";
} // namespace

const char Corvane::FactoryNetworkAddress[] = "192.168.220.100:52922";

Corvane::Corvane(QObject* parent)
    : AbstractDevice(parent)
    , m_store(new ParameterHandler(nullptr, QStringLiteral("[KEL.data]:")))
    , m_pollTimer(new QTimer(this))
    , m_startupTimer(new QTimer(this))
{
    // Connected before initialize() relays the same signal to the outside; Qt calls slots in the
    // order of their connection, so this object reacts first.
    connect(m_store.data(),
            QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged), this,
            &Corvane::onParameterStatusChanged);
    chargeGainTable();
    m_measurementStateTexts = {
        {0, tr("Not initialized")},
        {1, tr("Idle")},
        {2, tr("Waiting for trigger")},
        {3, tr("Running", "Measurement is running") + QStringLiteral(" ...")},
        {4, tr("Preparing transfer")},
        {5, tr("Terminated")},
        {6, tr("Timed out")},
        {7, tr("Transfering") + QStringLiteral(" ...")},
    };
}

Corvane::~Corvane()
{
    if (m_protocolThread) {
        // The handler closes its link in its own thread, then the thread ends and takes the
        // handler with it (its finished() deletes it there). The device's own deferred delete
        // that finished() posts dies with this object.
        m_protocolThread->quit();
        // The wait keeps the value store and the chunk creators alive until the handler is gone:
        // the handler holds only a plain pointer to the store and its signals lead back to this
        // object. The thread is null when initialize() never ran.
        m_protocolThread->wait();
    }
    qDeleteAll(m_chunkCreators);
}

const QList<int>& Corvane::identificationParameterIds()
{
    // checkVersions() decides on four of these: 1006, 1007, 1008 and 1009. Dropping one of them
    // here would leave that test without its value.
    static const QList<int> ids{1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009};
    return ids;
}

void Corvane::registerParameters()
{
    using namespace CorvaneParameters;
    const QString none;
    for (const Row& row : rows) {
        // Visible names, and of the groups only "Muxer", reach the operator translated.
        const bool translated = row.kind == Kind::Visible || row.id == 1083;
        const QString name = translated ? QCoreApplication::translate("Corvane", row.displayName)
                                        : QString::fromLatin1(row.displayName);
        // The semantic decides more than display: GroupSemantic makes parameterRegistered() keep
        // the row out of both id lists.
        int semantic = 0;
        if (row.kind == Kind::Group)
            semantic = GroupSemantic;
        else if (row.id == 1002)
            semantic = 1;
        else if (row.id == 1100)
            semantic = 18;
        registerParameter(row.id, name, semantic, none, -1, -1, 0, none, 6, false,
                          row.kind != Kind::Visible, false);
    }
}

void Corvane::parameterRegistered(int parameterId)
{
    ParameterInfo info;
    if (!parameterInfo(parameterId, info))
        return;
    // The entry starts as an invalid QVariant, which means "not known yet". settings() and
    // checkVersions() test for exactly that, so a default such as 0 here would pass for a real
    // value.
    m_store->add(parameterId, QVariant());
    if (info.semantic == CorvaneParameters::GroupSemantic)
        return;
    // Group headers have returned by now: they own a store entry but are never asked for or
    // counted as values. A plugin-side id goes into the first list only, a device-side id into
    // both.
    m_parameterIds.append(parameterId);
    if (!CorvaneParameters::isPluginSide(parameterId))
        m_deviceParameterIds.append(parameterId);
}

// Writes straight to the store, past setParameterValue(). 1152 and 1160 get no default, so
// settings() leaves them out until something sets them.
void Corvane::initUserDefaults()
{
    // Each element is stored as a float, not widened to double, so a reader gets back the same
    // single-precision number.
    const auto floats = [](std::initializer_list<float> values) {
        QVariantList list;
        for (float value : values)
            list.append(value);
        return list;
    };
    m_store->update(1151, QString::fromLatin1(FactoryNetworkAddress), 0);
    m_store->update(1153, false, 0);
    m_store->update(
        1157,
        floats({-22.6245f, 20.529f, -10.1378f, 33.0157f, -22.6245f, 20.529f, -10.1378f, 33.0157f}),
        0);
    m_store->update(1158, floats({0.0f, 6.1671f}), 0);
    m_store->update(1154,
                    floats({-22.6245f, 20.7808f, -10.86205f, 32.54325f, -16.457401f, 26.947899f,
                            -4.69495f, 38.71035f}),
                    0);
    m_store->update(1155,
                    floats({-22.6245f, 20.7807f, -10.86205f, 32.54315f, -16.457401f, 26.9478f,
                            -4.69495f, 38.71025f}),
                    0);
    m_store->update(1156, floats({-36.100426f, -20.6665f}), 0);
    m_store->update(1104, true, 0);
    m_store->update(1159, false, 0);
}

namespace {

// The settings the program keeps for the device, with their parameters, in the order they are
// published.
struct PublishedSetting
{
    const char* key;
    int parameterId;
};
// The keys must stay the same as those in setSettings(), or a saved value is not found when it is
// loaded again.
constexpr PublishedSetting publishedSettings[] = {
    {"NetworkAddress", 1151}, {"HoldTimeDG0", 1152}, {"OverrideGain", 1153},
    {"UgGain", 1154},         {"SgGain", 1155},      {"TvGain", 1156},
    {"PdGain", 1157},         {"PdlGain", 1158},     {"PdLogFile", 1160},
};

} // namespace

QVariantHash Corvane::settings() const
{
    QVariantHash result;
    for (const auto& setting : publishedSettings) {
        const QVariant value = m_store->value(setting.parameterId);
        // A parameter without a value is left out instead of being saved as empty; applySetting()
        // in turn skips a missing key, so the gap survives saving and loading.
        if (value.isValid())
            result.insert(QString::fromLatin1(setting.key), value);
    }
    return result;
}

// A missing key or a value of an unsuitable type leaves the stored value as it is, so a partial
// set of settings changes only what it names.
void Corvane::applySetting(int parameterId, const char* key, SettingType type,
                           const QVariantHash& settings)
{
    const QString name = QString::fromLatin1(key);
    const QVariant value = settings.value(name);
    if (!value.isValid())
        return;
    // Only whether the type converts counts; the value is stored as it came.
    bool converts = false;
    // canConvert() looks at the types, not at the content: a text passes for UInt whether or not
    // it holds digits.
    switch (type) {
    case SettingType::String:
        converts = value.canConvert<QString>();
        break;
    case SettingType::UInt:
        converts = value.canConvert<uint>();
        break;
    case SettingType::Bool:
        converts = value.canConvert<bool>();
        break;
    case SettingType::List:
        converts = value.canConvert<QVariantList>();
        break;
    }
    if (!converts)
        return;
    qxtLog->debug("[KEL]", name, value);
    setParameterValue(parameterId, value);
}

void Corvane::setSettings(const QVariantHash& settings)
{
    applySetting(1151, "NetworkAddress", SettingType::String, settings);
    applySetting(1152, "HoldTimeDG0", SettingType::UInt, settings);
    applySetting(1153, "OverrideGain", SettingType::Bool, settings);
    applySetting(1160, "PdLogFile", SettingType::String, settings);

    const QString expertKey = QStringLiteral("ExpertMode");
    // Without the key the mode stays and nothing is signalled; with it the signal goes out even if
    // the mode is unchanged.
    if (settings.contains(expertKey)) {
        m_expertMode = settings.value(expertKey).toBool();
        emit expertMode(m_expertMode);
    }

    // The switch is read from the settings passed in, not from the store. If they lack
    // OverrideGain or hold it as false, gain lists in the same set are ignored and the stored ones
    // remain.
    const QVariant overrideGain = settings.value(QStringLiteral("OverrideGain"));
    if (overrideGain.isValid() && overrideGain.canConvert<bool>() && overrideGain.toBool()) {
        applySetting(1157, "PdGain", SettingType::List, settings);
        applySetting(1158, "PdlGain", SettingType::List, settings);
        applySetting(1154, "UgGain", SettingType::List, settings);
        applySetting(1155, "SgGain", SettingType::List, settings);
        applySetting(1156, "TvGain", SettingType::List, settings);
    }

    // Unlike the values above, a missing access key counts as false, so each call sets all three
    // rights anew.
    const bool service = settings.value(QStringLiteral("ServiceMode"), false).toBool();
    const bool production = settings.value(QStringLiteral("ProductionMode"), false).toBool();
    const bool develop = settings.value(QStringLiteral("DevelopMode"), false).toBool();
    // Develop includes the other two: DevelopMode alone gives all three rights, ServiceMode alone
    // gives only service access.
    m_serviceAccess = service || develop;
    m_productionAccess = production || develop;
    m_developAccess = develop;
}

// The order matters: the parameters need their store entries before the defaults are written, and
// the store's signals are relayed only after that, so writing the defaults is not announced
// outside.
bool Corvane::initialize()
{
    registerChannels(0);
    registerParameters();
    registerStatusMessages();
    initUserDefaults();

    // Only the interval is set here; the timer runs from link up to link down, see
    // onConnectionChanged().
    m_pollTimer->setInterval(m_pollInterval);
    connect(m_pollTimer, &QTimer::timeout, this, &Corvane::onMeasurementStateTimeout);

    connect(m_store.data(), &AbstractParameterContainer::parameterUpdated, this,
            &AbstractDevice::parameterChanged);
    connect(m_store.data(),
            QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged), this,
            &AbstractDevice::parameterStatusChanged);

    // Written again now that the relays are connected, so a change this makes in the store is
    // passed on to listeners.
    setParameterValue(CorvaneParameters::NetworkAddressId,
                      QString::fromLatin1(FactoryNetworkAddress));
    createProtocolHandler();

    m_startupTimer->setSingleShot(true);
    // Never early: the device is usable only a second after its identification.
    m_startupTimer->setTimerType(Qt::PreciseTimer);
    m_startupTimer->setInterval(1000);
    connect(m_startupTimer, &QTimer::timeout, this, &Corvane::onStartupTimer);
    return true;
}

void Corvane::createProtocolHandler()
{
    m_protocolThread = new QThread(this);
    m_protocolThread->setObjectName(QStringLiteral("KelProtocolHandlerThread"));
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread.
    auto* handler = new KelProtocolHandler(m_store.data());
    handler->moveToThread(m_protocolThread);
    // Queued connections copy their arguments into events, which works only for types known to the
    // meta-object system; this must happen before the first such signal is sent.
    qRegisterMetaType<TypeListWrapperPtr>("TypeListWrapperPtr");
    registerMeasurementCommandsType();

    // The device's own deferred delete never runs: the thread ends only in the destructor.
    connect(m_protocolThread, &QThread::finished, this, &QObject::deleteLater);
    connect(handler, &KelAbstractProtocolHandler::connectionChanged, this,
            &Corvane::onConnectionChanged);
    // Data and its end mark are both queued to this object, so an end mark the handler emits after
    // a block is also handled after it.
    connect(handler, &KelAbstractProtocolHandler::channelData, this,
            &Corvane::onChannelDataAvailable, Qt::QueuedConnection);
    connect(handler, &KelAbstractProtocolHandler::channelDataTermination, this,
            &Corvane::onChannelDataTermination, Qt::QueuedConnection);
    connect(this, &Corvane::openIo, handler, &KelAbstractProtocolHandler::onOpen);
    connect(this, &Corvane::closeIo, handler, &KelAbstractProtocolHandler::onClose);
    connect(this, &Corvane::measurementCommand, handler,
            &KelAbstractProtocolHandler::onMeasurementCommand);
    connect(this, &Corvane::requestParameter, handler,
            QOverload<const QList<int>&>::of(&KelAbstractProtocolHandler::onRequestParameter));
    connect(this, &Corvane::changeParameters, handler,
            &KelAbstractProtocolHandler::onChangeParameters);
    // The store is the receiver, so the update runs in the store's own thread. Device values
    // arrive this way without passing setParameterValue(), whose parametrizing test applies only
    // to writes from this side.
    connect(handler, &KelAbstractProtocolHandler::parameterChanged, m_store.data(),
            &ParameterHandler::update);
    connect(handler, &KelAbstractProtocolHandler::measurementState, this,
            &Corvane::onMeasurementStateChanged);
    connect(handler, &KelAbstractProtocolHandler::error, this, &Corvane::onError);
    connect(this, &Corvane::readLogFile, handler, &KelAbstractProtocolHandler::onReadLogFile);
    connect(this, &Corvane::firmwareUpdate, handler, &KelAbstractProtocolHandler::updateFirmware);
    connect(handler, &KelAbstractProtocolHandler::firmwareUpdateState, this,
            &Corvane::firmwareUpdateState);
    // The same signal is relayed to the pages above and watched here, since close() must know
    // whether the firmware is being written.
    connect(handler, &KelAbstractProtocolHandler::firmwareUpdateState, this,
            &Corvane::onFirmwareUpdateState);
    connect(this, &Corvane::validHwChannels, handler, &KelAbstractProtocolHandler::onValidChannels);
    connect(handler, &KelAbstractProtocolHandler::inspectEvent, this, &Corvane::inspectEvent);
    // The handler goes down in its own thread as that thread ends, its link closed first, so
    // its socket and job handlers are destroyed where they live.
    connect(m_protocolThread, &QThread::finished, handler, [handler] {
        // The thread itself emits finished() and the handler is the context of this connection, so
        // this runs directly in that thread, before wait() in the destructor returns. The socket
        // may be null.
        if (handler->socket())
            handler->socket()->close(true);
        delete handler;
    });
    // Started last, so that no slot of the handler can run before every connection is in place.
    m_protocolThread->start(QThread::InheritPriority);
}

// Does not end the protocol thread; that happens in the destructor.
bool Corvane::shutdown()
{
    return true;
}

// State 1 (linked, versions not yet judged) and state 3 (closing) both count as not open.
bool Corvane::isOpen() const
{
    return m_openState == 2;
}

int Corvane::openState() const
{
    return m_openState;
}

// Only sends the request to the protocol thread; the state changes when onConnectionChanged()
// reports the link.
void Corvane::open()
{
    qxtLog->debug(Tag, Q_FUNC_INFO, "connecting device");
    emit openIo();
}

void Corvane::close()
{
    if (m_firmwareWriting) {
        // A link closed while the device writes its firmware can leave the device unusable; the
        // write ends by itself, at the latest through the update's silence limit.
        qxtLog->warning(Tag, Q_FUNC_INFO, "firmware is being written, not disconnecting");
        notifyWarning(tr("The device is writing its firmware. The connection stays open until "
                         "the update has finished."),
                      -1);
        return;
    }
    qxtLog->debug(Tag, Q_FUNC_INFO, "disconnecting device");
    // A reconnect still waiting is dropped, otherwise the end of this link would open a new one at
    // once.
    m_reopenPending = false;
    cancelWaitingStart();
    // The state becomes 3 before the request goes out, so an error reported meanwhile is
    // recognised as belonging to a closing link.
    setOpenState(3, 0);
    emit closeIo();
}

void Corvane::onFirmwareUpdateState(qint32 state, double, const QString&)
{
    // State 2 makes close() refuse; 3, 6 and 7 lift that. Other states leave the flag alone, so a
    // progress report cannot release the link early.
    if (state == 2)
        m_firmwareWriting = true;
    else if (state == 3 || state == 6 || state == 7)
        m_firmwareWriting = false;
}

void Corvane::onConnect()
{
    open();
}

void Corvane::onDisconnect()
{
    close();
}

void Corvane::inspect(int event, const QString& text)
{
    emit inspectEvent(event, QVariantHash{{QStringLiteral("text"), text}});
}

void Corvane::requestDeviceIdentification()
{
    qxtLog->debug(Tag, Q_FUNC_INFO);
    emit requestParameter(identificationParameterIds());
}

void Corvane::onConnectionChanged(bool isOpen)
{
    m_connected = isOpen;
    if (isOpen) {
        m_reopenPending = false;
        // The verdict of the previous link is void, since a different device or firmware may
        // answer now.
        m_versionsPassed = false;
        setOpenState(1, 0);
        m_pollTimer->start();
        requestDeviceIdentification();
        m_lastOperationMode = -1;
        bool ok = false;
        // An unset or unreadable 1101 makes toInt() fail and counts as mode 0. The sensitivity
        // mode writes 1e-10 to 1103, any other mode ten times as much.
        int mode = m_store->value(1101).toInt(&ok);
        if (!ok)
            mode = 0;
        setParameterValue(1103, mode == OperationModeSensitivity ? 1e-10 : 1e-9);
        return;
    }
    cancelWaitingStart();
    // With the link gone the write cannot go on; a flag left set would make close() refuse on the
    // next connection.
    m_firmwareWriting = false;
    // A running measurement is ended first, as state 0 with error -4, so this is settled before
    // closed() goes out with -1003.
    if (isStarted())
        onMeasurementStateChanged(0, -4);
    m_startsInFlight = 0;
    m_pollTimer->stop();
    m_startupTimer->stop();
    setOpenState(0, -1003);
    if (m_reopenPending) {
        // Cleared before the request, so one socket error leads to one new attempt.
        m_reopenPending = false;
        qxtLog->debug(Tag, "reopening the connection");
        emit openIo();
    }
}

void Corvane::onError(int error, const QString& errorString)
{
    qxtLog->debug(Tag, error, errorString);
    // Only a link dropped by the other side or a network failure is opened again. Other errors,
    // such as a refused connection, are just logged, so a failed attempt is not repeated from
    // here.
    if (error != QAbstractSocket::RemoteHostClosedError && error != QAbstractSocket::NetworkError)
        return;
    qxtLog->debug(Tag, "start reconnecting");
    // An open sent while the socket still closes would be refused and never retried; it goes
    // out once the handler reports the link closed (at once when it already has).
    if (m_connected || m_openState == 3)
        m_reopenPending = true;
    else
        emit openIo();
}

void Corvane::checkVersions()
{
    const QVariant protocol = m_store->value(1009);
    const QVariant firmware = m_store->value(1008);
    const QVariant software = m_store->value(1006);
    // The identification values arrive one by one; until all three are present there is no verdict
    // and the state stays 1.
    if (!protocol.isValid() || !firmware.isValid() || !software.isValid())
        return;
    // arg() fills the lowest free number first, so the current version must be passed before the
    // required one although the text shows them the other way round. With 1 and then 2 it reads
    // "at least version 2 or higher. Current version is 1."
    const QString version = tr("You need at least version %2 or higher. Current version is %1.");
    QString refusal;
    const uint protocolVersion = protocol.toUInt();
    if (protocolVersion == 0 || protocolVersion == 1) {
        refusal = tr("Corvane protocol not supported!") + QLatin1Char(' ') +
                  version.arg(protocolVersion).arg(2);
    } else if (!isDeviceVersionInRange(12, 22)) {
        const uint softwareVersion = software.toUInt();
        // Software 0 and 1 take the device version from 1007, later software from 1008, and only
        // the low byte counts. A value of 0x0117 gives 0x17, which is 23 and above 22, so the text
        // points to the other plugin; below 12 the firmware is named as too old.
        const int source = softwareVersion == 0 || softwareVersion == 1 ? 1007 : 1008;
        const uint deviceVersion = m_store->value(source).toUInt() & 0xFF;
        if (deviceVersion > 22) {
            refusal = tr("Corvane device not supported, try version 2 plugin!");
        } else {
            refusal = tr("Corvane firmware not supported!") + QLatin1Char(' ') +
                      version.arg(firmware.toUInt()).arg(12);
        }
    } else {
        bool ok = false;
        const QVariant current = m_store->value(1006);
        const uint softwareVersion = current.toUInt(&ok);
        // Software 8 passes and 7 does not; a value that is no number is refused as well.
        if (!current.isValid() || !ok || softwareVersion < 8) {
            refusal = tr("Corvane software not supported!") + QLatin1Char(' ') +
                      version.arg(softwareVersion).arg(8);
        }
    }
    if (!refusal.isEmpty()) {
        // Must be false before setOpenState(2), which works out from it whether the device can be
        // started. The device still opens, at once and without the parameter refresh, so its pages
        // stay usable.
        m_versionsPassed = false;
        emit notification(StatusWarning, refusal, -1);
        m_startable = false;
        emit startableChanged(false);
        setOpenState(2, 0);
        return;
    }
    m_versionsPassed = true;
    // The version is cut to its low byte: 0x0112 becomes 0x12, which is 18.
    const quint8 versionByte = quint8(firmware.toUInt() & 0xFF);
    updateTriggerSources(versionByte);
    initMuxInputs();
    // True leaves out the identification values, which have just been read.
    refreshAllParameters(true);
    m_startupTimer->start();
}

void Corvane::onStartupTimer()
{
    // Gains are set before the device is reported open, and automatically unless expert mode is
    // on. Closing or losing the link stops this timer, so it cannot open a device that has gone.
    setGainValues(!m_expertMode, m_store->value(1100).toDouble());
    setOpenState(2, 0);
}

void Corvane::setOpenState(int state, int code)
{
    // Stored before any signal, so a slot reached from here already sees the new state through
    // isOpen(). The code is used in state 0 only, and openStateChanged() always comes last.
    m_openState = state;
    switch (state) {
    case 0:
        inspect(0, QStringLiteral("signal closed (%1)").arg(code));
        m_startable = false;
        emit startableChanged(false);
        emit closed(code);
        break;
    case 2:
        inspect(0, QStringLiteral("signal opened"));
        emit opened();
        // A device that failed its version test stays open but never becomes startable.
        m_startable = m_versionsPassed && isDeviceVersionInRange(12, 22);
        emit startableChanged(m_startable);
        break;
    case 3:
        // A timer still running from the version test would otherwise report the closing device as
        // open.
        m_startupTimer->stop();
        m_startable = false;
        emit startableChanged(false);
        break;
    // State 1 ends up here: it has no signal of its own and leaves the startable flag as it was.
    default:
        break;
    }
    // Indexed by the state number, so the order must follow states 0 to 3.
    static const char* const names[] = {"disconnected", "connecting", "connected", "disconnecting"};
    inspect(2, state >= 0 && state <= 3 ? QString::fromLatin1(names[state])
                                        : QStringLiteral("undefined"));
    emit openStateChanged(state);
}

// The pages advertised to the program's device screens; the debug page is built on request.
bool Corvane::hasWidget(int widgetKind) const
{
    return widgetKind == 1 || widgetKind == 2;
}

void Corvane::createWidget(int widgetKind, QLayout* layout)
{
    CorvaneBaseWidget* widget = nullptr;
    // Made in the widget that shows it: a page moved there later is restyled whole.
    QWidget* parent = layout ? layout->parentWidget() : nullptr;
    switch (widgetKind) {
    case 1: {
        auto* page = new CorvaneConfigurationWidget(m_serviceAccess, m_productionAccess,
                                                    m_store.data(), parent);
        connect(page, &CorvaneConfigurationWidget::firmwareUpdate, this, &Corvane::firmwareUpdate);
        connect(page,
                QOverload<StatusType, const QString&, int>::of(
                    &CorvaneConfigurationWidget::notification),
                this, &AbstractDevice::notification);
        connect(this, &Corvane::firmwareUpdateState, page,
                &CorvaneConfigurationWidget::firmwareUpdateStatus);
        widget = page;
        break;
    }
    case 2: {
        auto* page = new CorvaneControlWidget(m_store.data(), parent);
        connect(this, &Corvane::expertMode, page, &CorvaneControlWidget::onExpertMode);
        connect(this, &AbstractDevice::ready, page, &CorvaneControlWidget::onReady);
        connect(this, &AbstractDevice::started, page, &CorvaneControlWidget::onStarted);
        connect(this, &AbstractDevice::stopped, page, &CorvaneControlWidget::onStopped);
        connect(this, &Corvane::setTriggerSources, page,
                &CorvaneControlWidget::onSetTriggerSources);
        page->onSetMeasurementStates(m_measurementStateTexts);
        // The sources are sent once the versions pass, a second before the device counts as
        // open: a page made in that second asks for them itself.
        bool versionKnown = false;
        const int firmwareVersion = m_store->value(1008).toInt(&versionKnown);
        // The page's trigger slot is connected above, so that it can receive the sources this call
        // brings.
        if (m_connected && m_versionsPassed && versionKnown)
            updateTriggerSources(quint8(firmwareVersion));
        // Sent to every connected control page, not just the new one; the others merely hear their
        // current mode again.
        emit expertMode(m_expertMode);
        widget = page;
        break;
    }
    case 4: {
        auto* page = new CorvaneDebugWidget(this, m_store.data(), parent);
        connect(this, &Corvane::inspectEvent, page, &CorvaneDebugWidget::onInspectEvent);
        connect(page, &CorvaneDebugWidget::readLogFile, this, &Corvane::onReadLogFile);
        widget = page;
        break;
    }
    default:
        return;
    }
    connect(this, &AbstractDevice::opened, widget, &CorvaneBaseWidget::onDeviceConnected);
    connect(this, &AbstractDevice::closed, widget, &CorvaneBaseWidget::onDeviceDisconnected);
    connect(widget, &CorvaneBaseWidget::connectDevice, this, &Corvane::onConnect);
    connect(widget, &CorvaneBaseWidget::disconnectDevice, this, &Corvane::onDisconnect);
    // The page may be made long after opened() or closed() went out, so it is told the present
    // state directly.
    if (isOpen())
        widget->onDeviceConnected();
    else
        widget->onDeviceDisconnected(0);
    // Without a layout the page has no parent and nobody would own it, so it is deleted once
    // control returns to the event loop.
    if (layout)
        layout->addWidget(widget);
    else
        widget->deleteLater();
}

// The plugin's pictures live in a static library; referencing the resource keeps it linked.
static void initCorvane1Resources()
{
    // The macro declares a function of the global namespace, so it has to be used in a function
    // outside any namespace.
    Q_INIT_RESOURCE(corvane1);
}

QPixmap Corvane::icon() const
{
    initCorvane1Resources();
    return QPixmap(QStringLiteral("://kel1.png"));
}

void Corvane::onReadLogFile()
{
    const QVariant name = m_store->value(CorvaneParameters::LogFileId);
    // 1160 has no default, so this is the normal case until a file name is set. Neither this nor
    // an empty name reaches the handler; both are only logged.
    if (!name.isValid() || !name.canConvert<QString>()) {
        qxtLog->warning(Tag, Q_FUNC_INFO, "no settings entry");
        return;
    }
    const QString fileName = name.toString();
    if (fileName.isEmpty()) {
        qxtLog->warning(Tag, Q_FUNC_INFO, "no filename given");
        return;
    }
    emit readLogFile(fileName);
}

// The token is ignored, as this device keeps nothing that waits for an acknowledgement.
void Corvane::acknowledge(int) {}
