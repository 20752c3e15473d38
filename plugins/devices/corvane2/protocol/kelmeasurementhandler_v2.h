#pragma once

#include "protocol/abstractjobhandler_v2.h"
#include "protocol/measurementcommands.h"

// Serves the measurement commands: start, stop, transfer of measurement data and discarding it.
// For now it only claims their answers; sending commands and unpacking data follow.
class KelMeasurementHandler_v2 : public AbstractJobHandler_v2
{
    Q_OBJECT
public:
    explicit KelMeasurementHandler_v2(QObject* parent = nullptr);

    QList<quint16> commands() const override;
    void sendCommand(MeasurementCommands command, int data);
    void setValidChannels(const QList<int>& channels);

signals:
    void channelData(int channelId, quint64 triggerTimeStamp, quint64 packetTimeStamp,
                     const QByteArray& data);
    void channelDataTermination(int channelId, quint64 triggerTimeStamp, quint64 packetTimeStamp);
    void unpackData(const QByteArray& cmdData);
    void setUnpackerGainCompensation(bool useGainCompensation);
    void measurementCommandResult(MeasurementCommands measCommand, bool success);

public slots:
    void onZepPacket(quint16 command, quint16 stateCode, quint16 ackCode,
                     const QByteArray& cmdData) override;
};
