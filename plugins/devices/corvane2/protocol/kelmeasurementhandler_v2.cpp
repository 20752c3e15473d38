#include "protocol/kelmeasurementhandler_v2.h"

#include "protocol/zeppdcommand.h"

#include <qxtlogger.h>

KelMeasurementHandler_v2::KelMeasurementHandler_v2(QObject* parent)
    : AbstractJobHandler_v2(parent)
{}

QList<quint16> KelMeasurementHandler_v2::commands() const
{
    return {zepCommandNumber(ZepPdCommand::StartMeasurement),
            zepCommandNumber(ZepPdCommand::StopMeasurement),
            zepCommandNumber(ZepPdCommand::TransferData),
            zepCommandNumber(ZepPdCommand::DiscardData)};
}

void KelMeasurementHandler_v2::sendCommand(MeasurementCommands, int) {}

void KelMeasurementHandler_v2::setValidChannels(const QList<int>&) {}

void KelMeasurementHandler_v2::onZepPacket(quint16 command, quint16, quint16, const QByteArray&)
{
    qxtLog->debug("[KEL.MH]:", Q_FUNC_INFO, "answer not handled", QString::number(command, 16));
}
