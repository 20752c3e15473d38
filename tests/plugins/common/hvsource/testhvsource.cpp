/*
 * Acts as a source whose hooks mostly note their names in m_hooks, while modes and limits come
 * from what the handler reports. takeParameters() is the one place that fills operationModes and
 * m_limits, so modes(), limits() and findOperationModeInfo() have nothing to offer before the
 * first report. Measurements flow in as parameter values. Commands flow out through
 * invokeHandler(), which names the handler's methods by string.
 */
#include "testhvsource.h"

#include "testcontrolviewmodel.h"
#include "testhvprotocolhandler.h"

#include "common/hvsource/controlwidget.h"
#include "common/hvsource/hvtestroutine.h"
#include "data/abstractqueryobject.h"

#include <QLayout>

#include <QSharedPointer>
#include <algorithm>

namespace {

constexpr int ControlPanel = 2;
constexpr int CableOperationVoltageSemantic = 11;

} // namespace

TestHvSource::TestHvSource(int openDelay,
                           const AbstractHvDeviceProtocolHandler::ProtocolTimings& timings,
                           QObject* parent)
    : HvSourcesBase(openDelay, parent)
    , m_timings(timings)
{}

int TestHvSource::maximumVoltage() const
{
    return 40000;
}

void TestHvSource::setEnvironment(const AbstractQueryObject& environment)
{
    // An environment without this value leaves the parameter as it was; converting the invalid
    // QVariant would overwrite it with 0.
    const QVariant uo = environment.parameterValue(CableOperationVoltageSemantic, -1, -1);
    if (uo.isValid())
        setParameterValue(ParamCableOperatingVoltage, uo.toDouble());
}

bool TestHvSource::hasWidget(int widgetKind) const
{
    return widgetKind == ControlPanel;
}

void TestHvSource::createWidget(int widgetKind, QLayout* layout)
{
    if (widgetKind == ControlPanel && layout)
        buildControlPanel(layout);
}

TestControlViewModel* TestHvSource::buildControlPanel(QLayout* layout)
{
    auto* panel = new ControlWidget;
    // The routine holds the view model; it lives as long as the routine.
    QSharedPointer<TestControlViewModel> viewModel(new TestControlViewModel);
    // The local shared pointer ends with this function, so the routine has to take its share
    // before the plain pointer is returned.
    setRoutine(new HvTestRoutine(viewModel));
    // Attaching emits the device's state at once. The panel is connected afterwards, to a view
    // model that already has its source.
    viewModel->setDevice(this);
    panel->connectViewModel(viewModel.data());
    layout->addWidget(panel);
    // The pointer stays under shared ownership: the caller must not delete it or use it once the
    // routine is gone.
    return viewModel.data();
}

QPair<int, QString> TestHvSource::statusMessage(int) const
{
    return {0, QString()};
}

void TestHvSource::acknowledge(int token)
{
    m_hooks << QStringLiteral("acknowledge(%1)").arg(token);
    // The hook is noted in either case, but the handler is asked to clear the error just when this
    // open state holds.
    if (hasOpenState(2))
        invokeHandler("clearError");
}

TestHvProtocolHandler* TestHvSource::handler() const
{
    // Null before a handler exists or if it is of another type, so check the result. The handler
    // lives in another thread: from outside, use its locked call record.
    return qobject_cast<TestHvProtocolHandler*>(protocolHandler);
}

void TestHvSource::inspect(InspectRequest request, const QVariantHash& hash)
{
    // The method name and the Q_ARG types are matched at run time, so renaming the handler's
    // method or changing its arguments still compiles here.
    invokeHandler("inspectRequest", Q_ARG(InspectRequest, request), Q_ARG(QVariantHash, hash));
}

AbstractHvDeviceAdapter::OperationModeParameters
TestHvSource::limits(const OperationModeInfo& mode) const
{
    // An unknown mode gives default-constructed parameters and adds no entry to the hash.
    return m_limits.value(mode);
}

QVariantHash TestHvSource::settingsIntern() const
{
    return m_settings;
}

void TestHvSource::setSettingsIntern(const QVariantHash& settings)
{
    // The whole hash is kept, so settingsIntern() hands back unknown keys too. A missing
    // "ConnectionString" sets the parameter to an empty string.
    m_settings = settings;
    setParameterValue(ParamConnectionString,
                      settings.value(QStringLiteral("ConnectionString")).toString());
}

void TestHvSource::resetSettingsIntern()
{
    m_hooks << QStringLiteral("resetSettingsIntern");
}

void TestHvSource::startIntern()
{
    m_hooks << QStringLiteral("startIntern");
}

void TestHvSource::stopIntern(bool relax)
{
    // arg() prints a bool as 1 or 0, so the entry reads "stopIntern(1)" when relax is true.
    m_hooks << QStringLiteral("stopIntern(%1)").arg(relax);
}

void TestHvSource::disengageIntern()
{
    m_hooks << QStringLiteral("disengageIntern");
}

void TestHvSource::shutdownIntern()
{
    m_hooks << QStringLiteral("shutdownIntern");
}

void TestHvSource::openIntern()
{
    m_hooks << QStringLiteral("openIntern");
}

void TestHvSource::onProtocolStatusChangedIntern(const StatusChangeEventData& eventData)
{
    emit statusChangeEvent(eventData);
}

void TestHvSource::onProtocolSafetyCircuitEventIntern(const SafetyCircuitEventData& eventData)
{
    emit safetyCircuitEvent(eventData);
}

QString TestHvSource::onProtocolMessageIntern(const MessageEventData& eventData)
{
    return eventData.message();
}

void TestHvSource::onProtocolMeasurementIntern(const MeasurementEventData& eventData)
{
    // Only values flagged as present are written. An event that carries just a voltage leaves the
    // current and the remaining time at their last values.
    if (eventData.testValue(MeasurementEventData::ValueCurrent))
        setParameterValue(ParamCurrent, eventData.current());
    if (eventData.testValue(MeasurementEventData::ValueRemaining)) {
        const TestDuration remaining = eventData.remaining();
        // Stored as seconds since midnight: a remaining time of 00:10:00 becomes 600.0. A
        // remainder that is not a time is ignored.
        if (remaining.type().testFlag(TestDuration::TestDurationTime))
            setParameterValue(ParamRemainingTime, double(QTime(0, 0).secsTo(remaining.time())));
    }
    if (eventData.testValue(MeasurementEventData::ValueVoltage))
        setParameterValue(ParamVoltage, eventData.voltage());
}

void TestHvSource::onProtocolStartedIntern()
{
    m_hooks << QStringLiteral("onProtocolStartedIntern");
}

void TestHvSource::onProtocolStoppedIntern(bool unexpected)
{
    m_hooks << QStringLiteral("onProtocolStoppedIntern(%1)").arg(unexpected);
}

void TestHvSource::onProtocolOpenedIntern(
    const AbstractHvDeviceAdapter::DeviceParameters& deviceParameters)
{
    m_hooks << QStringLiteral("onProtocolOpenedIntern");
    takeParameters(deviceParameters);
}

void TestHvSource::onProtocolClosedIntern(bool unexpected)
{
    m_hooks << QStringLiteral("onProtocolClosedIntern(%1)").arg(unexpected);
}

void TestHvSource::onProtocolDeviceParametersIntern(
    const AbstractHvDeviceAdapter::DeviceParameters& deviceParameters)
{
    takeParameters(deviceParameters);
}

void TestHvSource::parameterRegistered(int parameterId)
{
    HvSourcesBase::parameterRegistered(parameterId);
    m_registered << parameterId;
}

void TestHvSource::takeParameters(const AbstractHvDeviceAdapter::DeviceParameters& parameters)
{
    // Both members are replaced as a whole before the signals go out, so a listener that calls
    // modes() and then limits() finds an entry for each mode.
    m_limits = parameters.modes;
    // In the order of their display names, so that "the first" mode is one mode.
    operationModes = parameters.modes.keys();
    // The keys of a QHash come in no fixed order, and findOperationModeInfo() takes the first
    // match.
    std::sort(operationModes.begin(), operationModes.end());
    emit operationModeListChanged();
    emit deviceParametersChanged();
}

void TestHvSource::initSettingsDescriptors()
{
    // During a test a new set voltage goes to the source at once.
    registerSetHandler(ParamNominalVoltageSet, [this](const QVariant& newValue, QVariant& stored,
                                                      bool* ok) {
        // The caller may pass no ok pointer.
        if (ok)
            *ok = true;
        stored = newValue;
        // The value is stored as given. The handler clamps what it sends on, so parameter and
        // device can differ: with an upper limit of 30000, a stored 35000 goes out as 30000.
        if (isStarted() && hasOpenState(2))
            invokeHandler("setTargetVoltage", Q_ARG(SetTargetVoltageCmdData,
                                                    SetTargetVoltageCmdData(newValue.toDouble())));
        return true;
    });
}

void TestHvSource::initChannels() {}

void TestHvSource::initProtocolIntern() {}

bool TestHvSource::initializeIntern()
{
    return true;
}

AbstractHvDeviceProtocolHandler* TestHvSource::createProtocol()
{
    // Created without a parent, because Qt does not move an object that has a parent to another
    // thread.
    auto* handler = new TestHvProtocolHandler;
    handler->setTimings(m_timings);
    return handler;
}

OperationModeInfo TestHvSource::findOperationModeInfo(const OperationModeInfo& wanted,
                                                      const OperationModeInfo& fallback)
{
    // The first pass wants mode and device mode name to agree, so that of two entries with the
    // same mode the named one is found, whatever its place in the list.
    for (const OperationModeInfo& mode : qAsConst(operationModes)) {
        if (mode.operationMode() == wanted.operationMode() &&
            mode.deviceModeName() == wanted.deviceModeName())
            return mode;
    }
    // With no such name, the first entry of the same mode in sorted order is taken. If the mode is
    // not offered at all, the fallback is returned.
    for (const OperationModeInfo& mode : qAsConst(operationModes)) {
        if (mode.operationMode() == wanted.operationMode())
            return mode;
    }
    return fallback;
}

QDateTime TestHvSource::currentDateTime() const
{
    return m_clock.isValid() ? m_clock : HvSourcesBase::currentDateTime();
}
