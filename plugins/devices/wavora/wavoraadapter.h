#pragma once

#include "zepfileentry.h"
#include "zeppacket.h"
#include "zepparser.h"
#include "zeprequestmanager.h"

#include "common/hvsource/abstracthvdeviceadapter.h"

#include <QAbstractSocket>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class QTcpSocket;
class QTemporaryDir;
class ZepHvDevice;

// The transport side of the VLF sine source: a TCP client of the source's frame protocol. It
// takes remote control, identifies the unit and reads its limits, sends every request through
// its one-at-a-time queue, keeps the last answers and turns them into the framework's reports;
// it also lists and downloads the files the source keeps. Lives in the protocol thread.
class WavoraAdapter : public AbstractHvDeviceAdapter
{
    Q_OBJECT
public:
    static constexpr qint64 requestTimeoutMs = 3000;
    static constexpr int normalPriority = 0;
    static constexpr int stopPriority = 100;
    // Answers held back while the source is busy; beyond it the oldest is dropped.
    static constexpr int maxDeferredAnswers = 1000;
    // How long a close waits for the stop request to leave.
    static constexpr int stopWriteWaitMs = 500;

    // What a test set-up was sent for: its answer starts the test only for a test's own set-up.
    enum SetUpPurpose
    {
        SetUpForModePreparation = 1,
        SetUpForTest = 2,
        SetUpForConfirmation = 3,
    };

    // Inspect event ids of the adapter.
    enum InspectId
    {
        InspectSocketState = 0,
        InspectStateDecidedBy = 2,
        InspectAnswerState = 11,
        InspectDerivedState = 1000,
        InspectFamily = 1001,
        InspectVersion = 1002,
        InspectParametersRead = 1003,
        InspectServerState = 1005,
    };

    // Why the adapter itself ended the last connection.
    enum LinkEnd
    {
        LinkEndNone = 0,
        // A request went unanswered for longer than its time-out.
        LinkEndNoAnswer = 1,
        // The socket failed or the source closed the connection.
        LinkEndLost = 2,
    };

    struct Endpoint
    {
        QString host;
        quint16 port = 0;
    };
    // "host:port": the last ':'-separated part that reads as a port (else the default port),
    // the first part with a '.' as the host (else the default host).
    static Endpoint parseConnectionString(const QString& connectionString,
                                          const QString& defaultHost);

    static int deviceFamilyOf(int subtype, int protocolVersion);
    static QString familyName(int family);
    // The text of a test-end reason; "Unknown error (code %1)." for a code without one.
    static QString testEndReasonText(int code);
    // The path below the download folder at which the entry's file lands, or an empty text when
    // the entry's folder or name could lead anywhere else.
    static QString downloadPath(const ZepFileEntry& entry);

    explicit WavoraAdapter(QObject* parent = nullptr);
    ~WavoraAdapter() override;

    void open(QString connectionString) override;
    void close() override;
    void requestState() override;
    void requestSafetyCircuit() override;
    void requestMeasurement() override;
    void setupTest(OperationModeInfo mode, double maximalVoltage, double voltage, double current,
                   TestDuration duration, double frequency) override;
    void prepareMode(const OperationModeInfo& mode) override;
    void setFrequency(double hertz) override;
    void triggerShot() override;
    void stopTest() override;
    void modifyVoltage(const ModifyVoltageData& data) override;
    void requestDeviceState() override;
    void prepareOperationMode(OperationModeInfo mode) override;
    void requestTestResult() override;
    DeviceParameters deviceParameters(bool* ok) override;
    SafetyCircuit safetyCircuitState(bool* ok) override;
    QString safetyCircuitUserText(bool* ok) override;
    void inspectRequest(int requestId, const QVariantHash& hash) override;
    bool isLinkWritable() const override;

    // Sends the confirmed test voltage while the source waits for its confirmation.
    void confirmTestVoltage(double voltage);

    void requestAllFiles();
    void requestFilesOfDay(const QDateTime& day);
    void requestDatesOfHistory();
    // The private folder of downloaded files; empty until the first file arrives.
    QString downloadFolder() const;

    int deviceFamily() const { return m_deviceFamily; }
    LinkEnd linkEnd() const { return m_linkEnd; }
    // The socket's own words for a lost link; may be empty.
    QString linkEndText() const { return m_linkEndText; }
    HvDeviceStates lastServerState() const { return m_lastServerState; }
    bool isConnected() const;

public slots:
    void onSocketConnected();
    void onSocketDisconnected();
    void onSocketReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void onSocketStateChanged(QAbstractSocket::SocketState state);
    void onSocketDestroyed(QObject* object);
    void onZepPacketReceived(ZepPacket packet);
    void onZepError(ZepParser::ZEP_ReturnCode code, QString description);
    void processRequestManager();
    bool sendZep(quint16 command, QByteArray data = QByteArray(), int priority = 0);
    bool sendEmptyCommand(quint16 command, int priority = 0);

signals:
    void receivedFile(QFileInfo info);
    void receivedDate(uint timestamp);
    void triggerSendZep(quint16 command, QByteArray data = QByteArray(), int priority = 0);
    void triggerSendEmptyCommand(quint16 command, int priority = 0);
    void testboostChanged(bool available);
    // The reason the source gives for the end of its last test, just before its message.
    void testResult(int code);
    // A request went unanswered too long: the connection is closed right after, its stop
    // written first where the source may be at high voltage.
    void requestTimedOut();

private:
    using AnswerHandler = void (WavoraAdapter::*)(const ZepPacket&);

    void dispatchAnswer(const ZepPacket& packet);
    void runHandler(const ZepPacket& packet);
    void evaluateIdentify(const ZepPacket& packet);
    void onParamsAnswer(const ZepPacket& packet);
    void onControlAnswer(const ZepPacket& packet);
    void onStateAnswer(const ZepPacket& packet);
    void onMeasurementAnswer(const ZepPacket& packet);
    void onSafetyCircuitAnswer(const ZepPacket& packet);
    void onTestResultAnswer(const ZepPacket& packet);
    void onTestSetupAnswer(const ZepPacket& packet);
    void onHistoryDates(const ZepPacket& packet);
    void onFileList(const ZepPacket& packet);
    void storeReceivedFile(const ZepPacket& packet);
    HvDeviceStates computeServerState(bool& valid);
    void emitInspect(int id, const QVariant& value);
    void emitError(const QString& text);
    void queueRequest(quint16 command, const QByteArray& data, int priority);
    OperationModeInfo currentModeOf(const DeviceParameters& parameters) const;
    void queueSetUp(const OperationModeInfo& mode, double voltage, double frequency,
                    SetUpPurpose purpose);
    // A close while the source may be at high voltage first sends it the stop request.
    void switchOffBeforeClosing();
    void noteLinkEnd(LinkEnd end, const QString& text = QString());
    bool ensureDownloadFolder();

    HvDeviceStates m_lastServerState = HvDeviceUndefined;
    QTcpSocket* m_socket = nullptr;
    QHash<quint16, AnswerHandler> m_answerHandlers;
    ZepHvDevice* m_device = nullptr;
    ZepParser* m_parser = nullptr;
    int m_deviceFamily = 0;
    ZepRequestManager m_requestManager;
    // A test start is wanted: the answer to the test's set-up starts it.
    bool m_setupPending = false;
    // The socket reported an error: nothing more is written to it.
    bool m_socketFailed = false;
    bool m_closing = false;
    LinkEnd m_linkEnd = LinkEndNone;
    QString m_linkEndText;
    QList<ZepPacket> m_deferredAnswers;
    bool m_deferredOverflowLogged = false;
    int m_frequency = 0;
    std::unique_ptr<QTemporaryDir> m_downloadDir;
};
