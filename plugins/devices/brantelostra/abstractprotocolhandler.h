#pragma once

// The part of the Ostra and Mivex plugin that talks to the source. It owns the link to the
// remote LON network interface, opens and closes it, answers every watch record of the source,
// initialises the source and checks its version, and runs numbered requests one at a time on a
// 200 ms refresh tick together with three periodic tasks; the source's replies, events, state
// changes and measured values become its signals and the hooks of the concrete handler.
//
// Each request waits in a priority queue, receives its transaction number when it leaves the
// queue, is dropped when the source's state (or its error flag) does not allow it, and is
// otherwise written; the source's replies carry the same number, and until the transaction is
// acknowledged, refused or failed nothing else is sent. The discharge request goes ahead of
// every other request, and queueing it withdraws the prepare and shot requests still waiting:
// they would otherwise go out after it and switch the high voltage on again.
//
// Closing asks the source to discharge first. The link is closed only once the discharge
// request has gone out and ended (or was dropped because the source holds no high voltage), at
// the latest 10 s after the close; a link that never reports its end is given up 3 s after it
// was closed.

#include "brantelostrainspect.h"
#include "ostracmddata.h"
#include "ostralonlink.h"
#include "ostranv.h"

#include "common/hvsource/hvcommanddata.h"
#include "common/hvsource/hveventdata.h"
#include "common/hvsource/unplannedstop.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTime>
#include <QVariantHash>

#include <functional>

class QTimer;

class AbstractProtocolHandler : public QObject
{
    Q_OBJECT

public:
    // Queue priorities: a larger number is sent first.
    enum Priority : int
    {
        PriorityDefault = 0,
        PriorityInit = 5,
        PriorityClear = 10,
        PriorityPoll = 100,
        PriorityWatch = 100,
        PriorityRestart = 200,
        PriorityDischarge = 255,
    };
    enum ConnectionState : int
    {
        Closed = 0,
        Opening = 1,
        Opened = 2,
        Closing = 3,
    };

    static constexpr int refreshMs = 200;
    static constexpr int openTimeoutMs = 30000;
    static constexpr int closeTimeoutMs = 3000;
    // The link is closed when no network variable came for longer than this.
    static constexpr int activityTimeoutMs = 3000;
    static constexpr int requestTimeoutMs = 30000;
    static constexpr int restartDelayMs = 5000;
    // How long a close waits for the discharge request to go out and end.
    static constexpr int dischargeBoundMs = 10000;
    // How long a closed link may take to report its end.
    static constexpr int disconnectBoundMs = 3000;

    // May the request be sent while the source reports an error, and in which source states
    // (none: in every state).
    struct RequestRule
    {
        bool whileError = false;
        QSet<int> states;
    };
    using RequestRules = QMap<int, RequestRule>;

    class RequestManager
    {
    public:
        // The 8 bytes of a request that is sent.
        using Writer = std::function<void(const NVD_PDM_TO_VLF&)>;
        // A line of the LON trace.
        using Tracer = std::function<void(const QString&)>;

        struct ReplyMatch
        {
            bool accepted = false;
            // The record acknowledged a request (xe_requ_ok).
            bool acknowledged = false;
        };

        // After a connect: numbering from 1, empty queue, no transaction in flight.
        void reset();

        void queue(int priority, const NVD_PDM_TO_VLF& request);
        // Queues the discharge ahead of everything and withdraws the queued prepare and shot
        // requests (they take no transaction number).
        void queueDischarge();
        bool isRequested(int code) const;
        NVD_PDM_TO_VLF takeAndPrepareNextRequest(const QDateTime& now);

        // Sends the next request the rules allow, dropping those they do not; at most one is
        // written, and none while a transaction is in flight.
        void sendCycle(int sourceState, bool errorFlag, const QDateTime& now,
                       const RequestRules& rules, const Writer& write, const Tracer& trace);
        // Whether a record of the source is accepted for the transaction in flight; a refused or
        // failed request queues the discharge.
        ReplyMatch matchReply(const NVD_VLF_TO_PDM& record, const QDateTime& now,
                              const Tracer& trace);

        bool isTransactionInFlight() const { return m_currentTransaction != 0; }
        // Gives up the transaction in flight: a silent source will never answer it.
        void abandonTransaction() { endTransaction(); }
        quint8 currentTransaction() const { return m_currentTransaction; }
        int currentRequest() const { return m_currentRequest; }
        QDateTime sentTime() const { return m_sentTime; }
        // The queued requests in the order they would leave the queue.
        QList<NVD_PDM_TO_VLF> queued() const;

    private:
        void endTransaction();

        quint8 m_nextTransaction = 0;
        QMap<int, QList<NVD_PDM_TO_VLF>> m_requests;
        quint8 m_currentTransaction = 0;
        int m_currentRequest = 0;
        QDateTime m_sentTime;
    };

    // What the handler knows of the current connection; reset when the socket connects.
    struct ConnectionRecord
    {
        int sourceState = 0;
        QDateTime lastActivity;
        // Packets stamped earlier belong to an earlier connection.
        QDateTime connectTime;
        bool watchKept = false;
        NVD_WATCH watch;
        bool initialised = false;
        NVD_VLF_TO_PDM initReply;
        bool cyclic = false;
        QPair<double, double> currentRange{0.0, 0.0};
        QPair<double, double> voltageRange{0.0, 0.0};
        QPair<QTime, QTime> timeRange;
        bool errorFlag = false;
    };

    using LinkFactory = std::function<OstraLonLink*()>;
    using Clock = std::function<QDateTime()>;

    explicit AbstractProtocolHandler(QObject* parent = nullptr);
    ~AbstractProtocolHandler() override;

    // The receive path: packets of an earlier connection, of an unknown selector or of a wrong
    // length are skipped; a watch is answered at once, a reply waits in the reply queue,
    // measured values are handled at once.
    void receivePackets(const QList<LonSocketData>& packets);

    // Request operations; each builds its request and queues it.
    void xrPoll();
    void xrClear();
    void xrHvdis();
    void xrQuit();
    void xrShot();
    // False, with a warning naming the field and the value, when a value does not fit its
    // field; nothing is queued then.
    bool xrPrep(int operationMode, double voltage, const QTime& time, double dischargeVoltage,
                double dischargeSequence);

    int connectionState() const { return m_state; }
    int deviceState() const { return m_connection.sourceState; }
    QPair<int, int> deviceVersion() const { return m_deviceVersion; }
    const RequestRules& requestRules() const { return m_requestRules; }
    RequestManager& requestManager() { return m_requestManager; }
    const RequestManager& requestManager() const { return m_requestManager; }
    const ConnectionRecord& connectionRecord() const { return m_connection; }
    const QList<NVD_VLF_TO_PDM>& replyQueue() const { return m_replies; }
    MeasurementEventData lastMeasurement() const { return m_lastMeasurement; }

    // For tests only: the link each connection gets, the handler's clock, a shorter request
    // time-out, and the link in use.
    void setLinkFactory(const LinkFactory& factory) { m_linkFactory = factory; }
    void setClock(const Clock& clock) { m_clock = clock; }
    void setRequestTimeoutMs(int ms) { m_requestTimeoutMs = ms; }
    OstraLonLink* link();

    // What depends on the test being run; the concrete handler provides it.
    virtual bool isParameterState(int state) = 0;
    virtual bool isStartupState(int state) = 0;
    virtual bool isConnectingState(int state) = 0;
    virtual void prepareIntern(const PrepareCmdData& cmdData,
                               const QPair<double, double>& voltageRange,
                               const QPair<double, double>& currentRange,
                               const QPair<QTime, QTime>& timeRange) = 0;
    virtual void setTargetVoltageIntern(const SetTargetVoltageCmdData& cmdData) = 0;
    virtual void onXrShotReply(bool acknowledged) = 0;
    virtual void onXeHvIntern(int event, const NVD_VLF_TO_PDM& record) = 0;
    virtual void onRemainingTime(const QTime& remaining) = 0;
    virtual void onEnterSetpar(int previousState) = 0;
    virtual void onEnterEnable(int previousState) = 0;
    virtual void onEnterActive(int previousState) = 0;
    virtual void onEnterTurnoff(int previousState) = 0;
    virtual void onCyclicStarted() = 0;
    virtual void onActualValues(double current, double voltage) = 0;
    virtual void onConnectionLost() = 0;
    // A test of the program is under way at the source (prepared, HV requested or on, started).
    virtual bool isTestRunning() const { return false; }
    // The source ends the running test by itself as the test asks (its own count-down ran out).
    virtual bool sourceEndsTestItself() const { return false; }

signals:
    void opened(OstraOpenedEventData eventData);
    void closed(bool unexpected);
    void startableChanged(bool startable);
    void started();
    void stopped(bool unexpected);
    void statusChange(StatusChangeEventData eventData);
    void measurement(MeasurementEventData eventData);
    void message(MessageEventData eventData);
    void safetyCircuitEvent(SafetyCircuitEventData eventData);
    void inspectEvent(int eventId, QVariantHash hash);
    // A target voltage the handler could not hand to the source (mode, range, connection).
    void targetVoltageRefused(SetTargetVoltageCmdData cmdData);
    // The running test ended without the program asking (UnplannedStopCause); its switch-off
    // went out while the link took writes, or the high voltage is unknown. The test's stop is
    // this report: no stopped() follows for it.
    void unplannedStop(int cause, QString detail, bool switchedOff);

public slots:
    void open(OstraOpenCmdData cmdData);
    void close();
    void prepare(PrepareCmdData cmdData);
    void discharge();
    void setTargetVoltage(SetTargetVoltageCmdData cmdData);
    void clearError();
    void inspectRequest(BrantelOstraInspectRequest request, QVariantHash hash);
    void onSocketConnected();
    void onSocketDisconnected();
    void onSocketReadyRead();
    void onSocketError(QAbstractSocket::SocketError socketError, QString errorMessage);
    void onSocketStateChanged(QAbstractSocket::SocketState state);
    void onOpenTimeout();
    void onCloseTimeout();
    void onRefreshTimer();
    // Ends the handler in its own thread: a connection is closed first, the source asked to
    // discharge; then the handler deletes itself and ends the thread it runs in.
    void shutdown();

protected:
    // Message kinds of MessageEventData.
    enum MessageKind : int
    {
        MessageInformation = 0,
        MessageError = 1,
        MessageWarning = 2,
        MessageFatal = 3,
    };

    void queueRequest(int priority, quint8 xrnum, quint8 xflags = 0);
    void resetConnectionRecord();
    void trace(const QString& text);
    void sendMessage(int kind, const QString& text);
    bool writePacket(quint8 selectorHi, quint8 selectorLo, const QByteArray& data);
    // The setpoint, written at once; false when a value does not fit its field.
    bool writeSetpoint(double voltage, double current);
    void closeSocket();
    QDateTime now() const;
    // A target voltage the concrete handler refused: handed back to the device when it came
    // from the device's own write.
    void refuseTargetVoltage(const SetTargetVoltageCmdData& cmdData);
    // The source's voltage limit lies below its minimum test voltage: nothing can be set.
    bool voltageRangeInverted() const;

    // How the switch-off of a failed test goes out.
    enum class SwitchOff
    {
        // Through the queue, ahead of every other request, as the source's state allows.
        Queued,
        // At once, past a transaction the source will not answer.
        AtOnce,
        // Not at all: the link is gone.
        LinkGone,
    };
    // Ends the running test as a failure of the cause: the discharge first, then the report.
    // False, doing nothing, when no test runs, the program asked for the HV off already, or the
    // test failed before.
    bool failTest(UnplannedStopCause cause, const QString& detail, SwitchOff switchOff);
    bool testFailed() const { return m_testFailed; }

    RequestManager m_requestManager;
    RequestRules m_requestRules;
    ConnectionRecord m_connection;
    QList<NVD_VLF_TO_PDM> m_replies;

private:
    using Receiver = void (AbstractProtocolHandler::*)(const QByteArray&);
    using Task = void (AbstractProtocolHandler::*)();
    struct PeriodicTask
    {
        Task run;
        qint64 periodMs;
        qint64 lastRunMs;
    };

    void connectLink(OstraLonLink* link);
    void giveUpLink();
    void finishShutdown();
    bool dischargeSettled() const;

    // Receive path.
    void onWatch(const QByteArray& data);
    void onReply(const QByteArray& data);
    void onMeasuredData(const QByteArray& data);

    // Periodic tasks.
    void taskTryInit();
    void taskWatchWhileHv();
    void taskPollWhileError();

    // Replies, events and states.
    void processRecord(const NVD_VLF_TO_PDM& record, bool acknowledged);
    void errorReport(int errorType, int errorCode);
    void safetyCircuitReport(int detail);
    void userMessageReport(int userMessage);
    void onXeHv(int event, const NVD_VLF_TO_PDM& record);
    void onInitReply(bool acknowledged, const NVD_VLF_TO_PDM& record);
    void onStateChanged(int state, int previousState);
    void resendWantedDischarge(int state);
    // Sends what the queue holds now; true when a request was written.
    bool sendCycleNow();
    // The connection ends once the discharge request has gone out and ended, within the bound.
    void closeAfterDischarge();

    ConnectionState m_state = Closed;
    QTimer* m_refreshTimer;
    QTimer* m_openTimer;
    QTimer* m_closeTimer;
    QTimer* m_disconnectTimer;
    QMap<QPair<quint8, quint8>, QPair<Receiver, int>> m_receivers;
    QList<PeriodicTask> m_tasks;
    QPair<int, int> m_deviceVersion{0, 0};
    MeasurementEventData m_lastMeasurement;
    OstraLonLink* m_link = nullptr;
    LinkFactory m_linkFactory;
    Clock m_clock;
    int m_requestTimeoutMs = requestTimeoutMs;
    // The close of an opened connection: when it began, and whether its time is up.
    QDateTime m_closeStarted;
    bool m_closeWhenSettled = false;
    bool m_shutdownRequested = false;
    bool m_targetFromDevice = false;
    bool m_dischargeWanted = false;
    // The program asked for the HV off in this test (the stop, the test's own end, a close).
    bool m_offRequested = false;
    bool m_testFailed = false;
    // A source found at high voltage while the connection opens is switched off once.
    bool m_foundHvSwitchedOff = false;
    // The link's last error text, the detail of a lost link.
    QString m_linkError;
};
