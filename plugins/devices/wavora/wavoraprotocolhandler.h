#pragma once

#include "common/hvsource/abstracthvdeviceprotocolhandler.h"
#include "common/hvsource/unplannedstop.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QTime>

class QTimer;
class WavoraAdapter;

// The test protocol of the VLF sine source: how a test is set up and continued, when the target
// voltage goes to the source, which requests repeat on timers, when the target counts as
// reached, how a withstand test is timed and how damped-AC shots are paced. Lives in the
// protocol thread with its adapter.
class WavoraProtocolHandler : public AbstractHvDeviceProtocolHandler
{
    Q_OBJECT
public:
    enum TestFlag
    {
        TestPrepared = 0x01,
        TestTargetGiven = 0x02,
        TestTargetReached = 0x04,
        TestRemainingReceived = 0x08,
    };

    // Inspect event ids of the handler.
    enum InspectId
    {
        InspectNotice = 3,
        InspectRemaining = 10,
    };

    // The intervals of the handler's own timers, in milliseconds.
    struct TestTimings
    {
        int measurementRequestMs = 250;
        int safetyCircuitRequestMs = 250;
        int shotPauseMs = 5000;
        int delayedHvOffMs = 600000;
        // How long an end the source made by itself waits for its reason.
        int testResultWaitMs = 4000;
    };

    explicit WavoraProtocolHandler(QObject* parent = nullptr);
    ~WavoraProtocolHandler() override;

    // For tests only: shortened timers, set before the handler moves into its thread.
    void setTestTimings(const TestTimings& timings) { m_testTimings = timings; }

    // Mode groups by mode value.
    static bool isDampedAcMode(const OperationModeInfo& mode);
    static bool isCosineRectangularMode(const OperationModeInfo& mode);
    static bool isSineMode(const OperationModeInfo& mode);
    static bool isWithstandMode(const OperationModeInfo& mode);
    static bool isRampMode(const OperationModeInfo& mode);

    // Whether a test result code names an open safety circuit.
    static bool isSafetyCircuitResult(int code);

signals:
    void receivedFile(QFileInfo archive);
    void receivedDate(uint timestamp);
    void testboostChanged(bool available);

public slots:
    void prepareMode(OperationModeInfo mode);
    void doRequestAllFiles();
    void doRequestDatesOfHistory();
    void doRequestFilesOfDay(QDateTime date = QDateTime::currentDateTime());
    void onSafetyCircuitRequestTimer();
    void onMeasurementRequestTimer();
    void onDelayedHvOffTimer();
    void onShotPauseTimer();
    // The device object found the safety circuit not closed when the test started.
    void stopForSafetyCircuit();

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
    bool isTestEndExpected() const override;

private:
    using FlagHandler = void (WavoraProtocolHandler::*)(bool);

    void prepareTest(const PrepareCmdData& cmdData, const QPair<double, double>& voltageLimits,
                     const QPair<double, double>& currentLimits,
                     const QPair<QTime, QTime>& timeLimits);
    void continueTest(const PrepareCmdData& cmdData);
    void applyTargetVoltage();
    void emitTestDuration();
    void startSafetyCircuitRequestTimer(int interval);
    double clampToVoltageRange(double voltage) const;
    WavoraAdapter* wavoraAdapter() const;
    void notice(const QString& text);

    void onStatusReadyChanged(bool on);
    void onStatusHvOnChanged(bool on);
    void onStatusHvRequestedChanged(bool on);
    void onStatusStartedChanged(bool on);
    void onStatusParamsLockedChanged(bool on);

    // An attempt is under way from its preparation until its end has been reported.
    bool inAttempt() const { return m_attempt && !isStopReported(); }
    void onSourceMessage(bool isError, QString text, QString language, QString translated);
    void onSourceServerState(AbstractHvDeviceAdapter::HvDeviceStates state);
    void onRequestTimedOut();
    void onTestResult(int code);
    // The source left its test without being asked: its reason decides the report.
    void onEndBySource();
    void judgeEndBySource(int code, const QString& text);
    void onTestResultWaitTimeout();

    QPair<double, double> m_voltageRange{0.0, 0.0};
    double m_maximalCurrent = 0.0;
    QPair<QTime, QTime> m_timeRange;
    double m_targetVoltage = 0.0;
    double m_timeAtVoltageReached = 0.0;
    OperationModeInfo m_preparedMode;
    TestDuration m_remainingDuration;
    TestDuration m_plannedDuration;
    int m_testFlags = 0;
    QTimer* m_safetyCircuitRequestTimer = nullptr;
    QTimer* m_measurementRequestTimer = nullptr;
    QTimer* m_delayedHvOffTimer = nullptr;
    QTimer* m_shotPauseTimer = nullptr;
    QHash<int, FlagHandler> m_flagHandlers;
    TestTimings m_testTimings;

    // One start attempt (from one prepare to the next) reports at most one start.
    bool m_startReported = false;
    // The connection dropped with a test started: its end is reported as unexpected.
    bool m_droppedWhileStarted = false;
    // The withstand time is up and the source has been told to discharge.
    bool m_periodEnded = false;
    // A source found in a test when the connection was made, which the base switches off.
    bool m_foundActiveStopped = false;

    // A start attempt was prepared; its end is reported once (isStopReported).
    bool m_attempt = false;
    // The source's high voltage was on in this attempt.
    bool m_hvWasOn = false;
    // The adapter's messages reach this class first, which hands all but test results and the
    // link's own errors on to the base.
    bool m_messagesRouted = false;
    // The test result code that this attempt's source gave, -1 before one came.
    int m_resultCode = -1;
    bool m_resultRequested = false;
    // The next message of the adapter is the text of the result just received.
    bool m_resultMessageDue = false;
    // This attempt's end has been reported as unplanned.
    bool m_unplannedReported = false;
    // The source ended the test by itself; the report waits for its reason.
    bool m_sourceEnded = false;
    QTimer* m_resultWaitTimer = nullptr;
};
