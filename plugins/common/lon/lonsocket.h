#pragma once

// The LON network in the shape of a socket: open with the interface's address and a network
// description, close, write one NV packet, read the received ones, and the signals connected,
// disconnected, error, stateChanged and readyRead. Behind it the link, the configuration
// manager, the start-up and the NV traffic thread; a 250 ms poll timer watches the link and the
// workers report by posted events, so every signal comes from the socket's own thread.

#include "common/lon/cnm.h"
#include "common/lon/startup.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <memory>

class CLm;
class CNormal;
class QDebug;
class QTextStream;

// The address of one host NV: the selector's high byte (node) and low byte (nv).
class LonDataSelector
{
public:
    LonDataSelector(quint8 node = 0, quint8 nv = 0)
        : m_node(node)
        , m_nv(nv)
    {}
    quint8 node() const { return m_node; }
    quint8 nv() const { return m_nv; }
    bool operator==(const LonDataSelector& other) const
    {
        return m_node == other.m_node && m_nv == other.m_nv;
    }

private:
    quint8 m_node;
    quint8 m_nv;
};

// One NV packet with the time it was received or made.
class LonSocketData
{
public:
    LonSocketData() = default;
    LonSocketData(const QDateTime& timestamp, const LonDataSelector& selector,
                  const QByteArray& data)
        : m_timestamp(timestamp)
        , m_selector(selector)
        , m_data(data)
    {}
    QDateTime timestamp() const { return m_timestamp; }
    LonDataSelector selector() const { return m_selector; }
    QByteArray data() const { return m_data; }

private:
    QDateTime m_timestamp;
    LonDataSelector m_selector;
    QByteArray m_data;
};

Q_DECLARE_METATYPE(LonSocketData)

QDebug operator<<(QDebug debug, const LonDataSelector& selector);
QDebug operator<<(QDebug debug, const LonSocketData& data);

// The network that open() starts: interface type, device tables and the host's address.
class LonSocketConfig
{
public:
    LonSocketConfig() = default;

    void setInterfaceType(qint32 type) { m_interfaceType = type; }
    void addDevice(const DEVICE& device) { m_devices.append(device); }
    void addValidSystem(const VALID_SYSTEM& system) { m_validSystems.append(system); }
    void addHostPreset(const HOST_PRESET& preset) { m_hostPresets.append(preset); }
    void addSubnetId(const QString& name, quint8 node, quint8 subnet)
    {
        m_subnetIds.append({name, node, subnet});
    }
    void setHost(quint8 node, quint8 subnet)
    {
        m_hostNode = node;
        m_hostSubnet = subnet;
    }

    qint32 interfaceType() const { return m_interfaceType; }
    const QVector<DEVICE>& devices() const { return m_devices; }
    const QVector<VALID_SYSTEM>& validSystems() const { return m_validSystems; }
    const QVector<HOST_PRESET>& hostPresets() const { return m_hostPresets; }
    const QVector<SubnetId>& subnetIds() const { return m_subnetIds; }
    quint8 hostNode() const { return m_hostNode; }
    quint8 hostSubnet() const { return m_hostSubnet; }

private:
    qint32 m_interfaceType = 0;
    QVector<DEVICE> m_devices;
    QVector<VALID_SYSTEM> m_validSystems;
    QVector<HOST_PRESET> m_hostPresets;
    QVector<SubnetId> m_subnetIds;
    quint8 m_hostNode = 0;
    quint8 m_hostSubnet = 0;
};

class LonSocket : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 rniPort = 49152;
    static constexpr quint16 otherPort = 10001;
    static constexpr int pollMs = 250;
    // How long a close waits for the NV updates written before it.
    static constexpr int closeDrainMs = 1000;

    explicit LonSocket(QObject* parent = nullptr);
    ~LonSocket() override;

    void open(const QString& host, const LonSocketConfig& config);
    void close();
    bool write(const LonSocketData& packet);
    QList<LonSocketData> readPackets();
    QAbstractSocket::SocketState state() const { return m_state; }

    static QString lonInterfaceTypeText(qint32 type);
    // The remote interface's port: 49152 for RNI, 10001 for every other type.
    static quint16 interfacePort(qint32 type)
    {
        return type == CNm::RemoteRNI ? rniPort : otherPort;
    }

signals:
    void connected();
    void disconnected();
    void error(QAbstractSocket::SocketError socketError, const QString& errorMessage);
    void stateChanged(QAbstractSocket::SocketState state);
    void readyRead();

public slots:
    void onNetworkManagerPollTimer();

protected:
    void customEvent(QEvent* event) override;

private:
    friend class LonSocketProbe;

    void setState(QAbstractSocket::SocketState state);
    void onConnectStateChanged(CNm::ConnectState connectState);
    void startNetworkManager();
    void processNetworkManagerResult();
    void stopWorkers();
    void releaseNetworkManager();
    // Stops the workers, releases the link and its queue and reports the socket unconnected.
    void disconnectLink();
    void closeInterface();
    void drainAndClose();
    void reportError(QAbstractSocket::SocketError socketError, const QString& text);

    QAbstractSocket::SocketState m_state = QAbstractSocket::UnconnectedState;
    QString m_errorString;
    std::unique_ptr<CNm> m_nm;
    std::unique_ptr<CLm> m_lm;
    std::unique_ptr<Startup> m_startup;
    std::unique_ptr<CNormal> m_normal;
    LonSocketConfig m_config;
    CNm::ConnectState m_lastConnectState = CNm::Idle;
    QList<LonSocketData> m_received;
    LonDataSelector m_lastSelector;
    QByteArray m_lastData;
    QTimer m_pollTimer;
    std::unique_ptr<QTextStream> m_console;
    bool m_closeDeferred = false;
    QElapsedTimer m_closeClock;
    quint16 m_portOverride = 0; // tests only: the port the interface peer chose
};
