#pragma once

#include "common/zep/measurementcommands.h"

#include "common/parameterhandler.h"

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QVariantHash>

class DeviceSocket_v2;
class QTimer;

// Owns the link to one PD device: opens and closes the connection, keeps the connection state
// and supervises the link with keep-alive requests. A link without a good frame for two alive
// intervals in a row is closed. What the bytes mean is left to the subclass. Lives in the
// protocol thread; the device object reaches it through queued signals only.
class KelAbstractProtocolHandler_v2 : public QObject
{
    Q_OBJECT
public:
    enum ConnectionState
    {
        Disconnected = 0,
        Connecting = 1,
        Connected = 2,
        Disconnecting = 3,
    };

    static constexpr int SocketTimeout = 5000;
    static constexpr int MinimumAliveInterval = 1000;
    static constexpr int MaximumAliveInterval = 10000;
    // Used when the network address names no port.
    static constexpr quint16 DefaultPort = 52922;

    KelAbstractProtocolHandler_v2(QSharedPointer<ParameterHandler> dataStore,
                                  QObject* parent = nullptr);

    // Host before the first colon, the decimal port after it (0 when that is no number),
    // DefaultPort without a colon.
    static void parseNetworkAddress(const QString& address, QString* host, quint16* port);

    int connectionState() const { return m_connectionState; }
    int aliveInterval() const { return m_aliveInterval; }

    virtual void initHandlers() = 0;

signals:
    void channelData(int channelId, quint64 triggerTimeStamp, quint64 packetTimeStamp,
                     const QByteArray& data);
    void channelDataTermination(int channelId, quint64 triggerTimeStamp, quint64 packetTimeStamp);
    void connectionChanged(bool onOpen);
    void error(int error, const QString& errorString);
    void firmwareUpdateState(qint32 state, double progress, const QString& description);
    void updateFirmware(const QByteArray& bitstream, quint8 mode);
    void inspectEvent(int event, const QVariantHash& hash);
    void measurementCommandResponse(MeasurementCommands command, bool success);

public slots:
    virtual void onRequestParameter(int parameterId) = 0;
    virtual void onRequestParameter(const QList<int>& parameterIds) = 0;
    void onOpen();
    void onClose();
    void onMeasurementCommand(MeasurementCommands command, int data);
    void onReadLogFile(const QString& filename);
    void onValidChannels(const QList<int>& channels);
    void onParameterUpdated(const QList<int>& parameterIds);
    void onControlError(QAbstractSocket::SocketError socketError);
    void onSocketStateChanged(QAbstractSocket::SocketState socketState);
    void onReadControlData();
    void onConnected();
    void onDisconnected();
    void onAliveTimeout();

protected:
    virtual void processMeasurementCommandIntern(MeasurementCommands command, int data) = 0;
    virtual void readLogFileIntern(const QString& filename) = 0;
    virtual void validChannelsIntern(const QList<int>& channels) = 0;
    // True when the bytes were good: a life sign of the device.
    virtual bool processReceivedData(const QByteArray& bytes) = 0;
    virtual int sendCommandIntern(quint16 command, const QByteArray& payload) = 0;
    virtual void setGainCompensationIntern(bool enabled) = 0;

    void sendFrame(const QByteArray& frame);
    void setConnectionState(int state);
    void suspendAliveTimer(bool suspend);
    // Both go to the log and to the device's debug page.
    void information(const QString& text);
    void warning(const QString& text);

private:
    QSharedPointer<ParameterHandler> m_dataStore;
    int m_connectionState = Disconnected;
    const int m_socketTimeout = SocketTimeout;
    DeviceSocket_v2* m_socket = nullptr;
    QList<int> m_validChannels;
    int m_aliveInterval = MinimumAliveInterval;
    QTimer* m_aliveTimer = nullptr;
    int m_missedAliveCount = 0;
};
