/*
 * Represents a Verrun high-voltage test van as a device, with its parameters, modes, samples and
 * pages here and a protocol handler in a thread of its own. Commands go to the handler by method
 * name, mostly through invoke; its reports come back through the onProtocol hooks, which fill
 * parameters and channels. A report of device parameters first renews the mode list and the ranges
 * in processDeviceParameters, and adjustOperationModeToDeviceParameters then checks the selected
 * mode against that new list. The set and change handlers from initSettingsDescriptors limit
 * voltages to the ranges and turn parameter changes into commands and messages.
 */
#include "verrunjson.h"

#include "configwidget.h"
#include "debugwidget.h"
#include "jsonhvdevice.h"
#include "verrunjsonprotocolhandler.h"
#include "vrjsoncontrolviewmodel.h"

#include "common/hvsource/controlwidget.h"
#include "common/hvsource/hvtestroutine.h"

#include "data/abstractqueryobject.h"

#include <qxtlogger.h>

#include <QLayout>
#include <QLocale>
#include <QMetaMethod>
#include <QPixmap>
#include <QSharedPointer>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>

// Outside any namespace, as the resource initialiser must be.
static void initVerrunJsonResources()
{
    // Qt does not register resources by itself when they are linked in from a static library. The
    // argument is the base name of the resource file and has to follow it when it is renamed.
    Q_INIT_RESOURCE(verrunjson);
}

namespace {

const QString logTag = QStringLiteral("[VerrunJson]:");
const QString keyConnectionString = QStringLiteral("ConnectionString");
const QString keySerialNumber = QStringLiteral("SerialNumber");
const QString keyLanguage = QStringLiteral("Language");
const QString factoryAddress = QStringLiteral("192.168.150.1");
const QString undefinedLanguage = QStringLiteral("undefined");
const QString minimumVersion = QStringLiteral("SV=[v6.2.0 B3]");

constexpr int ConfigurationPage = 1;
constexpr int ControlPanel = 2;
constexpr int DebugPage = 4;
constexpr int ExpertPage = 8;

constexpr int SemanticCableOperatingVoltage = 11;
constexpr int SemanticOperatingMode = 3;
constexpr int SemanticTestRoutineSteps = 33;
constexpr int SemanticTestRoutineState = 34;
constexpr int SemanticRemainingShots = 12;
constexpr int SemanticRemainingTime = 13;

bool sameMode(const OperationModeInfo& a, const OperationModeInfo& b)
{
    // Flags and the other details are left out of the comparison, so a newer description of a
    // known mode still matches the old entry and can replace it.
    return a.operationMode() == b.operationMode() && a.deviceModeName() == b.deviceModeName();
}

// |a - b| x 10^12 <= min(|a|, |b|), as Qt compares doubles.
bool fuzzyEqual(double a, double b)
{
    // The tolerance is relative: 20000 and 20000.000000001 count as equal. Against 0 the bound is
    // 0 itself, so even 1e-15 counts as different from it.
    return qFuzzyCompare(a, b);
}

bool isDecimal(const QString& text, int* value = nullptr)
{
    if (text.isEmpty())
        return false;
    // toInt alone would also take "-5" or " 5"; a version field has to consist of digits.
    for (const QChar c : text) {
        if (!c.isDigit())
            return false;
    }
    bool ok = false;
    // A row of digits beyond the range of int, such as 99999999999, fails here: the result is
    // false and value receives 0.
    const int number = text.toInt(&ok);
    if (value)
        *value = number;
    return ok;
}

} // namespace

// m_referenceTime is the zero point from which appendMeasured counts, so sample times run from the
// construction of the device and not from the start of a test.
VerrunJson::VerrunJson(QObject* parent)
    : HvSourcesBase(minimumOpenIntervalMs, parent)
    , m_referenceTime(QDateTime::currentDateTime())
    , m_samples(logTag, maxSamplesPerChannel)
{
    initVerrunJsonResources();
}

VerrunJson::~VerrunJson()
{
    // The source is switched off and the thread ended here unless shutdown did it already.
    if (!m_shutDown)
        shutdown();
}

// Does its work once; a further call returns true at once. The result is also true when the
// protocol thread misses its time limit, which endProtocol only logs.
bool VerrunJson::shutdown()
{
    qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO));
    if (m_shutDown)
        return true;
    m_shutDown = true;
    // close is handed over before endProtocol posts finishLink. Calls posted to one thread run in
    // the order of posting, so the handler closes the source before it finishes the link.
    if (protocolHandler)
        invoke("close", "Can't invoke method close()!");
    endProtocol();
    return true;
}

void VerrunJson::endProtocol()
{
    if (!protocolHandler)
        return;
    // This only posts the call, and it has to be posted before the wait below. That wait is given
    // shutdownBoundMs as its limit, so a handler that hangs leads to an error in the log and not
    // to an endless wait.
    if (!QMetaObject::invokeMethod(protocolHandler, "finishLink", Qt::QueuedConnection))
        qxtLog->warning(logTag, QStringLiteral("Can't invoke method finishLink()!"));
    if (!endProtocolThread(shutdownBoundMs))
        qxtLog->error(
            logTag, QLatin1String(Q_FUNC_INFO),
            QStringLiteral("protocol thread did not end within %1 ms").arg(shutdownBoundMs));
}

// Calls a handler method by its name and logs the failure text if there is no handler or no
// invokable method with this name and these argument types. If the handler lives in another thread
// the call is queued, so true means handed over, not carried out. The match happens at run time:
// after renaming a slot of the handler this still compiles, but the call fails.
bool VerrunJson::invoke(const char* method, const char* failure, QGenericArgument first,
                        QGenericArgument second)
{
    if (protocolHandler &&
        QMetaObject::invokeMethod(protocolHandler, method, Qt::AutoConnection, first, second))
        return true;
    qxtLog->warning(logTag, QString::fromLatin1(failure));
    return false;
}

void VerrunJson::setTestTimings(int shotPauseMs, int hvOffGuardMs)
{
    // Without a handler the timings are dropped; they are not kept for one created later.
    if (protocolHandler)
        QMetaObject::invokeMethod(protocolHandler, "setTestTimings", Qt::QueuedConnection,
                                  Q_ARG(int, shotPauseMs), Q_ARG(int, hvOffGuardMs));
}

VerrunJsonProtocolHandler* VerrunJson::handler() const
{
    // Null while there is no protocol, because qobject_cast passes a null pointer through.
    return qobject_cast<VerrunJsonProtocolHandler*>(protocolHandler);
}

// --- device interface --------------------------------------------------------------------------

int VerrunJson::maximumVoltage() const
{
    return 62000;
}

ChannelData VerrunJson::takeChannelData(int channelId, int token, bool* ok)
{
    // The token is the number that channelDataAvailable announced for the sample.
    return m_samples.take(channelId, token, ok);
}

int VerrunJson::appendSample(int channelId, quint64 elapsedMs, float value)
{
    // An unregistered channel gives 0, which appendMeasured takes as nothing stored and so
    // announces nothing.
    if (!channels().contains(channelId))
        return 0;
    return m_samples.push(channelId, elapsedMs, value);
}

void VerrunJson::appendMeasured(int channelId, double value)
{
    // The system clock can be set back to before the reference time. The difference would then be
    // negative and turn into a huge number in the conversion to quint64 below, hence the floor of
    // 0.
    const qint64 elapsed = qMax<qint64>(0, m_referenceTime.msecsTo(QDateTime::currentDateTime()));
    // A value fills one sample period of its channel, and a channel takes no value inside the
    // period of the one before. A value that comes early, as the link and the event loop deliver
    // them (several at once after a stall), takes its place right after the one before; at the
    // channels' own pace that shift stays within the delivery's jitter. One that would be
    // recorded more than the bound after it came is left out: the van sends faster than its
    // channels record.
    qint64 at = elapsed;
    const auto last = m_lastSampleMs.constFind(channelId);
    if (last != m_lastSampleMs.constEnd() && at < last.value() + samplePeriodMs)
        at = last.value() + samplePeriodMs;
    if (at - elapsed > maximalSampleShiftMs) {
        // Told once until startIntern clears the flag; otherwise every value left out would bring
        // up another message.
        if (!m_fasterThanRecordedTold) {
            m_fasterThanRecordedTold = true;
            qxtLog->warning(logTag, QLatin1String(Q_FUNC_INFO),
                            QStringLiteral("measured values come faster than one each %1 ms")
                                .arg(samplePeriodMs));
            emit notification(StatusWarning,
                              tr("Verrun sends its measured values faster than %1 a second; the "
                                 "values in between are not recorded.")
                                  .arg(1000 / samplePeriodMs),
                              -1);
        }
        return;
    }
    const int token = appendSample(channelId, quint64(at), float(value));
    if (token <= 0)
        return;
    // Noted only after a successful push, so a refused value does not use up a sample period. The
    // shifted time is kept, not the time of arrival, and so a burst spreads out: if three values
    // arrive at the very time of the last sample, they are recorded one, two and three periods
    // after it, as long as that stays within maximalSampleShiftMs.
    m_lastSampleMs.insert(channelId, at);
    emit channelDataAvailable(channelId, token);
}

// Takes the plan of a test from the environment, looked up by semantic number. Each value may be
// missing or unusable: that is logged, the parameter keeps what it had, and the remaining values
// are still taken over.
void VerrunJson::setEnvironment(const AbstractQueryObject& environment)
{
    const QVariant uo = environment.parameterValue(SemanticCableOperatingVoltage, -1, -1);
    if (uo.isValid())
        setParameterValue(ParamCableOperatingVoltage, uo);
    else
        qxtLog->trace(logTag, QLatin1String(Q_FUNC_INFO),
                      QStringLiteral("cable operation voltage not defined"));

    const QVariant mode = environment.parameterValue(SemanticOperatingMode, -1, -1);
    if (!mode.isValid()) {
        qxtLog->warning(logTag, QStringLiteral("invalid operation mode variant"), mode);
    } else if (mode.canConvert<OperationMode>() || mode.canConvert<int>()) {
        bool ok = false;
        // A variant that holds the enumeration itself is read directly, everything else has to
        // convert to a number. ok stays false in the first case, which is why the type is tested
        // again below.
        const int value = mode.userType() == qMetaTypeId<OperationMode>()
                              ? int(mode.value<OperationMode>())
                              : mode.toInt(&ok);
        if (mode.userType() == qMetaTypeId<OperationMode>() || ok)
            setParameterValue(ParamOperationModeInfo,
                              QVariant::fromValue(OperationModeInfo(OperationMode(value))));
        else
            qxtLog->warning(logTag, QStringLiteral("cannot convert operation mode variant"), mode);
    } else {
        qxtLog->warning(logTag, QStringLiteral("cannot convert operation mode variant"), mode);
    }

    const QVariant steps = environment.parameterValue(SemanticTestRoutineSteps, -1, -1);
    if (steps.isValid())
        setParameterValue(ParamTestRoutineSteps, steps);
    else
        qxtLog->warning(logTag, QStringLiteral("invalid test routine variant"), steps);

    const QVariant state = environment.parameterValue(SemanticTestRoutineState, -1, -1);
    if (state.isValid())
        setParameterValue(ParamTestRoutineState, state);
    else
        qxtLog->warning(logTag, QStringLiteral("invalid test routine state variant"), state);
}

bool VerrunJson::hasWidget(int widgetKind) const
{
    return widgetKind == ConfigurationPage || widgetKind == ControlPanel ||
           widgetKind == ExpertPage;
}

void VerrunJson::createWidget(int widgetKind, QLayout* layout)
{
    if (!layout)
        return;
    if (widgetKind == ControlPanel) {
        // The routine replaced below deletes the view model an earlier panel still shows.
        if (m_panel)
            m_panel->connectViewModel(nullptr);
        auto* panel = new ControlWidget;
        QSharedPointer<VrJsonControlViewModel> viewModel(new VrJsonControlViewModel);
        // The routine shares the ownership of the view model, which therefore lives on after the
        // local pointer is gone. The panel gets only the bare pointer and does not keep the model
        // alive.
        setRoutine(new HvTestRoutine(viewModel));
        viewModel->setDevice(this);
        panel->connectViewModel(viewModel.data());
        layout->addWidget(panel);
        m_panel = panel;
        return;
    }
    if (widgetKind == DebugPage || widgetKind == ExpertPage) {
        auto* page = new VrJson::DebugWidget;
        page->setDevice(this);
        layout->addWidget(page);
        return;
    }
    if (widgetKind == ConfigurationPage) {
        auto* page = new ConfigWidget;
        page->setSettings(settings());
        connect(page, &ConfigWidget::connectDevice, this, &VerrunJson::onConnect);
        connect(page, &ConfigWidget::disconnectDevice, this, &VerrunJson::onDisconnect);
        connect(page, &ConfigWidget::settingsChanged, this, &VerrunJson::onSettingsChanged);
        // Qt drops these connections when the page is destroyed, so a page that goes away needs no
        // clean-up here.
        connect(this, &VerrunJson::serialNumberChanged, page, &ConfigWidget::onSerialNumberChanged);
        connect(this, &AbstractDevice::opened, page, &ConfigWidget::onConnected);
        connect(this, &AbstractDevice::closed, page, &ConfigWidget::onDisconnected);
        // The page shows the device as it is, not as a new device would be.
        if (isOpen())
            page->onConnected();
        if (!serialNumber().isEmpty())
            page->onSerialNumberChanged(serialNumber());
        layout->addWidget(page);
    }
}

QPixmap VerrunJson::icon() const
{
    return QPixmap(QStringLiteral("://Verrun.png"));
}

QPair<int, QString> VerrunJson::statusMessage(int) const
{
    return {0, QString()};
}

void VerrunJson::acknowledge(int)
{
    if (hasOpenState(2))
        invoke("clearError", "Can't invoke method clearError()!");
}

void VerrunJson::inspectRequest(InspectRequest request, QVariantHash data)
{
    // Both argument types have to be known to Qt's meta-type system. Otherwise a queued call
    // cannot copy them, and invoke reports a failure.
    invoke("inspectRequest", "Can't invoke method inspectRequest()!",
           Q_ARG(InspectRequest, request), Q_ARG(QVariantHash, data));
}

void VerrunJson::setParameterSemantic(int parameterId, int semantic)
{
    ParameterInfo info;
    // The whole description is read, changed in one field and written back, so that its other
    // fields stay as they are. If it cannot be read, nothing is written.
    if (!parameterInfo(parameterId, info))
        return;
    info.semantic = semantic;
    updateParameterInfo(parameterId, info);
}

// Inspect event 1009 (the whole context as text) is built only while someone listens.
// Qt calls these two with a connection lock held (a receiver being destroyed holds its own, which
// may be the one this object's connections share), so the count of listeners is looked at later,
// from the event loop: asking for it here could wait for that lock for ever.
void VerrunJson::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&VerrunJson::inspectEvent))
        queueContextEventsUpdate();
}

void VerrunJson::disconnectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&VerrunJson::inspectEvent))
        queueContextEventsUpdate();
}

void VerrunJson::queueContextEventsUpdate()
{
    // exchange sets the flag and returns its old value in one step, so several connects in a row,
    // even from different threads, post a single update.
    if (m_contextEventsUpdateQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the listeners are looked up: a listener that comes after the look-up
            // then posts a new update. Cleared afterwards, the flag could swallow that request.
            m_contextEventsUpdateQueued = false;
            updateContextEvents();
        },
        Qt::QueuedConnection);
}

void VerrunJson::updateContextEvents()
{
    const bool listened = isSignalConnected(QMetaMethod::fromSignal(&VerrunJson::inspectEvent));
    if (listened == m_contextEvents)
        return;
    // Kept even when there is no handler; createProtocol passes it to the next one.
    m_contextEvents = listened;
    if (protocolHandler)
        QMetaObject::invokeMethod(protocolHandler, "setContextEventsEnabled", Qt::QueuedConnection,
                                  Q_ARG(bool, listened));
}

// --- slots of the pages ------------------------------------------------------------------------

void VerrunJson::onSettingsChanged(SettingsItems settings)
{
    setSettings(settings);
}

// Receives the number from the protocol handler. A number that is already in the settings stops
// here, so a repeated report neither rewrites the settings nor tells the pages again.
void VerrunJson::onSerialNumberChanged(QString serialNumber)
{
    QVariantHash current = settings();
    if (current.value(keySerialNumber).toString() == serialNumber)
        return;
    // The new number goes into a copy of the present settings, so the connection string is written
    // back unchanged.
    current.insert(keySerialNumber, serialNumber);
    setSettings(current);
    emit serialNumberChanged(serialNumber);
}

void VerrunJson::onConnect()
{
    open();
}

void VerrunJson::onDisconnect()
{
    close();
}

// --- settings ----------------------------------------------------------------------------------

QVariantHash VerrunJson::settingsIntern() const
{
    return {{keyConnectionString, parameterValue(ParamConnectionString)},
            {keySerialNumber, parameterValue(ParamSerialNumber)}};
}

void VerrunJson::setSettingsIntern(const QVariantHash& settings)
{
    // The defaults are for the first settings only: a later hash without a key (the device's
    // own settings() lack the language) leaves what the operator set.
    const bool first = m_language == undefinedLanguage;
    if (first || settings.contains(keyConnectionString))
        setParameterValue(ParamConnectionString,
                          settings.value(keyConnectionString, factoryAddress).toString());
    if (first || settings.contains(keySerialNumber))
        setParameterValue(ParamSerialNumber, settings.value(keySerialNumber, QString()).toString());
    // This assignment ends the state of first settings, because first is derived from m_language.
    // The test therefore has to be made before this point, and its result kept for all three keys.
    if (first || settings.contains(keyLanguage))
        m_language = settings.value(keyLanguage, QLocale().name()).toString();
    qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO), m_language);
}

void VerrunJson::resetSettingsIntern()
{
    // The lower end of the range is the smallest value possible here, since
    // nominalVoltageSetHandler would raise a smaller one to it anyway.
    setParameterValue(ParamNominalVoltageSet, m_voltageRange.first);
}

// --- hooks ------------------------------------------------------------------------------------

void VerrunJson::startIntern()
{
    // Each start tells again when the van's values come faster than recorded.
    m_fasterThanRecordedTold = false;
}

void VerrunJson::stopIntern(bool) {}

void VerrunJson::disengageIntern() {}

void VerrunJson::shutdownIntern() {}

void VerrunJson::onProtocolStartedIntern() {}

void VerrunJson::onProtocolStoppedIntern(bool) {}

void VerrunJson::openIntern()
{
    // Forgotten at each opening, so that a van refused on the last connection is reported again on
    // this one, even with the same version.
    m_refusedVersion.clear();
    reset();
    emit notification(StatusInformation,
                      tr("Please activate operation mode \"Diagnosis\" or \"PD on\" at Verrun."),
                      -1);
}

// Clears what an earlier van left behind, both at initialisation and at each opening. Until the
// new van has described itself, the mode list holds just the OperationModeNoise entry.
void VerrunJson::reset()
{
    qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO));
    setParameterValue(ParamCurrent, 0.0);
    setParameterValue(ParamVoltage, 0.0);
    setParameterValue(ParamNominalVoltageSet, 0.0);
    setParameterValue(ParamMaximalNominalTestVoltage, 0.0);
    setParameterValue(ParamTestDuration, QVariant::fromValue(TestDuration()));
    setParameterValue(ParamRemainingTime, QTime());
    setParameterValue(ParamRemainingShots, 0);
    setParameterValue(ParamCableOperatingVoltage, 0.0);
    // 0 for the capacitance and 0.1 for the frequency are resting values: loadCapacitanceChanged
    // and frequencyChanged pass over them, so a reset brings up no message.
    setParameterValue(ParamLoadCapacitance, 0.0);
    setParameterValue(ParamFrequency, 0.1);
    m_currentRange = {0.0, 0.0};
    // With this empty range nominalVoltageSetHandler turns each requested voltage into 0 until the
    // van has reported its limits.
    m_voltageRange = {0.0, 0.0};
    m_timeRange = {QTime(), QTime()};
    operationModes = {OperationModeInfo(OperationModeNoise)};
    emit operationModeListChanged();
}

// The rule for being startable, an accepted version and no discharging, is also applied in
// processDeviceParameters, because either half can change by itself. Both places have to be
// changed together.
void VerrunJson::onProtocolStatusChangedIntern(const StatusChangeEventData& eventData)
{
    // A van whose software was refused never becomes startable.
    setStartable(m_versionAccepted && !eventData.flags().testFlag(StatusDischarging));
    // Once the high voltage is off, the values of the last test no longer hold. Going back to the
    // resting values also makes the next reading count as a change: 25 nF in two tests in a row is
    // announced in both.
    if (!eventData.flags().testFlag(StatusHv)) {
        setParameterValue(ParamLoadCapacitance, 0.0);
        setParameterValue(ParamFrequency, 0.1);
    }
    emit statusChangeEvent(eventData);
}

void VerrunJson::onProtocolSafetyCircuitEventIntern(const SafetyCircuitEventData& eventData)
{
    emit safetyCircuitEvent(eventData);
}

QString VerrunJson::onProtocolMessageIntern(const MessageEventData& eventData)
{
    // The undefined language is ruled out first, because m_language holds the same word until the
    // first settings arrive and the two would match. Without a match the untranslated text is
    // used.
    if (eventData.language() != undefinedLanguage &&
        m_language.compare(eventData.language(), Qt::CaseInsensitive) == 0)
        return eventData.translatedMessage();
    return eventData.message();
}

// An event carries only some of the values; testValue tells which, and the others keep their last
// state. Current and voltage go into a parameter and a channel, the mean values into a channel
// only.
void VerrunJson::onProtocolMeasurementIntern(const MeasurementEventData& eventData)
{
    using M = MeasurementEventData;
    if (eventData.testValue(M::ValueCurrent)) {
        // A result other than 0 is taken as a failure and only logged; the sample is recorded in
        // either case.
        if (setParameterValue(ParamCurrent, eventData.current()) != 0)
            qxtLog->debug(logTag, QStringLiteral("Can't set current!"));
        appendMeasured(ChannelCurrent, eventData.current());
    }
    if (eventData.testValue(M::ValueVoltage)) {
        if (setParameterValue(ParamVoltage, eventData.voltage()) != 0)
            qxtLog->debug(logTag, QStringLiteral("Can't set voltage!"));
        appendMeasured(ChannelVoltage, eventData.voltage());
    }
    if (eventData.testValue(M::ValueCurrentMean))
        appendMeasured(ChannelCurrentMean, eventData.currentMean());
    if (eventData.testValue(M::ValueVoltageMean))
        appendMeasured(ChannelVoltageMean, eventData.voltageMean());
    if (eventData.testValue(M::ValueRemaining)) {
        const TestDuration remaining = eventData.remaining();
        // If a duration carries both type flags, the time wins and the shot count is not updated.
        if (remaining.type().testFlag(TestDuration::TestDurationTime)) {
            if (setParameterValue(ParamRemainingTime, remaining.time()) != 0)
                qxtLog->debug(logTag, QStringLiteral("Can't set remaining time!"));
        } else if (remaining.type().testFlag(TestDuration::TestDurationShotCount)) {
            if (setParameterValue(ParamRemainingShots, remaining.shotCount()) != 0)
                qxtLog->debug(logTag, QStringLiteral("Can't set remaining shot count!"));
        }
    }
    if (eventData.testValue(M::ValueCapacitance))
        setParameterValue(ParamLoadCapacitance, eventData.capacitance());
    if (eventData.testValue(M::ValueFrequency))
        setParameterValue(ParamFrequency, eventData.frequency());
}

void VerrunJson::onProtocolOpenedIntern(
    const AbstractHvDeviceAdapter::DeviceParameters& deviceParameters)
{
    processDeviceParameters(deviceParameters);
    adjustOperationModeToDeviceParameters(deviceParameters);
}

void VerrunJson::onProtocolClosedIntern(bool) {}

QString VerrunJson::linkLostText(const UnplannedStop& loss) const
{
    // The van ends the link when its "Diagnosis" mode ends; a silent van is closed by the
    // program, and the operator is told so.
    if (loss.cause == UnplannedStopCause::LinkLost)
        return tr("Operation mode \"Diagnosis\" terminated at Verrun.");
    return tr("Connection to Verrun closed: %1.").arg(unplannedStopReason(loss));
}

QString VerrunJson::sourceName() const
{
    return QStringLiteral("Verrun");
}

void VerrunJson::onProtocolDeviceParametersIntern(
    const AbstractHvDeviceAdapter::DeviceParameters& deviceParameters)
{
    processDeviceParameters(deviceParameters);
    adjustOperationModeToDeviceParameters(deviceParameters);
    // Sent last, so that a listener finds the ranges and the selected mode already adjusted to the
    // report.
    emit deviceParametersChanged();
}

// --- modes and limits --------------------------------------------------------------------------

QString VerrunJson::extractVersionField(const QString& text, const QString& key)
{
    // From "HW=[v1] SV=[v6.3.0 B1]" and the key "SV=" this cuts "[v6.3.0 B1]"; isVersionInRange
    // removes the brackets later. A text without the key or the closing bracket comes back whole,
    // so a bare "6.3.0" can still be compared.
    const int at = text.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        return text;
    const int from = at + key.size();
    const int end = text.indexOf(QLatin1Char(']'), from);
    if (end < 0)
        return text;
    return text.mid(from, end + 1 - from);
}

// Compares build marks such as "B3", first by their letter without regard to case, then by their
// number. "B12" is at least "B3" because 12 >= 3, although it sorts before it as text, and "C1" is
// above "B3" by its letter alone. A mark without a digit in second place is refused, even against
// an equal one.
bool VerrunJson::isBuildAtLeast(const QString& x, const QString& y)
{
    if (x.isEmpty())
        return true;
    if (y.isEmpty())
        return false;
    if (x.size() < 2 || y.size() < 2 || !x.at(1).isDigit() || !y.at(1).isDigit())
        return false;
    const QChar a = x.at(0).toLower();
    const QChar b = y.at(0).toLower();
    if (a != b)
        return a > b;
    bool okX = false;
    bool okY = false;
    // The whole rest has to be a number: "B3a" does not convert, and the build is refused when the
    // letters are equal.
    const int nx = x.mid(1).toInt(&okX);
    const int ny = y.mid(1).toInt(&okY);
    return okX && okY && nx >= ny;
}

bool VerrunJson::isVersionAtLeast(const QString& a, const QString& b)
{
    const QStringList partsA = a.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList partsB = b.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (partsA.isEmpty())
        return false;
    if (partsB.isEmpty())
        return true;
    const QStringList fieldsA = partsA.first().split(QLatin1Char('.'));
    const QStringList fieldsB = partsB.first().split(QLatin1Char('.'));
    for (int i = 0; i < fieldsA.size(); ++i) {
        int va = 0;
        if (!isDecimal(fieldsA.at(i), &va))
            return false;
        // A field the minimum does not have counts as 0.
        int vb = 0;
        if (i < fieldsB.size() && !isDecimal(fieldsB.at(i), &vb))
            return false;
        if (va > vb)
            return true;
        if (va < vb)
            return false;
    }
    // A version without a build mark ranks above the same version with one: "6.2.0" passes against
    // "6.2.0 B3", and "6.2.0 B3" fails against "6.2.0".
    if (partsA.size() < 2)
        return true;
    if (partsB.size() < 2)
        return false;
    return isBuildAtLeast(partsA.at(1), partsB.at(1));
}

bool VerrunJson::isVersionInRange(QString version, QString minimum, QString maximum)
{
    // The list holds pointers because a list of QString would hold copies, and the stripping would
    // be lost with them. "[v6.2.0 B3]" becomes "6.2.0 B3".
    for (QString* text : {&version, &minimum, &maximum}) {
        for (const QChar c :
             {QLatin1Char('['), QLatin1Char(']'), QLatin1Char('v'), QLatin1Char('V')})
            text->remove(c);
    }
    bool result = true;
    // Both limits belong to the range, and an empty one is not checked. The upper limit uses the
    // same comparison with its sides exchanged.
    if (!minimum.isEmpty())
        result = result && isVersionAtLeast(version, minimum);
    if (!maximum.isEmpty())
        result = result && isVersionAtLeast(maximum, version);
    return result;
}

bool VerrunJson::isVersionAccepted(const QString& versionText)
{
    const QString key = QStringLiteral("SV=");
    return isVersionInRange(extractVersionField(versionText, key),
                            extractVersionField(minimumVersion, key), QString());
}

// Takes over a report of the van: version, mode list, then ranges. With a refused version the list
// keeps only its first entry and the device cannot be started, but the ranges are still taken
// over.
void VerrunJson::processDeviceParameters(
    const AbstractHvDeviceAdapter::DeviceParameters& parameters)
{
    qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO));
    operationModes = {OperationModeInfo(OperationModeNoise)};
    m_versionAccepted = isVersionAccepted(parameters.version);
    setStartable(m_versionAccepted && !statusFlags.testFlag(StatusDischarging));
    if (m_versionAccepted) {
        for (auto it = parameters.modes.constBegin(); it != parameters.modes.constEnd(); ++it) {
            const OperationModeInfo& mode = it.key();
            if (mode.operationMode() == OperationModeUndefined)
                continue;
            auto same = std::find_if(operationModes.begin(), operationModes.end(),
                                     [&](const OperationModeInfo& m) { return sameMode(m, mode); });
            // Replacing instead of appending keeps a mode from being listed twice, also when the
            // van describes the entry set above.
            if (same != operationModes.end())
                *same = mode;
            else
                operationModes.append(mode);
        }
    } else {
        // Every report of the van's parameters repeats the check; the operator is told once per
        // connection and version.
        if (parameters.version != m_refusedVersion) {
            m_refusedVersion = parameters.version;
            emit notification(StatusWarning, tr("Invalid version %1.").arg(parameters.version), -1);
        }
    }
    AbstractHvDeviceAdapter::OperationModeParameters current;
    // Sent after a refused version too, so that listeners drop the modes of an earlier report.
    emit operationModeListChanged();
    if (parameters.currentMode.isValid()) {
        // If the map has no entry for the current mode, value() gives a default-constructed one
        // instead of failing.
        current = parameters.modes.value(parameters.currentMode);
    } else {
        current.timeRange = {QTime(0, 0), QTime(0, 0)};
    }
    if (!isTestRunning()) {
        m_voltageRange = current.voltageRange;
        m_currentRange = current.currentRange;
        m_timeRange = current.timeRange;
        // The ranges have to be in place before this line, because nominalVoltageSetHandler limits
        // the voltage to m_voltageRange.
        setParameterValue(ParamNominalVoltageSet, m_voltageRange.first);
        return;
    }
    // While a test runs, a report never resets the set voltage: a range is only narrowed around
    // it, and the (0, 0) that a new description leaves until the mode's next ModeInfo changes
    // nothing.
    if (qFuzzyIsNull(current.voltageRange.first) && qFuzzyIsNull(current.voltageRange.second))
        return;
    m_voltageRange = current.voltageRange;
    m_currentRange = current.currentRange;
    m_timeRange = current.timeRange;
    // A set voltage of 20000 with a new range from 0 to 15000 becomes 15000; the set handler
    // stores it and, while the device is started, also sends it on. A voltage inside the new range
    // is not set again, so no command goes out.
    const double set = parameterValue(ParamNominalVoltageSet).toDouble();
    const double clamped = std::max(std::min(set, m_voltageRange.second), m_voltageRange.first);
    if (!fuzzyEqual(set, clamped))
        setParameterValue(ParamNominalVoltageSet, clamped);
}

bool VerrunJson::isTestRunning() const
{
    // Wider than the started flag alone: while high voltage is on, the mode and the set voltage
    // are kept even if that flag is missing.
    return statusFlags.testFlag(StatusStarted) || statusFlags.testFlag(StatusHv);
}

// Brings the selected mode in line with what the van offers. It is left alone if the van already
// has it, prepared again if it is offered but not current, and dropped if it is no longer offered.
// Without a real selection there is nothing to restore.
void VerrunJson::adjustOperationModeToDeviceParameters(
    const AbstractHvDeviceAdapter::DeviceParameters& parameters)
{
    const OperationModeInfo selected =
        parameterValue(ParamOperationModeInfo).value<OperationModeInfo>();
    if (!selected.isValid() || selected.operationMode() == OperationModeNoise ||
        selected.operationMode() == OperationModeUndefined)
        return;
    const bool offered =
        std::any_of(operationModes.cbegin(), operationModes.cend(),
                    [&](const OperationModeInfo& m) { return sameMode(m, selected); });
    if (offered) {
        if (sameMode(parameters.currentMode, selected)) {
            qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO),
                          QStringLiteral("mode is valid and ready, idling"));
            return;
        }
        // The parameter already holds this mode, so the change handler is called directly below;
        // that sends prepareMode again without altering the parameter.
        qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO),
                      QStringLiteral("mode is valid, restoring"));
        // A running test keeps its mode: "set Mode" would end it.
        if (!isTestRunning())
            operationModeInfoChanged(parameterValue(ParamOperationModeInfo),
                                     ParamOperationModeInfo);
        return;
    }
    qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO), QStringLiteral("mode is invalid, reseting"));
    // Written straight into the store, past setParameterValue, so that no handler runs for these
    // two. Neither keeps the mode that has vanished, and the regular call below then starts from
    // an empty mode.
    values.insert(ParamLastOperationMode, QVariant::fromValue(OperationModeInfo()));
    values.insert(ParamOperationModeInfo, QVariant::fromValue(OperationModeInfo()));
    setParameterValue(ParamOperationModeInfo,
                      QVariant::fromValue(OperationModeInfo(OperationModeUndefined)));
}

// Runs when a mode is selected and again when it has to be restored at the van. It passes the mode
// to the handler and fits the duration, source type and voltage parameters to it.
void VerrunJson::operationModeInfoChanged(const QVariant& value, int)
{
    if (!value.canConvert<OperationModeInfo>())
        return;
    const OperationModeInfo mode = value.value<OperationModeInfo>();
    qxtLog->trace(logTag, QLatin1String(Q_FUNC_INFO), mode.toString());
    if (!mode.isValid())
        return;
    const bool shots = mode.testModeFlags(OperationModeInfo::ModeFlagShotCount);
    const bool timed = mode.testModeFlags(OperationModeInfo::ModeFlagTestTime);
    // Only the parameter that fits the mode carries its number for the remaining value; the other
    // gets 0, so a look-up by that number does not find a value the mode does not count.
    setParameterSemantic(ParamRemainingShots, shots ? SemanticRemainingShots : 0);
    setParameterSemantic(ParamRemainingTime, timed ? SemanticRemainingTime : 0);
    invoke("prepareMode", "Can't invoke method prepareMode()!", Q_ARG(OperationModeInfo, mode));
    // The starting values are one shot or one hour. If a mode has both flags the shots win, and a
    // mode with neither gets an empty duration.
    TestDuration duration;
    if (shots)
        duration = TestDuration(1);
    else if (timed)
        duration = TestDuration(QTime(1, 0));
    setParameterValue(ParamTestDuration, QVariant::fromValue(duration));
    setParameterValue(ParamOperationMode, QVariant::fromValue(mode.operationMode()));
    setParameterValue(ParamHvSourceType, mode.hvSourceType());
    // m_voltageRange still comes from the last report of the van; processDeviceParameters replaces
    // it when the next report arrives.
    setParameterValue(ParamNominalVoltageSet, m_voltageRange.first);
    setParameterValue(ParamMaximalNominalTestVoltage, m_voltageRange.second);
}

// Two passes, so that an exact match late in the list wins over an entry that merely shares the
// operation mode and stands earlier. The fallback is returned only when both find nothing.
OperationModeInfo VerrunJson::findOperationModeInfo(const OperationModeInfo& wanted,
                                                    const OperationModeInfo& fallback)
{
    for (const OperationModeInfo& mode : qAsConst(operationModes)) {
        if (sameMode(mode, wanted))
            return mode;
    }
    for (const OperationModeInfo& mode : qAsConst(operationModes)) {
        if (mode.operationMode() == wanted.operationMode())
            return mode;
    }
    return fallback;
}

// --- set handlers and listeners -------------------------------------------------------------

bool VerrunJson::nominalVoltageSetHandler(const QVariant& newValue, QVariant& storedValue, bool* ok)
{
    *ok = false;
    // ok tells whether the request is accepted, the return value whether storedValue was changed.
    // A voltage equal to the stored one is therefore accepted with a result of false.
    bool converts = false;
    double v = newValue.toDouble(&converts);
    if (!converts)
        return false;
    // A request outside the range is limited, not refused: with a range from 5000 to 40000, 50000
    // becomes 40000 and 1000 becomes 5000.
    v = std::min(v, m_voltageRange.second);
    v = std::max(v, m_voltageRange.first);
    if (fuzzyEqual(v, storedValue.toDouble())) {
        *ok = true;
        return false;
    }
    // The command goes first. If it cannot be handed over, storedValue keeps the old voltage and
    // ok stays false, so no voltage is stored that was never sent. While the device is not
    // started, the voltage is only stored.
    if (isStarted() && !invoke("setTargetVoltage", "Can't invoke method setTargetVoltage()!",
                               Q_ARG(SetTargetVoltageCmdData, SetTargetVoltageCmdData(v))))
        return false;
    *ok = true;
    storedValue = v;
    return true;
}

// Shared by load capacitance and frequency. The function text appears in the log and also selects
// the special treatment of the frequency. Something that is not a number is handled like an
// unchanged value, with ok still true.
bool VerrunJson::valueSetHandler(const char* function, const QVariant& newValue,
                                 QVariant& storedValue, bool* ok)
{
    *ok = true;
    bool newConverts = false;
    bool storedConverts = false;
    const double value = newValue.toDouble(&newConverts);
    const double stored = storedValue.toDouble(&storedConverts);
    // The van repeats its readings, and a repeated one must not count as a change. If the stored
    // value is not a number yet, the new one is taken without a comparison.
    if (!newConverts || (storedConverts && fuzzyEqual(value, stored))) {
        qxtLog->debug(logTag, QLatin1String(function), value, storedValue,
                      QStringLiteral("not changed"));
        return false;
    }
    qxtLog->debug(logTag, QLatin1String(function), value, storedValue, QStringLiteral("changed"));
    // Has to happen before storedValue is overwritten, because frequencyChanged receives only the
    // new value. A change from 0.1 to 0.05 keeps 0.1 here, and the message then reads from 100 mHz
    // to 50.0 mHz.
    if (storedConverts && std::strcmp(function, "frequency") == 0)
        m_shownFrequency = stored;
    storedValue = newValue;
    return true;
}

void VerrunJson::loadCapacitanceChanged(const QVariant& value, int)
{
    bool ok = false;
    const double c = value.toDouble(&ok);
    // Up to 1e-12 F counts as no load, which also keeps the reset to 0 quiet. Above that the value
    // is told in nF: 2.5e-8 F becomes 25.0, with the decimal sign of the locale.
    if (!ok || std::fabs(c) <= 1e-12)
        return;
    emit notification(StatusInformation,
                      tr("Load capacitance") + QStringLiteral(": ") +
                          QLocale().toString(c * 1e9, 'f', 1) + tr("nF"),
                      -1);
}

void VerrunJson::frequencyChanged(const QVariant& value, int)
{
    bool ok = false;
    const double f = value.toDouble(&ok);
    // Going back to 0.1 Hz is not announced, because this is the resting value that is set
    // whenever the high voltage is off.
    if (!ok || std::fabs(f) <= 1e-12 || fuzzyEqual(f, 0.1))
        return;
    // The frequency in force before this change, as the operator saw it last.
    emit notification(StatusInformation,
                      tr("Frequency has been changed from %1 mHz to %2 mHz")
                          .arg(QLocale().toString(m_shownFrequency * 1000.0, 'g'),
                               QLocale().toString(f * 1000.0, 'f', 1)),
                      -1);
}

// --- set-up of the device -------------------------------------------------------------------

void VerrunJson::initSettingsDescriptors()
{
    // A set handler sees the old and the new value and decides what is stored; a change handler is
    // given only the value and acts on it.
    registerSetHandler(ParamNominalVoltageSet, [this](const QVariant& v, QVariant& s, bool* ok) {
        return nominalVoltageSetHandler(v, s, ok);
    });
    registerSetHandler(ParamLoadCapacitance, [this](const QVariant& v, QVariant& s, bool* ok) {
        return valueSetHandler("loadCapacitance", v, s, ok);
    });
    // valueSetHandler compares this very text to recognise the frequency, so it has to be changed
    // in both places or the old frequency is no longer remembered.
    registerSetHandler(ParamFrequency, [this](const QVariant& v, QVariant& s, bool* ok) {
        return valueSetHandler("frequency", v, s, ok);
    });
    registerChangeHandler(ParamOperationModeInfo, [this](const QVariant& value, int id) {
        operationModeInfoChanged(value, id);
    });
    registerChangeHandler(ParamLoadCapacitance, [this](const QVariant& value, int id) {
        loadCapacitanceChanged(value, id);
    });
    registerChangeHandler(ParamFrequency,
                          [this](const QVariant& value, int id) { frequencyChanged(value, id); });
    registerParameterSimple(ParamSerialNumber, tr("Verrun serial number"), 0, true);
}

void VerrunJson::initChannels()
{
    const struct
    {
        int id;
        QString name;
        QString unit;
        int semantic;
    } rows[] = {{ChannelVoltage, tr("Voltage"), QStringLiteral("V"), 10012},
                {ChannelCurrent, tr("Current"), QStringLiteral("A"), 10013},
                {ChannelVoltageMean, tr("Voltage (mean)"), QStringLiteral("V"), 10014},
                {ChannelCurrentMean, tr("Current (mean)"), QStringLiteral("A"), 10015}};
    for (const auto& row : rows) {
        // Only a channel that could be registered gets a sample buffer. Its rate is worked out
        // from the same samplePeriodMs that appendMeasured keeps between two samples, so the two
        // cannot drift apart.
        if (registerChannel(row.id, row.name, 0, row.semantic, 2, row.unit, 1000.0 / samplePeriodMs,
                            QString(), false))
            m_samples.addChannel(row.id);
    }
}

void VerrunJson::initProtocolIntern()
{
    registerParameter(ParamLoadCapacitance, tr("Load capacitance"), 0, QStringLiteral("F"), -1, -1,
                      0, QString(), 1, false, false, false);
    registerParameter(ParamFrequency, tr("Frequency"), 0, QStringLiteral("Hz"), -1, -1, 0,
                      QString(), 1, false, false, false);
}

bool VerrunJson::initializeIntern()
{
    reset();
    return true;
}

AbstractHvDeviceProtocolHandler* VerrunJson::createProtocol()
{
    // Created without a parent, because Qt does not move an object that has one to another thread.
    auto* handler = new VerrunJsonProtocolHandler;
    // Listeners may have connected before this handler existed, and updateContextEvents sends only
    // changes, so the present state is handed over here.
    handler->setContextEventsEnabled(m_contextEvents);
    // With the default connection type the slot runs in the thread of this object even if the
    // signal comes from the protocol thread, so the settings are not written from there.
    connect(handler, &VerrunJsonProtocolHandler::serialNumberChanged, this,
            &VerrunJson::onSerialNumberChanged);
    return handler;
}
