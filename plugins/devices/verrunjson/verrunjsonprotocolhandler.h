#pragma once

#include "common/hvsource/abstracthvdeviceprotocolhandler.h"

#include <QHash>
#include <QPair>
#include <QTime>

class QTimer;
class VerrunJsonAdapter;

// The test protocol of the test van: how a test is set up in the van's modes and limits, when the
// target voltage goes out again, how damped-AC shots are paced and counted, and when a test
// counts as started and stopped. Lives in the protocol thread with its adapter.
class VerrunJsonProtocolHandler : public AbstractHvDeviceProtocolHandler
{
    Q_OBJECT
public:
    enum TestFlag
    {
        TestPrepared = 0x01,
        TestSetUp = 0x02,
        TestTargetReached = 0x04,
        TestRemainingReceived = 0x08,
    };

    enum InspectId
    {
        InspectFlag = 3,
        InspectRemaining = 10,
    };

    explicit VerrunJsonProtocolHandler(QObject* parent = nullptr);
    ~VerrunJsonProtocolHandler() override;

    VerrunJsonAdapter* verrunAdapter() const;

signals:
    void serialNumberChanged(QString serialNumber);

public slots:
    void onTimer();
    void onDelayedHvOffTimer();
    void onShotPauseTimer();
    // The last step before the protocol thread ends: what was written (the "do HvOff" of the
    // close queued before) leaves within a bound, then the link ends in order.
    void finishLink();
    void setContextEventsEnabled(bool enabled);

protected:
    void prepareIntern(const PrepareCmdData& cmdData, const QPair<double, double>& voltageLimits,
                       const QPair<double, double>& currentLimits,
                       const QPair<QTime, QTime>& timeLimits) override;
    void setTargetVoltageIntern(const SetTargetVoltageCmdData& cmdData) override;
    void onShotFinished(bool finished) override;
    void onHvEventIntern(HvEvents event) override;
    void onTestDurationIntern(const QTime& remaining) override;
    void onChargingStoppedIntern() override;
    void onMeasuredDataIntern(AbstractHvDeviceAdapter::MeasurementData& data) override;
    void onSocketDisconnectedIntern() override;
    void onConnectedIntern() override;
    void onInspectRequestIntern(InspectRequest request, const QVariantHash& hash) override;
    AbstractHvDeviceAdapter* createAdapter(QObject* parent) override;
    void openIntern(const OpenCmdData& cmdData) override;
    void onStatusFlagChanged(int flag, bool set) override;
    void onServerStateIntern(AbstractHvDeviceAdapter::HvDeviceStates state,
                             AbstractHvDeviceAdapter::HvDeviceStates previous) override;

private:
    using FlagHandler = void (VerrunJsonProtocolHandler::*)(bool);

    void notice(const QString& text);
    void emitTestDuration();
    void resetTestData();

    void onStatusReadyChanged(bool on);
    void onStatusHvOnChanged(bool on);
    void onStatusHvRequestedChanged(bool on);
    void onStatusStartedChanged(bool on);
    void onStatusParamsLockedChanged(bool on);

    double m_minimalVoltage = 0.0;
    double m_maximalVoltage = 0.0;
    double m_maximalCurrent = 0.0;
    QTime m_minimalTime{0, 0};
    QTime m_maximalTime{0, 0};
    double m_targetVoltage = 0.0;
    OperationModeInfo m_operationModeInfo;
    TestDuration m_remainingDuration;
    int m_testFlags = 0;
    QTimer* m_delayedHvOffTimer = nullptr;
    QHash<int, FlagHandler> m_statusFlagHandlers;
    bool m_contextEvents = false;
    // The connection went with a test started: its end is reported as cut off.
    bool m_droppedWhileStarted = false;
};
