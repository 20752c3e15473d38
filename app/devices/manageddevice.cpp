/*
 * Wraps one plugin device: requests go straight through to it, and its signals come back through
 * the onDevice... handlers, several of which also drive the state kept here. open() records the
 * wish to stay online in m_keepOpen, and a single-shot timer then repeats the attempt until the
 * device reports open or close() withdraws the wish. The handlers for opened, started, stopped and
 * closed feed logDeviceState(), which changes m_state and emits the matching signals. The
 * constructor must connect the signals, initialize the device and then build the phase mapping, in
 * that order; the destructor takes the device down and deletes it.
 */
#include "devices/manageddevice.h"

#include "data/channelinfo.h"
#include "data/parameterinfo.h"
#include "data/uuidtext.h"
#include "devices/interface/abstractdevice.h"

#include <qxtlogger.h>

#include <QDebug>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {
const char tag[] = "[ManagedDevice]:";
// Lines under this tag carry translated text for the operator, those under the other tag
// untranslated diagnostics.
const char uiTag[] = "[UI]";
} // namespace

ManagedDevice::ManagedDevice(const ManagedDeviceUuid& uuid, AbstractDevice* device,
                             const DevicePluginInfo& pluginInfo, QObject* parent)
    : QObject(parent)
    , m_uuid(uuid)
    , m_pluginInfo(pluginInfo)
    , m_device(device)
    , m_onlineTimer(new QTimer(this))
{
    // The device must not be null: the calls below use it unchecked, and the destructor deletes
    // it.
    Q_ASSERT(device);
    // Single shot, so a further try happens only when a failed one starts the timer again.
    m_onlineTimer->setSingleShot(true);
    connect(m_onlineTimer, &QTimer::timeout, this, &ManagedDevice::onOnlineTimer);

    // The signals are connected before initialize() so that whatever the device reports during its
    // initialization already arrives here.
    connect(device, &AbstractDevice::opened, this, &ManagedDevice::onDeviceOpened,
            Qt::UniqueConnection);
    connect(device, &AbstractDevice::started, this, &ManagedDevice::onDeviceStarted,
            Qt::UniqueConnection);
    connect(device, &AbstractDevice::openAndStartableChanged, this,
            &ManagedDevice::onDeviceOpenAndStartableChanged, Qt::UniqueConnection);
    connect(device, &AbstractDevice::ready, this, &ManagedDevice::onDeviceReady,
            Qt::UniqueConnection);
    connect(device, &AbstractDevice::stopped, this, &ManagedDevice::onDeviceStopped,
            Qt::UniqueConnection);
    connect(device, &AbstractDevice::closed, this, &ManagedDevice::onDeviceClosed,
            Qt::UniqueConnection);
    connect(device, &AbstractDevice::statusCode, this, &ManagedDevice::onDeviceStatusCode,
            Qt::UniqueConnection);
    connect(device, &AbstractDevice::parameterChanged, this,
            &ManagedDevice::onDeviceParameterChanged, Qt::UniqueConnection);
    connect(device, &AbstractDevice::channelDataAvailable, this,
            &ManagedDevice::onDeviceChannelDataAvailable, Qt::UniqueConnection);
    connect(device, &AbstractDevice::notification, this, &ManagedDevice::onDeviceNotification,
            Qt::UniqueConnection);

    // Must precede phaseNames(), which asks the device for its channels and parameters; those set
    // up during initialization would otherwise be missing from the mapping.
    m_device->initialize();

    // Starts with the identity mapping: a device with phases 0, 1 and 2 gets 0->0, 1->1, 2->2. A
    // device without phases yields an empty hash, which equals the initial member, so
    // setPhaseMapping() returns at once.
    QHash<int, int> mapping;
    const QList<int> phases = phaseNames().keys();
    for (int phase : phases)
        mapping.insert(phase, phase);
    setPhaseMapping(mapping);
}

ManagedDevice::~ManagedDevice()
{
    // The timer is a child object and still exists here; ~QObject deletes it later.
    if (!m_device)
        return;
    // Whatever the device answers while it is taken down reaches nobody any more.
    m_device->disconnect(this);
    // A running device, an HV source above all, is never left running by being unloaded.
    if (testState(Measuring))
        m_device->stop(false);
    // Does the work of close() only if an open request is still standing. The signals are already
    // disconnected, so no closed handler can open the device again.
    if (m_keepOpen) {
        m_onlineTimer->stop();
        m_keepOpen = false;
        m_device->close();
    }
    m_device->shutdown();
    delete m_device;
    m_device = nullptr;
}

// A second call while a request stands does nothing, so it neither resets the failure count nor
// restarts the wait.
void ManagedDevice::open()
{
    if (m_keepOpen)
        return;
    m_openTries = 0;
    // Set before the device is called, because a closed signal sent from inside open() looks at
    // this flag to decide about another try.
    m_keepOpen = true;
    m_device->open();
    // A device that opens later than this call counts as not open yet; the timer then runs until
    // onDeviceOpened() stops it.
    if (m_device->isOpen())
        m_openTries = 0;
    else
        startOnlineTimer();
}

void ManagedDevice::close()
{
    if (!m_keepOpen)
        return;
    // Timer and flag go first: onDeviceClosed() may run inside the device's close() and would
    // otherwise open the device again.
    m_onlineTimer->stop();
    m_keepOpen = false;
    m_device->close();
}

bool ManagedDevice::testState(State state) const
{
    // Closed is 0 and needs its own test, since masking with 0 would match whatever the state is.
    if (state == Closed)
        return m_state == Closed;
    // Started (3) contains Opened (1) and Measuring (2), so both test true while running. Stopped
    // (5) still tests true for Opened, but 5 & 2 is 0, so Measuring is false.
    return (m_state & state) == state;
}

void ManagedDevice::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged(m_name);
}

int ManagedDevice::phaseOfChannel(int phaseIndex) const
{
    return m_phaseMapping.value(phaseIndex, -1);
}

// Collects the phase ids found on channels and on parameters in a set, so a phase used by both
// appears once. Channels with -1, 0 and 1 and parameters with 1 and 2 give the keys 0, 1, 2.
QMap<int, QString> ManagedDevice::phaseNames() const
{
    QSet<int> indices;
    const QList<int> channelIds = m_device->channels();
    for (int id : channelIds) {
        ChannelInfo info;
        if (m_device->channelInfo(id, info))
            indices.insert(info.phaseId);
    }
    const QList<int> parameterIds = m_device->parameters();
    for (int id : parameterIds) {
        ParameterInfo info;
        if (m_device->parameterInfo(id, info))
            indices.insert(info.phaseId);
    }
    // -1 is not a phase of the device; it must get neither a name nor an entry in the initial
    // mapping.
    indices.remove(-1);

    QMap<int, QString> names;
    for (int index : qAsConst(indices))
        names.insert(index, m_device->phaseName(index));
    return names;
}

void ManagedDevice::acknowledge(int token)
{
    // Token 0 is valid; negative ones are logged and never reach the device.
    if (token < 0) {
        qxtLog->warning(tag, "Only token ids greater than -1 can be acknowledged!");
        return;
    }
    m_device->acknowledge(token);
}

QString ManagedDevice::serialNumber() const
{
    if (!m_device) {
        qxtLog->warning(tag, "Device is 0!");
        return QString();
    }
    return m_device->serialNumber();
}

// Only passes the request on. The state becomes Started when the device emits started, not when
// this returns.
void ManagedDevice::start()
{
    qxtLog->info(m_name, ": starting measurement...");
    m_device->start();
}

// From here to disengage() calls go directly to the device, apart from the log and nothing being
// cached, so an answer reflects the device at that moment.
QList<int> ManagedDevice::channels() const
{
    return m_device->channels();
}

bool ManagedDevice::channelInfo(int channelId, ChannelInfo& info) const
{
    return m_device->channelInfo(channelId, info);
}

ChannelData ManagedDevice::takeChannelData(int channelId, int token, bool* ok)
{
    return m_device->takeChannelData(channelId, token, ok);
}

bool ManagedDevice::parameterInfo(int parameterId, ParameterInfo& info) const
{
    return m_device->parameterInfo(parameterId, info);
}

QList<int> ManagedDevice::parameters() const
{
    return m_device->parameters();
}

QVariant ManagedDevice::parameterValue(int parameterId) const
{
    return m_device->parameterValue(parameterId);
}

QVariantHash ManagedDevice::settings() const
{
    return m_device->settings();
}

void ManagedDevice::setSettings(const QVariantHash& settings)
{
    m_device->setSettings(settings);
}

void ManagedDevice::resetSettings()
{
    m_device->resetSettings();
}

void ManagedDevice::setEnvironment(const AbstractQueryObject& environment)
{
    m_device->setEnvironment(environment);
}

bool ManagedDevice::hasWidget(int widgetKind) const
{
    return m_device->hasWidget(widgetKind);
}

void ManagedDevice::createWidget(int widgetKind, QLayout* layout)
{
    m_device->createWidget(widgetKind, layout);
}

QPixmap ManagedDevice::icon() const
{
    return m_device->icon();
}

int ManagedDevice::deviceSemantic() const
{
    return m_device->deviceSemantic();
}

double ManagedDevice::minimumTestVoltage() const
{
    return m_device->minimumTestVoltage();
}

double ManagedDevice::maximumTestVoltage() const
{
    return m_device->maximumTestVoltage();
}

bool ManagedDevice::isOpenAndStartable() const
{
    return m_device->isOpenAndStartable();
}

void ManagedDevice::setPartnerReady(bool ready)
{
    m_device->setPartnerReady(ready);
}

void ManagedDevice::stop(bool relax)
{
    m_device->stop(relax);
}

void ManagedDevice::disengage()
{
    m_device->disengage();
}

void ManagedDevice::setOnlineInterval(int milliseconds)
{
    // A wait already running keeps its old length; the new value counts from the next
    // startOnlineTimer().
    m_onlineInterval = milliseconds;
}

QString ManagedDevice::stateText(State state)
{
    switch (state) {
    case Closed:
        return QStringLiteral("Closed");
    case Opened:
        return QStringLiteral("Opened");
    case Started:
        return QStringLiteral("Started");
    case Stopped:
        return QStringLiteral("Stopped");
    // Measuring is a bit for testState(), not a state the handlers report, so it comes out as the
    // number 2.
    case Measuring:
        break;
    }
    return QString::number(int(state));
}

void ManagedDevice::setPhaseMapping(const QHash<int, int>& phaseMapping)
{
    // An unchanged mapping must not stop a running device.
    if (phaseMapping == m_phaseMapping)
        return;
    // Stored before the stop, so receivers of a stopped signal sent from within that call already
    // read the new mapping.
    m_phaseMapping = phaseMapping;
    m_device->stop(true);
    emit phaseMappingChanged(m_phaseMapping, m_uuid);
}

void ManagedDevice::onDeviceOpened()
{
    // Without this the pending timeout would open a device that is already open.
    m_onlineTimer->stop();
    logDeviceState(Opened, 0);
    qxtLog->info(uiTag, m_name, ":", tr("Connected."));
}

void ManagedDevice::onDeviceOpenAndStartableChanged(bool openAndStartable)
{
    emit openAndStartableChanged(openAndStartable, m_uuid);
}

void ManagedDevice::onDeviceStarted()
{
    logDeviceState(Started, 0);
}

void ManagedDevice::onDeviceStopped(int statusCode)
{
    // A device that was never opened (or has lost its link) answers a stop request at once;
    // taking that for "stopped" would count it as connected and let a measurement start on it.
    if (m_state == Closed) {
        qxtLog->debug(tag, "Device:", m_name, "reported stop while closed, stays closed",
                      "statusCode:", statusCode);
        return;
    }
    logDeviceState(Stopped, statusCode);
}

void ManagedDevice::onDeviceReady(bool ready)
{
    emit readyChanged(ready, m_uuid);
}

void ManagedDevice::onDeviceClosed(int statusCode)
{
    // Has to be read before logDeviceState(), which sets m_state to Closed.
    const bool linkLost = m_state != Closed;
    logDeviceState(Closed, statusCode);
    // Checked after the closed signal went out, because a receiver may have called close() in
    // response.
    if (!m_keepOpen)
        return;
    // A lost link is opened again at once. A closed that ends a failed open (a device switched
    // off refuses within a millisecond) waits for the watchdog's next try: answered at once it
    // would retry hundreds of times a second, flood the log and, restarting the watchdog each
    // time, never count the failures that tell the operator "Unable to connect!".
    if (!linkLost && m_onlineTimer->isActive())
        return;
    m_device->open();
    if (m_device->isOpen())
        m_openTries = 0;
    else
        startOnlineTimer();
}

void ManagedDevice::onDeviceStatusCode(int statusCode)
{
    const QPair<int, QString> message = m_device->statusMessage(statusCode);
    // Codes for which the device has no text are dropped silently.
    if (!message.second.isEmpty())
        emit stateMessage(message.first, m_name, message.second);
}

void ManagedDevice::onDeviceParameterChanged(const QList<int>& parameterIds)
{
    emit parameterChanged(parameterIds, m_uuid);
}

void ManagedDevice::onDeviceChannelDataAvailable(int channelId, int token)
{
    emit channelDataAvailable(channelId, token, m_uuid);
}

void ManagedDevice::onDeviceNotification(StatusType statusType, const QString& text, int token)
{
    // The two-argument arg() replaces both places in one pass, so a "%1" or "%2" inside the name
    // or the text stays as it is.
    emit notification(statusType, QStringLiteral("%1: %2").arg(m_name, text), token, m_uuid);
}

void ManagedDevice::onOnlineTimer()
{
    qxtLog->warning(tag, "Failed to open device:", m_name, "(", m_uuid.toString(), ")",
                    "after timeout of", m_onlineInterval / 1000.0, "s! Retry.");
    ++m_openTries;
    // Equality makes the error appear once per run of failures, at the third timeout; with 5000 ms
    // that is about 15 s after open(). The reconnect line follows at that timeout and at later
    // ones.
    if (m_openTries == m_maxOpenTries)
        qxtLog->error(uiTag, m_name, ":", tr("Unable to connect!"));
    if (m_openTries >= m_maxOpenTries && m_keepOpen)
        qxtLog->info(uiTag, m_name, ":", tr("Try to reconnect..."));
    m_device->open();
    if (m_device->isOpen())
        m_openTries = 0;
    else
        startOnlineTimer();
}

void ManagedDevice::logDeviceState(State state, int statusCode)
{
    // Repeated reports of the same state emit nothing.
    if (state == m_state)
        return;
    // Set before the signals, so receivers that call testState() see the new state.
    m_state = state;
    qxtLog->debug(tag, "Device:", m_name, "state changed:", stateText(state),
                  "statusCode:", statusCode);
    // A negative status code marks an abnormal end: 0 gives relax = true, -3 gives false.
    const bool relax = statusCode >= 0;
    switch (state) {
    case Closed:
        emit closed(relax, m_uuid);
        break;
    case Stopped:
        emit stopped(relax, m_uuid);
        break;
    case Opened:
        emit opened(m_uuid);
        break;
    case Started:
        emit started(m_uuid);
        break;
    case Measuring:
        break;
    }
    // Sent after the specific signal and with the member, so if a receiver has caused a further
    // change meanwhile, this carries the newer state.
    emit stateChanged(m_state, m_uuid);
}

void ManagedDevice::startOnlineTimer()
{
    // Starting a running timer restarts it, so the full interval counts from the latest try.
    m_onlineTimer->start(m_onlineInterval);
}

QDebug operator<<(QDebug debug, const ManagedDevice& device)
{
    // Restores the stream's spacing and quoting for whatever the caller prints next.
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "ManagedDevice ["
                              << "name = " << device.name() << ", "
                              << "uuid = " << uuidToText(device.uuid()) << "]";
    return debug;
}
