#include "protocolhandler.h"

ProtocolHandler::ProtocolHandler(QObject* parent)
    : AbstractProtocolHandler(parent)
{}

bool ProtocolHandler::isParameterState(int state)
{
    Q_UNUSED(state)
    return false;
}

bool ProtocolHandler::isStartupState(int state)
{
    Q_UNUSED(state)
    return false;
}

bool ProtocolHandler::isConnectingState(int state)
{
    Q_UNUSED(state)
    return false;
}

void ProtocolHandler::prepareIntern(const PrepareCmdData& cmdData,
                                    const QPair<double, double>& voltageRange,
                                    const QPair<double, double>& currentRange,
                                    const QPair<QTime, QTime>& timeRange)
{
    Q_UNUSED(cmdData)
    Q_UNUSED(voltageRange)
    Q_UNUSED(currentRange)
    Q_UNUSED(timeRange)
}

void ProtocolHandler::setTargetVoltageIntern(const SetTargetVoltageCmdData& cmdData)
{
    Q_UNUSED(cmdData)
}

void ProtocolHandler::onXrShotReply(bool acknowledged)
{
    Q_UNUSED(acknowledged)
}

void ProtocolHandler::onXeHvIntern(int event, const NVD_VLF_TO_PDM& record)
{
    Q_UNUSED(event)
    Q_UNUSED(record)
}

void ProtocolHandler::onRemainingTime(const QTime& remaining)
{
    Q_UNUSED(remaining)
}

void ProtocolHandler::onEnterSetpar(int previousState)
{
    Q_UNUSED(previousState)
}

void ProtocolHandler::onEnterEnable(int previousState)
{
    Q_UNUSED(previousState)
}

void ProtocolHandler::onEnterActive(int previousState)
{
    Q_UNUSED(previousState)
}

void ProtocolHandler::onEnterTurnoff(int previousState)
{
    Q_UNUSED(previousState)
}

void ProtocolHandler::onCyclicStarted() {}

void ProtocolHandler::onActualValues(double current, double voltage)
{
    Q_UNUSED(current)
    Q_UNUSED(voltage)
}

void ProtocolHandler::onConnectionLost() {}
