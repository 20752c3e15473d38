#include "protocol/kelmeasurementhandler.h"

#include <qxtlogger.h>

namespace {
const char Tag[] = "[KEL.MH]:";
constexpr quint16 StartMeasurement = 0x0F00;
constexpr quint16 StopMeasurement = 0x0F01;
constexpr quint16 StartTransferData = 0x0F02;
constexpr quint16 DiscardData = 0x0F06;
constexpr quint16 PdDataPacket = 0x0F5E;
constexpr quint16 QTvDataPacket = 0x0F5F;
} // namespace

KelMeasurementHandler::KelMeasurementHandler(QObject* parent)
    : AbstractJobHandler_v2(parent)
{}

QList<quint16> KelMeasurementHandler::commands() const
{
    return {StartMeasurement, StopMeasurement, StartTransferData, PdDataPacket, QTvDataPacket};
}

void KelMeasurementHandler::start()
{
    qxtLog->debug(Tag, Q_FUNC_INFO);
    emit sendZepCommand(StartMeasurement, QByteArray());
    emit measurementState(2, 0);
}

void KelMeasurementHandler::stop()
{
    qxtLog->debug(Tag, Q_FUNC_INFO);
    emit sendZepCommand(StopMeasurement, QByteArray());
    emit measurementState(1, 0);
}

void KelMeasurementHandler::transfer()
{
    qxtLog->debug(Tag, Q_FUNC_INFO);
    emit sendZepCommand(StartTransferData, QByteArray());
    emit measurementState(4, 0);
}

void KelMeasurementHandler::discard()
{
    qxtLog->debug(Tag, Q_FUNC_INFO);
    emit sendZepCommand(DiscardData, QByteArray());
}

// The answers, the data packets and the channel flags come with the raw data unpacker.
void KelMeasurementHandler::setValidChannels(const QList<int>&) {}

void KelMeasurementHandler::onZepPacket(quint16, quint16, quint16, const QByteArray&) {}
