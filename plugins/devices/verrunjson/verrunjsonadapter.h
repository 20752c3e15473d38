#pragma once

#include "jsonhvdevice.h"
#include "jsoninterfacevalidator.h"
#include "jsonstreamsplitter.h"

#include "common/hvsource/abstracthvdeviceadapter.h"
#include "core/tal/socketbase.h"

#include <QAbstractSocket>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

class HvSourceSocket;
class TalSocket;

// The test van as an HV source of the framework: every operation becomes a JSON command, every
// information message the van sends becomes the framework's signals. Commands are sent and
// forgotten; the van answers with information messages, merged into the device context before
// any handler reads them. Lives in the protocol thread with its socket.
class VerrunJsonAdapter : public AbstractHvDeviceAdapter
{
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 1612;
    static constexpr int ShutdownWriteBoundMs = 1000;
    // What a close waits at most for its last commands (a "do HvOff") to leave.
    static constexpr int CloseWriteBoundMs = 500;

    struct Address
    {
        bool raw = false;
        QString host;
        quint16 port = DefaultPort;
    };

    explicit VerrunJsonAdapter(QObject* parent = nullptr);
    ~VerrunJsonAdapter() override;

    // "raw:" selects the plain link; the last part is the port, the first part with a dot the
    // host.
    static Address parseConnectionString(const QString& connectionString);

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
    // The alive poll of the protocol handler.
    void requestDeviceState() override;
    void prepareOperationMode(OperationModeInfo mode) override;
    void requestTestResult() override;
    DeviceParameters deviceParameters(bool* ok) override;
    SafetyCircuit safetyCircuitState(bool* ok) override;
    QString safetyCircuitUserText(bool* ok) override;
    void inspectRequest(int requestId, const QVariantHash& hash) override;
    bool isLinkWritable() const override;

    void processReceivedJson(const QByteArray& data);
    void processJsonObject(const QJsonObject& object);
    bool sendJson(const QJsonDocument& document);
    bool sendCommand(const QString& command);
    HvDeviceStates evaluateDeviceState(bool* valid);

    // Hands every byte written so far to the network, within the bound, then disconnects in
    // order: what the program said last (a "do HvOff") leaves before the link ends.
    void writeOutAndDisconnect(int boundMs = ShutdownWriteBoundMs);
    // The whole context as indented text (inspect event 1009) costs far more than the intake
    // of a document; it is built only while a debug page listens.
    void setContextEventsEnabled(bool enabled) { m_contextEvents = enabled; }

    HvSourceSocket* socket() const { return m_socket; }
    const JsonHvDevice& deviceContext() const { return m_deviceContext; }

signals:
    void serialNumberChanged(QString key);

public slots:
    void onSocketConnected();
    void onSocketDisconnected();
    void onSocketReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void onClientError(TalSocket* socket, SocketBase::NetError error);
    void onSocketStateChanged(QAbstractSocket::SocketState socketState);
    void onSocketDestroyed(QObject* object);
    void onJsonError(QString message);

private:
    using InfoHandler = void (VerrunJsonAdapter::*)(const QJsonValue&);

    void processDeviceInfo(const QJsonValue& value);
    void processDeviceState(const QJsonValue& value = QJsonValue());
    void processModeInfo(const QJsonValue& value);
    void processMeasuring(const QJsonValue& value);
    void processSafetyCircuit(const QJsonValue& value);
    void processVerrunError(const QJsonValue& value);
    void processTestResult(const QJsonValue& value);
    void reportLinkError(const QString& text, int number);
    void emitContext();
    bool sendModeSelection(const QString& command, const OperationModeInfo& mode);

    HvDeviceStates m_evaluatedState = HvDeviceUndefined;
    JsonHvDevice m_deviceContext;
    HvSourceSocket* m_socket = nullptr;
    QHash<QString, InfoHandler> m_infoHandlers;
    OperationModeInfo m_currentModeInfo;
    JsonInterfaceValidator m_validator;
    JsonStreamSplitter m_splitter;
    bool m_contextEvents = false;
    // The link reported an error: what is written now may never arrive.
    bool m_linkFailed = false;
    // A "do HvOff" went out since the last "do Start".
    bool m_hvOffWritten = false;
};
