#pragma once

// The concrete protocol handler of the Ostra and Mivex sources: turns an operation mode, a
// target voltage and a test length into the source's prepare request and setpoint, follows the
// running test (shots left, time left, target reached), keeps the HV status flags and switches
// the high voltage off when a withstand time has elapsed.
//
// Every voltage it encodes lies inside the source's range. A test is reported stopped only once
// the source has ended it (HV off); a test the source or the link ended without the program
// asking is reported as an unplanned stop instead.

#include "abstractprotocolhandler.h"

#include "common/hvsource/testduration.h"

#include <QMap>
#include <QTime>

class QTimer;

class ProtocolHandler : public AbstractProtocolHandler
{
    Q_OBJECT

public:
    enum TestStateFlag : quint32
    {
        Prepared = 0x1,
        Armed = 0x2,
        TargetReached = 0x4,
        RemainingTimeSeen = 0x8,
    };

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
    bool isTestRunning() const override;
    bool sourceEndsTestItself() const override;

    quint32 statusFlags() const { return m_statusFlags; }
    quint32 testState() const { return m_testState; }
    int operationMode() const { return m_operationMode; }
    double targetVoltage() const { return m_targetVoltage; }
    TestDuration testDuration() const { return m_testDuration; }
    int withstandIntervalMs() const;

    // For tests only: the withstand timer runs this long instead of the test's time (0: the
    // test's time).
    void setWithstandRunMs(int ms) { m_withstandRunMs = ms; }

public slots:
    void onTimer();
    void onWithstandTimer();

private:
    using FlagHandler = void (ProtocolHandler::*)(bool set);

    void prepareTest(const PrepareCmdData& cmdData, const QPair<double, double>& voltageRange,
                     const QPair<double, double>& currentRange,
                     const QPair<QTime, QTime>& timeRange);
    void continueTest(const PrepareCmdData& cmdData);
    void sendPrepareData();
    void sendTargetVoltage();
    void emitRemaining();
    void warn(const QString& text) const;
    bool rangeRefuses() const;
    double clampVoltage(double voltage) const;

    void setStatusFlag(StatusFlag flag);
    void clearStatusFlag(StatusFlag flag);
    // An empty set clears every flag.
    void clearStatusFlags(StatusFlags flags);
    void emitStatus();
    void signalTrace(const QString& text);

    void onReadyChanged(bool set);
    void onHvChanged(bool set);
    void onHvRequestedChanged(bool set);
    void onStartedChanged(bool set);
    void onParamsLockedChanged(bool set);

    double m_minVoltage = 0.0;
    double m_maxVoltage = 0.0;
    double m_minCurrent = 0.0;
    double m_maxCurrent = 0.0;
    QTime m_minTime;
    QTime m_maxTime;
    double m_targetVoltage = 0.0;
    int m_operationMode = 0;
    TestDuration m_testDuration;
    quint32 m_testState = 0;
    QMap<int, bool> m_statusFlagMap;
    QMap<int, FlagHandler> m_flagHandlers;
    quint32 m_statusFlags = 0;
    QTimer* m_timer;
    QTimer* m_withstandTimer;
    int m_withstandRunMs = 0;
    // Set while a lost connection clears the flags: the end of a test is then unexpected.
    bool m_connectionLost = false;
    // The remaining time the source reported last (VLF CR withstand); invalid before any.
    QTime m_sourceRemaining;
};
