#pragma once

#include "common/hvsource/abstracthvdeviceadapter.h"
#include "common/hvsource/hvcommanddata.h"
#include "common/hvsource/hveventdata.h"
#include "common/hvsource/hvinspect.h"
#include "common/hvsource/unplannedstop.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QVariantHash>

class QDebug;
class QTimer;

// Base of the test protocol of every protocol-driven HV source. It lives in the source's
// protocol thread with the adapter it creates, connects and supervises the source, turns the
// adapter's reports into HV events, status flags and event records, and runs the commands of
// the source's device object, which calls its slots by name across the threads.
class AbstractHvDeviceProtocolHandler : public QObject
{
    Q_OBJECT
public:
    enum ConnectionState
    {
        ConnectionStateDisconnected = 0,
        ConnectionStateConnecting = 1,
        ConnectionStateConnected = 2,
        ConnectionStateDisconnecting = 3,
    };

    enum HvEvents
    {
        HvEventNone = 0,
        HvEventStarting = 1,
        HvEventReadyForHvOn = 2,
        HvEventParameterConfirmation = 3,
        HvEventHvOn = 4,
        HvEventSourceActivated = 5,
        HvEventSourceActive = 6,
        HvEventHvCharged = 7,
        HvEventDischarging = 8,
        HvEventDischargeTerminated = 9,
        HvEventTerminated = 10,
    };
    Q_ENUM(HvEvents)

    // The intervals of the timers and the periodic tasks, in milliseconds. The product runs with
    // these values; tests may hand a handler shortened ones before it is first opened.
    struct ProtocolTimings
    {
        int openTimeoutMs = 10000;
        int taskTimerMs = 250;
        qint64 stateRequestPeriodMs = 1000;
        qint64 aliveCheckPeriodMs = 500;
        qint64 aliveWarningMs = 1500;
        qint64 aliveTimeoutMs = 3000;
        int closeTimeoutMs = 3000;
    };

    // One periodic task; it runs on the first task-timer tick at or after its period.
    struct ProtocolTask
    {
        void (AbstractHvDeviceProtocolHandler::*operation)();
        qint64 periodMs;
        qint64 lastRunMs;
    };

    // What the handler keeps of the connected source.
    struct DeviceProperties
    {
        QString version;
        OperationModeInfo currentMode;
        QHash<OperationModeInfo, AbstractHvDeviceAdapter::OperationModeParameters> modes;

        void setParameters(const AbstractHvDeviceAdapter::DeviceParameters& parameters);
        void reset();
    };

    explicit AbstractHvDeviceProtocolHandler(QObject* parent = nullptr);
    ~AbstractHvDeviceProtocolHandler() override;

    void setTimings(const ProtocolTimings& timings);
    const ProtocolTimings& timings() const { return m_timings; }

    ConnectionState connectionState() const { return m_connectionState; }
    static QString connectionStateText(ConnectionState state);

    AbstractHvDeviceAdapter::HvDeviceStates serverState() const { return m_serverState; }
    bool isServerState(AbstractHvDeviceAdapter::HvDeviceStates state) const
    {
        return m_serverState == state;
    }

    // |reference x factor| >= |reference - value|: a value exactly at the tolerance is inside.
    static bool isInTolerance(double reference, double factor, double value);
    // Modes whose target voltage may change while the test runs.
    static bool isTargetVoltageAdjustable(const OperationModeInfo& mode);

signals:
    void opened(AbstractHvDeviceAdapter::DeviceParameters deviceParameters);
    // Once per entry into the disconnected state; unexpected unless close() asked for it.
    void closed(bool unexpected);
    void started();
    void stopped(bool unexpected);
    void statusChanged(StatusChangeEventData eventData);
    void measurement(MeasurementEventData eventData);
    void message(MessageEventData eventData);
    void safetyCircuitEvent(SafetyCircuitEventData eventData);
    void deviceParameters(AbstractHvDeviceAdapter::DeviceParameters deviceParameters);
    void inspectEvent(int eventId, QVariantHash hash);
    // A test ended without the operator asking for it; the source's switch-off has gone out
    // where the link allowed it. sourceText is the source's own message where it gave the cause
    // (the device object chooses its translation), empty otherwise. It is the attempt's stop: no
    // stopped follows for it.
    void unplannedStop(UnplannedStop stop, MessageEventData sourceText);
    // The open connection ended without a request while no test ran, with its cause (a test that
    // the loss ended is reported by unplannedStop instead). Comes before closed.
    void linkLost(UnplannedStop loss);

public slots:
    void open(OpenCmdData cmdData);
    void close();
    void shutdown();
    void prepareMode(OperationModeInfo mode);
    void prepare(PrepareCmdData cmdData);
    void discharge();
    void setTargetVoltage(SetTargetVoltageCmdData cmdData);
    void clearError();
    void inspectRequest(InspectRequest request, QVariantHash hash);
    void onOpenTimeout();
    void onCloseTimeout();
    void onTaskTimer();
    void onDeviceParametersChanged();
    void onServerState(AbstractHvDeviceAdapter::HvDeviceStates state);
    void onSafetyCircuit(AbstractHvDeviceAdapter::SafetyCircuit state, QString text);
    void onMeasuredData(AbstractHvDeviceAdapter::MeasurementData data);
    void onNetworkError(int error, QString text);
    void onMessage(bool isError, QString text, QString language, QString translated);

protected:
    // Sets the test up on the source (or continues a running one) within the limits of its mode.
    virtual void prepareIntern(const PrepareCmdData& cmdData,
                               const QPair<double, double>& voltageLimits,
                               const QPair<double, double>& currentLimits,
                               const QPair<QTime, QTime>& timeLimits) = 0;
    virtual void setTargetVoltageIntern(const SetTargetVoltageCmdData& cmdData) = 0;
    virtual void onShotFinished(bool finished) = 0;
    virtual void onHvEventIntern(HvEvents event) = 0;
    virtual void onTestDurationIntern(const QTime& remaining) = 0;
    virtual void onChargingStoppedIntern() = 0;
    virtual void onMeasuredDataIntern(AbstractHvDeviceAdapter::MeasurementData& data) = 0;
    virtual void onSocketDisconnectedIntern() = 0;
    virtual void onConnectedIntern() = 0;
    virtual void onInspectRequestIntern(InspectRequest request, const QVariantHash& hash) = 0;
    virtual AbstractHvDeviceAdapter* createAdapter(QObject* parent) = 0;
    virtual void openIntern(const OpenCmdData& cmdData) = 0;
    // Called before a set flag is stored and after a cleared one is removed.
    virtual void onStatusFlagChanged(int flag, bool set) = 0;
    virtual void onServerStateIntern(AbstractHvDeviceAdapter::HvDeviceStates state,
                                     AbstractHvDeviceAdapter::HvDeviceStates previous) = 0;

    // The source ends the test by itself now as planned (its time is up, its last shot is out).
    // Any other end the source makes by itself is an unplanned stop. The base expects the end
    // of a timed test whose last reported remaining time was at most one poll and a bit.
    virtual bool isTestEndExpected() const;

    // The one place that decides what a stop the operator did not ask for does: the source's
    // switch-off goes out (the link may still take it), then the stop is reported as a failure
    // with its cause, once per attempt. False when the attempt's stop was reported already.
    bool stopUnplanned(UnplannedStopCause cause, const QString& detail = QString(),
                       const MessageEventData& sourceText = MessageEventData());
    // A test is under way: prepared and not yet reported stopped, or the source holds a test or
    // high-voltage flag.
    bool isTestActive() const;
    // The source holds, or is switching on, its high voltage.
    bool isHvMaybeOn() const;
    // The stop of the current attempt (from its prepare on) has been reported, as a normal
    // stop, a failure or an unplanned stop.
    bool isStopReported() const { return m_stopReported; }
    // The program asked the source to switch off during this attempt (the operator's stop or
    // HV off, a close, its own end of the test, an unplanned stop): what follows is the end it
    // asked for.
    bool isSwitchOffRequested() const { return m_switchOffRequested; }

    AbstractHvDeviceAdapter* adapter() const { return m_adapter; }
    const DeviceProperties& deviceProperties() const { return m_deviceProperties; }

    void closeSocket();
    void setConnectionState(ConnectionState state);

    void onHvEvent(HvEvents event);
    void setStatusFlag(StatusFlag flag);
    void clearStatusFlag(StatusFlag flag);
    // Clears the given flags, every flag when none is given, and signals the change once.
    void clearStatusFlags(StatusFlags flags);
    bool testStatusFlag(int mask) const;
    void emitStatusChanged();
    void emitMessage(int type, const QString& text, const QString& language,
                     const QString& translated);
    void emitSafetyCircuitMessage(AbstractHvDeviceAdapter::SafetyCircuit state,
                                  const QString& text);
    void onShotPause(AbstractHvDeviceAdapter::HvDeviceStates previous);

    void doHvDischarge();
    void triggerShot();
    void modifyVoltage(double voltage, double second);
    void setupTest(const OperationModeInfo& mode, double maximalVoltage, double voltage,
                   double current, const TestDuration& duration, double frequency);

    void onUndefined(AbstractHvDeviceAdapter::HvDeviceStates previous);
    void onUnconnected(AbstractHvDeviceAdapter::HvDeviceStates previous);
    void onConnected(AbstractHvDeviceAdapter::HvDeviceStates previous);
    void onReadyForStart(AbstractHvDeviceAdapter::HvDeviceStates previous);
    // Completes the open of this connection when it is connected, not yet open and the source
    // is ready for start, whatever state it came from; for a source the handler found active
    // and switched off, which reaches ready for start only after its discharge.
    void completeOpenWhenReady();

    void taskRequestDeviceState();
    void taskAliveCheck();

private:
    using StateHandler =
        void (AbstractHvDeviceProtocolHandler::*)(AbstractHvDeviceAdapter::HvDeviceStates);
    using Transition =
        QPair<AbstractHvDeviceAdapter::HvDeviceStates, AbstractHvDeviceAdapter::HvDeviceStates>;

    void fillTransitionEvents();
    // A source found in a test or at high voltage when a connection is made (a test the program
    // lost with the link, perhaps) is switched off once; the open completes when it is ready.
    void switchOffFoundActive(AbstractHvDeviceAdapter::HvDeviceStates state,
                              AbstractHvDeviceAdapter::HvDeviceStates previous);
    // The source leaving its high-voltage states by itself, not as asked for or planned: the
    // stop is reported once the end is complete, a source error explaining it, or a bound past.
    void watchSourceEnd(AbstractHvDeviceAdapter::HvDeviceStates state,
                        AbstractHvDeviceAdapter::HvDeviceStates previous);
    void onSourceEndTimeout();
    void markStopReported();
    // The open of this connection is complete: the parameters are kept and announced once.
    void completeOpen(const AbstractHvDeviceAdapter::DeviceParameters& parameters);
    void stopTimer(QTimer* timer);
    void emitText(const QString& text);
    static QString eventName(HvEvents event);

    AbstractHvDeviceAdapter* m_adapter = nullptr;
    ConnectionState m_connectionState = ConnectionStateDisconnected;
    QTimer* m_taskTimer = nullptr;
    QTimer* m_openTimer = nullptr;
    QTimer* m_closeTimer = nullptr;
    QHash<AbstractHvDeviceAdapter::HvDeviceStates, StateHandler> m_stateHandlers;
    QHash<Transition, QList<HvEvents>> m_transitionEvents;
    QList<ProtocolTask> m_tasks;
    AbstractHvDeviceAdapter::HvDeviceStates m_serverState =
        AbstractHvDeviceAdapter::HvDeviceUnconnected;
    AbstractHvDeviceAdapter::SafetyCircuit m_lastSafetyCircuit =
        AbstractHvDeviceAdapter::SafetyCircuitUndefined;
    QString m_lastSafetyText;
    QDateTime m_lastActivity;
    DeviceProperties m_deviceProperties;
    quint32 m_statusFlags = 0;
    QMap<int, bool> m_setFlags;
    ProtocolTimings m_timings;
    // This connection has announced opened.
    bool m_opened = false;
    // The operator asked for the disconnection that is under way; its switch-off went out on a
    // link that took it.
    bool m_closeRequested = false;
    bool m_closeSwitchedOff = false;
    // A prepare went to the source and the attempt's stop is not reported yet.
    bool m_testRequested = false;
    bool m_stopReported = false;
    bool m_switchOffRequested = false;
    // The remaining time the source reported last in this attempt, in seconds; < 0 when none.
    double m_lastRemainingSeconds = -1.0;
    // This connection found the source active and is switching it off (until it is ready).
    bool m_foundActiveSwitchedOff = false;
    // The source left its high-voltage states by itself; the stop waits for the end.
    bool m_sourceEndPending = false;
    QTimer* m_sourceEndTimer = nullptr;
    // Why the connection is ending without a request, and whether that loss ended a test (and
    // was reported with it).
    UnplannedStopCause m_lossCause = UnplannedStopCause::LinkLost;
    QString m_lossDetail;
    bool m_lossEndedTest = false;
};
