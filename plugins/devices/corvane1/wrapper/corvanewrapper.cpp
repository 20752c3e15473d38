/*
 * Puts a processing layer between the program and the raw Corvane device. Deliveries announced by
 * the device are taken at once, may wait in intake() until the test voltage of their trigger is
 * analysed, and are announced again under a token of the wrapper's own. The program redeems that
 * token through takeChannelData(), which processes the data for the current measurement mode. In
 * calibration mode the averaging runs through m_calibrationStage, and later deliveries queue
 * behind it to keep their order. start() drops what the previous run left behind.
 */
#include "wrapper/corvanewrapper.h"

#include "common/orderedstage.h"
#include "data/abstractqueryobject.h"
#include "device/corvane.h"
#include "processing/pdanalysis/pdsignalservice.h"

#include <qxtlogger.h>

#include <QDebug>
#include <QRandomGenerator>
#include <QTimer>

namespace {
const char Tag[] = "[CorvaneWrapper]:";
constexpr int TestVoltageChannel = 1011;

// Fixed line numbers of the wrapper's debug lines, so a log reader finds each message by them.
constexpr int LineNoChannelData = 301;
constexpr int LineEmit = 305;
constexpr int LineTokenNotFound = 309;
constexpr int LineTakeChannel = 313;

// The start instants of the delivery's trigger markers, in the order its metadata holds them.
QList<double> triggerTimes(const ChannelData& delivery)
{
    QList<double> times;
    const auto kind = delivery.metadata.constFind(2);
    if (kind == delivery.metadata.constEnd())
        return times;
    for (auto it = kind->constBegin(); it != kind->constEnd(); ++it)
        times.append(it.key().begin());
    return times;
}

} // namespace

const QList<int>& CorvaneWrapper::ownParameterIds()
{
    static const QList<int> ids{1163, 1164, 1165};
    return ids;
}

CorvaneWrapper::CorvaneWrapper(QObject* parent)
    : AbstractDevice(parent)
    , m_device(new Corvane(this))
    , m_testVoltageFactory(&PdSignalService::createPdTestvoltage)
    , m_holdTimer(new QTimer(this))
    , m_calibrationStage(new OrderedStage(this))
{
    m_clock.start();
    // Four checks per limit: with a limit of 2000 ms the timer fires every 500 ms, so a waiting
    // delivery is let go between 2000 and about 2500 ms after it arrived.
    m_holdTimer->setInterval(m_holdLimit / 4);
    connect(m_holdTimer, &QTimer::timeout, this, &CorvaneWrapper::onHoldCheck);

    connect(m_device, &AbstractDevice::started, this, &AbstractDevice::started);
    connect(m_device, &AbstractDevice::opened, this, &AbstractDevice::opened);
    connect(m_device, &AbstractDevice::openStateChanged, this, &AbstractDevice::openStateChanged);
    connect(m_device, &AbstractDevice::closed, this, &AbstractDevice::closed);
    // Not relayed signal to signal: the device's token means nothing to takeChannelData() here, so
    // the slot redeems it and publish() issues a new one.
    connect(m_device, &AbstractDevice::channelDataAvailable, this,
            &CorvaneWrapper::onChannelDataAvailable);
    connect(m_device, &AbstractDevice::ready, this, &AbstractDevice::ready);
    // Through a slot: whatever is still held reaches the program before it learns of the stop.
    connect(m_device, &AbstractDevice::stopped, this, &CorvaneWrapper::onDeviceStopped);
    connect(m_device, &AbstractDevice::parameterStatusChanged, this,
            &AbstractDevice::parameterStatusChanged);
    connect(m_device, &AbstractDevice::parameterChanged, this, &AbstractDevice::parameterChanged);
    connect(m_device, &AbstractDevice::statusCode, this, &AbstractDevice::statusCode);
    connect(m_device, &AbstractDevice::notification, this, &AbstractDevice::notification);
    connect(m_device, &Corvane::startableChanged, this, &CorvaneWrapper::onStartableChanged);
}

CorvaneWrapper::~CorvaneWrapper() = default;

void CorvaneWrapper::setHoldLimit(int milliseconds)
{
    m_holdLimit = milliseconds;
    // Integer division gives 0 for limits below 4 ms, and a QTimer with interval 0 fires on every
    // pass of the event loop.
    m_holdTimer->setInterval(qMax(1, milliseconds / 4));
}

// Each registration stands left of the && so that it runs even after an earlier one failed; one
// failure makes the result false. A device without channel 1011 only skips the link and does not
// count as a failure.
bool CorvaneWrapper::initialize()
{
    bool result = m_device->initialize();
    ChannelInfo info;
    if (m_device->channelInfo(TestVoltageChannel, info)) {
        // Only the link of the own parameters to the test-voltage channel; channels() stays the
        // device's.
        result = registerChannel(info.id, info.name, info.phaseId, info.semantic, info.type,
                                 QString(), 0.0, QString(), false) &&
                 result;
    }
    qxtLog->debug("[CorvaneWrapper]", "Initialize");
    result = registerParameter(1163, tr("Frequency"), 15, tr("Hz"), TestVoltageChannel, -1, 0,
                               tr("Test voltage frequency"), 0, false, false, false) &&
             result;
    result = registerParameter(1164, tr("Test Voltage"), 16, tr("V"), TestVoltageChannel, -1, 0,
                               tr("Test voltage amplitude"), 1, false, false, false) &&
             result;
    result =
        registerParameter(1165, tr("Test Voltage attenuation"), 23, tr("1/s"), TestVoltageChannel,
                          -1, 0, tr("Test voltage attenuation"), 1, false, false, false) &&
        result;
    // From here on parameters() lists the own ids, and their values are read and written here
    // instead of in the device.
    for (int id : ownParameterIds())
        m_ownParameterValues.insert(id, 0.0);
    return result;
}

// A delivery without data counts as 0. Deliveries inside the calibration stage are not included;
// calibrationQueueLength() reports on those.
qint64 CorvaneWrapper::heldBytes() const
{
    qint64 bytes = 0;
    for (const Held& held : m_heldDeliveries)
        bytes += held.delivery.data ? held.delivery.data->size() : 0;
    for (const ChannelData& pending : m_pendingDeliveries)
        bytes += pending.data ? pending.data->size() : 0;
    return bytes;
}

void CorvaneWrapper::onChannelDataAvailable(int channelId, int token)
{
    if (!m_device)
        return;
    bool ok = false;
    const ChannelData delivery = m_device->takeChannelData(channelId, token, &ok);
    ChannelInfo info;
    if (!ok || !channelInfo(channelId, info)) {
        qDebug().noquote() << Tag << "No channel data found for channel" << channelId << "and token"
                           << token << "at line " << LineNoChannelData;
        return;
    }
    intake(delivery);
}

// Decides whether a delivery goes on at once or waits for its test voltage. Example: a delivery
// with trigger 0.02 is held; when channel 1011 arrives with trigger 0.04, the first is released
// without a result and the 1011 delivery goes out as well, since 0.04 now has one. Trigger times
// are compared as exact doubles, so markers of one trigger must carry the identical value.
void CorvaneWrapper::intake(const ChannelData& taken)
{
    ChannelData delivery = taken;
    const QList<double> triggers = triggerTimes(delivery);
    const double t = triggers.isEmpty() ? 0.0 : triggers.first();
    bool analysed = false;
    if (delivery.channel == TestVoltageChannel && m_measurementMode == MeasurementModeDefault) {
        ChannelInfo info;
        if (channelInfo(TestVoltageChannel, info)) {
            analyseTestVoltage(delivery, info, t);
            analysed = true;
        }
    }
    const bool gate =
        m_postAcquisitionCut && m_measurementMode == MeasurementModeDefault && !triggers.isEmpty();
    if (!gate) {
        announce(std::move(delivery));
        // Copied and cleared first: publish() emits, and a directly connected slot may call back
        // into the wrapper while the loop runs.
        const auto held = m_heldDeliveries;
        m_heldDeliveries.clear();
        for (auto it = held.constBegin(); it != held.constEnd(); ++it)
            publish(it->delivery);
        return;
    }
    m_heldDeliveries.insert(t, Held{delivery, m_clock.elapsed()});
    if (analysed) {
        // A later trigger has its result: the earlier ones will never get theirs.
        QList<double> earlier;
        // Keys are visited in ascending order, so the loop can end at t and equal keys are
        // neighbours. They are collected before releasing, because a release erases entries from
        // the map.
        for (auto it = m_heldDeliveries.constBegin();
             it != m_heldDeliveries.constEnd() && it.key() < t; ++it) {
            if (earlier.isEmpty() || earlier.last() != it.key())
                earlier.append(it.key());
        }
        for (double trigger : qAsConst(earlier))
            releaseWithoutResult(trigger, "a later trigger's test voltage arrived");
    }
    // Also true for a delivery that comes after its test voltage: results stay until start(), so
    // such a latecomer leaves the map at once.
    if (m_testVoltageResults.contains(t)) {
        for (const ChannelData& ready : takeHeld(t))
            publish(ready);
    }
    if (!m_heldDeliveries.isEmpty() && !m_holdTimer->isActive())
        m_holdTimer->start();
}

// Several channels can wait under one trigger time. All of them leave the map before the caller
// publishes the first; an unknown time gives an empty list.
QList<ChannelData> CorvaneWrapper::takeHeld(double triggerTime)
{
    QList<ChannelData> result;
    auto it = m_heldDeliveries.find(triggerTime);
    while (it != m_heldDeliveries.end() && it.key() == triggerTime) {
        result.append(it->delivery);
        it = m_heldDeliveries.erase(it);
    }
    return result;
}

void CorvaneWrapper::releaseWithoutResult(double triggerTime, const char* reason)
{
    const QList<ChannelData> deliveries = takeHeld(triggerTime);
    if (deliveries.isEmpty())
        return;
    qxtLog->warning(Tag, "no test voltage for the trigger at", triggerTime, "s:", reason,
                    "- handing on", deliveries.size(), "deliveries without it");
    for (const ChannelData& delivery : deliveries)
        publish(delivery);
}

// One overdue delivery releases its whole trigger. With a limit of 2000 ms, arrivals at 0 and 900
// ms under the same trigger both leave at the first check from 2000 ms on.
void CorvaneWrapper::onHoldCheck()
{
    const qint64 now = m_clock.elapsed();
    QList<double> expired;
    for (auto it = m_heldDeliveries.constBegin(); it != m_heldDeliveries.constEnd(); ++it) {
        if (now - it->arrival >= m_holdLimit && !expired.contains(it.key()))
            expired.append(it.key());
    }
    for (double trigger : qAsConst(expired))
        releaseWithoutResult(trigger, "held beyond the time limit");
    if (m_heldDeliveries.isEmpty())
        m_holdTimer->stop();
}

int CorvaneWrapper::calibrationQueueLength() const
{
    return m_calibrationStage->pending();
}

// Publishes directly only when nothing needs averaging and the stage is empty. A channel 1002
// delivery that arrives while a 1001 average is pending queues behind it, although it brings no
// work of its own.
void CorvaneWrapper::announce(ChannelData delivery)
{
    ChannelInfo info;
    // The averaging of a 50 ms record at 125 MHz takes several frames: it must not run in the
    // GUI thread, neither at intake nor at hand-over.
    const bool average = m_measurementMode == MeasurementModeCalibration &&
                         delivery.channel == 1001 && channelInfo(1001, info) &&
                         isValidChannel(delivery, info, 2);
    if (!average && m_calibrationStage->pending() == 0) {
        publish(delivery);
        return;
    }
    auto job = std::make_shared<ChannelData>(std::move(delivery));
    std::function<void()> work;
    if (average) {
        // The trigger level belongs to the stage while a measurement runs (see start).
        work = [this, job, rate = info.sampleRate] {
            averageCalibrationPulses(*job, rate, &m_pdTriggerLevel);
        };
    }
    // The run number is captured at submission: start() raises m_run, so a late job of the
    // previous measurement is dropped here. Passing on average marks the delivery as processed,
    // which keeps takeChannelData() from processing it again.
    m_calibrationStage->submit(std::move(work), [this, job, average, run = m_run] {
        if (run == m_run)
            publish(*job, average);
    });
}

void CorvaneWrapper::onDeviceStopped(int status)
{
    if (m_calibrationStage->pending() > 0) {
        // The deliveries the device gave before it stopped reach the program first.
        m_calibrationStage->submit({}, [this, status] { reportStop(status); });
        return;
    }
    reportStop(status);
}

void CorvaneWrapper::reportStop(int status)
{
    if (!m_heldDeliveries.isEmpty()) {
        qxtLog->warning(Tag, "measurement stopped, handing on", m_heldDeliveries.size(),
                        "deliveries still waiting for their test voltage");
        const auto held = m_heldDeliveries;
        m_heldDeliveries.clear();
        m_holdTimer->stop();
        for (auto it = held.constBegin(); it != held.constEnd(); ++it)
            publish(it->delivery);
    }
    emit stopped(status);
}

void CorvaneWrapper::publish(const ChannelData& delivery, bool processed)
{
    int token = 0;
    do {
        // The mask clears the top bit, so the token is a non-negative int; the draw is repeated
        // while an untaken delivery still uses the same one.
        token = int(QRandomGenerator::global()->generate() & 0x7FFFFFFFu);
    } while (m_pendingDeliveries.contains(token));
    // The delivery and its processed mark are stored before the signal goes out, because a
    // directly connected receiver may call takeChannelData() from inside the emit.
    m_pendingDeliveries.insert(token, delivery);
    if (processed)
        m_processedTokens.insert(token);
    qDebug().noquote() << Tag << "emit: " << delivery.channel << "at line " << LineEmit;
    emit channelDataAvailable(delivery.channel, token);
}

// A token works once: its entry is erased, and a second call returns an empty ChannelData with ok
// set to false. The token alone selects the delivery; channelId serves to look up the ChannelInfo.
// Unless already averaged in the stage, the data is processed here, in the caller's thread.
ChannelData CorvaneWrapper::takeChannelData(int channelId, int token, bool* ok)
{
    if (ok)
        *ok = true;
    const auto it = m_pendingDeliveries.find(token);
    if (it == m_pendingDeliveries.end()) {
        qDebug().noquote() << Tag << "Token not found for channel:" << channelId << "at line "
                           << LineTokenNotFound;
        if (ok)
            *ok = false;
        return ChannelData();
    }
    ChannelData delivery = it.value();
    m_pendingDeliveries.erase(it);
    const bool processed = m_processedTokens.remove(token);
    ChannelInfo info;
    if (!processed && channelInfo(channelId, info)) {
        qDebug().noquote() << Tag << "takeChannel: " << channelId << "at line " << LineTakeChannel;
        processDelivery(delivery, info);
    }
    return delivery;
}

void CorvaneWrapper::analyseTestVoltage(ChannelData& delivery, const ChannelInfo& info,
                                        double triggerTime)
{
    m_testVoltageResults.insert(triggerTime, analyse(delivery, info));
}

void CorvaneWrapper::processDelivery(ChannelData& delivery, const ChannelInfo& info)
{
    switch (m_measurementMode) {
    case MeasurementModeDefault:
        processDefaultMode(delivery, info);
        break;
    case MeasurementModeCalibration:
        processCalibrationMode(delivery, info);
        break;
    case MeasurementModeSensitivity:
        if (info.id == 1010)
            processSensitivityMode(delivery, info);
        break;
    default:
        break;
    }
}

// setParameterValue() stores the own values without a signal, so the change is reported here, once
// for the whole list.
void CorvaneWrapper::resetOwnResults()
{
    for (int id : ownParameterIds())
        setParameterValue(id, 0.0);
    emit parameterChanged(ownParameterIds());
}

void CorvaneWrapper::start()
{
    m_device->start();
    const int left =
        m_heldDeliveries.size() + m_pendingDeliveries.size() + m_calibrationStage->pending();
    if (left > 0) {
        qxtLog->warning(Tag, "start: discarding", left,
                        "deliveries of the measurement before that were held or not taken");
    }
    m_testVoltageResults.clear();
    m_heldDeliveries.clear();
    m_pendingDeliveries.clear();
    m_processedTokens.clear();
    // Jobs still in the stage are not cancelled; the new number makes their hand-over skip
    // publish().
    ++m_run;
    m_holdTimer->stop();
    // Averaging jobs write m_pdTriggerLevel through a pointer. Resetting it directly could race
    // with them or be overwritten, so the reset queues behind them as work of its own.
    if (m_calibrationStage->pending() > 0)
        m_calibrationStage->submit([this] { m_pdTriggerLevel = 0.0f; }, {});
    else
        m_pdTriggerLevel = 0.0f;
    resetOwnResults();
    // The first reset() destroys the old model before the new one is built; a single call would
    // keep both alive for a moment.
    m_testVoltageModel.reset();
    m_testVoltageModel.reset(createTestVoltageModel());
}

void CorvaneWrapper::setTestVoltageFactory(TestVoltageFactory factory)
{
    m_testVoltageFactory = std::move(factory);
}

void CorvaneWrapper::setEnvironment(const AbstractQueryObject& environment)
{
    m_device->setEnvironment(environment);
    // Read at intake, in announce() and again when a delivery is taken, so a change in between
    // alters how waiting deliveries are processed.
    m_measurementMode = environment.measurementMode();
}

// A key that is missing or not convertible to a number leaves ok false and the previous value in
// force.
void CorvaneWrapper::setSettings(const QVariantHash& settings)
{
    m_device->setSettings(settings);
    bool ok = false;
    double value = settings.value(QStringLiteral("GatingTime")).toDouble(&ok);
    if (ok)
        m_gatingTime = value;
    value = settings.value(QStringLiteral("TVAmplitudeThreshold")).toDouble(&ok);
    if (ok)
        m_tvAmplitudeThreshold = value;
    value = settings.value(QStringLiteral("NoPostAquisitionCut")).toDouble(&ok);
    // The setting is a negation: 0 gives true and lets intake() hold deliveries, while 1 or more
    // gives false and they pass unheld.
    if (ok)
        m_postAcquisitionCut = value < 1.0;
}

void CorvaneWrapper::resetSettings()
{
    qxtLog->debug(Tag, "Reset settings");
}

void CorvaneWrapper::onStartableChanged(bool isStartable)
{
    setStartable(isStartable);
}

bool CorvaneWrapper::parameterInfo(int parameterId, ParameterInfo& info) const
{
    if (AbstractDevice::parameterInfo(parameterId, info))
        return true;
    return m_device->parameterInfo(parameterId, info);
}

QList<int> CorvaneWrapper::parameters() const
{
    // The own ids once registered: the registration asks this list whether an id is taken.
    if (m_ownParameterValues.isEmpty())
        return m_device->parameters();
    return m_device->parameters() + ownParameterIds();
}

QVariant CorvaneWrapper::parameterValue(int parameterId) const
{
    const auto it = m_ownParameterValues.constFind(parameterId);
    if (it != m_ownParameterValues.constEnd())
        return it.value();
    return m_device->parameterValue(parameterId);
}

// An own value is stored as given, with no range check and no parameterChanged signal; a caller
// that wants listeners to know must emit it.
int CorvaneWrapper::setParameterValue(int parameterId, const QVariant& value)
{
    const auto it = m_ownParameterValues.find(parameterId);
    if (it != m_ownParameterValues.end()) {
        it.value() = value;
        return 0;
    }
    return m_device->setParameterValue(parameterId, value);
}

// From here down the calls go to the device unchanged; its reactions come back through the signals
// connected in the constructor.
bool CorvaneWrapper::shutdown()
{
    return m_device->shutdown();
}
bool CorvaneWrapper::isOpen() const
{
    return m_device->isOpen();
}
int CorvaneWrapper::openState() const
{
    return m_device->openState();
}
void CorvaneWrapper::open()
{
    m_device->open();
}
void CorvaneWrapper::close()
{
    m_device->close();
}
QString CorvaneWrapper::serialNumber() const
{
    return m_device->serialNumber();
}
int CorvaneWrapper::deviceSemantic() const
{
    return m_device->deviceSemantic();
}
int CorvaneWrapper::maximumVoltage() const
{
    return m_device->maximumVoltage();
}
double CorvaneWrapper::minimumTestVoltage() const
{
    return m_device->minimumTestVoltage();
}
double CorvaneWrapper::maximumTestVoltage() const
{
    return m_device->maximumTestVoltage();
}
QList<int> CorvaneWrapper::channels() const
{
    return m_device->channels();
}
// Answers from the device, not from the entry registered for channel 1011 in initialize(). The
// delivery path relies on this lookup at intake, in announce() and in takeChannelData().
bool CorvaneWrapper::channelInfo(int channelId, ChannelInfo& info) const
{
    return m_device->channelInfo(channelId, info);
}
QString CorvaneWrapper::phaseName(int phaseIndex) const
{
    return m_device->phaseName(phaseIndex);
}
QVariantHash CorvaneWrapper::settings() const
{
    return m_device->settings();
}
bool CorvaneWrapper::hasWidget(int widgetKind) const
{
    return m_device->hasWidget(widgetKind);
}
void CorvaneWrapper::createWidget(int widgetKind, QLayout* layout)
{
    m_device->createWidget(widgetKind, layout);
}
QPixmap CorvaneWrapper::icon() const
{
    return m_device->icon();
}
bool CorvaneWrapper::isReady() const
{
    return m_device->isReady();
}
bool CorvaneWrapper::isStarted() const
{
    return m_device->isStarted();
}
QPair<int, QString> CorvaneWrapper::statusMessage(int statusCode) const
{
    return m_device->statusMessage(statusCode);
}
void CorvaneWrapper::setPartnerReady(bool ready)
{
    m_device->setPartnerReady(ready);
}
// Releases nothing by itself: held deliveries go out in reportStop(), once the device has
// signalled that it stopped.
void CorvaneWrapper::stop(bool relax)
{
    m_device->stop(relax);
}
void CorvaneWrapper::disengage()
{
    m_device->disengage();
}
void CorvaneWrapper::acknowledge(int token)
{
    m_device->acknowledge(token);
}
