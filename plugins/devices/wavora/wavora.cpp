/*
 * Connects the VLF source to the common HV source base. Panels and the base work on numbered
 * parameters; the handlers registered here check a voltage, react to a new mode and pass both on
 * to the protocol handler by method name. In the other direction the handler's reports update
 * parameters, channel buffers, the safety circuit state and the mode list. The limits last
 * reported, together with the booster flag, decide which modes are offered and how a voltage is
 * limited. Initialising, opening and closing drop those limits, so they have to be reported anew
 * for each connection.
 */
#include "wavora.h"

#include "configwidget.h"
#include "wavoraaddress.h"
#include "wavoracontrolviewmodel.h"
#include "wavoraprotocolhandler.h"
#include "wavordebugwidget.h"

#include "common/hvsource/controlwidget.h"
#include "common/hvsource/hvtestroutine.h"
#include "data/abstractqueryobject.h"
#include "qxtlogger.h"

#include <QDebug>
#include <QLayout>
#include <QLocale>
#include <QPixmap>
#include <QSharedPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

// Outside any namespace, as the resource initialiser must be.
static void initWavoraResources()
{
    // Resources linked in from a static library are not registered by themselves; without this
    // call icon() could find no picture.
    Q_INIT_RESOURCE(wavora);
}

namespace {

const char* const wavoraTag = "[Wavora]:";

// The values are powers of two but are compared for equality, so a combination such as 3 matches
// no page and createWidget() adds nothing.
constexpr int ConfigurationPage = 1;
constexpr int ControlPanel = 2;
constexpr int DebugPage = 4;
constexpr int ExpertPage = 8;

// The first four are looked up in the environment by setEnvironment(). The last two are given to
// this device's own remaining shots and remaining time by operationModeInfoChanged().
constexpr int SemanticCableOperatingVoltage = 11;
constexpr int SemanticOperatingMode = 3;
constexpr int SemanticTestRoutineSteps = 33;
constexpr int SemanticTestRoutineState = 34;
constexpr int SemanticRemainingShots = 12;
constexpr int SemanticRemainingTime = 13;

bool sameMode(const OperationModeInfo& a, const OperationModeInfo& b)
{
    // Flags and limits are left out on purpose of the comparison, so a newly reported mode is
    // recognised as one already listed even if those differ.
    return a.operationMode() == b.operationMode() && a.deviceModeName() == b.deviceModeName();
}

QString modeText(const OperationModeInfo& mode)
{
    return mode.toString();
}

} // namespace

Wavora::Wavora(QObject* parent)
    : HvSourcesBase(minimumOpenIntervalMs, parent)
    , m_created(QDateTime::currentDateTime())
    , m_channelData(QString::fromLatin1(wavoraTag), maxSamplesPerChannel)
{
    initWavoraResources();
    // Queued signals need their argument types registered; receivedFile carries a QFileInfo and
    // may come from a handler in another thread.
    qRegisterMetaType<QFileInfo>("QFileInfo");
}

Wavora::~Wavora() = default;

// --- Device interface ----------------------------------------------------------------------------

int Wavora::maximumVoltage() const
{
    // Only the modes offered at present count, so the result changes with the booster. Modes
    // without reported limits add 0, and with no modes the result is 0. The conversion to int cuts
    // off any fraction.
    double maximum = 0.0;
    for (const OperationModeInfo& mode : operationModeList())
        maximum = std::max(maximum, voltageRange(mode).second);
    return int(maximum);
}

ChannelData Wavora::takeChannelData(int channelId, int token, bool* ok)
{
    return m_channelData.take(channelId, token, ok);
}

int Wavora::pushChannelData(int channelId, quint64 elapsedMs, float value)
{
    // A result of 0 tells the caller that there is nothing to announce; pushMeasured() emits only
    // for a token above 0.
    if (!channels().contains(channelId))
        return 0;
    return m_channelData.push(channelId, elapsedMs, value);
}

int Wavora::pendingSamples(int channelId) const
{
    return m_channelData.pending(channelId);
}

void Wavora::setEnvironment(const AbstractQueryObject& environment)
{
    // The four values are optional and independent: one that is missing leaves its parameter as it
    // is and does not stop the others. A missing cable voltage or routine state is passed over
    // without a log entry.
    const QVariant uo = environment.parameterValue(SemanticCableOperatingVoltage, -1, -1);
    if (uo.isValid())
        setParameterValue(ParamCableOperatingVoltage, uo);

    const QVariant mode = environment.parameterValue(SemanticOperatingMode, -1, -1);
    if (!mode.isValid()) {
        qxtLog->warning(QString::fromLatin1(wavoraTag),
                        QStringLiteral("invalid operation mode variant"));
    } else {
        bool ok = false;
        const int value = mode.toInt(&ok);
        // Storing the mode runs operationModeInfoChanged(), which also resets test duration and
        // voltage. The mode built here carries only the number from the environment, no device
        // mode name.
        if (ok)
            setParameterValue(ParamOperationModeInfo,
                              QVariant::fromValue(OperationModeInfo(OperationMode(value))));
        else
            qxtLog->warning(QString::fromLatin1(wavoraTag),
                            QStringLiteral("cannot convert operation mode variant"),
                            mode.toString());
    }

    const QVariant steps = environment.parameterValue(SemanticTestRoutineSteps, -1, -1);
    if (steps.isValid())
        setParameterValue(ParamTestRoutineSteps, steps);
    else
        qxtLog->warning(QString::fromLatin1(wavoraTag),
                        QStringLiteral("invalid test routine variant"));

    const QVariant state = environment.parameterValue(SemanticTestRoutineState, -1, -1);
    if (state.isValid())
        setParameterValue(ParamTestRoutineState, state);
}

bool Wavora::hasWidget(int widgetKind) const
{
    // DebugPage is not announced here, although createWidget() builds the same widget for it as
    // for ExpertPage.
    return widgetKind == ConfigurationPage || widgetKind == ControlPanel ||
           widgetKind == ExpertPage;
}

void Wavora::createWidget(int widgetKind, QLayout* layout)
{
    if (!layout)
        return;
    if (widgetKind == ConfigurationPage) {
        layout->addWidget(createConfigurationPage());
        return;
    }
    if (widgetKind == DebugPage || widgetKind == ExpertPage) {
        auto* page = new Wavor::DebugWidget;
        page->setDevice(this);
        layout->addWidget(page);
        return;
    }
    if (widgetKind != ControlPanel)
        return;
    auto* panel = new ControlWidget;
    QSharedPointer<WavoraControlViewModel> viewModel(new WavoraControlViewModel);
    // The routine holds the view model; the base deletes the routine it replaces.
    setRoutine(new HvTestRoutine(viewModel));
    viewModel->setDevice(this);
    panel->connectViewModel(viewModel.data());
    layout->addWidget(panel);
}

ConfigWidget* Wavora::createConfigurationPage()
{
    // The page copies the three flags when it is made, so a later change of them shows only on a
    // page created afterwards.
    auto* page = new ConfigWidget(m_service, m_production, m_develop);
    page->setSettings(settings());
    connect(page, &ConfigWidget::connectDevice, this, &Wavora::onConnect);
    connect(page, &ConfigWidget::disconnectDevice, this, &Wavora::onDisconnect);
    connect(page, &ConfigWidget::downloadAllFiles, this, &Wavora::onDownloadAllFiles);
    connect(page, &ConfigWidget::downloadFilesOfDay, this, &Wavora::onDownloadFilesOfDay);
    connect(page, &ConfigWidget::settingsChanged, this, &Wavora::onSettingsChanged);
    // This connection has to exist before onConnectToWavora() is called below, because that call
    // emits the request for the dates at once.
    connect(page, &ConfigWidget::downloadDatesOfHistory, this, &Wavora::onDownloadDatesOfHistory);
    connect(this, &AbstractDevice::opened, page, &ConfigWidget::onConnectToWavora);
    connect(this, &AbstractDevice::closed, page, &ConfigWidget::onDisconnectToWavora);
    connect(this, &Wavora::receivedFile, page, &ConfigWidget::onReceivedFile);
    connect(this, &Wavora::receivedDate, page, &ConfigWidget::onReceivedDate);
    // A page made while the source is open shows it so, not "disconnected" until the next open.
    if (isOpen())
        page->onConnectToWavora();
    return page;
}

QPixmap Wavora::icon() const
{
    return QPixmap(QStringLiteral("://Wavora.png"));
}

QPair<int, QString> Wavora::statusMessage(int) const
{
    return {0, QString()};
}

void Wavora::setPartnerReady(bool) {}

void Wavora::acknowledge(int)
{
    if (!hasOpenState(2))
        return;
    // The method is looked up by name at run time, so renaming the slot still compiles and shows
    // only as this warning. With AutoConnection the call runs directly in the handler's own thread
    // and is queued from any other; a queued call reports only that it was posted, not its
    // outcome.
    if (!protocolHandler ||
        !QMetaObject::invokeMethod(protocolHandler, "clearError", Qt::AutoConnection))
        qWarning().noquote() << wavoraTag << "Can't invoke method clearError()!";
}

void Wavora::inspectRequest(int requestId, const QVariantHash& hash)
{
    // The type names given to Q_ARG must match the slot's signature, and a call queued to another
    // thread also needs them registered with the meta-type system.
    if (!protocolHandler ||
        !QMetaObject::invokeMethod(protocolHandler, "inspectRequest", Qt::AutoConnection,
                                   Q_ARG(InspectRequest, InspectRequest(requestId)),
                                   Q_ARG(QVariantHash, hash)))
        qWarning().noquote() << wavoraTag << "Can't invoke method inspectRequest()!";
}

WavoraProtocolHandler* Wavora::handler() const
{
    // The result is null without a protocol handler and also when the handler is of another type.
    return qobject_cast<WavoraProtocolHandler*>(protocolHandler);
}

void Wavora::setTestTimings(int measurementRequestMs, int shotPauseMs, int delayedHvOffMs,
                            int safetyStopMs)
{
    // The first three values are only kept here and reach the handler in createProtocol(), so they
    // must be set before it is created. The safety stop delay is read by startIntern() at each
    // stopped start.
    m_testMeasurementRequestMs = measurementRequestMs;
    m_testShotPauseMs = shotPauseMs;
    m_testDelayedHvOffMs = delayedHvOffMs;
    m_safetyStopDelayMs = safetyStopMs;
}

// --- Modes and limits ----------------------------------------------------------------------------

QPair<double, double> Wavora::voltageRange(const OperationModeInfo& mode) const
{
    // A mode the source has not reported gets 0 to 0, which nominalVoltageSetHandler() takes as no
    // limits known.
    const auto entry = m_deviceParameters.modes.constFind(mode);
    if (entry == m_deviceParameters.modes.constEnd())
        return {0.0, 0.0};
    return entry->voltageRange;
}

QPair<double, double> Wavora::currentRange() const
{
    // The limits follow the mode the source itself reported as current, not the one stored in
    // ParamOperationModeInfo.
    if (!m_deviceParameters.currentMode.isValid())
        return {0.0, 0.0};
    return m_deviceParameters.modes.value(m_deviceParameters.currentMode).currentRange;
}

QPair<QTime, QTime> Wavora::timeRange() const
{
    if (!m_deviceParameters.currentMode.isValid())
        return {QTime(0, 0), QTime(0, 0)};
    return m_deviceParameters.modes.value(m_deviceParameters.currentMode).timeRange;
}

QList<OperationModeInfo> Wavora::operationModeList() const
{
    // The two sets do not overlap, so connecting or removing the booster exchanges the whole
    // choice of modes. The noise entry that resetOperationModeList() puts in is in neither set and
    // is never offered.
    static const QList<int> withBooster = {OperationModeDacPos,  OperationModeDacPosTest,
                                           OperationModeDacNeg,  OperationModeDacNegTest,
                                           OperationModeCosRect, OperationModeCosRectTest};
    static const QList<int> withoutBooster = {OperationModeSinus, OperationModeSinusTest};
    const QList<int>& allowed = m_booster ? withBooster : withoutBooster;
    QList<OperationModeInfo> result;
    for (const OperationModeInfo& mode : operationModes) {
        if (allowed.contains(int(mode.operationMode())))
            result.append(mode);
    }
    return result;
}

void Wavora::processDeviceParameters(const AbstractHvDeviceAdapter::DeviceParameters& parameters)
{
    // Starting from an empty list drops modes of an earlier report. The new limits must be stored
    // before the voltage is set again at the end, because the set handler reads them from
    // m_deviceParameters.
    resetOperationModeList();
    m_deviceParameters = parameters;
    for (auto it = parameters.modes.constBegin(); it != parameters.modes.constEnd(); ++it) {
        const OperationModeInfo& mode = it.key();
        if (mode.operationMode() == OperationModeUndefined)
            continue;
        // A reported mode that agrees with a listed one replaces it, so the same mode does not
        // appear twice.
        const auto same =
            std::find_if(operationModes.begin(), operationModes.end(),
                         [&](const OperationModeInfo& m) { return sameMode(m, mode); });
        if (same != operationModes.end()) {
            *same = mode;
        } else {
            qDebug().noquote() << wavoraTag << "append mode" << modeText(mode);
            operationModes.append(mode);
        }
    }
    // The source reports its parameters again each time it is ready for a start: the voltage
    // chosen stays, brought within the limits now in force by the set handler (the lower limit
    // for the first report).
    setParameterValue(ParamNominalVoltageSet, parameterValue(ParamNominalVoltageSet).toDouble());
    emit operationModeListChanged();
}

void Wavora::onProtocolDeviceParametersIntern(
    const AbstractHvDeviceAdapter::DeviceParameters& deviceParameters)
{
    // The parameters are taken over before the signal goes out, so that whoever reacts to it reads
    // the new limits.
    processDeviceParameters(deviceParameters);
    qDebug().noquote() << wavoraTag << Q_FUNC_INFO << deviceParameters;
    emit deviceParametersChanged();
}

void Wavora::operationModeInfoChanged(const QVariant& value, int)
{
    if (!value.canConvert<OperationModeInfo>())
        return;
    const OperationModeInfo mode = value.value<OperationModeInfo>();
    qDebug().noquote() << wavoraTag << Q_FUNC_INFO << modeText(mode);
    if (!mode.isValid())
        return;
    // A mode may carry one of these flags, both or none. The semantic is set for each flag on its
    // own, and 0 takes it away from a remaining value that the mode does not use.
    const bool shots = mode.testModeFlags(OperationModeInfo::ModeFlagShotCount);
    const bool timed = mode.testModeFlags(OperationModeInfo::ModeFlagTestTime);
    setParameterSemantic(ParamRemainingShots, shots ? SemanticRemainingShots : 0);
    setParameterSemantic(ParamRemainingTime, timed ? SemanticRemainingTime : 0);
    // A failed call is only logged and the parameters below are set all the same, so a mode can be
    // chosen while there is no handler.
    if (!protocolHandler ||
        !QMetaObject::invokeMethod(protocolHandler, "prepareMode", Qt::AutoConnection,
                                   Q_ARG(OperationModeInfo, mode)))
        qWarning().noquote() << wavoraTag << "Can't invoke method prepareMode()!";
    // The defaults are one shot or one hour; if a mode has both flags the shot count wins. With
    // neither flag the duration stays default-constructed.
    TestDuration duration;
    if (shots)
        duration = TestDuration(1);
    else if (timed)
        duration = TestDuration(QTime(1, 0));
    setParameterValue(ParamTestDuration, QVariant::fromValue(duration));
    setParameterValue(ParamOperationMode, QVariant::fromValue(mode.operationMode()));
    setParameterValue(ParamHvSourceType, mode.hvSourceType());
    // The voltage of the previous mode must not carry over. If limits for the new mode are known,
    // the set handler raises this 0 to the lower one.
    setParameterValue(ParamNominalVoltageSet, 0.0);
    setParameterValue(ParamMaximalNominalTestVoltage, 0.0);
}

bool Wavora::nominalVoltageSetHandler(const QVariant& value, QVariant& stored, bool* handled)
{
    // A false return has two meanings, told apart by this flag: false means the value was refused,
    // true means it was accepted but equals the stored one.
    if (handled)
        *handled = false;
    bool ok = false;
    const double requested = value.toDouble(&ok);
    if (!ok || !value.canConvert<double>())
        return false;
    // Voltages go in steps of 100 V: 12345 becomes 12300 and 12350 becomes 12400. The limits are
    // applied after rounding, so a limit that is no multiple of 100 is kept exactly.
    double v = double(qRound(requested / 100.0)) * 100.0;
    const OperationModeInfo mode =
        parameterValue(ParamOperationModeInfo).value<OperationModeInfo>();
    const QPair<double, double> limits = voltageRange(mode);
    // The comparison below uses the rounded value, so rounding alone raises no notice. With limits
    // of 5000 and 60000, a request for 70000 becomes 60000 and is reported, while 0 becomes 5000
    // silently.
    const double asked = v;
    v = std::max(limits.first, std::min(v, limits.second));
    // A voltage asked for outside what the source can give is not silently another: the
    // operator hears which one the test runs at. A reset to nothing (0) asks for none.
    if (asked > 0.0 && limits.second > 0.0 && !qFuzzyCompare(asked, v)) {
        const QString askedKv = QLocale().toString(asked / 1000.0, 'f', 1);
        const QString givenKv = QLocale().toString(v / 1000.0, 'f', 1);
        // The notice comes before the test for an unchanged value, so the operator is told even
        // when the limited voltage is already the stored one.
        emit notification(StatusWarning,
                          asked < v ? tr("The test voltage of %1 kV is below the VLF source's "
                                         "minimum of %2 kV. The test runs at %2 kV.")
                                          .arg(askedKv, givenKv)
                                    : tr("The test voltage of %1 kV is above the VLF source's "
                                         "maximum of %2 kV. The test runs at %2 kV.")
                                          .arg(askedKv, givenKv),
                          -1);
    }
    const double old = stored.toDouble();
    // qFuzzyCompare() is true for 0 only against another 0, so a change to or from 0 is always
    // seen as a change.
    if (qFuzzyCompare(v, old)) {
        if (handled)
            *handled = true;
        return false;
    }
    // During a running test the voltage is stored only once the call to the handler has been made
    // or posted; otherwise the parameter would show a voltage the source was never asked for.
    if (isStarted() &&
        (!protocolHandler ||
         !QMetaObject::invokeMethod(protocolHandler, "setTargetVoltage", Qt::AutoConnection,
                                    Q_ARG(SetTargetVoltageCmdData, SetTargetVoltageCmdData(v))))) {
        qWarning().noquote() << wavoraTag << "Can't invoke method setTargetVoltage()!";
        return false;
    }
    if (handled)
        *handled = true;
    stored = v;
    qDebug().noquote() << wavoraTag << Q_FUNC_INFO << "nominal voltage" << v;
    return true;
}

OperationModeInfo Wavora::findOperationModeInfo(const OperationModeInfo& wanted,
                                                const OperationModeInfo& fallback)
{
    // Two passes are needed: in a single one, an earlier entry with the same operation mode but
    // another device name would win over the exact match.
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

void Wavora::resetValues()
{
    setParameterValue(ParamCurrent, 0.0);
    setParameterValue(ParamVoltage, 0.0);
    setParameterValue(ParamNominalVoltageSet, 0.0);
    setParameterValue(ParamMaximalNominalTestVoltage, 0.0);
    setParameterValue(ParamTestDuration, QVariant::fromValue(TestDuration()));
    setParameterValue(ParamRemainingTime, QTime());
    setParameterValue(ParamRemainingShots, 0);
    setParameterValue(ParamCableOperatingVoltage, 0);
    // From here until the next report currentRange(), timeRange() and voltageRange() all answer
    // zero ranges.
    m_deviceParameters.currentMode = OperationModeInfo();
    m_deviceParameters.modes.clear();
    resetOperationModeList();
}

void Wavora::resetOperationModeList()
{
    // The list keeps a single noise entry, which operationModeList() filters out and startIntern()
    // does not treat as a test.
    operationModes = {OperationModeInfo(OperationModeNoise)};
    emit operationModeListChanged();
}

void Wavora::setParameterSemantic(int parameterId, int semantic)
{
    // The whole description is read, changed in one field and written back, so the parameter's
    // other properties survive. An unknown parameter is left alone.
    ParameterInfo info;
    if (!parameterInfo(parameterId, info))
        return;
    info.semantic = semantic;
    updateParameterInfo(parameterId, info);
}

void Wavora::onTestboostChanged(bool available)
{
    // A repeated report of the same state ends here, so the operator is notified only of a real
    // change.
    if (available == m_booster)
        return;
    // The flag must be set before the signal, because listeners that ask for the mode list get it
    // filtered by this flag.
    m_booster = available;
    emit operationModeListChanged();
    emit notification(StatusType(0),
                      available ? tr("Surgepack connected") : tr("Surgepack disconnected"), -1);
}

// --- Measured values -----------------------------------------------------------------------------

quint64 Wavora::elapsedMs() const
{
    // The system clock can be set back, making the difference negative. Without the lower bound of
    // 0, the conversion to unsigned would turn -5 into an enormous time.
    return quint64(std::max<qint64>(0, m_created.msecsTo(QDateTime::currentDateTime())));
}

void Wavora::pushMeasured(int channelId, double value)
{
    // The token travels with the signal, and the receiver hands it back to takeChannelData() to
    // fetch the samples.
    const int token = pushChannelData(channelId, elapsedMs(), float(value));
    if (token > 0)
        emit channelDataAvailable(channelId, token);
}

void Wavora::onProtocolMeasurementIntern(const MeasurementEventData& eventData)
{
    // The event marks which values it carries; a value that is not marked leaves its parameter and
    // channel untouched. setParameterValue() returns 0 on success.
    if (eventData.testValue(MeasurementEventData::ValueCurrent)) {
        if (setParameterValue(ParamCurrent, eventData.current()) != 0)
            qDebug().noquote() << wavoraTag << "Can't set current!";
        pushMeasured(ChannelCurrent, eventData.current());
    }
    if (eventData.testValue(MeasurementEventData::ValueVoltage)) {
        if (setParameterValue(ParamVoltage, eventData.voltage()) != 0)
            qDebug().noquote() << wavoraTag << "Can't set voltage!";
        pushMeasured(ChannelVoltage, eventData.voltage());
    }
    // A mean of exactly 0.0 is not recorded, unlike the momentary values above, where 0 is a
    // reading like any other.
    if (eventData.testValue(MeasurementEventData::ValueCurrentMean) &&
        eventData.currentMean() != 0.0) {
        const int token =
            pushChannelData(ChannelCurrentMean, elapsedMs(), float(eventData.currentMean()));
        if (token > 0) {
            qDebug().noquote() << wavoraTag << "Current mean" << eventData.currentMean();
            emit channelDataAvailable(ChannelCurrentMean, token);
        }
    }
    if (eventData.testValue(MeasurementEventData::ValueVoltageMean) &&
        eventData.voltageMean() != 0.0) {
        const int token =
            pushChannelData(ChannelVoltageMean, elapsedMs(), float(eventData.voltageMean()));
        if (token > 0) {
            qDebug().noquote() << wavoraTag << "Voltage mean" << eventData.voltageMean();
            emit channelDataAvailable(ChannelVoltageMean, token);
        }
    }
    if (eventData.testValue(MeasurementEventData::ValueRemaining)) {
        const TestDuration remaining = eventData.remaining();
        // Only one of the two remaining parameters is updated per event; time is tested first and
        // wins if both flags are set.
        if (remaining.type().testFlag(TestDuration::TestDurationTime)) {
            if (setParameterValue(ParamRemainingTime, remaining.time()) != 0)
                qDebug().noquote() << wavoraTag << "Can't set remaining time!";
        } else if (remaining.type().testFlag(TestDuration::TestDurationShotCount)) {
            if (setParameterValue(ParamRemainingShots, remaining.shotCount()) != 0)
                qDebug().noquote() << wavoraTag << "Can't set remaining shot count!";
        }
    }
}

// --- Base hooks ----------------------------------------------------------------------------------

QVariantHash Wavora::settingsIntern() const
{
    return {{QStringLiteral("ConnectionString"), parameterValue(ParamConnectionString)}};
}

void Wavora::setSettingsIntern(const QVariantHash& settings)
{
    // The factory address is used only when the key is missing; an address stored as empty text
    // stays empty.
    setParameterValue(
        ParamConnectionString,
        settings.value(QStringLiteral("ConnectionString"), WavoraAddress::factoryAddress())
            .toString());
    const bool service = settings.value(QStringLiteral("ServiceMode")).toBool();
    const bool production = settings.value(QStringLiteral("ProductionMode")).toBool();
    const bool develop = settings.value(QStringLiteral("DevelopMode")).toBool();
    // Develop mode includes the other two: with only DevelopMode set, all three flags become true.
    // A missing key counts as false.
    m_develop = develop;
    m_production = production || develop;
    m_service = service || develop;
}

void Wavora::resetSettingsIntern()
{
    setParameterValue(ParamNominalVoltageSet, 0.0);
}

void Wavora::startIntern()
{
    const QVariant value = parameterValue(ParamOperationModeInfo);
    if (!value.canConvert<OperationModeInfo>())
        return;
    const OperationModeInfo mode = value.value<OperationModeInfo>();
    if (mode.operationMode() == OperationModeNoise)
        return;
    // Only a report of this connection that the circuit is closed lets the start go on.
    if (m_circuitClosed && safetyCircuit == 0)
        return;
    // The log shows -1 when this connection has not reported a closed circuit, and otherwise the
    // circuit number that prevented the start.
    qxtLog->warning(QString::fromLatin1(wavoraTag), QLatin1String(Q_FUNC_INFO),
                    QStringLiteral("stopped because of safety circuit"),
                    m_circuitClosed ? safetyCircuit : -1);
    // The stop runs later from the event loop, even with a delay of 0, so it cannot fall into the
    // middle of the start still in progress. Passing this object as context cancels it if the
    // device is deleted first.
    QTimer::singleShot(m_safetyStopDelayMs, this, &Wavora::onSafetyCircuit);
}

void Wavora::onSafetyCircuit()
{
    // The handler switches the source off and reports the stop with the circuit's reason.
    if (!invokeHandler("stopForSafetyCircuit")) {
        // With no handler to report the stop, the pair of signals is sent from here, so that
        // whoever waits for the end of the test still gets it.
        emit started();
        emit stopped(-1);
    }
    stop(true);
}

QString Wavora::sourceName() const
{
    return QStringLiteral("VLF source");
}

void Wavora::stopIntern(bool) {}

void Wavora::disengageIntern() {}

void Wavora::shutdownIntern() {}

void Wavora::openIntern()
{
    // A closed circuit reported by an earlier connection must not count for this one;
    // startIntern() holds back every start until a new report arrives.
    m_circuitClosed = false;
    resetValues();
}

void Wavora::onProtocolStatusChangedIntern(const StatusChangeEventData& eventData)
{
    // A new start is barred while the source reports that it is discharging, and allowed again by
    // the first status without that flag.
    setStartable(!eventData.flags().testFlag(StatusDischarging));
    emit statusChangeEvent(eventData);
}

void Wavora::onProtocolSafetyCircuitEventIntern(const SafetyCircuitEventData& eventData)
{
    // The state is stored before the signal, so a start triggered by a listener is already judged
    // by the new value.
    m_circuitClosed = eventData.isClosed();
    emit safetyCircuitEvent(eventData);
}

QString Wavora::onProtocolMessageIntern(const MessageEventData& eventData)
{
    return eventData.message();
}

void Wavora::onProtocolStartedIntern() {}

void Wavora::onProtocolStoppedIntern(bool) {}

void Wavora::onProtocolOpenedIntern(const AbstractHvDeviceAdapter::DeviceParameters&)
{
    // The mode is sent again now that the source is open, since one chosen earlier may have found
    // no handler. This also puts duration and voltage back to the mode's defaults.
    operationModeInfoChanged(parameterValue(ParamOperationModeInfo), ParamOperationModeInfo);
}

void Wavora::onProtocolClosedIntern(bool)
{
    m_circuitClosed = false;
    resetValues();
}

void Wavora::initSettingsDescriptors()
{
    // The two kinds of handler differ: this one decides what is stored and can refuse a value,
    // while the change handler below only reacts to the new mode.
    registerSetHandler(ParamNominalVoltageSet,
                       [this](const QVariant& value, QVariant& stored, bool* handled) {
                           return nominalVoltageSetHandler(value, stored, handled);
                       });
    registerChangeHandler(ParamOperationModeInfo, [this](const QVariant& value, int id) {
        operationModeInfoChanged(value, id);
    });
}

void Wavora::initChannels()
{
    const struct
    {
        int id;
        QString name;
        QString unit;
        int semantic;
    } rows[] = {{ChannelVoltage, tr("Voltage"), QStringLiteral("V"), 10012},
                {ChannelCurrent, tr("Current"), QStringLiteral("A"), 10013},
                {ChannelVoltageMean, tr("Voltage (Mean)"), QStringLiteral("V"), 10014},
                {ChannelCurrentMean, tr("Current (Mean)"), QStringLiteral("A"), 10015}};
    for (const auto& row : rows) {
        // A buffer is added only for a channel that was registered, in line with
        // pushChannelData(), which drops samples of channels not in the list.
        if (registerChannel(row.id, row.name, 0, row.semantic, 2, row.unit, 10.0, QString(), false))
            m_channelData.addChannel(row.id);
    }
}

void Wavora::initProtocolIntern() {}

bool Wavora::initializeIntern()
{
    resetValues();
    return true;
}

AbstractHvDeviceProtocolHandler* Wavora::createProtocol()
{
    auto* handler = new WavoraProtocolHandler;
    // Without a positive request interval the handler keeps its own timings, and the other test
    // values are not passed on either.
    if (m_testMeasurementRequestMs > 0) {
        WavoraProtocolHandler::TestTimings timings;
        timings.measurementRequestMs = m_testMeasurementRequestMs;
        timings.shotPauseMs = m_testShotPauseMs;
        timings.delayedHvOffMs = m_testDelayedHvOffMs;
        handler->setTestTimings(timings);
    }
    connect(handler, &WavoraProtocolHandler::testboostChanged, this, &Wavora::onTestboostChanged);
    // These signals are forwarded as they are, so the configuration page needs to know only the
    // device and keeps its connections when a new handler is created.
    connect(handler, &WavoraProtocolHandler::receivedFile, this, &Wavora::receivedFile);
    connect(handler, &WavoraProtocolHandler::receivedDate, this, &Wavora::receivedDate);
    return handler;
}

// --- Requests to the handler ---------------------------------------------------------------------

void Wavora::onSettingsChanged(const QVariantHash& settings)
{
    setSettings(settings);
}

void Wavora::onConnect()
{
    open();
}

void Wavora::onDisconnect()
{
    close();
}

void Wavora::onDownloadAllFiles()
{
    // The call returns no files; they arrive one at a time through receivedFile.
    if (!protocolHandler ||
        !QMetaObject::invokeMethod(protocolHandler, "doRequestAllFiles", Qt::AutoConnection))
        qWarning().noquote() << wavoraTag << "Can't invoke method getAllFiles";
}

void Wavora::onDownloadDatesOfHistory()
{
    if (!protocolHandler ||
        !QMetaObject::invokeMethod(protocolHandler, "doRequestDatesOfHistory", Qt::AutoConnection))
        qWarning().noquote() << wavoraTag << "Can't invoke method getDatesOfHistory";
}

void Wavora::onDownloadFilesOfDay(QDateTime date)
{
    // The date is the one kept with the chosen entry of the date box. QDateTime is known to Qt's
    // meta-type system, so it can be queued to another thread without being registered here.
    if (!protocolHandler || !QMetaObject::invokeMethod(protocolHandler, "doRequestFilesOfDay",
                                                       Qt::AutoConnection, Q_ARG(QDateTime, date)))
        qWarning().noquote() << wavoraTag << "Can't invoke method getFilesOfDay";
}
