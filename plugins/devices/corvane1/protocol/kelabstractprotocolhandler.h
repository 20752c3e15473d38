#pragma once

#include "common/zep/measurementcommands.h"
#include "protocol/typelistwrapper.h"

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QVariant>
#include <QVariantHash>

class AbstractParameterContainer;
class DeviceSocket;
class QTimer;

// Owns the link to one first-generation PD device: opens and closes the connection at the
// address the store holds, keeps the connection state and keeps the link alive. After one alive
// interval without bytes that parse it asks for the measurement state; after a second one it
// closes the link. What the bytes mean is left to the subclass. Lives in
// "KelProtocolHandlerThread"; the device object reaches it through queued signals only.
class KelAbstractProtocolHandler : public QObject
{
    Q_OBJECT
public:
    enum ConnectionState
    {
        Closed = 0,
        Opening = 1,
        Open = 2,
        Closing = 3,
    };

    static constexpr int SocketTimeout = 5000;
    static constexpr int AliveInterval = 1000;
    // Used when the network address names no port.
    static constexpr quint16 PortWithoutColon = 65535;

    explicit KelAbstractProtocolHandler(AbstractParameterContainer* parameters,
                                        QObject* parent = nullptr);

    int connectionState() const { return m_connectionState; }
    DeviceSocket* socket() const { return m_socket; }
    bool isAliveTimerActive() const;

    // The text up to the first colon, the whole text without one.
    static QString hostFromAddress(const QString& address);
    // PortWithoutColon without a colon; the decimal number after it, or 0 when that is not a
    // whole number from 0 to 65535 (a larger number never wraps to another port).
    static quint16 portFromAddress(const QString& address);

signals:
    void parameterChanged(int parameterId, const QVariant& value, int status);
    void channelData(int channelId, quint64 timeStamp, TypeListWrapperPtr dataVector);
    void channelDataTermination(int channelId, quint64 timeStamp);
    void connectionChanged(bool onOpen);
    void error(int error, const QString& errorString);
    void measurementState(int state, int error);
    void firmwareUpdateState(int state, double progress, const QString& description);
    void updateFirmware(const QByteArray& bitstream);
    void inspectEvent(int event, const QVariantHash& hash);

public slots:
    void onChangeParameters(const QList<int>& parameterIds);
    virtual void onRequestParameter(int parameterId) = 0;
    virtual void onRequestParameter(const QList<int>& parameterIds) = 0;
    void onOpen();
    void onClose();
    void onMeasurementCommand(MeasurementCommands command);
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
    virtual void processMeasurementCommandIntern(MeasurementCommands command) = 0;
    virtual void readLogFileIntern(const QString& fileName) = 0;
    virtual void validChannelsIntern(const QList<int>& channels) = 0;
    virtual void changeParametersIntern(const QList<int>& parameterIds) = 0;
    // True when the bytes parsed (a frame complete or still incomplete): a life sign.
    virtual bool processReceivedData(const QByteArray& data) = 0;
    virtual int sendCommand(quint16 command, const QByteArray& payload) = 0;

    // Both reach the device's debug page; debug texts go to the debug stream, warnings to the
    // log.
    void logDebug(const QString& text);
    void logWarning(const QString& text);
    void setConnectionState(int state);
    void sendFrame(const QByteArray& frame);
    void pauseAliveTimer(bool pause);

private:
    AbstractParameterContainer* m_parameters;
    int m_connectionState = Closed;
    const int m_socketTimeout = SocketTimeout;
    DeviceSocket* m_socket = nullptr;
    QList<int> m_validChannels;
    QTimer* m_aliveTimer;
    int m_keepAliveCount = 0;
};
