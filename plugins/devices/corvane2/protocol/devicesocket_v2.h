#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <QVariantHash>

class QTcpSocket;
class QTimer;

// The TCP connection to the PD device. The socket is created on demand; connecting and a
// graceful close are each bounded by a single-shot timer, after which the socket is destroyed
// and `disconnected` is emitted, so a listener always learns that the link is gone.
class DeviceSocket_v2 : public QObject
{
    Q_OBJECT
public:
    DeviceSocket_v2(int openTimeout, int closeTimeout, QObject* parent = nullptr);

    void open(const QString& host, quint16 port);
    void close(bool immediately);
    void destroySocket();
    QByteArray readAll();
    qint64 write(const QByteArray& data);
    bool isOpen() const;

    int lastError() const { return m_lastError; }
    QString lastErrorString() const { return m_lastErrorString; }
    int lastState() const { return m_lastState; }

signals:
    void connected();
    void disconnected();
    void error(QAbstractSocket::SocketError socketError);
    void stateChanged(QAbstractSocket::SocketState socketState);
    void readyRead();
    void inspectEvent(int event, const QVariantHash& hash);

public slots:
    void onOpenTimer();
    void onCloseTimer();
    void onStateChanged(QAbstractSocket::SocketState state);
    void onError(QAbstractSocket::SocketError error);
    void onConnected();

private:
    QTimer* m_openTimer;
    QTimer* m_closeTimer;
    QTcpSocket* m_socket = nullptr;
    const int m_openTimeout;
    const int m_closeTimeout;
    int m_lastError = -1;
    QString m_lastErrorString;
    int m_lastState = QAbstractSocket::UnconnectedState;
};
