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

    // The product's intervals; tests may shorten them (setTestTimings).
    static constexpr int delayedHvOffMs = 600000;
    static constexpr int wavoraShotPauseMs = 5000;
    static constexpr int countdownMs = 1000;

    explicit VerrunJsonProtocolHandler(QObject* parent = nullptr);
    ~VerrunJsonProtocolHandler() override;

    VerrunJsonAdapter* verrunAdapter() const;

    // Mode groups by mode value.
    static bool isDampedAcMode(const OperationModeInfo& mode);
    // Modes 2, 3 and 6: the target voltage goes to the van again while the test runs.
    static bool isVoltageResent(const OperationModeInfo& mode);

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
    // For tests only: shortened HV-off guard and shot pause.
    void setTestTimings(int shotPauseMs, int hvOffGuardMs);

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
    void prepareTest(const PrepareCmdData& cmdData, const QPair<double, double>& voltageRange,
                     const QPair<double, double>& currentRange,
                     const QPair<QTime, QTime>& timeRange);
    void continueTest(const PrepareCmdData& cmdData);
    void nextShotOrFinish();
    // The test's time is up (modes 8 and 9): the van is told to discharge, once.
    void endTimedShots();
    double clampVoltage(double voltage) const;
    static QTime clampTime(QTime time, const QPair<QTime, QTime>& range);
    bool isTimedShotMode() const;
    QTimer* timer(QTimer*& member, int interval, bool singleShot,
                  void (VerrunJsonProtocolHandler::*slot)());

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
    QTimer* m_shotPauseTimer = nullptr;
    QTimer* m_countdownTimer = nullptr;
    QHash<int, FlagHandler> m_statusFlagHandlers;
    bool m_contextEvents = false;
    int m_shotPauseMs = wavoraShotPauseMs;
    int m_hvOffGuardMs = delayedHvOffMs;
    // The connection went with a test started: its end is reported as cut off.
    bool m_droppedWhileStarted = false;
    // One start attempt (from one prepare to the next) reports at most one start; its one stop
    // is the base's to keep track of, whoever reports it.
    bool m_startReported = false;
    // The time of a timed damped-AC test is up and the van was told to discharge.
    bool m_timeUp = false;
};
