/*
 * Plays a high voltage source or a measuring device for tests: it notes the calls it receives and
 * answers them as the test has scripted. Opening, starting and stopping can complete at once,
 * after a delay or not at all, and the report methods trigger the same transitions by hand. The
 * transitions update the state before they emit signals, so a directly connected slot sees the new
 * state. Channel data waits under its channel and token until it is taken. A list shared by the
 * devices lets tests reach those that the program created.
 */
#include "fakedevice.h"

#include "data/abstractqueryobject.h"
#include "data/channels/chunk.h"

#include <QColor>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

namespace {

// Holds weak pointers that turn null when a device is destroyed. Devices need not remove
// themselves; liveDevices() skips the null entries.
QList<QPointer<QObject>>& registry()
{
    static QList<QPointer<QObject>> devices;
    return devices;
}

// Each constructor copies this value, so a change affects only devices created afterwards.
QString& serialOfNewDevices()
{
    static QString serial;
    return serial;
}

} // namespace

FakeDevice::FakeDevice(int deviceSemantic, int maximumVoltage, QObject* parent)
    : AbstractDevice(parent)
    , m_deviceSemantic(deviceSemantic)
    , m_maximumVoltage(maximumVoltage)
    , m_builtInSerial(serialOfNewDevices())
{
    registry().append(this);
}

void FakeDevice::setSerialNumberOfNewDevices(const QString& serialNumber)
{
    serialOfNewDevices() = serialNumber;
}

// A serial number stored in the base class wins; the built-in one is used only while that is
// empty.
QString FakeDevice::serialNumber() const
{
    const QString stored = AbstractDevice::serialNumber();
    return stored.isEmpty() ? m_builtInSerial : stored;
}

FakeDevice::~FakeDevice()
{
    // The device's own call list dies with it, so this entry can be read only through a journal,
    // which must still exist at this point.
    record(QStringLiteral("destroyed"));
}

QList<QObject*> FakeDevice::liveDevices()
{
    QList<QObject*> devices;
    for (const QPointer<QObject>& device : qAsConst(registry())) {
        if (device)
            devices.append(device.data());
    }
    return devices;
}

bool FakeDevice::initialize()
{
    record(QStringLiteral("initialize"));
    registerAll();
    return true;
}

bool FakeDevice::shutdown()
{
    record(QStringLiteral("shutdown"));
    return true;
}

// Open states are 0 for closed, 1 for opening and 2 for open; a device that is still opening does
// not count as open.
bool FakeDevice::isOpen() const
{
    return m_openState == 2;
}

int FakeDevice::openState() const
{
    return m_openState;
}

void FakeDevice::open()
{
    record(QStringLiteral("open"));
    // An open device ignores the request and emits nothing, though the call is still recorded.
    if (m_openState == 2)
        return;
    switch (m_openBehaviour) {
    case AtOnce:
        setOpenState(2, 0);
        break;
    case Later:
        setOpenState(1, 0);
        // The timer is bound to this object and does not fire after its destruction. The state
        // check covers a close during the wait: with a delay of 50 ms and a close after 20 ms the
        // state is 0, and the device stays closed.
        QTimer::singleShot(m_openDelay, this, [this] {
            if (m_openState == 1)
                setOpenState(2, 0);
        });
        break;
    // Any other behaviour leaves the request unanswered, until the test calls reportOpened() for
    // instance.
    default:
        break;
    }
}

// Closing a running device clears the started flag without emitting stopped. closed is emitted
// only if the device was not closed already.
void FakeDevice::close()
{
    record(QStringLiteral("close"));
    m_started = false;
    if (m_openState != 0)
        setOpenState(0, 0);
}

int FakeDevice::deviceSemantic() const
{
    return m_deviceSemantic;
}

int FakeDevice::maximumVoltage() const
{
    return m_maximumVoltage;
}

// A negative field means that no limit was set, while 0.0 is a valid limit. Without one, semantic
// 0 gives 1000 and any other semantic gives 0.
double FakeDevice::minimumTestVoltage() const
{
    if (m_minimumTestVoltage >= 0.0)
        return m_minimumTestVoltage;
    return m_deviceSemantic == 0 ? 1000.0 : 0.0;
}

double FakeDevice::maximumTestVoltage() const
{
    return m_maximumTestVoltage >= 0.0 ? m_maximumTestVoltage : m_maximumVoltage;
}

// Each block can be taken once: a second call with the same channel and token returns empty data
// and sets ok to false. ok may be null.
ChannelData FakeDevice::takeChannelData(int channelId, int token, bool* ok)
{
    const auto it = m_pending.find(qMakePair(channelId, token));
    const bool found = it != m_pending.end();
    if (ok)
        *ok = found;
    if (!found)
        return ChannelData();
    // Copied before the erase, which invalidates the iterator.
    const ChannelData data = it.value();
    m_pending.erase(it);
    return data;
}

// A missing or empty name falls back to a number counted from one, so index 1 gives "L2".
QString FakeDevice::phaseName(int phaseIndex) const
{
    const QString name = m_phaseNames.value(phaseIndex);
    return name.isEmpty() ? QStringLiteral("L%1").arg(phaseIndex + 1) : name;
}

QVariant FakeDevice::parameterValue(int parameterId) const
{
    ParameterInfo info;
    if (!parameterInfo(parameterId, info))
        return QVariant();
    return m_values.value(parameterId);
}

// An unknown parameter returns -1 and changes nothing. changeParameter() makes no such check, so a
// test can also announce an id that is not registered.
int FakeDevice::setParameterValue(int parameterId, const QVariant& value)
{
    ParameterInfo info;
    if (!parameterInfo(parameterId, info))
        return -1;
    changeParameter(parameterId, value);
    return 0;
}

QVariantHash FakeDevice::settings() const
{
    return m_settings;
}

void FakeDevice::setEnvironment(const AbstractQueryObject& environment)
{
    record(QStringLiteral("setEnvironment"));
    // Cleared first so that no value of an earlier measurement remains. The loop below adds the
    // keys chunk1 to chunk3 and recording1 to recording3.
    m_environment.clear();
    m_environment.insert(QStringLiteral("mode"), environment.measurementMode());
    // The measurement's operation mode, as an HV source takes it up.
    m_environment.insert(QStringLiteral("operationMode"), environment.parameterValue(3, -1, -1));
    for (int semantic : {1, 2, 3}) {
        m_environment.insert(QStringLiteral("chunk%1").arg(semantic),
                             environment.channelChunkLength(semantic));
        m_environment.insert(QStringLiteral("recording%1").arg(semantic),
                             environment.channelRecordingLength(semantic));
    }
}

void FakeDevice::setSettings(const QVariantHash& settings)
{
    record(QStringLiteral("setSettings"));
    m_settings = settings;
}

void FakeDevice::resetSettings()
{
    record(QStringLiteral("resetSettings"));
}

bool FakeDevice::hasWidget(int widgetKind) const
{
    return m_widgetKinds.contains(widgetKind);
}

void FakeDevice::createWidget(int widgetKind, QLayout* layout)
{
    record(QStringLiteral("createWidget(%1)").arg(widgetKind));
    // The request is already recorded here, so refused ones show up in the call list too.
    if (!layout || !hasWidget(widgetKind))
        return;
    const QString panel = widgetKind == FakePlugins::expertPanelKind
                              ? QStringLiteral("Expert panel")
                              : QStringLiteral("Control panel");
    const QString device = QString::fromLatin1(m_deviceSemantic == 0 ? FakePlugins::fakeHvName
                                                                     : FakePlugins::fakePdName);
    auto* label = new QLabel(panel + QStringLiteral(" of ") + device);
    // Gives tests a name to find the label by, such as "fakePanel2" for kind 2.
    label->setObjectName(QStringLiteral("fakePanel%1").arg(widgetKind));
    layout->addWidget(label);
}

QPixmap FakeDevice::icon() const
{
    QPixmap pixmap(8, 8);
    pixmap.fill(m_deviceSemantic == 0 ? Qt::red : Qt::blue);
    return pixmap;
}

bool FakeDevice::isReady() const
{
    return isOpen();
}

bool FakeDevice::isStarted() const
{
    return m_started;
}

QPair<int, QString> FakeDevice::statusMessage(int statusCode) const
{
    if (statusCode == 0)
        return qMakePair(0, QString());
    return qMakePair(1, QStringLiteral("Status %1").arg(statusCode));
}

void FakeDevice::setPartnerReady(bool ready)
{
    record(QStringLiteral("setPartnerReady(%1)").arg(ready ? "true" : "false"));
}

void FakeDevice::start()
{
    record(QStringLiteral("start"));
    // Any behaviour other than these two leaves the start unanswered.
    if (m_startBehaviour == AtOnce)
        enterStarted();
    else if (m_startBehaviour == Later)
        QTimer::singleShot(m_startDelay, this, [this] { enterStarted(); });
}

void FakeDevice::stop(bool relax)
{
    record(QStringLiteral("stop(%1)").arg(relax ? "true" : "false"));
    // A relaxed stop reports status 0, any other -1. The delayed callback captures the value
    // because it runs after this method has returned.
    const int status = relax ? 0 : -1;
    if (m_stopBehaviour == AtOnce)
        enterStopped(status);
    else if (m_stopBehaviour == Later)
        QTimer::singleShot(m_stopDelay, this, [this, status] { enterStopped(status); });
}

void FakeDevice::disengage()
{
    record(QStringLiteral("disengage"));
}

void FakeDevice::acknowledge(int token)
{
    record(QStringLiteral("acknowledge(%1)").arg(token));
    m_acknowledged.append(token);
}

void FakeDevice::setOpenBehaviour(int behaviour, int delayMs)
{
    m_openBehaviour = behaviour;
    m_openDelay = delayMs;
}

void FakeDevice::setStartBehaviour(int behaviour, int delayMs)
{
    m_startBehaviour = behaviour;
    m_startDelay = delayMs;
}

void FakeDevice::setStopBehaviour(int behaviour, int delayMs)
{
    m_stopBehaviour = behaviour;
    m_stopDelay = delayMs;
}

void FakeDevice::reportOpened()
{
    setOpenState(2, 0);
}

void FakeDevice::reportStopped(int status)
{
    enterStopped(status);
}

// Acts as a device that closes by itself. Unlike close(), it emits the signals even when already
// closed and passes on the status given by the test.
void FakeDevice::reportClosed(int status)
{
    m_started = false;
    setOpenState(0, status);
}

void FakeDevice::sendNotification(StatusType statusType, const QString& text, int token)
{
    emit notification(statusType, text, token);
}

QList<int> FakeDevice::acknowledgedTokens() const
{
    return m_acknowledged;
}

void FakeDevice::changeParameter(int parameterId, const QVariant& value)
{
    // Stored before the signal so that a slot reading parameterValue() gets the new value. The
    // signal is emitted even if the value is the same.
    m_values.insert(parameterId, value);
    emit parameterChanged(QList<int>{parameterId});
}

void FakeDevice::announceChannelData(int channelId, int token, const ChannelData& data)
{
    // The block must be in place before the signal, since a directly connected slot may call
    // takeChannelData() during the emit.
    m_pending.insert(qMakePair(channelId, token), data);
    emit channelDataAvailable(channelId, token);
}

void FakeDevice::setPhaseNames(const QStringList& names)
{
    m_phaseNames = names;
}

void FakeDevice::setWidgetKinds(const QList<int>& kinds)
{
    m_widgetKinds = kinds;
}

// A negative limit brings back the default of minimumTestVoltage() or maximumTestVoltage().
void FakeDevice::setTestVoltageRange(double minimum, double maximum)
{
    m_minimumTestVoltage = minimum;
    m_maximumTestVoltage = maximum;
}

void FakeDevice::streamMeanValues(double begin, const QVector<float>& voltage,
                                  const QVector<float>& current, int token)
{
    const auto chunk = [begin](const QVector<float>& samples) {
        ChannelData data;
        data.time = begin;
        // QByteArray copies the samples, so the block does not depend on the caller's vector. The
        // size is in bytes: 250 samples of four bytes make 1000.
        data.data =
            makeSharedByteArray(QByteArray(reinterpret_cast<const char*>(samples.constData()),
                                           samples.size() * int(sizeof(float))));
        return data;
    };
    // Both blocks share the start time and the token; only the channel tells them apart.
    announceChannelData(FakePlugins::hvVoltageChannel, token, chunk(voltage));
    announceChannelData(FakePlugins::hvCurrentChannel, token, chunk(current));
}

int FakeDevice::pendingChannelData() const
{
    return m_pending.size();
}

QStringList FakeDevice::calls() const
{
    return m_calls;
}

// The list stays the caller's and must outlive the device, whose destructor still writes to it.
// Devices given the same list show the order of calls across them; null turns the journal off.
void FakeDevice::setJournal(QStringList* journal)
{
    m_journal = journal;
}

void FakeDevice::record(const QString& call)
{
    m_calls.append(call);
    if (m_journal)
        m_journal->append(call);
}

// Every transition announces the new state; reaching open or closed also emits the matching
// signal, as a real device does.
void FakeDevice::setOpenState(int state, int status)
{
    // Set first, so isOpen() is already right inside the slots. State 1 emits only the change, and
    // the status matters only on closing.
    m_openState = state;
    emit openStateChanged(state);
    if (state == 2)
        emit opened();
    else if (state == 0)
        emit closed(status);
}

void FakeDevice::enterStarted()
{
    m_started = true;
    emit started();
    if (m_reportsReady)
        emit ready(true);
}

// Mirrors enterStarted(): readiness is withdrawn before stopped is emitted, whereas it is reported
// after started.
void FakeDevice::enterStopped(int status)
{
    m_started = false;
    if (m_reportsReady)
        emit ready(false);
    emit stopped(status);
}
