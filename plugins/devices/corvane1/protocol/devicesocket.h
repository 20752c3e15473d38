#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <QVariantHash>

class QTcpSocket;
class QTimer;

// The one TCP connection to the device, kept for the object's life and reused for every
// attempt. Connecting and closing are each bounded by a single-shot timer, after which the
// socket is aborted and `disconnected` is emitted, so a listener always learns that the link is
// gone. Lives in the protocol thread.
class DeviceSocket : public QObject
{
    Q_OBJECT
public:
    DeviceSocket(int openTimeout, int closeTimeout, QObject* parent = nullptr);

    void open(const QString& host, quint16 port);
    // Orderly (pending writes flushed) unless forced.
    void close(bool force);
    QByteArray readAll();
    qint64 write(const QByteArray& data);

    bool isOpen() const;
    QAbstractSocket::SocketState state() const;
    QString errorString() const;
    QAbstractSocket::SocketError socketError() const;
    bool hasLowDelay() const;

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
    void onStateChanged(QAbstractSocket::SocketState socketState);
    void onError(QAbstractSocket::SocketError socketError);
    void onConnected();

private:
    void abortAndReport();

    QTimer* m_openTimer;
    QTimer* m_closeTimer;
    QTcpSocket* m_socket;
    const int m_openTimeout;
    const int m_closeTimeout;
};
