#pragma once

#include "common/zep/abstractjobhandler_v2.h"
#include "protocol/typelistwrapper.h"

#include <QHash>

class RawDataUnpacker;

// Runs a measurement on the device: start, stop, transfer of the recorded data and discard, with
// the measurement states they lead to, and hands every data packet to the unpacker, whose
// sample vectors it passes on. Lives in the protocol thread.
class KelMeasurementHandler : public AbstractJobHandler_v2
{
    Q_OBJECT
public:
    explicit KelMeasurementHandler(QObject* parent = nullptr);

    QList<quint16> commands() const override;
    void start();
    void stop();
    void transfer();
    void discard();
    // Chooses the PD packet layout (the dual one wins) and whether Q/TV packets are decoded.
    void setValidChannels(const QList<int>& hardwareChannels);

    RawDataUnpacker* unpacker() const { return m_unpacker; }
    int pdPacketCount() const { return m_pdPackets; }
    int qtvPacketCount() const { return m_qtvPackets; }

signals:
    void started();
    void stopped(int reason);
    void measurementState(int state, int error);
    void channelData(int channelId, quint64 timeStamp, TypeListWrapperPtr dataVector);
    void channelDataTermination(int channelId, quint64 timeStamp);

public slots:
    void onZepPacket(quint16 command, quint16 stateCode, quint16 ackCode,
                     const QByteArray& cmdData) override;

private:
    using Routine = void (KelMeasurementHandler::*)(quint16 command, quint16 stateCode,
                                                    quint16 ackCode, const QByteArray& cmdData);
    void startAnswer(quint16 command, quint16 stateCode, quint16 ackCode, const QByteArray& data);
    void stopAnswer(quint16 command, quint16 stateCode, quint16 ackCode, const QByteArray& data);
    void transferAnswer(quint16 command, quint16 stateCode, quint16 ackCode,
                        const QByteArray& data);
    void pdData(quint16 command, quint16 stateCode, quint16 ackCode, const QByteArray& data);
    void dualChannelData(quint16 command, quint16 stateCode, quint16 ackCode,
                         const QByteArray& data);
    void qtvData(quint16 command, quint16 stateCode, quint16 ackCode, const QByteArray& data);

    QHash<quint16, Routine> m_responses;
    RawDataUnpacker* m_unpacker;
    int m_pdPackets = 0;
    int m_qtvPackets = 0;
    bool m_pdChannelsValid = false;
    bool m_dualChannelsValid = false;
    bool m_qtvChannelsValid = false;
};
