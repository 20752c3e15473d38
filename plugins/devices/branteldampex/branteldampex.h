#pragma once

// The damped-AC source's controller object. It lives in a worker thread of its own, talks to
// the source's controller node over the LON network (event packets, alive packets, asynchronous
// data), keeps the controller's registers and the timers of a test, and sequences everything
// through its state machine, whose actions and guards it implements. Its device object drives it
// only through queued signals; it answers with signals and through the parameter store.

#include "abstractstatemachinecontext.h"
#include "dampexcodes.h"
#include "dampexlogstorage.h"

#include "common/hvsource/unplannedstop.h"
#include "common/lon/lonsocket.h"
#include "core/statustype.h"

#include <QAbstractSocket>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariantHash>

class AliveChecker;
class BrantelDampexContext;
class DurationTimer;
class LonMessageStrings;
class ParameterHandler;
class QTimer;

class BrantelDampex : public QObject, public AbstractStateMachineContext
{
    Q_OBJECT
public:
    static constexpr int ShotPauseMs = 5000;
    static constexpr int AliveTimeoutMs = 5000;
    static constexpr int StopReportMs = 100;
    static constexpr float TargetFactor = 0.97f;

    explicit BrantelDampex(ParameterHandler* parameters, QObject* parent = nullptr);
    ~BrantelDampex() override;

    // The LON interface modules the plugin offers: remote SLTA and remote RNI.
    Q_INVOKABLE QList<int> supportedLonModules() const;

    // Tests only: a shorter pause between the shots (before onInitialize).
    void setShotPauseForTests(int ms) { m_shotPauseMs = ms; }

    // The state machine's current state ("Map::State"), as debugSmState reports it.
    QString currentStateName() const;
    int controllerState() const { return m_vlfState; }
    int stopReason() const { return m_stopReason; }

    // Voltage codes: 1/64 kV steps.
    static int voltageCode(double volts);
    static float codeVoltage(int code);
    // The measured-voltage rule: 1/64 kV, to whole 100 V.
    static float measuredVoltage(int raw);

    // --- Packets ------------------------------------------------------------------------
    void sendEvent(uchar type, EVPC_TYPE code, const uchar (*data)[10] = nullptr);
    void sendStateRequest(EVPC_TYPE code, const uchar (*data)[10] = nullptr);
    void dispatchLonPacket(uchar selectorHigh, uchar selectorLow, const QByteArray& data);
    void processControlPacket(const QByteArray& packet);

    // --- Operations of the state machine ----------------------------------------------------
    void signal(InfoProcessFlow value) override;
    void vlfConnect() override;
    void vlfDisconnect() override;
    void requestDischarge() override;
    void setHvOnState(bool on) override;
    void debugMessage(const QString& text) override;
    void notify(const QString& text, StatusType code) override;
    void resetShotCounter() override;
    void clearShotCounter() override;
    void increaseShotCounter() override;
    void setVlfState(int state) override;
    void resetFatalError() override;
    void sendConnect() override;
    void sendDisconnect() override;
    void sendModeConfig() override;
    void cancelHv() override;
    void sendDac() override;
    void switchHvOff() override;
    void sendHvConfig() override;
    void startTimer(float seconds) override;
    void startTestTimer() override;
    void stopTimer() override;
    bool isNoiseMode() const override;
    bool isOperationMode(int mode) const override;
    bool isValidShotCount() const override;
    bool isTargetVoltage() const override;
    bool isReady() const override;
    bool isNotReady() const override;
    bool isUnconnectedState(int state) const override;
    bool isConnectedState(int state) const override;
    bool isModeConfigState(int state) const override;
    bool isFatalErrorState(int state) const override;
    void postEvent(int code) override;
    void processPendingEvents() override;
    void readParameters() override;

    // --- Voltages, registers ----------------------------------------------------------------
    QPair<float, float> determineVoltages();
    void updateVoltageRange();
    void buildOperationModes();
    void readNextRegister();
    void updateDeviceParameters();
    QString serialNumber() const;
    void startRelaxation(int seconds);

signals:
    void readLogStatus(int status, double progress);
    void readLogStatus(int status);
    void consoleData(const QByteArray& data);
    void networkDataDebug(const LonSocketData& data, bool received);
    void debugDeviceState(const QString& state);
    void debugSmState(const QString& state);
    void channelData(int channelId, quint64 timestamp, float value);
    void notification(StatusType statusCode, const QString& text, int token);
    void notification(StatusType statusCode, const QString& text);
    void signalProcessFlow(InfoProcessFlow signal, const QVariantHash& data);
    void signalProcessFlow(InfoProcessFlow signal);
    void pendingEventsSignal();

public slots:
    void onInitialize();
    void onStop(bool relax);
    void onStart();
    void onOpen();
    void onClose();
    void onShutdown();
    void onParameterChanged(const QList<int>& parameterIds);
    void onParameterStatusChanged(int parameterId, int status);
    void onDischargedByUser(bool acknowlegded);
    void onReadLogs(const QString& path);
    void onCancelReadLog();
    void onSocketConnected();
    void onSocketDisconnected();
    void onSocketReadyRead();
    void onSocketError(QAbstractSocket::SocketError socketError, const QString& errorMessage);
    void onSocketStateChanged(QAbstractSocket::SocketState state);
    void onStopTimerElapsed();
    void onShotPauseElapsed();
    void onMeasTimerElapsed();
    void onMeasTimerReport(int msec);
    void onAliveTimerElapsed();
    void onFatalErrorState();
    void onConsoleCmd(const QString& cmdContent);
    void onPendingEvents();
    void onSendLonPacket(qint8 nodeId, qint8 nvId, const QByteArray& data);

private:
    using PacketHandler = bool (BrantelDampex::*)(const NVD_MSG&);
    using EventKey = QPair<quint8, quint8>;

    // Delivers one event to the state machine unless a transition runs, then reports the state.
    template <typename Event> void raise(Event&& event);
    void unwindLostLink();

    // A test is under way and its end is not yet decided (no stop asked for, no normal end, no
    // failure reported).
    bool isTestRunning() const;
    // Delivers the event of a fault; when it came during a running test, the test ends (the
    // machine discharges) and fails with the cause.
    template <typename Event>
    void raiseFault(UnplannedStopCause cause, const QString& detail, Event&& event);
    // Records the failure of the running test, switches HV off where the switch-off has not gone
    // out yet and the link takes writes, and reports the stop.
    void reportFailure(UnplannedStopCause cause, const QString& detail, bool switchedOff);
    // SWHVOFF now, whatever state the controller was last known in; true when it went out, or
    // when the controller is known to hold no high voltage.
    bool switchOffNow();
    // A controller that holds high voltage no test of this program drives (a test lost with an
    // earlier link) is switched off, once in each of its high-voltage courses.
    void switchOffForeignHv(int state);
    // The controller's own text for the event of a packet; empty when it has none.
    QString controllerEventDetail(const NVD_MSG& message) const;

    void processStateChange(const NVD_MSG& message);
    void notifyControllerEvent(const NVD_MSG& message);
    void processAlivePacket(const QByteArray& data);
    void processAsyncData(const QByteArray& data);

    // State functions, by the controller's new state.
    bool processFatalError(const NVD_MSG& message);
    bool processUnconnected(const NVD_MSG& message);
    bool processSysConfig(const NVD_MSG& message);
    bool processDischarged(const NVD_MSG& message);
    bool processModeConfig(const NVD_MSG& message);
    bool acceptState(const NVD_MSG& message);
    bool processHvReady(const NVD_MSG& message);
    bool processHvPrepare(const NVD_MSG& message);
    bool processHvConfig(const NVD_MSG& message);
    bool processHvCharged(const NVD_MSG& message);
    bool processDischarge(const NVD_MSG& message);

    // Packet handlers, by event key.
    bool processStateRequestIgnored(const NVD_MSG& message);
    bool storeRegisterData(const NVD_MSG& message);
    bool processRegistersReadAll(const NVD_MSG& message);
    bool safetyStatus(const NVD_MSG& message);
    bool processHvReadyTimeout(const NVD_MSG& message);
    bool processChargeProgress(const NVD_MSG& message);
    bool processLoadDetection(const NVD_MSG& message);
    bool processVoltageDetection(const NVD_MSG& message);

    QVariant parameter(int id) const;
    void store(int id, const QVariant& value);
    quint64 elapsedMs() const;
    QByteArray registerValue(int address) const;

    const QString m_logPrefix = QStringLiteral("[Dampex]:");
    LonSocket* m_socket = nullptr;
    AliveChecker* m_aliveChecker = nullptr;
    QTimer* m_shotPauseTimer = nullptr;
    QHash<int, int> m_operationModes;
    LonMessageStrings* m_messageStrings;
    quint8 m_sequence = 0;
    QHash<int, QByteArray> m_registers;
    QList<int> m_registerQueue;
    QHash<int, PacketHandler> m_stateFunctions;
    QHash<EventKey, PacketHandler> m_packetHandlers;
    bool m_modeConfigPending = false;
    // The operator confirmed the discharge while the controller was still switching HV off; the
    // confirmation goes out once the controller reports that it discharges.
    bool m_dischargeConfirmedEarly = false;
    DampexLogStorage m_logStorage;
    QHash<int, QSet<int>> m_allowedStates;
    bool m_ready = false;
    bool m_started = false;
    BrantelDampexContext* m_fsm;
    QMutex m_eventMutex;
    ParameterHandler* m_parameters;
    int m_vlfState = 0;
    QTimer* m_stopTimer = nullptr;
    int m_stopTimerInterval = StopReportMs;
    QDateTime m_created;
    QHash<uint, QString> m_notificationTexts;
    DurationTimer* m_durationTimer = nullptr;
    float m_targetFactor = TargetFactor;
    QList<int> m_pendingEvents;
    int m_stopReason = 0;
    QSet<int> m_connectedStates;
    int m_shotPauseMs = ShotPauseMs;
    // A close the machine asked for, told apart from a link that went down by itself.
    bool m_closeRequested = false;
    // Counts the opens of the link, so that a step queued for one link is not taken for the next.
    quint64 m_linkNumber = 0;
    // The running test failed; its stop is reported with this cause.
    bool m_testFailed = false;
    UnplannedStop m_unplanned;
    // SWHVOFF requests that went out, and whether one went out in the controller's present
    // high-voltage course.
    quint64 m_switchOffsSent = 0;
    bool m_switchOffSentInCourse = false;
    // The link's last error text, the detail of a lost link.
    QString m_linkError;
};
