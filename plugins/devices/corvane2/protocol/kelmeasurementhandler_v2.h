#pragma once

#include "common/zep/abstractjobhandler_v2.h"
#include "common/zep/measurementcommands.h"

#include <QHash>

class QThread;
class RawDataUnpacker_v2;

// Serves the measurement commands: start, stop, transfer of measurement data and discarding it.
// Data packets go to the raw data unpacker, which runs in a thread this handler owns, so
// unpacking never holds up the protocol thread. Lives in the protocol thread.
//
// A run's blocks stay in that run. The device answers in order, so the data packets of a run
// come between the answers to its start and its stop; packets that come after the stop's answer
// and before the next start's answer were asked for outside a run and are dropped (they would
// land after the run or in the next one). The stop's result follows the run's last packets
// through the unpacker, so the device hears of the stop only after its last block.
class KelMeasurementHandler_v2 : public AbstractJobHandler_v2
{
    Q_OBJECT
public:
    explicit KelMeasurementHandler_v2(QObject* parent = nullptr);
    // Quits and joins the unpacker thread before the unpacker goes, so neither outlives the
    // handler nor is torn down while running.
    ~KelMeasurementHandler_v2() override;

    QList<quint16> commands() const override;
    void sendCommand(MeasurementCommands command, int data);
    void setValidChannels(const QList<int>& channels);

    QThread* unpackerThread() const { return m_unpackerThread; }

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

private:
    using AnswerRoutine = void (KelMeasurementHandler_v2::*)(quint16 ackCode,
                                                             const QByteArray& cmdData);
    void onStartAnswer(quint16 ackCode, const QByteArray& cmdData);
    void onStopAnswer(quint16 ackCode, const QByteArray& cmdData);
    void onTransferAnswer(quint16 ackCode, const QByteArray& cmdData);
    void onDiscardAnswer(quint16 ackCode, const QByteArray& cmdData);

    QHash<quint16, AnswerRoutine> m_answers;
    // Between an accepted start's answer and the stop's answer.
    bool m_inRun = false;
    // Packets dropped outside a run since the last start, for one log line.
    int m_droppedOutsideRun = 0;
    QThread* m_unpackerThread;
    RawDataUnpacker_v2* m_unpacker;
};
