/*
 * Wraps one TCP socket and bounds its connecting and closing with two timers. open() starts the
 * attempt and the open timer, which the socket's connected signal stops; close() starts the close
 * timer, which its disconnected signal stops. A timer that expires ends in abortAndReport(). The
 * socket's other events are passed on to listeners, who decide how to react to an error.
 */
#include "protocol/devicesocket.h"

#include <qxtlogger.h>

#include <QTcpSocket>
#include <QTimer>

DeviceSocket::DeviceSocket(int openTimeout, int closeTimeout, QObject* parent)
    : QObject(parent)
    , m_openTimer(new QTimer(this))
    , m_closeTimer(new QTimer(this))
    , m_socket(new QTcpSocket(this))
    , m_openTimeout(openTimeout)
    , m_closeTimeout(closeTimeout)
{
    m_openTimer->setSingleShot(true);
    m_closeTimer->setSingleShot(true);
    connect(m_openTimer, &QTimer::timeout, this, &DeviceSocket::onOpenTimer);
    connect(m_closeTimer, &QTimer::timeout, this, &DeviceSocket::onCloseTimer);
    connect(m_socket, &QTcpSocket::connected, this, &DeviceSocket::onConnected);
    connect(m_socket, &QTcpSocket::connected, m_openTimer, &QTimer::stop);
    connect(m_socket, &QTcpSocket::disconnected, this, &DeviceSocket::disconnected);
    // Connected after the relay above, so a listener that calls open() from its disconnected
    // handler can still find this timer running. That is why open() stops it itself.
    connect(m_socket, &QTcpSocket::disconnected, m_closeTimer, &QTimer::stop);
    connect(m_socket, &QTcpSocket::readyRead, this, &DeviceSocket::readyRead);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &DeviceSocket::onError);
    connect(m_socket, &QTcpSocket::stateChanged, this, &DeviceSocket::onStateChanged);
}

void DeviceSocket::open(const QString& host, quint16 port)
{
    qxtLog->debug(Q_FUNC_INFO, int(m_socket->state()));
    if (m_closeTimer->isActive()) {
        qxtLog->debug(Q_FUNC_INFO, "close timer is active");
        m_closeTimer->stop();
    }
    // A socket that is still busy is only torn down here. The requested address is not remembered,
    // so the caller has to call open() again after disconnected.
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        qxtLog->debug(Q_FUNC_INFO, "invalid state, closing");
        close(true);
        return;
    }
    qxtLog->debug(Q_FUNC_INFO, host, port);
    m_socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    m_openTimer->start(m_openTimeout);
}

void DeviceSocket::close(bool force)
{
    qxtLog->debug(Q_FUNC_INFO, int(m_socket->state()));
    if (m_openTimer->isActive()) {
        qxtLog->debug(Q_FUNC_INFO, "open timer is active");
        m_openTimer->stop();
    }
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        // Started first: an abort reports the disconnection at once, which stops the timer.
        m_closeTimer->start(m_closeTimeout);
        // An abort drops unsent data. If the connection was still being set up, the abort brings
        // no disconnected signal from the socket; the close timer then keeps running, and its
        // expiry reports the end.
        if (m_socket->isOpen() && !force)
            m_socket->disconnectFromHost();
        else
            m_socket->abort();
        return;
    }
    qxtLog->debug(Q_FUNC_INFO, "not connected");
    m_closeTimer->stop();
    // An idle socket would signal nothing, so the report is made here and a caller waiting for
    // disconnected is not left hanging.
    emit disconnected();
}

QByteArray DeviceSocket::readAll()
{
    return m_socket->readAll();
}

qint64 DeviceSocket::write(const QByteArray& data)
{
    return m_socket->write(data);
}

bool DeviceSocket::isOpen() const
{
    return m_socket->isOpen();
}

QAbstractSocket::SocketState DeviceSocket::state() const
{
    return m_socket->state();
}

QString DeviceSocket::errorString() const
{
    return m_socket->errorString();
}

QAbstractSocket::SocketError DeviceSocket::socketError() const
{
    return m_socket->error();
}

bool DeviceSocket::hasLowDelay() const
{
    return m_socket->socketOption(QAbstractSocket::LowDelayOption).toInt() == 1;
}

void DeviceSocket::onOpenTimer()
{
    qxtLog->debug(Q_FUNC_INFO, int(m_socket->state()));
    abortAndReport();
}

void DeviceSocket::onCloseTimer()
{
    qxtLog->debug(Q_FUNC_INFO, int(m_socket->state()));
    abortAndReport();
}

void DeviceSocket::abortAndReport()
{
    // Aborting a link that was up reports the disconnection through the socket already; a
    // second report would close the handler twice.
    const QAbstractSocket::SocketState before = m_socket->state();
    // The state has to be read before this call, since the abort resets it. An attempt that times
    // out while connecting gets its single report from the line below.
    m_socket->abort();
    if (before != QAbstractSocket::ConnectedState && before != QAbstractSocket::ClosingState)
        emit disconnected();
}

void DeviceSocket::onStateChanged(QAbstractSocket::SocketState socketState)
{
    qxtLog->debug(Q_FUNC_INFO, int(m_socket->state()));
    emit inspectEvent(
        0, QVariantHash{{QStringLiteral("text"),
                         QStringLiteral("socket state changed %1").arg(int(socketState))}});
    emit stateChanged(socketState);
}

void DeviceSocket::onError(QAbstractSocket::SocketError socketError)
{
    qxtLog->debug(Q_FUNC_INFO, int(m_socket->state()), int(socketError), m_socket->errorString());
    // The open timer is not stopped by an error. After a refused attempt, disconnected follows
    // from a listener's close() or, failing that, from the timer.
    emit error(socketError);
}

void DeviceSocket::onConnected()
{
    // Turns off the gathering of small writes (Nagle's algorithm) before listeners hear of the
    // connection, so their first frames already go out without that delay. It is set anew for each
    // connection.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    emit connected();
}
