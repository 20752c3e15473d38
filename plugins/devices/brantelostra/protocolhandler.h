#pragma once

// The concrete protocol handler of the Ostra and Mivex sources: prepare and target-voltage
// commands, the source's HV events and states, shot counting and the test's remaining length.

#include "abstractprotocolhandler.h"

class ProtocolHandler : public AbstractProtocolHandler
{
    Q_OBJECT

public:
    explicit ProtocolHandler(QObject* parent = nullptr);

    bool isParameterState(int state) override;
    bool isStartupState(int state) override;
    bool isConnectingState(int state) override;
    void prepareIntern(const PrepareCmdData& cmdData, const QPair<double, double>& voltageRange,
                       const QPair<double, double>& currentRange,
                       const QPair<QTime, QTime>& timeRange) override;
    void setTargetVoltageIntern(const SetTargetVoltageCmdData& cmdData) override;
    void onXrShotReply(bool acknowledged) override;
    void onXeHvIntern(int event, const NVD_VLF_TO_PDM& record) override;
    void onRemainingTime(const QTime& remaining) override;
    void onEnterSetpar(int previousState) override;
    void onEnterEnable(int previousState) override;
    void onEnterActive(int previousState) override;
    void onEnterTurnoff(int previousState) override;
    void onCyclicStarted() override;
    void onActualValues(double current, double voltage) override;
    void onConnectionLost() override;
};
