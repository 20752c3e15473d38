#pragma once

#include "common/zep/abstractjobhandler_v2.h"

// Runs a measurement on the device: start, stop, transfer of the recorded data and discard, with
// the measurement states they lead to. Lives in the protocol thread.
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
    void setValidChannels(const QList<int>& channels);

signals:
    void measurementState(int state, int error);

public slots:
    void onZepPacket(quint16 command, quint16 stateCode, quint16 ackCode,
                     const QByteArray& cmdData) override;
};
