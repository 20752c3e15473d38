#include "verrunjsonprotocolhandler.h"

#include "verrunjsonadapter.h"

#include <qxtlogger.h>

#include <QTimer>

namespace {

const QString logTag = QStringLiteral("[ProtocolHandler]:");

} // namespace

VerrunJsonProtocolHandler::VerrunJsonProtocolHandler(QObject* parent)
    : AbstractHvDeviceProtocolHandler(parent)
{
    qRegisterMetaType<InspectEvent>("InspectEvent");
    qRegisterMetaType<InspectRequest>("InspectRequest");
    m_statusFlagHandlers.insert(StatusReady, &VerrunJsonProtocolHandler::onStatusReadyChanged);
    m_statusFlagHandlers.insert(StatusHv, &VerrunJsonProtocolHandler::onStatusHvOnChanged);
    m_statusFlagHandlers.insert(StatusHvRequested,
                                &VerrunJsonProtocolHandler::onStatusHvRequestedChanged);
    m_statusFlagHandlers.insert(StatusStarted, &VerrunJsonProtocolHandler::onStatusStartedChanged);
    m_statusFlagHandlers.insert(StatusParamsLocked,
                                &VerrunJsonProtocolHandler::onStatusParamsLockedChanged);
}

VerrunJsonProtocolHandler::~VerrunJsonProtocolHandler() = default;

VerrunJsonAdapter* VerrunJsonProtocolHandler::verrunAdapter() const
{
    return static_cast<VerrunJsonAdapter*>(adapter());
}

AbstractHvDeviceAdapter* VerrunJsonProtocolHandler::createAdapter(QObject* parent)
{
    auto* van = new VerrunJsonAdapter(parent);
    van->setContextEventsEnabled(m_contextEvents);
    connect(van, &VerrunJsonAdapter::serialNumberChanged, this,
            &VerrunJsonProtocolHandler::serialNumberChanged);
    return van;
}

void VerrunJsonProtocolHandler::setContextEventsEnabled(bool enabled)
{
    m_contextEvents = enabled;
    if (adapter())
        verrunAdapter()->setContextEventsEnabled(enabled);
}

void VerrunJsonProtocolHandler::finishLink()
{
    if (adapter())
        verrunAdapter()->writeOutAndDisconnect();
    closeSocket();
    shutdown();
}

void VerrunJsonProtocolHandler::openIntern(const OpenCmdData&) {}

void VerrunJsonProtocolHandler::onConnectedIntern() {}

void VerrunJsonProtocolHandler::onSocketDisconnectedIntern()
{
    m_droppedWhileStarted = testStatusFlag(StatusStarted);
    clearStatusFlags(StatusFlags());
    m_droppedWhileStarted = false;
}

void VerrunJsonProtocolHandler::onInspectRequestIntern(InspectRequest request,
                                                       const QVariantHash& hash)
{
    if (int(request) == 1003 && adapter())
        adapter()->inspectRequest(int(request), hash);
}

// --- tests (set up in the next step of the plugin)
// ------------------------------------------------

void VerrunJsonProtocolHandler::prepareIntern(const PrepareCmdData&, const QPair<double, double>&,
                                              const QPair<double, double>&,
                                              const QPair<QTime, QTime>&)
{}

void VerrunJsonProtocolHandler::setTargetVoltageIntern(const SetTargetVoltageCmdData&) {}

void VerrunJsonProtocolHandler::onShotFinished(bool) {}

void VerrunJsonProtocolHandler::onHvEventIntern(HvEvents) {}

void VerrunJsonProtocolHandler::onTestDurationIntern(const QTime&) {}

void VerrunJsonProtocolHandler::onChargingStoppedIntern() {}

void VerrunJsonProtocolHandler::onMeasuredDataIntern(AbstractHvDeviceAdapter::MeasurementData&) {}

void VerrunJsonProtocolHandler::onServerStateIntern(AbstractHvDeviceAdapter::HvDeviceStates,
                                                    AbstractHvDeviceAdapter::HvDeviceStates)
{}

void VerrunJsonProtocolHandler::onTimer() {}

void VerrunJsonProtocolHandler::onDelayedHvOffTimer()
{
    qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO));
    discharge();
}

void VerrunJsonProtocolHandler::onShotPauseTimer() {}

// --- status flags ----------------------------------------------------------------------------

void VerrunJsonProtocolHandler::notice(const QString& text)
{
    emit inspectEvent(InspectFlag, {{QStringLiteral("text"), text}});
}

void VerrunJsonProtocolHandler::emitTestDuration()
{
    emit inspectEvent(InspectRemaining,
                      {{QStringLiteral("remaining"), QVariant::fromValue(m_remainingDuration)}});
    MeasurementEventData event;
    event.setRemaining(m_remainingDuration);
    emit measurement(event);
}

void VerrunJsonProtocolHandler::onStatusFlagChanged(int flag, bool set)
{
    const auto handler = m_statusFlagHandlers.constFind(flag);
    if (handler != m_statusFlagHandlers.constEnd())
        (this->*handler.value())(set);
}

void VerrunJsonProtocolHandler::onStatusReadyChanged(bool on)
{
    qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO), on);
    notice(QStringLiteral("ready(%1)").arg(on ? 1 : 0));
}

void VerrunJsonProtocolHandler::onStatusHvRequestedChanged(bool on)
{
    notice(QStringLiteral("hvRequested(%1)").arg(on ? 1 : 0));
}

void VerrunJsonProtocolHandler::onStatusParamsLockedChanged(bool on)
{
    notice(QStringLiteral("paramsLocked(%1)").arg(on ? 1 : 0));
}

void VerrunJsonProtocolHandler::onStatusHvOnChanged(bool on)
{
    notice(QStringLiteral("hvOn(%1)").arg(on ? 1 : 0));
    if (!on)
        resetTestData();
}

void VerrunJsonProtocolHandler::resetTestData()
{
    m_minimalVoltage = 0.0;
    m_maximalVoltage = 0.0;
    m_maximalCurrent = 0.0;
    m_targetVoltage = 0.0;
    m_minimalTime = QTime();
    m_maximalTime = QTime();
    m_operationModeInfo = OperationModeInfo(OperationModeUndefined);
    m_remainingDuration = TestDuration();
    m_testFlags = 0;
}

void VerrunJsonProtocolHandler::onStatusStartedChanged(bool on)
{
    emitTestDuration();
    if (on) {
        qxtLog->debug(logTag, QLatin1String(Q_FUNC_INFO), on);
        emit started();
        notice(QStringLiteral("started()"));
        return;
    }
    emit stopped(m_droppedWhileStarted);
    notice(QStringLiteral("stopped()"));
}
