#pragma once

#include "common/hvsource/abstracthvdeviceadapter.h"

#include <QByteArray>
#include <QJsonObject>

class QTcpSocket;

// An adapter over a TCP socket speaking the line protocol of the generic HV source peer
// (tests/peers/hvsource): it reports what the peer sends, Unconnected when the socket ends,
// fails or is missing, and socket errors as networkError (the peer closing the connection is
// an end, not an error). The connection string is "host:port".
class PeerHvDeviceAdapter : public AbstractHvDeviceAdapter
{
    Q_OBJECT
public:
    explicit PeerHvDeviceAdapter(QObject* parent = nullptr);
    // Writes out what it was asked to send (a stop above all) before the socket goes, bounded.
    ~PeerHvDeviceAdapter() override;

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

    static QJsonObject modeObject(const OperationModeInfo& mode);
    static OperationModeInfo modeFromObject(const QJsonObject& object);

private:
    bool isConnected() const;
    // Sends one request; false when there is no connection to send it on.
    bool send(const QJsonObject& request);
    void readLines();
    void handleLine(const QJsonObject& line);
    void dropSocket();

    QTcpSocket* m_socket = nullptr;
    QByteArray m_buffer;
    DeviceParameters m_parameters;
    bool m_hasParameters = false;
    SafetyCircuit m_safetyCircuit = SafetyCircuitUndefined;
    QString m_safetyText;
    bool m_hasSafetyCircuit = false;
};
